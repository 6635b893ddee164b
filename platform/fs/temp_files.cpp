/*
 * Creates empty, exclusively named files by drawing candidate numbers, turning each into a name
 * with tempFileName and opening it with O_EXCL until a name is new. Candidates come from the
 * installed number source or from the built-in random one. Process-tagged names put the pid before
 * an underscore, and removeDeadProcessTempFiles parses that pid to remove the files of processes
 * that have gone.
 */
#include "platform/fs/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/fault.h"
#include "platform/fs/file_io.h"

namespace plat::fs {

namespace {
// A fresh candidate number: random where the kernel gives randomness, mixed
// with a per-process counter so that a run of collisions cannot repeat.
std::uint32_t candidate() {
  static std::atomic<std::uint32_t> counter{0};
  std::uint32_t r = 0;
  // Without kernel randomness, the pid times a fixed odd multiplier stands in, so different
  // processes still start from different values.
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
    r = static_cast<std::uint32_t>(::getpid()) * 2654435761u;
  // The counter advances by 0x9E3779B9 on each call, so repeated calls differ even when r stays
  // the same. 0 becomes 1 because tempFileName refuses 0.
  r ^= counter.fetch_add(0x9E3779B9u);
  return r == 0 ? 1 : r;
}

std::atomic<TempNumberSource> numberSource{nullptr};

bool validPrefix(std::string_view prefix) {
  return prefix.find('/') == std::string_view::npos && prefix.find('\0') == std::string_view::npos;
}
}  // namespace

void setTempNumberSource(TempNumberSource source) { numberSource.store(source); }

std::filesystem::path tempFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   std::uint32_t unique) {
  if (unique == 0 || !validPrefix(prefix)) return {};
  char hex[16];
  // %X gives upper-case hex without leading zeros, at most eight digits for 32 bits, e.g. 255
  // gives FF.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(unique));
  return folder / (std::string(prefix) + hex + ".tmp");
}

std::error_code createTempFile(const std::filesystem::path& folder, std::string_view prefix,
                               TempFile& out) {
  out = {};
  if (!validPrefix(prefix)) return std::make_error_code(std::errc::invalid_argument);
  // 2^32 names: running out means the folder is unusable, not full.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const TempNumberSource source = numberSource.load();
    const std::uint32_t unique = source != nullptr ? source() : candidate();
    if (unique == 0) continue;
    const std::filesystem::path p = tempFileName(folder, prefix, unique);
    if (int f = takeFault(FaultOp::Open, p.string())) return {f, std::generic_category()};
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A taken name or an interrupted open only costs an attempt; any other error ends the
      // search.
      if (errno == EEXIST || errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    ::close(fd);
    out.path = p;
    out.unique = unique;
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code createProcessTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                      TempFile& out) {
  // E.g. prefix "img", pid 4321 and unique 0x1A give "img4321_1A.tmp".
  return createTempFile(folder, std::string(prefix) + std::to_string(::getpid()) + "_", out);
}

// Signal 0 only tests whether the process exists; a process of another user fails with EPERM, not
// ESRCH, and so counts as running.
bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

int removeDeadProcessTempFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> prefixes) {
  int removed = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    for (std::string_view prefix : prefixes) {
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      // <prefix><pid>_<hex>.tmp
      const size_t underscore = name.find('_', prefix.size());
      const std::string digits = name.substr(prefix.size(), underscore == std::string::npos ? 0 : underscore - prefix.size());
      // The digits lie between the prefix and the next underscore; at most nine keeps stol in
      // range.
      if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
      if (processRuns(std::stol(digits)) || e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
      // removeFile also answers success for a file already gone, so such a file is counted too.
      if (!removeFile(e.path())) ++removed;
    }
  }
  return removed;
}

}  // namespace plat::fs
