#include "platform/audio/qt_audio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/audio/done_queue.h"
#include "platform/audio/pulse_reconnect.h"
#include "platform/riff/wav.h"

namespace plat::audio {

namespace {

constexpr int kPollMs = 2;

QAudioFormat toQt(const WaveFormat& f) {
  QAudioFormat q;
  q.setSampleRate(static_cast<int>(f.samplesPerSec));
  q.setChannelCount(f.channels);
  q.setSampleFormat(f.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  return q;
}

// The device of an id: WAVE_MAPPER and ids past the list pick nothing
// but the default; a null device when there is none.
QAudioDevice pick(const QList<QAudioDevice>& list, const QAudioDevice& def, uint32_t id) {
  if (id == WAVE_MAPPER) return list.isEmpty() ? QAudioDevice() : def;
  if (id >= static_cast<uint32_t>(list.size())) return QAudioDevice();
  // Id 0 is the default device, the others follow in Qt's order.
  if (id == 0) return def.isNull() ? list.front() : def;
  QList<QAudioDevice> rest;
  for (const QAudioDevice& d : list)
    if (d != def) rest.push_back(d);
  return id - 1 < static_cast<uint32_t>(rest.size()) ? rest[static_cast<int>(id - 1)] : QAudioDevice();
}

// The device of an id among the outputs or the inputs, as listed now.
QAudioDevice deviceOf(bool outputs, uint32_t id) {
  return outputs ? pick(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), id)
                 : pick(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), id);
}

// The capabilities every device of this backend has: all the capability
// formats on two channels, and for wave-out both kinds of volume.
template <class Caps>
MMRESULT fillCaps(const QAudioDevice& d, Caps* caps) {
  if (caps == nullptr) return MMSYSERR_INVALPARAM;
  if (d.isNull()) return MMSYSERR_BADDEVICEID;
  caps->name = d.description().toStdString();
  caps->formats = kAllCapsFormats;
  caps->channels = 2;
  if constexpr (std::is_same_v<Caps, WaveOutCaps>) caps->support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

// Scales the samples of `out` (whole frames starting at a frame boundary)
// by the left and right gains.
void applyGain(char* out, size_t n, const WaveFormat& f, double left, double right) {
  if (left >= 1.0 && right >= 1.0) return;
  const size_t bytes = f.bitsPerSample / 8u;
  const size_t samples = n / bytes;
  for (size_t i = 0; i < samples; ++i) {
    const double g = (f.channels == 2 && i % 2 == 1) ? right : (f.channels == 2 ? left : std::max(left, right));
    if (bytes == 1) {
      auto* p = reinterpret_cast<unsigned char*>(out) + i;
      const double v = (static_cast<int>(*p) - 128) * g + 128.0;
      *p = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    } else {
      int16_t s;
      std::memcpy(&s, out + 2 * i, 2);
      s = static_cast<int16_t>(s * g);
      std::memcpy(out + 2 * i, &s, 2);
    }
  }
}

}  // namespace

// --- The worker thread -------------------------------------------------------
// Every sink and source lives on the worker, and every device call runs
// there. A sound server that hangs (stopped, or too busy to answer) holds
// the worker inside Qt Multimedia for as long as it hangs: creating,
// starting or stopping a stream waits for the server's answer. The caller
// never waits with it longer than a call's bound: a call that is not
// answered in time fails, and leaves the worker "stuck", so that every
// later call fails at once instead of waiting again, until the worker is
// back. A call that failed so may still run late, or (not started yet)
// never: what it touches is owned by the task (a device's shared state,
// its result), never by the caller's stack.
//
// A worker may never come back: a stream that the server does not accept
// within libpulse's timeout (30 s) fails, and Qt waits for it to become
// ready for ever. A worker stuck longer than that is given up: devices
// opened later get a new one (see QtAudioBackend::Impl::current).
class Worker {
 public:
  // The longest a caller waits for the worker.
  static constexpr auto kCallBound = std::chrono::milliseconds(1000);
  // How long a stuck worker may still come back.
  static constexpr auto kComesBackWithin = std::chrono::seconds(35);

