/*
 * Provides an MCI-style "waveaudio" recording device on top of the current audio Backend's wave-in
 * device. The mci* functions find a WaveAudioDevice by id in a process-wide registry, and most of
 * them run through command(), which replaces a pending notification and posts success afterwards.
 * A device keeps its take as a list of buffers, handed to the input device a few at a time. Each
 * done callback marks a buffer delivered, queues more, and ends the take once the requested size
 * is captured. The expected order is open, optionally set and cue, record with a "to" value, stop
 * or pause and resume, save, then close. Notifications run later through the UI dispatcher and are
 * cancelled if the device goes away first.
 */
#include "platform/audio/mci_wave.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/dispatcher.h"
#include "platform/riff/wav.h"

namespace plat::audio {

namespace {

// Recording runs through buffers of a quarter second, a few queued at a
// time, so that a long maximum never asks for one huge block up front and a
// pause never loses input while a handed-back buffer is on its way.
constexpr uint32_t kBuffersPerSecond = 4;
constexpr size_t kQueuedBuffers = 3;

// A zero result maps to 0, which lets callers write `if (MCIERROR e = fromWaveIn(...))`. Any
// result not listed becomes MCIERR_HARDWARE.
MCIERROR fromWaveIn(MMRESULT r) {
  switch (r) {
    case MMSYSERR_NOERROR: return 0;
    case MMSYSERR_ALLOCATED:
    case MMSYSERR_HANDLEBUSY: return MCIERR_WAVE_INPUTSINUSE;
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER:
    case WAVERR_BADFORMAT: return MCIERR_WAVE_INPUTSUNSUITABLE;
    case MMSYSERR_NOMEM: return MCIERR_OUT_OF_MEMORY;
    default: return MCIERR_HARDWARE;
  }
}

// Case-insensitive comparison: the four-iterator std::equal also requires equal lengths. The
// unsigned char cast keeps tolower defined for bytes above 127.
bool sameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

class WaveAudioDevice {
 public:
  // Until set() changes it, the format is 11025 Hz, 8-bit, mono.
  WaveAudioDevice(MCIDEVICEID id, Backend& backend, Dispatcher& ui)
      : id_(id), backend_(backend), ui_(ui), format_(WaveFormat::pcm(11025, 8, 1)) {}
  // The input device is released first, so no more dones arrive. Posted notifications capture this
  // object and are cancelled so they never run after it is gone.
  ~WaveAudioDevice() {
    releaseInput();
    for (Dispatcher::Id posted : posted_) ui_.cancel(posted);
  }
  WaveAudioDevice(const WaveAudioDevice&) = delete;
  WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

  // Commands given with MCI_NOTIFY replace a notification still pending.
  void takeNotify(uint32_t flags, MciNotifyTarget* target) {
    // Only a command that asks for notification and names a target cancels the old one, with
    // SUPERSEDED. The new target is not stored here: succeeded() posts to it after the command.
    if (!(flags & MCI_NOTIFY) || !target) return;
    endPending(MCI_NOTIFY_SUPERSEDED);
  }
  // The success notice is posted at once. record does not pass through here; its target waits in
  // pending_ until the take ends.
  void succeeded(uint32_t flags, MciNotifyTarget* target) {
    if ((flags & MCI_NOTIFY) && target) post(target, MCI_NOTIFY_SUCCESSFUL);
  }

