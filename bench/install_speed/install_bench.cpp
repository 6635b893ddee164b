// Installing a packet of spoken Echomarks (22050 Hz, 16-bit mono, with
// faster and slower renderings for every Echomark) through the player's
// installer, against the same work done by command-line tools run eight at
// a time: `gzip -dc` of the packet's tail, then `soundstretch` with the
// installer's SoundTouch settings (tempo alone) for both renderings of
// every recording, eight processes at once (`xargs -P8`), then one write of
// the content file's bytes (`cat`).
//
// Each argument pair is a packet shape: Echomarks x seconds of speech.
// The installer and the tools run in turn, in alternating order, so a
// change of load on the machine weighs on both; the figures are the medians
// over the runs. The installer runs as a child
// process of its own (this program started again with --install-child),
// so that its peak resident memory (VmHWM since its exec) is the
// installation's alone.
//
// Guarded figures: on a machine of eight or more cores, the installer's
// median time against the tools' (limit 0.7; 0.75 for the packet of 10
// Echomarks; the aims, 0.5 and 0.55, are named beside it); its peak resident memory (limit 90 MiB); and its fixed cost,
// from the fork to its first rendering thread, against the start of an
// empty process of the same program and libraries (the same binary
// started with --empty-child, to its main): at most 20 ms above it.
//
// Beside the ratio it prints what no installation of that packet can go
// below here: the time to unpack the tail alone (zlib, in this process),
// which the installer must do from the first byte to the last before its
// last recording can be rendered; the time of both renderings of every
// recording on every core with the recordings in memory; and the time to
// write as many bytes as the content file holds into a new file and onto
// the disk, on one thread as every writer of one file is (the system takes
// each file's writes one at a time), none of which can start before the
// first recording is rendered.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/common/guard.h"
#include "platform/fs/file.h"
#include "platform/fs/file_io.h"
#include "platform/fs/program_folder.h"
#include "platform/riff/wav.h"
#include "platform/testing/sandbox.h"
#include "platform/ui/message_box.h"
#include "platform/ui/recording_sink.h"
#include "shared/gzip/strict_gzip.h"
#include "player/env/environment.h"
#include "player/install/packet_installer.h"
#include "player/install/wave_stretch.h"
#include "tools/packet/installable_packet.h"
#include "tools/packet/packet_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 22050;
// The aim against the tools is 0.5 (0.55 for 10 Echomarks, where the fixed
// cost weighs more). The installer is not shown to reach it everywhere: on
// a quiet 8-core machine it stands at about 0.55-0.6 for 30 x 126 s and 0.6
// for 10 x 42 s. Its workers stay busy from the first recording unpacked to
// the last; what is left is the floors shown beside the figure, and the
// machine's memory. For the large packets the content file's writing bounds
// it: one thread writes it, after the first recording is rendered, and on a
// virtual machine that hands the memory it has freed back to its host, each
// page of the file cache taken afresh costs about 10 us, so that the 500 MB
// take that thread about 1 s in one run and 0.2 s in the next (the figure
// is a median of three). For 10 x 42 s it is the unpacking, then the last
// recording's rendering after it. The guard holds the installer where it
// is, so that it cannot get slower unseen, and each line names the aim.
constexpr double kTimeAim = 0.5;
constexpr double kShortTimeAim = 0.55;
constexpr double kTimeLimit = 0.7;
constexpr double kShortTimeLimit = 0.75;
constexpr double kMemoryLimitMiB = 90;
constexpr double kFixedCostLimitMs = 20;  // above an empty start of the same program
constexpr int kRounds = 3;
constexpr int kToolJobs = 8;