  Worker() {
    thread.setObjectName("talvane-audio");
    thread.start();
    context.moveToThread(&thread);
  }

  bool onWorker() const { return QThread::currentThread() == &thread; }
  // Whether the worker has been stuck too long to come back.
  bool lost() const {
    const auto since = stuckSince_.load();
    return stuck_.load() && since != Clock::duration::zero() &&
           Clock::now().time_since_epoch() - since > kComesBackWithin;
  }

  // Runs `fn` on the worker; answers whether it ran within `bound`. When
  // not (the worker was stuck, or did not come to `fn` in time), `fn`
  // runs whenever the worker is back if it is `always` or had started,
  // and else never.
  bool run(std::function<void()> fn, bool always = false, std::chrono::milliseconds bound = kCallBound) {
    if (onWorker()) {
      fn();
      return true;
    }
    const bool refused = stuck_.load();
    if (refused && !always) return false;
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        &context,
        [this, call, always, fn = std::move(fn)] {
          {
            std::lock_guard lock(call->mutex);
            if (call->abandoned && !always) {
              // The worker has come back to its queue.
              stuck_ = false;
              return;
            }
          }
          const auto started = Clock::now();
          fn();
          // A server that held the worker also held the last callbacks of
          // the sinks stopped before: they may come now.
          if (Clock::now() - started > kCallBound) keepRetired();
          std::lock_guard lock(call->mutex);
          stuck_ = false;
          call->done = true;
          call->cv.notify_all();
        },
        Qt::QueuedConnection);
    if (refused) return false;
    std::unique_lock lock(call->mutex);
    if (call->cv.wait_for(lock, bound, [&] { return call->done; })) return true;
    call->abandoned = true;
    if (!stuck_.exchange(true)) stuckSince_ = Clock::now().time_since_epoch();
    return false;
  }

  // A stopped sink still gets callbacks from PulseAudio's thread for a
  // while (a late state change on a deleted sink crashes): stopped sinks
  // and their feeders are kept that long before they are deleted.
  // Worker thread only. Sinks stopped more than kRetireMs ago are deleted
  // when the next one retires, the rest when the backend goes.
  void retire(QObject* sink, QObject* feeder) {
    const auto now = std::chrono::steady_clock::now();
    while (!retired.empty() && now - retired.front().at > std::chrono::milliseconds(kRetireMs)) {
      delete retired.front().sink;
      delete retired.front().feeder;
      retired.pop_front();
    }
    retired.push_back({sink, feeder, now});
  }
  // Keeps every stopped sink another kRetireMs from now.
  void keepRetired() {
    const auto now = std::chrono::steady_clock::now();
    for (Retired& r : retired) r.at = now;
  }
  void dropRetired() {
    if (!retired.empty()) QThread::msleep(kRetireMs);
    for (const Retired& r : retired) {
      delete r.sink;
      delete r.feeder;
    }
    retired.clear();
  }
  static constexpr int kRetireMs = 1000;

  QThread thread;

 private:
  using Clock = std::chrono::steady_clock;
  struct Call {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
  };
  struct Retired {
    QObject* sink;
    QObject* feeder;
    std::chrono::steady_clock::time_point at;
  };
  QObject context;
  std::atomic<bool> stuck_{false};
  // Since when, on the steady clock, the worker has been stuck.
  std::atomic<Clock::duration> stuckSince_{Clock::duration::zero()};
  std::deque<Retired> retired;
};

struct QtAudioBackend::Impl {
  explicit Impl(Dispatcher& d) : ui(d), worker(new Worker) {}
  // The worker for a device opened now: a new one in place of a worker
  // that will not come back (which is left to its wait, as its devices
  // are). UI thread.
  Worker& current() {
    if (worker->lost()) worker = new Worker;
    return *worker;
  }
  ~Impl() {
    Worker* w = worker;
    const bool ran = w->run([w] { w->dropRetired(); }, false,
                            std::chrono::milliseconds(Worker::kRetireMs) + Worker::kCallBound);
    w->thread.quit();
    // A worker still held by a hung server is left to it: what it runs
    // when it is back touches it.
    if (ran && w->thread.wait(QDeadlineTimer(Worker::kCallBound.count()))) delete w;
  }