  // The time format is checked first, then a candidate format is built from the flagged fields,
  // and the whole candidate must be playable PCM. A format change is allowed only while stopped,
  // and it discards the current take.
  MCIERROR set(uint32_t flags, const MCI_WAVE_SET_PARMS& p) {
    if (flags & MCI_SET_TIME_FORMAT) {
      if (p.timeFormat != MCI_FORMAT_MILLISECONDS && p.timeFormat != MCI_FORMAT_SAMPLES &&
          p.timeFormat != MCI_FORMAT_BYTES)
        return MCIERR_BAD_TIME_FORMAT;
    }
    WaveFormat f = format_;
    if (flags & MCI_WAVE_SET_FORMATTAG) f.formatTag = p.formatTag;
    if (flags & MCI_WAVE_SET_CHANNELS) f.channels = p.channels;
    if (flags & MCI_WAVE_SET_SAMPLESPERSEC) f.samplesPerSec = p.samplesPerSec;
    if (flags & MCI_WAVE_SET_AVGBYTESPERSEC) f.avgBytesPerSec = p.avgBytesPerSec;
    if (flags & MCI_WAVE_SET_BLOCKALIGN) f.blockAlign = p.blockAlign;
    if (flags & MCI_WAVE_SET_BITSPERSAMPLE) f.bitsPerSample = p.bitsPerSample;
    if (!f.isPlayablePcm()) return MCIERR_OUTOFRANGE;
    if (!(f == format_)) {
      if (mode_ != Mode::Stopped) return MCIERR_NONAPPLICABLE_FUNCTION;
      releaseInput();  // the take and the device were for the old format
      format_ = f;
    }
    // The time format is stored only after every check has passed, so a refused call changes
    // nothing.
    if (flags & MCI_SET_TIME_FORMAT) timeFormat_ = p.timeFormat;
    return 0;
  }

  // Opens the input device for the current format without queueing buffers. The buffers of an
  // earlier take are dropped first.
  MCIERROR cue() {
    if (mode_ != Mode::Stopped) return MCIERR_NONAPPLICABLE_FUNCTION;
    if (!buffers_.empty()) releaseInput();  // a cue prepares a new take
    return openInput();
  }

  // Only asynchronous recording from position 0 up to a required "to" value is accepted.
  MCIERROR record(uint32_t flags, const MCI_RECORD_PARMS& p) {
    if (flags & MCI_WAIT) return MCIERR_FLAGS_NOT_COMPATIBLE;
    if (!(flags & MCI_TO)) return MCIERR_MISSING_PARAMETER;
    if ((flags & MCI_FROM) && p.from != 0) return MCIERR_OUTOFRANGE;
    // For example, with the millisecond format at 11025 Hz, 8-bit mono, to = 2000 gives 22050
    // frames; blockAlign is 1, so that is 22050 bytes.
    const uint64_t frames = toFrames(p.to);
    const uint64_t bytes = frames * format_.blockAlign;
    // The bound keeps the data plus the canonical WAV header within a 32-bit size for the later
    // save.
    if (frames == 0 || bytes > UINT32_MAX - plat::riff::kCanonicalHeaderSize) return MCIERR_OUTOFRANGE;

    endPending(MCI_NOTIFY_ABORTED);  // the take under way, if any
    if (!buffers_.empty() || mode_ != Mode::Stopped) releaseInput();
    lost_ = false;
    if (MCIERROR e = openInput()) return e;
    // maxBytes_ must be set before topUp, which sizes and counts buffers against it.
    maxBytes_ = static_cast<uint32_t>(bytes);
    // On any failure the device and buffers are released, so no half-started take remains.
    if (MCIERROR e = topUp()) {
      releaseInput();
      return e;
    }
    if (MCIERROR e = fromWaveIn(input_->start())) {
      releaseInput();
      return e;
    }
    mode_ = Mode::Recording;
    // The target is kept rather than posted. It later receives SUCCESSFUL when the take is full,
    // FAILURE when the device fails, or ABORTED from a stop or a new record.
    if ((flags & MCI_NOTIFY) && p.callback) pending_ = p.callback;
    return 0;
  }

  // A take whose input device went away under way is stopped and kept like
  // any other; the stop then answers MCIERR_HARDWARE, so that the caller
  // can tell the learner the device is gone.
  MCIERROR stop(uint32_t flags, MciNotifyTarget* target) {
    // A paused take is already frozen, so only a recording one is stopped here. The take's buffers
    // stay in place, so save can still write them.
    endPending(MCI_NOTIFY_ABORTED);
    if (mode_ == Mode::Recording) freeze();
    mode_ = Mode::Stopped;
    if (lost_) return MCIERR_HARDWARE;
    succeeded(flags, target);
    return 0;
  }

  // Pausing an already paused take does nothing and succeeds.
  MCIERROR pause() {
    if (mode_ == Mode::Stopped) return MCIERR_NONAPPLICABLE_FUNCTION;
    if (mode_ == Mode::Recording) {
      freeze();
      mode_ = Mode::Paused;
      // The last buffer may have filled just as the pause came.
      if (captured() >= maxBytes_) finish(MCI_NOTIFY_SUCCESSFUL);
    }
    return 0;
  }

