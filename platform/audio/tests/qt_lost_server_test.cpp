// The Qt audio backend when the sound server goes away under it and comes
// back: a server of this test's own (its own runtime folder), killed by its
// pid file and started again, never anyone else's.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QMediaDevices>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/dispatcher.h"
#include "platform/audio/qt_audio.h"
#include "platform/testing/qt_null_sink.h"
#include "platform/testing/test_env.h"

namespace plat::audio {
namespace {

using tvaudio::kRate;

// Runs scripts/null_sink.sh with `args`; its output, or nothing on failure.
bool nullSink(const std::string& args, std::string& out) {
  const std::string cmd = std::string("bash '") + TV_SOURCE_DIR + "/scripts/null_sink.sh' " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[256];
  out.clear();
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return ::pclose(p) == 0;
}

class LostServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under /tmp: the sandbox's folders are too deep for a socket's path.
    dir = std::filesystem::path("/tmp") / ("tv-lost-" + std::to_string(::getpid()));
    std::string out;
    if (!nullSink("start '" + dir.string() + "'", out)) GTEST_SKIP() << "no sound server: " << out;
    ::setenv("PULSE_SERVER", out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1).c_str(), 1);
    // The backend first, as in the program: it then sees every object of
    // the sound system from its start (the one that lists the devices and
    // the one the streams go through each lose the server on their own).
    // One backend for every test, as the program has one: the sound
    // system's streaming object lives on the worker thread of the backend
    // that first streamed, and reconnects only while that thread runs.
    if (!shared) shared = std::make_unique<QtAudioBackend>(uiDispatcher());
    backend = shared.get();
    if (QMediaDevices::audioOutputs().isEmpty() || QMediaDevices::audioInputs().isEmpty())
      GTEST_SKIP() << "the server lists no output or input";
    // A server lost by an earlier test of this process is found again by
    // the sound system's own retry (3 s after the loss) or by the backend's
    // reconnection after it.
    ASSERT_TRUE(tvaudio::pumpUntil([&] { return reachable(); }, 15000)) << "the backend never reaches the server";
  }
  static void TearDownTestSuite() { shared.reset(); }
  void TearDown() override {
    wakeServer();
    std::string out;
    nullSink("stop '" + dir.string() + "'", out);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Whether a play can be started on the server now.
  bool reachable() {
    std::unique_ptr<WaveOutDevice> out;
    if (backend->openWaveOut(WAVE_MAPPER, WaveFormat::pcm(kRate, 16, 1), nullptr, out) != MMSYSERR_NOERROR) return false;
    std::string silence(kRate / 50 * 2, '\0');
    WaveHeader h;
    h.data = silence.data();
    h.bufferLength = static_cast<uint32_t>(silence.size());
    out->prepare(&h);
    const bool ok = out->write(&h) == MMSYSERR_NOERROR;
    out->reset();
    out->close();
    return ok;
  }

  // Kills this test's server by its pid file and waits until it is gone.
  void killServer() {
    const std::string pid = tvtest::readFile(dir / "pulse" / "pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    std::string out;
    nullSink("stop '" + dir.string() + "'", out);  // the monitor reader
    tvaudio::pumpFor(300);
  }
  void startServer() {
    std::string out;
    ASSERT_TRUE(nullSink("start '" + dir.string() + "'", out)) << out;
  }
  // Hangs this test's server (SIGSTOP: it keeps its connections and
  // answers nothing) and lets it go on again.
  void hangServer() {
    const std::string pid = tvtest::readFile(dir / "pulse" / "pid");
    ASSERT_FALSE(pid.empty());
    hung = std::stoi(pid);
    ASSERT_EQ(::kill(hung, SIGSTOP), 0);
  }
  void wakeServer() {
    if (hung > 0) ::kill(hung, SIGCONT);
    hung = 0;
  }

  void hangThenPlay(int hangMs);

  std::filesystem::path dir;
  pid_t hung = 0;
  static inline std::unique_ptr<QtAudioBackend> shared;
  QtAudioBackend* backend = nullptr;
};

TEST_F(LostServer, ATakeCutByALostServerKeepsWhatWasCapturedAndTellsTheLoss) {
  std::vector<WaveHeader*> dones;
  std::unique_ptr<WaveInDevice> in;
  ASSERT_EQ(backend->openWaveIn(WAVE_MAPPER, WaveFormat::pcm(kRate, 16, 1), [&](WaveHeader* h) { dones.push_back(h); },
                                in),
            MMSYSERR_NOERROR);
  std::vector<std::string> data(4, std::string(kRate * 2, '\0'));  // 4 x 1 s
  std::vector<WaveHeader> headers(4);
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].data = data[i].data();
    headers[i].bufferLength = static_cast<uint32_t>(data[i].size());
    ASSERT_EQ(in->prepare(&headers[i]), MMSYSERR_NOERROR);
    ASSERT_EQ(in->addBuffer(&headers[i]), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(in->start(), MMSYSERR_NOERROR);
  tvaudio::pumpFor(400);
  killServer();
  // The stop after the loss answers that the device is gone; what was
  // captured before stays in the buffer handed back.
  EXPECT_EQ(in->stop(), MMSYSERR_NODRIVER);
  tvaudio::pumpUntil([&] { return !dones.empty(); }, 1000);
  ASSERT_EQ(dones.size(), 1u);
  EXPECT_GT(dones[0]->bytesRecorded, 0u);
  EXPECT_EQ(in->start(), MMSYSERR_NODRIVER);
  in->reset();
  EXPECT_EQ(in->close(), MMSYSERR_NOERROR);
}

TEST_F(LostServer, PlayingAgainAfterTheServerCameBackIsHeard) {
  const std::string tone = tvaudio::tone(1000);
  WaveHeader h;
  h.data = const_cast<char*>(tone.data());
  h.bufferLength = static_cast<uint32_t>(tone.size());
  std::vector<WaveHeader*> dones;
  auto play = [&](std::unique_ptr<WaveOutDevice>& out) {
    dones.clear();
    const MMRESULT r =
        backend->openWaveOut(WAVE_MAPPER, WaveFormat::pcm(kRate, 16, 1), [&](WaveHeader* d) { dones.push_back(d); }, out);
    if (r != MMSYSERR_NOERROR) return r;
    h.flags = 0;
    out->prepare(&h);
    return out->write(&h);
  };
  {
    std::unique_ptr<WaveOutDevice> out;
    ASSERT_EQ(play(out), MMSYSERR_NOERROR);
    tvaudio::pumpFor(100);
    killServer();
    out->reset();
    out->close();
  }
  // While the server is away a play is refused as a lost device.
  {
    std::unique_ptr<WaveOutDevice> out;
    EXPECT_EQ(play(out), MMSYSERR_NODRIVER);
    if (out) {
      out->reset();
      out->close();
    }
  }
  // Long enough away that Qt's own single retry, 3 s after the loss, has
  // found no server: only the backend's reconnection can bring it back.
  tvaudio::pumpFor(4000);
  startServer();
  tvaudio::MonitorCapture monitor;
  std::unique_ptr<WaveOutDevice> out;
  // The next play after the server is back reconnects.
  ASSERT_EQ(play(out), MMSYSERR_NOERROR);
  ASSERT_TRUE(monitor.start());
  ASSERT_TRUE(tvaudio::pumpUntil([&] { return !dones.empty(); }, 5000));
  tvaudio::pumpFor(100);
  monitor.stop();
  out->reset();
  out->close();
  EXPECT_NE(monitor.firstLoud(0), tvaudio::MonitorCapture::npos) << "nothing was heard on the monitor";
}

// How long a learner's action may keep the caller waiting on a hung server.
constexpr int64_t kBoundUs = 1'500'000;

// The server hangs for `hangMs`: no call waits for it long, and the next
// play once it answers again is heard, without a new backend.
void LostServer::hangThenPlay(int hangMs) {
  const int64_t hungAt = tvaudio::nowUs();
  // If a call still waits for the server, the server is woken after a
  // while, so that this test fails instead of hanging.
  std::atomic<bool> over{false};
  std::thread watchdog;
  const std::string tone = tvaudio::tone(300);
  WaveHeader h;
  h.data = const_cast<char*>(tone.data());
  h.bufferLength = static_cast<uint32_t>(tone.size());
  auto play = [&](std::unique_ptr<WaveOutDevice>& out) {
    const MMRESULT r = backend->openWaveOut(WAVE_MAPPER, WaveFormat::pcm(kRate, 16, 1), nullptr, out);
    if (r != MMSYSERR_NOERROR) return r;
    h.flags = 0;
    out->prepare(&h);
    return out->write(&h);
  };
  auto timed = [](const std::function<void()>& f) {
    const int64_t t0 = tvaudio::nowUs();
    f();
    return tvaudio::nowUs() - t0;
  };
  ASSERT_NO_FATAL_FAILURE(hangServer());
  const pid_t pid = hung;
  watchdog = std::thread([&over, pid, hangMs] {
    for (int i = 0; i < hangMs / 50 + 200 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!over) ::kill(pid, SIGCONT);
  });
  struct Join {
    std::atomic<bool>& over;
    std::thread& t;
    ~Join() {
      over = true;
      if (t.joinable()) t.join();
    }
  } join{over, watchdog};

  // What the player asks of the backend on the UI thread answers at once.
  uint32_t outputs = 0;
  EXPECT_LT(timed([&] { outputs = backend->waveOutCount(); }), kBoundUs);
  EXPECT_GT(outputs, 0u);
  WaveOutCaps caps;
  EXPECT_LT(timed([&] { backend->waveOutCaps(WAVE_MAPPER, &caps); }), kBoundUs);

  // The first play waits for the server a short while, then is refused
  // as a lost device.
  {
    std::unique_ptr<WaveOutDevice> out;
    MMRESULT r = MMSYSERR_NOERROR;
    EXPECT_LT(timed([&] { r = play(out); }), kBoundUs);
    EXPECT_EQ(r, MMSYSERR_NODRIVER);
    if (out) {
      EXPECT_LT(timed([&] {
                  out->reset();
                  out->close();
                  out.reset();
                }),
                kBoundUs);
    }
  }
  // While the worker is still held by the server, later calls are refused
  // at once: a play, and a take.
  {
    std::unique_ptr<WaveOutDevice> out;
    MMRESULT r = MMSYSERR_NOERROR;
    EXPECT_LT(timed([&] { r = play(out); }), 300'000);
    EXPECT_EQ(r, MMSYSERR_NODRIVER);
    std::unique_ptr<WaveInDevice> in;
    std::string data(kRate * 2, '\0');
    WaveHeader ih;
    ih.data = data.data();
    ih.bufferLength = static_cast<uint32_t>(data.size());
    EXPECT_LT(timed([&] {
                if (backend->openWaveIn(WAVE_MAPPER, WaveFormat::pcm(kRate, 16, 1), nullptr, in) != MMSYSERR_NOERROR)
                  return;
                in->prepare(&ih);
                in->addBuffer(&ih);
                r = in->start();
              }),
              300'000);
    EXPECT_EQ(r, MMSYSERR_NODRIVER);
    EXPECT_LT(timed([&] {
                if (in) {
                  in->reset();
                  in->close();
                  in.reset();
                }
                if (out) {
                  out->reset();
                  out->close();
                  out.reset();
                }
              }),
              300'000);
  }

  // The server answers again.
  tvaudio::pumpFor(std::max(0, hangMs - static_cast<int>((tvaudio::nowUs() - hungAt) / 1000)));
  wakeServer();
  ASSERT_TRUE(tvaudio::pumpUntil([&] { return reachable(); }, 15000)) << "the backend never reaches the server again";
  tvaudio::MonitorCapture monitor;
  std::unique_ptr<WaveOutDevice> out;
  ASSERT_TRUE(monitor.start());
  ASSERT_EQ(play(out), MMSYSERR_NOERROR);
  tvaudio::pumpFor(800);
  monitor.stop();
  out->reset();
  out->close();
  EXPECT_NE(monitor.firstLoud(0), tvaudio::MonitorCapture::npos) << "nothing was heard on the monitor";
}

TEST_F(LostServer, ABriefHangKeepsNoCallWaitingAndSoundComesBackWhenTheServerAnswers) { hangThenPlay(3000); }

// Longer than libpulse waits for a new stream (30 s): the stream fails, and
// Qt waits for it to become ready for ever.
TEST_F(LostServer, AHangPastTheStreamTimeoutKeepsNoCallWaitingAndSoundComesBackWhenTheServerAnswers) {
  hangThenPlay(40000);
}

}  // namespace
}  // namespace plat::audio