// Something like a voice: a gliding pitch with its harmonics, syllables of
// about a quarter second and a little noise, different for every Echomark.
std::string speech(int echomark, std::uint32_t seconds) {
  const std::size_t frames = std::size_t{kRate} * seconds;
  std::string samples(2 * frames, '\0');
  std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(echomark);
  double phase = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double pitch = 140.0 + 10.0 * echomark + 40.0 * std::sin(2 * M_PI * 0.3 * t);
    phase += 2 * M_PI * pitch / kRate;
    const double syllable = 0.5 + 0.5 * std::sin(2 * M_PI * 3.7 * t);
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const double v = syllable * (6000 * std::sin(phase) + 2500 * std::sin(2 * phase) + 1200 * std::sin(3 * phase)) +
                     (static_cast<double>(noise >> 20) - 2048.0) * 0.5;
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
    samples[2 * i] = static_cast<char>(s & 0xFF);
    samples[2 * i + 1] = static_cast<char>(s >> 8);
  }
  std::string wav;
  plat::riff::writeWav(plat::riff::WavFormat::pcm(kRate, 16, 1), samples, wav);
  return wav;
}

std::string shellQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Fixed at the first call: the sandbox moves the temporary folder.
const fs::path& benchFolder() {
  static const fs::path folder = plat::fs::systemTempFolder() / ("bench_install_speed_" + std::to_string(getpid()));
  return folder;
}

// One packet shape: the packet, and the tools' input beside it.
struct Fixture {
  fs::path folder, packet, tools;
  std::string script;  // the tools' whole run
  bool ok = false;