  // From a pause, more buffers are queued behind the bytes already committed, and then the capture
  // restarts.
  MCIERROR resume() {
    if (mode_ == Mode::Stopped) return MCIERR_NONAPPLICABLE_FUNCTION;
    if (mode_ == Mode::Recording) return 0;
    if (MCIERROR e = topUp()) return e;
    if (MCIERROR e = fromWaveIn(input_->start())) return e;
    mode_ = Mode::Recording;
    return 0;
  }

  // Allowed while paused or stopped. The kept bytes of every buffer are joined in queue order.
  // writeWavFile answers nonzero on failure.
  MCIERROR save(const std::filesystem::path& path) {
    if (mode_ == Mode::Recording) return MCIERR_NONAPPLICABLE_FUNCTION;
    std::string samples;
    samples.reserve(captured());
    for (const auto& b : buffers_) samples.append(b->data.get(), kept(*b));
    if (samples.empty() || path.empty()) return MCIERR_FILE_NOT_SAVED;
    const plat::riff::WavFormat f =
        plat::riff::WavFormat::pcm(format_.samplesPerSec, format_.bitsPerSample, format_.channels);
    return plat::riff::writeWavFile(path, f, samples) ? MCIERR_FILE_NOT_SAVED : 0;
  }

  uint32_t mode() const {
    switch (mode_) {
      case Mode::Recording: return MCI_MODE_RECORD;
      case Mode::Paused: return MCI_MODE_PAUSE;
      case Mode::Stopped: break;
    }
    return MCI_MODE_STOP;
  }

  // Milliseconds are rounded up. For example, 100 bytes at 11025 bytes per second gives (100000 +
  // 11024) / 11025 = 10, not 9.
  MCIERROR length(uint64_t& value) const {
    const uint64_t bytes = captured();
    switch (timeFormat_) {
      case MCI_FORMAT_BYTES: value = bytes; break;
      case MCI_FORMAT_SAMPLES: value = bytes / format_.blockAlign; break;
      default: value = (bytes * 1000u + format_.avgBytesPerSec - 1) / format_.avgBytesPerSec; break;
    }
    return 0;
  }

  // Releases the wave-in device; answers the failure it reported, if any.
  MCIERROR close() {
    // A pending target is dropped without any notice.
    pending_ = nullptr;
    return releaseInput();
  }

 private:
  enum class Mode { Stopped, Recording, Paused };
  // Each Buffer sits behind its own unique_ptr, so its header's address stays fixed as the vector
  // grows. onDone finds buffers by that address.
  struct Buffer {
    std::unique_ptr<char[]> data;
    WaveHeader header;
    bool delivered = false;  // its done has come
    bool cut = false;        // handed back by a stop, holding `keptBytes`
    uint32_t keptBytes = 0;
  };

  // Truncates to whole frames. For example, 1 ms at 11025 Hz gives 11 frames, and in the byte
  // format 7 bytes of 16-bit mono give 3 frames.
  uint64_t toFrames(uint32_t value) const {
    switch (timeFormat_) {
      case MCI_FORMAT_SAMPLES: return value;
      case MCI_FORMAT_BYTES: return value / format_.blockAlign;
      default: return uint64_t{value} * format_.samplesPerSec / 1000u;
    }
  }

  // What a buffer holds or will hold of the take.
  static uint32_t kept(const Buffer& b) {
    // A buffer that is still queued counts as 0 until it is delivered or cut.
    if (b.delivered) return b.header.bytesRecorded;
    if (b.cut) return b.keptBytes;
    return 0;
  }
  // Bytes the take holds for certain (a stopped capture: all of it).
  uint64_t captured() const {
    uint64_t n = 0;
    for (const auto& b : buffers_) n += kept(*b);
    return n;
  }
  // Bytes the take will hold once the queued buffers are full.
  uint64_t committed() const {
    uint64_t n = 0;
    // For example, with two delivered buffers of 2756 bytes and one of 2756 still queued, this
    // gives 8268 while captured() gives 5512.
    for (const auto& b : buffers_) n += (b->delivered || b->cut) ? kept(*b) : b->header.bufferLength;
    return n;
  }

