// Qt Multimedia's PulseAudio engine (Qt 6.4, as Debian 12 ships it) ends
// its connection without the threaded main loop's lock: at the end of the
// process its global engine disconnects and releases its context from the
// main thread while the loop's own thread runs. Both threads then change
// the loop's list of I/O events at once, and libpulse aborts the process
// ("Assertion 'm->io_events_please_scan == 0' failed") after the program
// has done all its work: a clean quit ends in SIGABRT.
//
// This library stands in front of the few libpulse calls involved, so that
// every process that links it gets the locking that later Qt versions do
// themselves: a context that belongs to a threaded main loop is
// disconnected and released under that loop's lock whenever the caller is
// not the loop's own thread. The lock is recursive, so a caller that
// already holds it (Qt's own code elsewhere, libpulse's own release of a
// context) is unaffected. The loops and their contexts are followed from
// their creation, as libpulse does not tell a context's loop.
//
// Qt's engine also waits for a new stream to become ready for ever: a
// stream that failed (a server that hung past libpulse's timeout) leaves
// the thread that opened it waiting on the loop's condition. Freeing that
// loop at the end of the process then aborts it ("Assertion
// 'pthread_mutex_destroy(&m->mutex) == 0' failed"). The waits on each loop
// are counted, and a loop that a thread still waits on is left as it is
// when it is freed.
#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// libpulse's own definition of `name` (the one after ours).
template <class F>
F next(const char* name) {
  void* f = ::dlvsym(RTLD_NEXT, name, "PULSE_0");
  if (f == nullptr) f = ::dlsym(RTLD_NEXT, name);
  return reinterpret_cast<F>(f);
}

struct Loops {
  struct Loop {
    pa_threaded_mainloop* loop;
    pa_mainloop_api* api;
    int waiting = 0;  // threads in pa_threaded_mainloop_wait()
  };
  std::mutex mutex;
  std::vector<Loop> loops;
  std::vector<std::pair<pa_context*, pa_threaded_mainloop*>> contexts;

  static Loops& get() {
    static Loops* l = new Loops;  // used until the very end of the process
    return *l;
  }

  void addContext(pa_context* c, pa_mainloop_api* api) {
    if (c == nullptr) return;
    std::lock_guard lock(mutex);
    const auto loop = std::find_if(loops.begin(), loops.end(), [&](const Loop& l) { return l.api == api; });
    // A context freed earlier may have had this address.
    std::erase_if(contexts, [&](const auto& e) { return e.first == c; });
    if (loop != loops.end()) contexts.emplace_back(c, loop->loop);
  }

  // Adds `n` to the threads waiting on `m`.
  void addWaiting(pa_threaded_mainloop* m, int n) {
    std::lock_guard lock(mutex);
    const auto loop = std::find_if(loops.begin(), loops.end(), [&](const Loop& l) { return l.loop == m; });
    if (loop != loops.end()) loop->waiting += n;
  }

  pa_threaded_mainloop* loopOf(pa_context* c) {
    std::lock_guard lock(mutex);
    const auto e = std::find_if(contexts.begin(), contexts.end(), [&](const auto& p) { return p.first == c; });
    return e == contexts.end() ? nullptr : e->second;
  }
};

// Runs `f` under the lock of `c`'s threaded main loop unless this thread
// is that loop's own (which holds it already) or `c` has no such loop.
template <class F>
void underLoopLock(pa_context* c, F f) {
  pa_threaded_mainloop* m = Loops::get().loopOf(c);
  if (m == nullptr || pa_threaded_mainloop_in_thread(m)) {
    f();
    return;
  }
  pa_threaded_mainloop_lock(m);
  f();
  pa_threaded_mainloop_unlock(m);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) pa_threaded_mainloop* pa_threaded_mainloop_new(void) {
  static const auto real = next<pa_threaded_mainloop* (*)()>("pa_threaded_mainloop_new");
  pa_threaded_mainloop* m = real();
  if (m != nullptr) {
    Loops& l = Loops::get();
    std::lock_guard lock(l.mutex);
    l.loops.push_back({m, pa_threaded_mainloop_get_api(m)});
  }
  return m;
}

__attribute__((visibility("default"))) void pa_threaded_mainloop_free(pa_threaded_mainloop* m) {
  static const auto real = next<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_free");
  bool waitedOn = false;
  {
    Loops& l = Loops::get();
    std::lock_guard lock(l.mutex);
    for (const Loops::Loop& e : l.loops)
      if (e.loop == m) waitedOn = e.waiting > 0;
    std::erase_if(l.loops, [&](const Loops::Loop& e) { return e.loop == m; });
    std::erase_if(l.contexts, [&](const auto& e) { return e.second == m; });
  }
  if (!waitedOn) real(m);
}

__attribute__((visibility("default"))) void pa_threaded_mainloop_wait(pa_threaded_mainloop* m) {
  static const auto real = next<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_wait");
  Loops::get().addWaiting(m, 1);
  real(m);
  Loops::get().addWaiting(m, -1);
}

__attribute__((visibility("default"))) pa_context* pa_context_new(pa_mainloop_api* api, const char* name) {
  static const auto real = next<pa_context* (*)(pa_mainloop_api*, const char*)>("pa_context_new");
  pa_context* c = real(api, name);
  Loops::get().addContext(c, api);
  return c;
}

__attribute__((visibility("default"))) pa_context* pa_context_new_with_proplist(pa_mainloop_api* api,
                                                                               const char* name,
                                                                               const pa_proplist* props) {
  static const auto real = next<pa_context* (*)(pa_mainloop_api*, const char*, const pa_proplist*)>(
      "pa_context_new_with_proplist");
  pa_context* c = real(api, name, props);
  Loops::get().addContext(c, api);
  return c;
}

__attribute__((visibility("default"))) void pa_context_disconnect(pa_context* c) {
  static const auto real = next<void (*)(pa_context*)>("pa_context_disconnect");
  underLoopLock(c, [&] { real(c); });
}

__attribute__((visibility("default"))) void pa_context_unref(pa_context* c) {
  static const auto real = next<void (*)(pa_context*)>("pa_context_unref");
  underLoopLock(c, [&] { real(c); });
}

}  // extern "C"