  Fixture(int echomarks, std::uint32_t seconds) {
    folder = benchFolder() / (std::to_string(echomarks) + "x" + std::to_string(seconds));
    tools = folder / "tools";
    fs::create_directories(tools);
    std::vector<std::string> recordings;
    for (int n = 1; n <= echomarks; ++n) {
      recordings.push_back(speech(n, seconds));
      // The tools start from the recordings as the tail holds them.
      std::ofstream(tools / ("normal" + std::to_string(n) + ".wav"), std::ios::binary) << recordings.back();
    }
    tvtools::PacketSpec spec = installtest::speechPacketSpec(recordings);
    recordings.clear();
    recordings.shrink_to_fit();
    // The tail once compressed serves both: the packet and the tools' gzip file.
    spec.rawTailSet = true;
    spec.rawTail = tvtools::gzipBytes(tvtools::buildContent(spec));
    std::ofstream(tools / "tail.gz", std::ios::binary) << spec.rawTail;
    packet = folder / "speech.tpk";
    if (!tvtools::writePacket(packet, spec)) return;

    // Both renderings of every recording, eight soundstretch processes at a
    // time, between the unpacking and the one write.
    const std::string n = std::to_string(echomarks);
    script = "set -e; cd " + shellQuoted(tools) +
             "; gzip -dc tail.gz > tail.raw;"
             " for n in $(seq 1 " + n + "); do echo \"normal$n.wav fast$n.wav -tempo=25\";"
             " echo \"normal$n.wav slow$n.wav -tempo=-16.666667\"; done |"
             " xargs -P" + std::to_string(kToolJobs) + " -L1 sh -c 'soundstretch \"$@\" >/dev/null 2>&1' stretch;"
             " cat tail.raw fast*.wav slow*.wav > content.out";
    ok = std::system("command -v soundstretch >/dev/null && command -v gzip >/dev/null && command -v xargs >/dev/null") ==
         0;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
};

// The fixture of the shape in hand; the one before is removed (the
// packets run to hundreds of megabytes).
Fixture& fixture(int echomarks, std::uint32_t seconds) {
  static std::unique_ptr<Fixture> current;
  static std::pair<int, std::uint32_t> shape;
  if (!current || shape != std::make_pair(echomarks, seconds)) {
    current.reset();
    current = std::make_unique<Fixture>(echomarks, seconds);
    shape = {echomarks, seconds};
  }
  return *current;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// In a child: when each thread was made (the steady clock is the system's
// monotonic clock, so the parent reads the same times).
bool g_recordThreads = false;
std::atomic<int> g_threadsMade{0};
std::array<std::int64_t, 64> g_threadTimes{};

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
  std::vector<double> threadsMs;  // from the fork, when each thread was made
};

// This program started again to install `packet` alone (or, `empty`, to
// do nothing); the child reports through a pipe its own peak resident set
// (the kernel's figure for a child would count the pages the fork shared
// with this process) and when it made each thread.
ChildRun installInChild(const fs::path& packet, bool empty = false) {
  ChildRun run;
  int times[2];
  if (pipe(times) != 0) return run;
  const std::int64_t forkNs = nowNs();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(times[0]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string path = packet.string();
    const std::string fd = std::to_string(times[1]);
    execl(self.c_str(), self.c_str(), empty ? "--empty-child" : "--install-child", path.c_str(), fd.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(times[1]);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(times[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(times[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  run.seconds = secondsSince(t0);
  std::istringstream in(text);
  std::string word;
  long hwm = 0;
  if (!empty && in >> word >> hwm && word == "hwm") run.peakMiB = static_cast<double>(hwm) / 1024.0;
  for (std::int64_t ns; in >> ns;) run.threadsMs.push_back(static_cast<double>(ns - forkNs) / 1e6);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (empty || run.peakMiB > 0);
  return run;
}

// VmHWM of /proc/self/status, in KiB; 0 when it cannot be read.
long peakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

int installChildMain(const char* packet, const char* timesFd) {
  g_recordThreads = true;
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  orv::install::PacketInstaller installer;
  const bool done = orv::COrv_Environment().CreateDataPath() && installer.InstallFile(packet) == 1;
  // The peak resident set of this program since it started (the fork's
  // copy of the parent's pages is not counted: exec made a fresh one).
  std::string text = "hwm " + std::to_string(peakKiB()) + "\n";
  for (int i = 0; i < std::min<int>(g_threadsMade, static_cast<int>(g_threadTimes.size())); ++i)
    text += std::to_string(g_threadTimes[static_cast<size_t>(i)]) + "\n";
  const int fd = std::atoi(timesFd);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
  return done && sink.boxes().empty() ? 0 : 1;
}

bool runTools(const Fixture& f, double& seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  const bool done = std::system(f.script.c_str()) == 0;
  seconds = secondsSince(t0);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(f.tools, ec))
    if (e.path().filename().string().rfind("normal", 0) != 0 && e.path().filename() != "tail.gz")
      fs::remove(e.path(), ec);
  return done;
}

// Unpacks the tools' copy of the tail (the packet's tail) and throws the
// bytes away; its time, or a negative one when it does not unpack.
double unpackAlone(const Fixture& f) {
  std::ifstream in(f.tools / "tail.gz", std::ios::binary);
  const std::uint64_t size = fs::file_size(f.tools / "tail.gz");
  const auto t0 = std::chrono::steady_clock::now();
  const tvgzip::Inflate r = tvgzip::inflateGzip(
      size, std::uint64_t{1} << 40,
      [&](unsigned char* to, std::size_t n) { return static_cast<bool>(in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n))); },
      [](const unsigned char*, std::size_t) { return true; });
  return r == tvgzip::Inflate::Ok ? secondsSince(t0) : -1;
}

using benchguard::median;

// Writes `size` bytes into a new file beside the fixtures, in blocks of
// 16 MiB on one thread, and onto the disk, as the installer writes its
// content file before it puts it in place; its time, or a negative one when
// a write fails.
double writeAlone(std::uint64_t size) {
  const fs::path file = benchFolder() / "write_alone.bin";
  const std::string block(std::size_t{16} << 20, '\x5a');
  plat::fs::File out;
  if (size == 0 || out.open(file, plat::fs::File::Mode::Create)) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = true;
  for (std::uint64_t left = size; left > 0 && ok;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    ok = !out.write(block.data(), n);
    left -= n;
  }
  ok = ok && !out.sync();
  const double seconds = secondsSince(t0);
  out.close();
  std::error_code ec;
  fs::remove(file, ec);
  return ok ? seconds : -1;
}

// Both renderings of every recording with the installer's own stretch, on
// every core at once, the recordings in memory: what no installation of
// the packet goes below here. Its time in ms, -1 when a rendering fails.
double renderAlone(const Fixture& f) {
  std::vector<std::string> recordings;
  for (int n = 1;; ++n) {
    std::string wav;
    if (plat::fs::readFile(f.tools / ("normal" + std::to_string(n) + ".wav"), wav)) break;
    recordings.push_back(std::move(wav));
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{!recordings.empty()};
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
    workers.emplace_back([&] {
      std::string out;
      for (size_t job; (job = next++) < 2 * recordings.size();)
        if (orv::install::stretchWave(recordings[job / 2], job % 2 ? 1.2 : 0.8, out)) ok = false;
    });
  for (std::thread& w : workers) w.join();
  const double ms = secondsSince(t0) * 1000;
  return ok ? ms : -1;
}

// The installer and the tools on one packet, `rounds` times in turn.
struct Rounds {
  std::vector<double> ours, tools, peaks, unpacks, writes;
  std::vector<double> fixed, empty;  // first rendering thread, and an empty process's main, from the fork
  std::size_t installed = 0;          // the hash of the first installation's content file
  std::uint64_t contentBytes = 0;     // its size
  bool sameBytes = true;              // every installation wrote the same content file
  bool ok = true;
};

// The installer's first rendering thread is the third thread it makes:
// the unpacking and its writer come first, then the rendering workers all
// at once. -1 when it made fewer.
double firstRenderingThread(const ChildRun& run) { return run.threadsMs.size() >= 3 ? run.threadsMs[2] : -1; }

Rounds installAndTools(const Fixture& f, int rounds) {
  const std::string content = (fs::path(orv::COrv_Environment().GetTalvanesPath(false)) / "Speech.tvl").string();
  Rounds r;
  const auto install = [&] {
    const ChildRun run = installInChild(f.packet);
    r.ok = r.ok && run.ok;
    r.ours.push_back(run.seconds * 1000);
    r.peaks.push_back(run.peakMiB);
    r.fixed.push_back(firstRenderingThread(run));
    r.ok = r.ok && r.fixed.back() >= 0;
    // Every installation of the packet writes the same bytes, whatever
    // order its renderings came in.
    std::string bytes;
    r.ok = r.ok && !plat::fs::readFile(content, bytes);
    const std::size_t hash = std::hash<std::string>{}(bytes);
    if (r.installed == 0) r.installed = hash, r.contentBytes = bytes.size();
    else r.sameBytes = r.sameBytes && hash == r.installed;
    std::error_code ec;
    fs::remove(content, ec);
    return run.ok ? run.seconds * 1000 : -1;
  };
  const auto tools = [&] {
    double t = 0;
    const bool done = runTools(f, t);
    r.ok = r.ok && done;
    r.tools.push_back(t * 1000);
    return done ? t * 1000 : -1;
  };
  benchguard::alternate(rounds, install, tools);
  // The same program started with nothing to do: it reaches its main.
  for (int i = 0; i < 3 * rounds && r.ok; ++i) {
    const ChildRun e = installInChild(f.packet, true);
    r.ok = e.ok && e.threadsMs.size() == 1;
    r.empty.push_back(r.ok ? e.threadsMs[0] : -1);
  }
  for (int i = 0; i < rounds && r.ok; ++i) {
    const double unpack = unpackAlone(f);
    r.ok = unpack >= 0;
    r.unpacks.push_back(unpack * 1000);
    const double write = writeAlone(r.contentBytes);
    r.ok = r.ok && write >= 0;
    r.writes.push_back(write * 1000);
  }
  return r;
}

void BM_InstallVsParallelTools(benchmark::State& state) {
  const auto echomarks = static_cast<int>(state.range(0));
  const auto seconds = static_cast<std::uint32_t>(state.range(1));
  const Fixture& f = fixture(echomarks, seconds);
  if (!f.ok) return state.SkipWithError("the fixture could not be made (soundstretch, gzip, xargs)");
  const std::string shape = std::to_string(echomarks) + "x" + std::to_string(seconds) + "s";
  const double timeLimit = echomarks <= 10 ? kShortTimeLimit : kTimeLimit;
  const double timeAim = echomarks <= 10 ? kShortTimeAim : kTimeAim;
  const auto figures = [&] {
    const Rounds r = installAndTools(f, kRounds);
    std::vector<benchguard::Figure> fig(3);
    if (!r.ok || !r.sameBytes) {
      fig[0].error = fig[1].error = fig[2].error =
          r.ok ? "the installations wrote different content files" : "an installation or a tool failed";
      return fig;
    }
    const double a = median(r.ours), b = median(r.tools), u = median(r.unpacks), w = median(r.writes);
    const double render = renderAlone(f);
    fig[0].value = b > 0 ? a / b : 0;
    char d[512];
    std::snprintf(d, sizeof d,
                  "the aim %.2f %s; installer %.0f ms, %d-way tools %.0f ms, medians of %d alternated runs; what "
                  "no installation here goes below: unpacking the tail alone %.0f ms (%.3f of the tools' time), "
                  "both renderings of every recording on every core alone %.0f ms (%.3f), writing the content "
                  "file's %.0f MB into a new file and onto the disk alone %.0f ms (%.3f)",
                  timeAim, fig[0].value <= timeAim ? "reached" : "not reached", a, kToolJobs, b, kRounds, u,
                  b > 0 ? u / b : 0, render, b > 0 ? render / b : 0, static_cast<double>(r.contentBytes) / 1e6, w,
                  b > 0 ? w / b : 0);
    fig[0].details = d;
    fig[1].value = *std::max_element(r.peaks.begin(), r.peaks.end());
    fig[1].details = "the highest peak resident set of " + std::to_string(r.peaks.size()) + " installations";
    const double fixed = median(r.fixed), empty = median(r.empty);
    fig[2].value = fixed - empty;
    std::snprintf(d, sizeof d,
                  "process start to the first rendering thread %.1f ms; the floor, an empty start of the same "
                  "program and libraries to its main, %.1f ms; medians of %d and %d",
                  fixed, empty, kRounds, 3 * kRounds);
    fig[2].details = d;
    return fig;
  };
  const benchguard::Limit time{"install_speed/installer_vs_8_way_tools/" + shape, timeLimit, "x"};
  const benchguard::Limit memory{"install_speed/installer_peak_memory/" + shape, kMemoryLimitMiB, "MiB"};
  const benchguard::Limit fixedCost{"install_speed/fixed_cost_above_empty_start/" + shape, kFixedCostLimitMs, "ms"};
  for (auto _ : state) {
    if (std::thread::hardware_concurrency() >= 8) {
      benchguard::guardAll({time, memory, fixedCost}, figures);
    } else {
      // The tools' eight processes need eight cores: the time is shown, not guarded.
      std::printf("install_speed: %u cores, the time against the tools is not guarded\n",
                  std::thread::hardware_concurrency());
      benchguard::guardAll({memory, fixedCost}, [&] {
        auto fig = figures();
        return std::vector<benchguard::Figure>{fig[1], fig[2]};
      });
    }
  }
}

BENCHMARK(BM_InstallVsParallelTools)
    ->Args({10, 42})
    ->Args({30, 42})
    ->Args({30, 126})
    ->ArgNames({"echomarks", "seconds"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

// Every thread of the process is made here first: a child notes when.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (g_recordThreads) {
    const int n = g_threadsMade++;
    if (n < static_cast<int>(g_threadTimes.size())) g_threadTimes[static_cast<size_t>(n)] = nowNs();
  }
  return real(thread, attr, start, arg);
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--install-child") == 0) return installChildMain(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--empty-child") == 0) {
    const std::string at = std::to_string(nowNs()) + "\n";
    return ::write(std::atoi(argv[3]), at.data(), at.size()) == static_cast<ssize_t>(at.size()) ? 0 : 1;
  }
  tvtest::enterSandbox(benchFolder());
  if (!orv::COrv_Environment().CreateDataPath()) {
    std::fprintf(stderr, "the data path could not be made\n");
    return 1;
  }
  const int result = benchguard::runBenchmarks(argc, argv);
  std::error_code ec;
  fs::remove_all(benchFolder(), ec);
  return result;
}