  // An open device is kept as it is. A zero result with no device returned is treated as
  // MCIERR_HARDWARE.
  MCIERROR openInput() {
    if (input_) return 0;
    std::unique_ptr<WaveInDevice> in;
    const MMRESULT r = backend_.openWaveIn(WAVE_MAPPER, format_, [this](WaveHeader* h) { onDone(h); }, in);
    if (r != MMSYSERR_NOERROR || !in) return r ? fromWaveIn(r) : MCIERR_HARDWARE;
    input_ = std::move(in);
    return 0;
  }

  // Queues buffers until the take's end is covered or enough are queued.
  MCIERROR topUp() {
    // A quarter second rounded down to whole frames, at least one frame. For example, 8-bit mono
    // at 11025 Hz gives 2756 bytes, and 16-bit stereo at 44100 Hz gives 44100 bytes.
    const uint32_t chunk =
        std::max<uint32_t>(format_.blockAlign, format_.avgBytesPerSec / kBuffersPerSecond / format_.blockAlign *
                                                   format_.blockAlign);
    uint64_t total = committed();
    size_t queued = static_cast<size_t>(std::count_if(
        buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->delivered && !b->cut; }));
    // The last buffer is shortened to end exactly at maxBytes_. For example, with 22050 bytes and
    // chunks of 2756, the ninth buffer holds 22050 - 8 * 2756 = 2 bytes.
    while (total < maxBytes_ && queued < kQueuedBuffers) {
      const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunk, maxBytes_ - total));
      auto b = std::make_unique<Buffer>();
      b->data.reset(new (std::nothrow) char[length]);
      if (!b->data) return MCIERR_OUT_OF_MEMORY;
      b->header.data = b->data.get();
      b->header.bufferLength = length;
      if (MCIERROR e = fromWaveIn(input_->prepare(&b->header))) return e;
      if (MCIERROR e = fromWaveIn(input_->addBuffer(&b->header))) return e;
      buffers_.push_back(std::move(b));
      total += length;
      ++queued;
    }
    return 0;
  }

  // Stops the capture: afterwards every buffer's content is known (the one
  // being filled is handed back with what it holds, and the device writes
  // no more), so the ones that hold something count as cut.
  void freeze() {
    // A stop answered with MMSYSERR_NODRIVER marks the take as lost, which stop() later reports.
    if (input_->stop() == MMSYSERR_NODRIVER) lost_ = true;
    for (auto& b : buffers_) {
      if (!b->delivered && !b->cut && b->header.bytesRecorded > 0) {
        b->cut = true;
        b->keptBytes = b->header.bytesRecorded;
      }
    }
  }

  // Called by the backend for each buffer it hands back. A header that is no longer in the list is
  // ignored.
  void onDone(WaveHeader* h) {
    auto it = std::find_if(buffers_.begin(), buffers_.end(), [h](const auto& b) { return &b->header == h; });
    if (it == buffers_.end()) return;
    (*it)->delivered = true;
    // During a pause or after a stop, a done only marks its buffer; the take does not grow.
    if (mode_ != Mode::Recording) return;
    // The take is full: the capture stops and the pending target gets SUCCESSFUL.
    if (captured() >= maxBytes_) {
      freeze();
      finish(MCI_NOTIFY_SUCCESSFUL);
      return;
    }
    if (topUp()) {
      // The device failed under way: the take keeps what it has.
      freeze();
      finish(MCI_NOTIFY_FAILURE);
    }
  }

  void finish(uint32_t code) {
    mode_ = Mode::Stopped;
    endPending(code);
  }

  // reset is called before close so the device gives back its buffers. The buffers are freed only
  // after the device is dropped, so it no longer refers to their headers. Afterwards there is no
  // take and the mode is Stopped.
  MCIERROR releaseInput() {
    MCIERROR e = 0;
    if (input_) {
      input_->reset();
      e = fromWaveIn(input_->close());
      input_.reset();  // dropped even when it refused: its dones are cancelled
    }
    buffers_.clear();
    maxBytes_ = 0;
    mode_ = Mode::Stopped;
    return e;
  }

  void endPending(uint32_t code) {
    // pending_ is cleared before posting, so each pending target gets exactly one end code.
    if (MciNotifyTarget* t = pending_) {
      pending_ = nullptr;
      post(t, code);
    }
  }

  void post(MciNotifyTarget* target, uint32_t code) {
    // The id is known only after post returns, so it is shared with the callback through a
    // pointer. The callback removes itself from posted_ before calling the target, so the
    // destructor never cancels one that has already run.
    auto id = std::make_shared<Dispatcher::Id>(0);
    *id = ui_.post([this, target, code, id] {
      posted_.erase(*id);
      target->OnMciNotify(id_, code);
    });
    posted_.insert(*id);
  }

  MCIDEVICEID id_;
  Backend& backend_;
  Dispatcher& ui_;
  WaveFormat format_;
  uint32_t timeFormat_ = MCI_FORMAT_MILLISECONDS;
  Mode mode_ = Mode::Stopped;
  std::unique_ptr<WaveInDevice> input_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  uint32_t maxBytes_ = 0;
  MciNotifyTarget* pending_ = nullptr;
  std::set<Dispatcher::Id> posted_;
  bool lost_ = false;  // the input device went away during the take
};