  Dispatcher& ui;
  Worker* worker;
  std::atomic<uint32_t> volume{0xFFFFFFFFu};  // the word devices open with
  std::unique_ptr<WaveOutDevice> sound;
  WaveHeader soundHeader;
  std::string soundData;
};

namespace {

// What a device shares with the tasks it gives the worker, which own it
// with the device: a task that runs after its caller stopped waiting (or
// after the device was destroyed) finds it still there. Once a call of the
// device has failed for want of the worker, the device is lost: the
// caller may free its buffers, so the worker reads and fills them no more
// (it does so only under `buffers`, while the device is not lost), hands
// none back, and stops the stream when it gets to it.
struct DeviceState {
  DeviceState(Worker& w, Dispatcher& ui, QAudioDevice d, const WaveFormat& f, DoneCallback dc)
      : worker(w), device(std::move(d)), format(f), done(ui, std::move(dc)) {}
  virtual ~DeviceState() = default;
  // Worker thread: stops the stream for good (the device is going).
  virtual void end() = 0;

  Worker& worker;
  const QAudioDevice device;
  const WaveFormat format;
  DoneQueue done;
  std::mutex buffers;
  std::atomic<bool> lost{false};
};

// What a Qt wave-out and wave-in device share: the backend, the device and
// state they were opened with, the header calls, the calls on the worker
// and closing.
template <class Interface, class State>
class QtDevice : public Interface {
 public:
  ~QtDevice() override {
    lose();
    auto s = state_;
    s->worker.run([s] { s->end(); }, true);
  }
  MMRESULT prepare(WaveHeader* h) override { return mark(h, true); }
  MMRESULT unprepare(WaveHeader* h) override { return mark(h, false); }

 protected:
  QtDevice(std::shared_ptr<QtAudioBackend::Impl> impl, QAudioDevice device, std::shared_ptr<State> state)
      : impl_(std::move(impl)), device_(std::move(device)), state_(std::move(state)) {}

  // Runs `fn` on the state, on the worker: what it answers (true for
  // nothing), or none when the worker did not run it in time (the device
  // is then lost) or the device is lost.
  template <class F>
  auto call(F fn) {
    using R0 = std::invoke_result_t<F&, State&>;
    using R = std::conditional_t<std::is_void_v<R0>, bool, R0>;
    std::optional<R> out;
    if (state_->lost) return out;
    auto result = std::make_shared<std::optional<R>>();
    auto s = state_;
    const bool ran = s->worker.run([s, result, fn = std::move(fn)]() mutable {
      if constexpr (std::is_void_v<R0>) {
        fn(*s);
        *result = true;
      } else {
        *result = fn(*s);
      }
    });
    if (ran)
      out = std::move(*result);
    else
      lose();
    return out;
  }

  // The device can no longer be reached: see DeviceState.
  void lose() {
    {
      std::lock_guard lock(state_->buffers);
      state_->lost = true;
    }
    state_->done.close();
  }

  // Hands back buffers taken out of the queue by a reset.
  void handBack(const std::vector<WaveHeader*>& headers) {
    for (WaveHeader* h : headers) {
      h->flags = (h->flags & ~WHDR_INQUEUE) | WHDR_DONE;
      state_->done.finish(h);
    }
  }

  // Closes unless buffers are still queued; a lost device closes at once.
  MMRESULT closeUnlessBusy() {
    const std::optional<bool> queued = call([](State& s) { return s.closeUnlessBusy(); });
    if (queued && *queued) return WAVERR_STILLPLAYING;
    state_->done.close();
    return MMSYSERR_NOERROR;
  }

  std::shared_ptr<QtAudioBackend::Impl> impl_;
  QAudioDevice device_;
  std::shared_ptr<State> state_;

