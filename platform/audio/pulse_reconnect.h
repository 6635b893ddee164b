#pragma once
// Connecting Qt's PulseAudio engines again to a sound server that came
// back (see pulse_reconnect.cpp). Private to the Qt audio backend.

#include <QAudioDevice>
#include <QList>
#include <QObject>

#include <atomic>
#include <chrono>
#include <mutex>

namespace plat::audio {

class PulseReconnect {
 public:
  static PulseReconnect& instance();

  // Connects again every engine that lost its server and has not found it
  // since, once its own retry is over (it would run beside this one);
  // answers how many it asked.
  int reconnect();

 private:
  // Qt's own retry runs 3 s after the loss.
  static constexpr auto kRetryGap = std::chrono::milliseconds(3500);
  static constexpr int kMaxEngines = 4;

  PulseReconnect();

  // Runs at every signal of the process, on whatever thread emits it.
  static void onSignal(QObject* caller, int signalIndex, void**);

  int find(QObject* caller) const;

  // Adds an engine with the index of its "contextFailed" signal, as the
  // hook counts signals: over the whole class chain, in method order.
  // -1 when no more engines are followed.
  int learn(QObject* engine);

  struct State {
    int failedSignal = -1;
    bool failed = false;
    std::chrono::steady_clock::time_point failedAt;
  };
  std::atomic<QObject*> engines_[kMaxEngines] = {};
  std::atomic<int> known_{0};
  std::mutex mutex_;  // guards state_ and the learning of engines
  State state_[kMaxEngines];
};

// The devices of a kind, after connecting again to a server that came
// back (while the engine has lost it, it still lists the devices it had).
QList<QAudioDevice> listed(bool outputs);

}  // namespace plat::audio