// Open devices by id; next is the id the next open hands out.
struct Devices {
  std::map<MCIDEVICEID, std::unique_ptr<WaveAudioDevice>> open;
  MCIDEVICEID next = 1;
};

Devices& devices() {
  // Created on first use and never deleted, so the registry is not torn down during static
  // destruction.
  static Devices* d = new Devices;
  return *d;
}

WaveAudioDevice* find(MCIDEVICEID id) {
  auto& open = devices().open;
  auto it = open.find(id);
  return it == open.end() ? nullptr : it->second.get();
}

// Runs a command on an open device with the notification rules above.
template <typename F>
MCIERROR command(MCIDEVICEID id, uint32_t flags, MciNotifyTarget* target, F&& f) {
  WaveAudioDevice* d = find(id);
  if (!d) return MCIERR_INVALID_DEVICE_ID;
  // For example, a notifying pause while a record target is pending: the record target gets
  // SUPERSEDED, the pause runs, and its own target gets SUCCESSFUL.
  d->takeNotify(flags, target);
  const MCIERROR e = f(*d);
  if (!e) d->succeeded(flags, target);
  return e;
}

}  // namespace

MCIERROR mciOpen(uint32_t flags, MCI_OPEN_PARMS& p) {
  // Only the "waveaudio" type is known, matched without regard to case. Opening with a file
  // element is not supported.
  if (!(flags & MCI_OPEN_TYPE) || !sameText(p.deviceType, "waveaudio")) return MCIERR_INVALID_DEVICE_NAME;
  if ((flags & MCI_OPEN_ELEMENT) && !p.elementName.empty()) return MCIERR_UNSUPPORTED_FUNCTION;
  Devices& d = devices();
  const MCIDEVICEID id = d.next++;
  // The id counter wraps past 0 and MCI_ALL_DEVICE_ID, starting again at 1.
  if (d.next == 0 || d.next == MCI_ALL_DEVICE_ID) d.next = 1;
  auto device = std::make_unique<WaveAudioDevice>(id, currentBackend(), uiDispatcher());
  // The success notice is posted before the device is registered.
  device->succeeded(flags, p.callback);
  d.open[id] = std::move(device);
  p.deviceId = id;
  return 0;
}

MCIERROR mciSet(MCIDEVICEID id, uint32_t flags, const MCI_WAVE_SET_PARMS& p) {
  return command(id, flags, p.callback, [&](WaveAudioDevice& d) { return d.set(flags, p); });
}

MCIERROR mciCue(MCIDEVICEID id, uint32_t flags, const MCI_GENERIC_PARMS& p) {
  if (flags & MCI_WAVE_OUTPUT) return MCIERR_UNSUPPORTED_FUNCTION;
  return command(id, flags, p.callback, [&](WaveAudioDevice& d) { return d.cue(); });
}

// Goes around command(), because a record's target must wait in pending_ rather than receive an
// immediate success.
MCIERROR mciRecord(MCIDEVICEID id, uint32_t flags, const MCI_RECORD_PARMS& p) {
  WaveAudioDevice* d = find(id);
  if (!d) return MCIERR_INVALID_DEVICE_ID;
  return d->record(flags, p);
}

