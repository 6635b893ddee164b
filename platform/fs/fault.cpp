/*
 * Faults live in a mutex-guarded list that injectFault appends to and takeFault scans in insertion
 * order, so the earliest matching fault wins. pendingFaults mirrors the list's size after each
 * change, so takeFault answers 0 without locking while the list is empty.
 */
#include "platform/fs/fault.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace plat::fs {

namespace {
struct Fault {
  FaultOp op;
  std::string pathPart;
  int error;
  int count;
  int skip;
};

std::mutex& faultMutex() {
  static std::mutex m;
  return m;
}
std::vector<Fault>& faults() {
  static std::vector<Fault> f;
  return f;
}
// Lets takeFault() skip the lock in the common case of no faults at all.
std::atomic<int> pendingFaults{0};
}  // namespace

void injectFault(FaultOp op, std::string pathPart, int error, int count, int skip) {
  if (count <= 0) return;
  std::lock_guard lock(faultMutex());
  faults().push_back({op, std::move(pathPart), error, count, skip});
  pendingFaults.store(static_cast<int>(faults().size()));
}

void clearFaults() {
  std::lock_guard lock(faultMutex());
  faults().clear();
  pendingFaults.store(0);
}

int takeFault(FaultOp op, const std::string& path) {
  if (pendingFaults.load() == 0) return 0;
  std::lock_guard lock(faultMutex());
  auto& list = faults();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->op != op) continue;
    if (!it->pathPart.empty() && path.find(it->pathPart) == std::string::npos) continue;
    // A match with skip left lets this operation pass and counts down, e.g. skip 2 passes two
    // matching operations and fails the third.
    if (it->skip > 0) {
      --it->skip;
      return 0;
    }
    const int error = it->error;
    if (error == kCrashFault) ::_exit(kCrashExitCode);
    // injectKill stores kSignalFault - signal, so kSignalFault - error gives the signal back:
    // signal 9 is stored as -1009 and recovered as 9.
    if (error <= kSignalFault) {
      ::raise(kSignalFault - error);
      ::_exit(kCrashExitCode);  // a signal the process handles or ignores
    }
    if (--it->count == 0) list.erase(it);
    pendingFaults.store(static_cast<int>(list.size()));
    return error;
  }
  return 0;
}

}  // namespace plat::fs
