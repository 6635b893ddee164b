// A PulseAudio context of a threaded main loop, disconnected and released
// from another thread without the loop's lock (as Qt's engine does at the
// end of the process): the loop's thread must stay still meanwhile, and a
// release on the loop's own thread must go through as before. A loop that
// a thread waits on for ever (Qt's wait for a stream that failed) is freed
// without aborting the process.
#include <gtest/gtest.h>
#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/qt_null_sink.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct Probe {
  pa_threaded_mainloop* loop = nullptr;
  std::atomic<pa_context_state_t> state{PA_CONTEXT_UNCONNECTED};
  // Set by work posted to the loop while the context is disconnected.
  std::atomic<bool> loopRan{false};
  bool checkedDuringDisconnect = false;
  bool loopRanDuringDisconnect = false;
  std::atomic<bool> releasedOnLoop{false};
};

void onState(pa_context* c, void* data) {
  auto* p = static_cast<Probe*>(data);
  const pa_context_state_t state = pa_context_get_state(c);
  p->state = state;
  if (state == PA_CONTEXT_TERMINATED && !pa_threaded_mainloop_in_thread(p->loop)) {
    // Inside the disconnect, on the calling thread: post work to the loop
    // and give its thread ample time to run it, were it free to.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(p->loop), [](pa_mainloop_api*, void* d) { static_cast<Probe*>(d)->loopRan = true; },
        p);
    std::this_thread::sleep_for(200ms);
    p->checkedDuringDisconnect = true;
    p->loopRanDuringDisconnect = p->loopRan;
  }
  pa_threaded_mainloop_signal(p->loop, 0);
}

TEST(PulseContextLock, ADisconnectFromOutsideTheLoopHoldsTheLoopStillAndAReleaseOnItGoesThrough) {
  std::string why;
  if (!tvaudio::useNullSink(&why)) GTEST_SKIP() << "no sound server: " << why;

  Probe p;
  p.loop = pa_threaded_mainloop_new();
  ASSERT_NE(p.loop, nullptr);
  ASSERT_EQ(pa_threaded_mainloop_start(p.loop), 0);
  pa_threaded_mainloop_lock(p.loop);
  pa_context* c = pa_context_new(pa_threaded_mainloop_get_api(p.loop), "talvane-lock-test");
  ASSERT_NE(c, nullptr);
  pa_context_set_state_callback(c, onState, &p);
  const bool connecting = pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
  while (connecting && PA_CONTEXT_IS_GOOD(p.state.load()) && p.state != PA_CONTEXT_READY)
    pa_threaded_mainloop_wait(p.loop);
  pa_threaded_mainloop_unlock(p.loop);
  ASSERT_EQ(p.state, PA_CONTEXT_READY) << "the context did not connect to the test server";

  pa_context_disconnect(c);  // this thread, without the loop's lock
  EXPECT_EQ(p.state, PA_CONTEXT_TERMINATED);
  ASSERT_TRUE(p.checkedDuringDisconnect);
  EXPECT_FALSE(p.loopRanDuringDisconnect) << "the loop's thread ran while the context was being disconnected";
  EXPECT_TRUE(waitFor([&] { return p.loopRan.load(); }, 2000ms)) << "the loop did not run on afterwards";

  // The last release, on the loop's own thread (which holds the lock).
  pa_threaded_mainloop_lock(p.loop);
  struct Release {
    pa_context* c;
    Probe* p;
  } release{c, &p};
  pa_mainloop_api_once(
      pa_threaded_mainloop_get_api(p.loop),
      [](pa_mainloop_api*, void* d) {
        auto* r = static_cast<Release*>(d);
        pa_context_unref(r->c);
        r->p->releasedOnLoop = true;
      },
      &release);
  pa_threaded_mainloop_unlock(p.loop);
  EXPECT_TRUE(waitFor([&] { return p.releasedOnLoop.load(); }, 2000ms));

  pa_threaded_mainloop_stop(p.loop);
  pa_threaded_mainloop_free(p.loop);
}

TEST(PulseContextLockDeathTest, ALoopAThreadWaitsOnForEverIsFreedWithoutAbortingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (loop == nullptr || pa_threaded_mainloop_start(loop) != 0) std::_Exit(2);
        std::thread waiter([loop] {
          pa_threaded_mainloop_lock(loop);
          for (;;) pa_threaded_mainloop_wait(loop);  // nothing it waits for ever comes
        });
        waiter.detach();
        std::this_thread::sleep_for(100ms);
        // The waiter has let go of the lock once this thread holds it.
        pa_threaded_mainloop_lock(loop);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