 private:
  // A header in the queue is still in use.
  static MMRESULT mark(WaveHeader* h, bool prepared) {
    if (h == nullptr) return MMSYSERR_INVALPARAM;
    if (h->flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->flags = prepared ? (h->flags | WHDR_PREPARED) : (h->flags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }
};

// Wave-out: the buffers written and not yet heard, fed to the sink.
class OutState;

class Feeder : public QIODevice {
 public:
  explicit Feeder(OutState& out) : out_(&out) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;
  // The sink has stopped: its device is read no more.
  void detach() { out_ = nullptr; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  OutState* out_;
};

// The state of a wave-out device; worker thread only, but for `lost` and
// what DeviceState says.
class OutState : public DeviceState {
 public:
  OutState(Worker& w, Dispatcher& ui, QAudioDevice device, const WaveFormat& f, DoneCallback d, uint32_t volume)
      : DeviceState(w, ui, std::move(device), f, std::move(d)) {
    setGains(volume);
  }

  void end() override {
    stopSink();
    timer_.reset();
    queue_.clear();
  }

  MMRESULT write(WaveHeader* h, uint32_t length) {
    queuedEnd_ += length;
    queue_.push_back({h, length, queuedEnd_});
    return paused_ ? MMSYSERR_NOERROR : ensureSink();
  }
  void pause() {
    paused_ = true;
    if (sink_) {
      sink_->suspend();
      poll();
    }
  }
  MMRESULT restart() {
    if (!paused_) return MMSYSERR_NOERROR;
    paused_ = false;
    if (sink_) {
      sink_->resume();
      return MMSYSERR_NOERROR;
    }
    return ensureSink();
  }
  // Takes every queued buffer out, to be handed back by the caller.
  std::vector<WaveHeader*> reset() {
    stopSink();
    std::vector<WaveHeader*> out;
    for (const Queued& q : queue_) out.push_back(q.header);
    queue_.clear();
    queuedEnd_ = fed_ = heard_ = runStart_ = 0;
    paused_ = false;
    return out;
  }
  uint64_t heard() {
    poll();
    return heard_;
  }
  bool idle() {
    poll();
    return queue_.empty();
  }
  uint32_t volume() const { return word_; }
  void setGains(uint32_t v) {
    word_ = v;
    gainL_ = (v & 0xFFFFu) / 65535.0;
    gainR_ = (v >> 16) / 65535.0;
  }
  bool closeUnlessBusy() {
    if (!queue_.empty()) return true;
    stopSink();
    return false;
  }

  qint64 available() const { return lost ? 0 : static_cast<qint64>(queuedEnd_ - fed_); }

  qint64 feed(char* out, qint64 max) {
    std::lock_guard lock(buffers);
    if (lost) return 0;
    const uint64_t align = format.blockAlign;
    uint64_t want = static_cast<uint64_t>(max) / align * align;
    uint64_t given = 0;
    uint64_t start = 0;
    for (const Queued& q : queue_) {
      start = q.end - q.length;
      if (fed_ >= q.end) continue;
      const uint64_t from = fed_ - start;
      const uint64_t n = std::min<uint64_t>(q.end - fed_, want - given);
      std::memcpy(out + given, q.header->data + from, n);
      given += n;
      fed_ += n;
      if (given == want) break;
    }
    applyGain(out, given, format, gainL_, gainR_);
    return static_cast<qint64>(given);
  }

 private:
  struct Queued {
    WaveHeader* header;
    uint64_t length;
    uint64_t end;  // byte offset, since open or reset, just past its data
  };

  MMRESULT ensureSink() {
    if (sink_ || fed_ >= queuedEnd_) return MMSYSERR_NOERROR;
    sink_ = std::make_unique<QAudioSink>(device, toQt(format));
    feeder_ = std::make_unique<Feeder>(*this);
    runStart_ = fed_;
    sink_->start(feeder_.get());
    if (sink_->error() != QAudio::NoError) {
      // The sink cannot reach the server: the device has gone away.
      stopSink();
      return MMSYSERR_NODRIVER;
    }
    if (!timer_) {
      timer_ = std::make_unique<QTimer>();
      timer_->setTimerType(Qt::PreciseTimer);
      timer_->setInterval(kPollMs);
      QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    }
    timer_->start();
    return MMSYSERR_NOERROR;
  }

  void stopSink() {
    if (timer_) timer_->stop();
    if (sink_) {
      sink_->stop();
      feeder_->detach();
      worker.retire(sink_.release(), feeder_.release());
    }
    // Bytes fed and not heard are dropped.
    fed_ = heard_;
  }

  // Moves the heard position on from the sink's clock and hands back the
  // buffers heard to the end; stops the sink once all has been heard. A
  // lost device stops and forgets its buffers.
  void poll() {
    if (lost) {
      stopSink();
      queue_.clear();
      return;
    }
    if (!sink_) return;
    const int64_t us = sink_->processedUSecs() - kQtSinkPositionLeadUs;
    // The sink counts whole frames and truncates them to microseconds:
    // round back to the nearest frame, or the last one is never reached.
    const uint64_t frames =
        us <= 0 ? 0 : (static_cast<uint64_t>(us) * format.samplesPerSec + 500000u) / 1000000u;
    const uint64_t bytes = frames * format.blockAlign;
    heard_ = std::max(heard_, std::min(runStart_ + bytes, fed_));
    while (!queue_.empty() && queue_.front().end <= heard_) {
      WaveHeader* h = queue_.front().header;
      queue_.pop_front();
      done.finish(h);
    }
    if (queue_.empty() && heard_ >= fed_) {
      stopSink();
      runStart_ = fed_;
    }
  }

  uint32_t word_ = 0xFFFFFFFFu;
  double gainL_ = 1.0, gainR_ = 1.0;
  std::deque<Queued> queue_;
  uint64_t queuedEnd_ = 0, fed_ = 0, heard_ = 0, runStart_ = 0;
  bool paused_ = false;
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<Feeder> feeder_;
  std::unique_ptr<QTimer> timer_;
};

qint64 Feeder::bytesAvailable() const { return (out_ ? out_->available() : 0) + QIODevice::bytesAvailable(); }
qint64 Feeder::readData(char* data, qint64 maxSize) { return out_ ? out_->feed(data, maxSize) : 0; }

class QtWaveOut : public QtDevice<WaveOutDevice, OutState> {
 public:
  QtWaveOut(std::shared_ptr<QtAudioBackend::Impl> impl, QAudioDevice device, std::shared_ptr<OutState> state)
      : QtDevice(std::move(impl), std::move(device), std::move(state)) {}

  MMRESULT write(WaveHeader* h) override {
    if (h == nullptr || (h->data == nullptr && h->bufferLength > 0)) return MMSYSERR_INVALPARAM;
    if (!(h->flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->flags = (h->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    const std::optional<MMRESULT> r = call([h, n = h->bufferLength](OutState& s) { return s.write(h, n); });
    if (!r) h->flags &= ~WHDR_INQUEUE;
    return r ? *r : MMSYSERR_NODRIVER;
  }
  MMRESULT pause() override { return call([](OutState& s) { s.pause(); }) ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER; }
  MMRESULT restart() override {
    const std::optional<MMRESULT> r = call([](OutState& s) { return s.restart(); });
    return r ? *r : MMSYSERR_NODRIVER;
  }
  MMRESULT reset() override {
    const std::optional<std::vector<WaveHeader*>> taken = call([](OutState& s) { return s.reset(); });
    if (!taken) return MMSYSERR_NODRIVER;
    handBack(*taken);
    return MMSYSERR_NOERROR;
  }
  MMRESULT getPosition(MMTime* t) override {
    if (t == nullptr) return MMSYSERR_INVALPARAM;
    const std::optional<uint64_t> r = call([](OutState& s) { return s.heard(); });
    if (!r) return MMSYSERR_NODRIVER;
    const uint64_t heard = *r;
    const WaveFormat& f = state_->format;
    if (t->type == TIME_BYTES) {
      t->value = static_cast<uint32_t>(heard);
    } else if (t->type == TIME_SAMPLES) {
      t->value = static_cast<uint32_t>(heard / f.blockAlign);
    } else {
      t->type = TIME_MS;
      t->value = static_cast<uint32_t>(heard * 1000 / f.avgBytesPerSec);
    }
    return MMSYSERR_NOERROR;
  }
  MMRESULT getVolume(uint32_t* v) override {
    if (v == nullptr) return MMSYSERR_INVALPARAM;
    const std::optional<uint32_t> r = call([](OutState& s) { return s.volume(); });
    if (!r) return MMSYSERR_NODRIVER;
    *v = *r;
    return MMSYSERR_NOERROR;
  }
  MMRESULT setVolume(uint32_t v) override {
    if (!call([v](OutState& s) { s.setGains(v); })) return MMSYSERR_NODRIVER;
    impl_->volume = v;
    return MMSYSERR_NOERROR;
  }
  MMRESULT getCaps(WaveOutCaps* caps) override { return fillCaps(device_, caps); }
  MMRESULT close() override { return closeUnlessBusy(); }

  // Whether every buffer written has been heard (a lost device has none).
  bool idle() {
    const std::optional<bool> r = call([](OutState& s) { return s.idle(); });
    return !r || *r;
  }
};

// Wave-in: the source records while started; what it delivers fills the
// queued buffers in order. Worker thread only, but for what DeviceState
// says.
class InState : public DeviceState {
 public:
  InState(Worker& w, Dispatcher& ui, QAudioDevice device, const WaveFormat& f, DoneCallback d)
      : DeviceState(w, ui, std::move(device), f, std::move(d)) {}

  void end() override {
    stopSource();
    queue_.clear();
  }

  void add(WaveHeader* h) { queue_.push_back(h); }
  MMRESULT start() {
    if (failed_) return MMSYSERR_NODRIVER;
    if (source_) return MMSYSERR_NOERROR;
    source_ = std::make_unique<QAudioSource>(device, toQt(format));
    io_ = source_->start();
    if (io_ == nullptr || source_->error() != QAudio::NoError) {
      source_.reset();
      io_ = nullptr;
      return MMSYSERR_NODRIVER;
    }
    connections_.push_back(QObject::connect(io_, &QIODevice::readyRead, [this] { drain(); }));
    // A source whose server goes away stops with an error, and Qt
    // deletes the device it was read through.
    connections_.push_back(
        QObject::connect(source_.get(), &QAudioSource::stateChanged, [this](QAudio::State) { checkFailed(); }));
    return MMSYSERR_NOERROR;
  }
  // Whether the source failed under way.
  bool stop() {
    checkFailed();
    stopSource();
    std::lock_guard lock(buffers);
    if (!lost && !queue_.empty() && queue_.front()->bytesRecorded > 0) handBack();
    return failed_;
  }
  // Takes every queued buffer out, to be handed back by the caller.
  std::vector<WaveHeader*> reset() {
    stopSource();
    std::vector<WaveHeader*> out(queue_.begin(), queue_.end());
    queue_.clear();
    recorded_ = 0;
    return out;
  }
  uint64_t recorded() {
    drain();
    return recorded_;
  }
  bool closeUnlessBusy() {
    if (!queue_.empty()) return true;
    stopSource();
    return false;
  }

 private:
  // Marks the device failed once its source has failed (the server went
  // away): it records nothing more, and a later start is refused.
  void checkFailed() {
    if (!source_ || failed_) return;
    const QAudio::Error e = source_->error();
    if (e == QAudio::NoError || e == QAudio::UnderrunError) return;
    drain();
    failed_ = true;
  }
  void stopSource() {
    if (!source_) return;
    drain();
    source_->stop();
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    worker.retire(source_.release(), nullptr);
    io_ = nullptr;
  }
  // Under `buffers`.
  void handBack() {
    WaveHeader* h = queue_.front();
    queue_.pop_front();
    done.finish(h);
  }
  // Moves what the source has captured into the queued buffers; input with
  // no buffer to take it (or of a lost device) is dropped. The source is
  // read outside `buffers`.
  void drain() {
    if (io_ == nullptr || !io_->isOpen()) return;
    char scratch[4096];
    for (;;) {
      qint64 room = sizeof scratch;
      {
        std::lock_guard lock(buffers);
        if (!lost && !queue_.empty())
          room = std::min<qint64>(room, queue_.front()->bufferLength - queue_.front()->bytesRecorded);
      }
      const qint64 n = io_->read(scratch, room);
      if (n <= 0) return;
      std::lock_guard lock(buffers);
      if (lost || queue_.empty()) continue;
      WaveHeader* h = queue_.front();
      std::memcpy(h->data + h->bytesRecorded, scratch, static_cast<size_t>(n));
      h->bytesRecorded += static_cast<uint32_t>(n);
      recorded_ += static_cast<uint64_t>(n);
      if (h->bytesRecorded == h->bufferLength) handBack();
    }
  }

  std::deque<WaveHeader*> queue_;
  uint64_t recorded_ = 0;
  std::unique_ptr<QAudioSource> source_;
  // Qt owns the device and deletes it when the source fails.
  QPointer<QIODevice> io_;
  std::vector<QMetaObject::Connection> connections_;
  bool failed_ = false;
};

class QtWaveIn : public QtDevice<WaveInDevice, InState> {
 public:
  QtWaveIn(std::shared_ptr<QtAudioBackend::Impl> impl, QAudioDevice device, std::shared_ptr<InState> state)
      : QtDevice(std::move(impl), std::move(device), std::move(state)) {}

  MMRESULT addBuffer(WaveHeader* h) override {
    if (h == nullptr || h->data == nullptr) return MMSYSERR_INVALPARAM;
    if (!(h->flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->flags = (h->flags & ~WHDR_DONE) | WHDR_INQUEUE;
    h->bytesRecorded = 0;
    if (call([h](InState& s) { s.add(h); })) return MMSYSERR_NOERROR;
    h->flags &= ~WHDR_INQUEUE;
    return MMSYSERR_NODRIVER;
  }
  MMRESULT start() override {
    const std::optional<MMRESULT> r = call([](InState& s) { return s.start(); });
    return r ? *r : MMSYSERR_NODRIVER;
  }
  // A source that failed under way answers MMSYSERR_NODRIVER here; what it
  // captured before is handed back all the same.
  MMRESULT stop() override {
    const std::optional<bool> failed = call([](InState& s) { return s.stop(); });
    return !failed || *failed ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
  }
  MMRESULT reset() override {
    const std::optional<std::vector<WaveHeader*>> taken = call([](InState& s) { return s.reset(); });
    if (!taken) return MMSYSERR_NODRIVER;
    handBack(*taken);
    return MMSYSERR_NOERROR;
  }
  MMRESULT getPosition(MMTime* t) override {
    if (t == nullptr) return MMSYSERR_INVALPARAM;
    const std::optional<uint64_t> r = call([](InState& s) { return s.recorded(); });
    if (!r) return MMSYSERR_NODRIVER;
    if (t->type == TIME_SAMPLES) {
      t->value = static_cast<uint32_t>(*r / state_->format.blockAlign);
    } else {
      t->type = TIME_BYTES;
      t->value = static_cast<uint32_t>(*r);
    }
    return MMSYSERR_NOERROR;
  }
  MMRESULT getCaps(WaveInCaps* caps) override { return fillCaps(device_, caps); }
  MMRESULT close() override { return closeUnlessBusy(); }
};

// Opens a `Device` on the output (or input) of `id`; no device at all is a
// missing driver, as the classic calls answer.
template <class Device, class State, class Interface, class... Extra>
MMRESULT openDevice(const std::shared_ptr<QtAudioBackend::Impl>& impl, bool outputs, uint32_t id,
                    const WaveFormat& format, DoneCallback done, std::unique_ptr<Interface>& out,
                    Extra... extra) {
  const QList<QAudioDevice> list = listed(outputs);
  const QAudioDevice d =
      pick(list, outputs ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput(), id);
  if (d.isNull()) return id == WAVE_MAPPER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (!format.isPlayablePcm()) return WAVERR_BADFORMAT;
  auto state = std::make_shared<State>(impl->current(), impl->ui, d, format, std::move(done), extra...);
  out = std::make_unique<Device>(impl, d, std::move(state));
  return MMSYSERR_NOERROR;
}

}  // namespace

// --- The backend -------------------------------------------------------------
QtAudioBackend::QtAudioBackend(Dispatcher& ui) : impl_(std::make_shared<Impl>(ui)) { PulseReconnect::instance(); }

QtAudioBackend::~QtAudioBackend() { stopSound(); }

std::string QtAudioBackend::name() const { return "qt"; }

uint32_t QtAudioBackend::waveOutCount() {
  return static_cast<uint32_t>(QMediaDevices::audioOutputs().size());
}

MMRESULT QtAudioBackend::waveOutCaps(uint32_t id, WaveOutCaps* caps) { return fillCaps(deviceOf(true, id), caps); }

MMRESULT QtAudioBackend::queryWaveOut(uint32_t id, const WaveFormat& format) {
  if (deviceOf(true, id).isNull()) return MMSYSERR_BADDEVICEID;
  if (!format.isPlayablePcm()) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

MMRESULT QtAudioBackend::openWaveOut(uint32_t id, const WaveFormat& format, DoneCallback done,
                                     std::unique_ptr<WaveOutDevice>& out) {
  return openDevice<QtWaveOut, OutState>(impl_, true, id, format, std::move(done), out, impl_->volume.load());
}

uint32_t QtAudioBackend::waveInCount() {
  return static_cast<uint32_t>(QMediaDevices::audioInputs().size());
}

MMRESULT QtAudioBackend::waveInCaps(uint32_t id, WaveInCaps* caps) { return fillCaps(deviceOf(false, id), caps); }

MMRESULT QtAudioBackend::openWaveIn(uint32_t id, const WaveFormat& format, DoneCallback done,
                                    std::unique_ptr<WaveInDevice>& out) {
  return openDevice<QtWaveIn, InState>(impl_, false, id, format, std::move(done), out);
}

bool QtAudioBackend::playSound(std::string_view wavBytes, bool async) {
  stopSound();
  riff::Wav wav;
  if (riff::readWav(wavBytes, wav)) return false;
  const WaveFormat f = WaveFormat::pcm(wav.format.sampleRate, wav.format.bitsPerSample, wav.format.channels);
  if (openWaveOut(WAVE_MAPPER, f, [](WaveHeader*) {}, impl_->sound) != MMSYSERR_NOERROR) return false;
  impl_->soundData = std::move(wav.samples);
  impl_->soundHeader = WaveHeader{};
  impl_->soundHeader.data = impl_->soundData.data();
  impl_->soundHeader.bufferLength = static_cast<uint32_t>(impl_->soundData.size());
  impl_->sound->prepare(&impl_->soundHeader);
  if (impl_->sound->write(&impl_->soundHeader) != MMSYSERR_NOERROR) {
    stopSound();
    return false;
  }
  if (!async) {
    auto* out = static_cast<QtWaveOut*>(impl_->sound.get());
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(uint64_t{impl_->soundHeader.bufferLength} * 1000 /
                                                     f.avgBytesPerSec + 3000);
    while (!out->idle() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopSound();
  }
  return true;
}

void QtAudioBackend::stopSound() {
  if (!impl_->sound) return;
  impl_->sound->reset();
  impl_->sound->close();
  impl_->sound.reset();
}

namespace {
const bool registered = registerBackend("qt", [](Dispatcher& ui) -> std::unique_ptr<Backend> {
  return std::make_unique<QtAudioBackend>(ui);
});
}  // namespace

}  // namespace plat::audio