// Goes around command(), because stop posts success only when the input device was not lost.
MCIERROR mciStop(MCIDEVICEID id, uint32_t flags, const MCI_GENERIC_PARMS& p) {
  WaveAudioDevice* d = find(id);
  if (!d) return MCIERR_INVALID_DEVICE_ID;
  return d->stop(flags, p.callback);
}

MCIERROR mciPause(MCIDEVICEID id, uint32_t flags, const MCI_GENERIC_PARMS& p) {
  return command(id, flags, p.callback, [](WaveAudioDevice& d) { return d.pause(); });
}

MCIERROR mciResume(MCIDEVICEID id, uint32_t flags, const MCI_GENERIC_PARMS& p) {
  return command(id, flags, p.callback, [](WaveAudioDevice& d) { return d.resume(); });
}

MCIERROR mciSave(MCIDEVICEID id, uint32_t flags, const MCI_SAVE_PARMS& p) {
  if (!(flags & MCI_SAVE_FILE)) return MCIERR_MISSING_PARAMETER;
  return command(id, flags, p.callback, [&](WaveAudioDevice& d) { return d.save(p.fileName); });
}

MCIERROR mciStatus(MCIDEVICEID id, uint32_t flags, MCI_STATUS_PARMS& p) {
  // Only the mode and length items are answered.
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  if (p.item == MCI_STATUS_MODE) {
    return command(id, flags, p.callback, [&](WaveAudioDevice& d) {
      p.returnValue = d.mode();
      return MCIERROR{0};
    });
  }
  if (p.item != MCI_STATUS_LENGTH) return MCIERR_UNSUPPORTED_FUNCTION;
  return command(id, flags, p.callback, [&](WaveAudioDevice& d) { return d.length(p.returnValue); });
}

MCIERROR mciClose(MCIDEVICEID id, uint32_t /*flags*/, const MCI_GENERIC_PARMS& /*p*/) {
  auto& open = devices().open;
  // MCI_ALL_DEVICE_ID closes every device, keeps going after failures, and answers the first
  // error. Each device leaves the map before it is closed.
  if (id == MCI_ALL_DEVICE_ID) {
    MCIERROR first = 0;
    while (!open.empty()) {
      auto device = std::move(open.begin()->second);
      open.erase(open.begin());
      const MCIERROR e = device->close();
      if (!first) first = e;
    }
    return first;
  }
  auto it = open.find(id);
  if (it == open.end()) return MCIERR_INVALID_DEVICE_ID;
  auto device = std::move(it->second);
  open.erase(it);
  return device->close();
}

bool mciGetErrorString(MCIERROR code, std::string& text) {
  static const std::map<MCIERROR, const char*> texts = {
      {MCIERR_INVALID_DEVICE_ID, "The device identifier is not that of an open device"},
      {MCIERR_HARDWARE, "The audio device reported a failure"},
      {MCIERR_INVALID_DEVICE_NAME, "The device type is not known"},
      {MCIERR_OUT_OF_MEMORY, "There is not enough memory for the recording"},
      {MCIERR_MISSING_PARAMETER, "The command lacks a value it needs"},
      {MCIERR_UNSUPPORTED_FUNCTION, "The device does not support this command"},
      {MCIERR_OUTOFRANGE, "A value of the command is out of range"},
      {MCIERR_FLAGS_NOT_COMPATIBLE, "The flags of the command cannot be used together"},
      {MCIERR_FILE_NOT_SAVED, "The recording could not be saved"},
      {MCIERR_BAD_TIME_FORMAT, "The time format is not supported"},
      {MCIERR_NONAPPLICABLE_FUNCTION, "The command does not apply in the device's present state"},
      {MCIERR_WAVE_INPUTSINUSE, "Every audio input is in use"},
      {MCIERR_WAVE_INPUTSUNSUITABLE, "No audio input can record in the format set"},
  };
  // An unknown code clears the text and answers false.
  auto it = texts.find(code);
  if (it == texts.end()) {
    text.clear();
    return false;
  }
  text = it->second;
  return true;
}

}  // namespace plat::audio
