// A sound server that comes back: Qt's PulseAudio engine, once it has lost
// its server, tries to connect again a single time, 3 s later, and then
// never: a server that is back after that is not seen until the program
// restarts. There may be more than one engine object in a process (the one
// that lists the devices and the one the sinks and sources stream
// through), and each loses the server on its own. The backend therefore
// watches every engine's signals (through Qt's signal spy hook, which sees
// every emission with its sender) to learn which objects the engines are
// and when each lost the server, and asks each that has not found it since
// to connect again (its "prepare" slot, the one its own retry runs) when a
// device is wanted and that retry is over.
#include "platform/audio/pulse_reconnect.h"

#include <QMediaDevices>
#include <QMetaMethod>
#include <QMetaObject>
#include <QThread>

#include <cstring>
#include <vector>

struct QSignalSpyCallbackSet {
  void (*signalBegin)(QObject* caller, int signalIndex, void** argv);
  void (*slotBegin)(QObject* caller, int methodIndex, void** argv);
  void (*signalEnd)(QObject* caller, int signalIndex);
  void (*slotEnd)(QObject* caller, int methodIndex);
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbacks);

namespace plat::audio {

PulseReconnect& PulseReconnect::instance() {
  static PulseReconnect* r = new PulseReconnect;  // the hook may fire until the very end
  return *r;
}

int PulseReconnect::reconnect() {
  std::vector<QObject*> due;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < known_.load(std::memory_order_acquire); ++i)
      if (state_[i].failed && now - state_[i].failedAt >= kRetryGap) {
        due.push_back(engines_[i].load());
        // Asked once per gap: an engine asked on another thread answers
        // later (a failure starts the gap again).
        state_[i].failedAt = now;
      }
  }
  int asked = 0;
  for (QObject* engine : due) {
    // An engine lives on the thread that first needed it (the UI thread
    // or the backend's worker). The worker is not waited for: a hung
    // sound server may hold it for long. What the worker does next (a
    // device's call) comes after this in its queue, so it streams through
    // the engine connected again.
    QThread* home = engine->thread();
    if (home == QThread::currentThread()) {
      QMetaObject::invokeMethod(engine, "prepare", Qt::DirectConnection);
    } else {
      if (home == nullptr || !home->isRunning()) continue;
      QMetaObject::invokeMethod(engine, "prepare", Qt::QueuedConnection);
    }
    ++asked;
  }
  return asked;
}

PulseReconnect::PulseReconnect() {
  static QSignalSpyCallbackSet callbacks{&PulseReconnect::onSignal, nullptr, nullptr, nullptr};
  qt_register_signal_spy_callbacks(&callbacks);
}

void PulseReconnect::onSignal(QObject* caller, int signalIndex, void**) {
  PulseReconnect& self = instance();
  int i = self.find(caller);
  if (i < 0) {
    if (std::strcmp(caller->metaObject()->className(), "QPulseAudioEngine") != 0) return;
    i = self.learn(caller);
    if (i < 0) return;
  }
  std::lock_guard lock(self.mutex_);
  State& st = self.state_[i];
  if (signalIndex == st.failedSignal) {
    // A failure of a connection attempt (Qt's or ours) schedules Qt's
    // next retry: the gap counts from here.
    st.failed = true;
    st.failedAt = std::chrono::steady_clock::now();
  } else if (signalIndex > st.failedSignal) {
    // The engine lists devices again: it found its server.
    st.failed = false;
  }
}

int PulseReconnect::find(QObject* caller) const {
  const int n = known_.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (engines_[i].load(std::memory_order_relaxed) == caller) return i;
  return -1;
}

int PulseReconnect::learn(QObject* engine) {
  std::lock_guard lock(mutex_);
  const int n = known_.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i)
    if (engines_[i].load(std::memory_order_relaxed) == engine) return i;
  if (n == kMaxEngines) return -1;
  const QMetaObject* mo = engine->metaObject();
  int signal = 0;
  for (int m = 0; m < mo->methodCount(); ++m) {
    const QMetaMethod method = mo->method(m);
    if (method.methodType() != QMetaMethod::Signal) continue;
    if (method.methodSignature() == "contextFailed()") state_[n].failedSignal = signal;
    ++signal;
  }
  engines_[n].store(engine, std::memory_order_relaxed);
  known_.store(n + 1, std::memory_order_release);
  return n;
}

QList<QAudioDevice> listed(bool outputs) {
  PulseReconnect::instance().reconnect();
  return outputs ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
}

}  // namespace plat::audio
