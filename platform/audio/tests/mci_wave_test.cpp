// The "waveaudio" recording device on the virtual wave-in device and a
// manual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/audio/dispatcher.h"
#include "platform/audio/mci_wave.h"
#include "platform/audio/virtual_device.h"
#include "platform/riff/wav.h"
#include "platform/testing/test_env.h"

namespace plat::audio {
namespace {

// Members are built in declaration order, so the manual clock exists before the virtual backend
// and both scoped guards that take it by reference; no test time passes until the clock is
// advanced.
struct MciWave : ::testing::Test {
  ManualDispatcher clock;
  VirtualBackend backend{clock};
  ScopedDispatcher d{clock};
  ScopedBackend b{backend};
  MCIDEVICEID id = 0;

  void SetUp() override {
    MCI_OPEN_PARMS open;
    open.deviceType = "WaveAudio";
    // The element flag without an element name is accepted here, while naming a file is refused
    // with MCIERR_UNSUPPORTED_FUNCTION (see RefusesWhatItCannotDo); the device then starts with no
    // take, and its length reads 0.
    ASSERT_EQ(mciOpen(MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, open), 0u);
    id = open.deviceId;
    ASSERT_NE(id, 0u);
  }
  // Closing every device, with errors ignored, leaves no device open between tests, so ids and
  // inputs never carry over.
  void TearDown() override { mciClose(MCI_ALL_DEVICE_ID, 0, {}); }

  // All six wave fields come from one WaveFormat::pcm, so block align and bytes per second always
  // agree with rate, bits and channels; the time format is set in the same call.
  MCIERROR setFormat(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t timeFormat) {
    const WaveFormat f = WaveFormat::pcm(rate, bits, channels);
    MCI_WAVE_SET_PARMS p;
    p.timeFormat = timeFormat;
    p.formatTag = f.formatTag;
    p.channels = f.channels;
    p.samplesPerSec = f.samplesPerSec;
    p.avgBytesPerSec = f.avgBytesPerSec;
    p.blockAlign = f.blockAlign;
    p.bitsPerSample = f.bitsPerSample;
    return mciSet(id,
                  MCI_SET_TIME_FORMAT | MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                      MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE,
                  p);
  }
  // The frames of the saved take; -1 when it was not saved.
  long savedFrames() {
    const auto path = tvtest::sandbox().tmp / "take.wav";
    // A nonzero MCIERROR, such as MCIERR_FILE_NOT_SAVED when there is no take, yields -1 without
    // reading the file.
    if (mciSave(id, MCI_SAVE_FILE, MCI_SAVE_PARMS{nullptr, path})) return -1;
    plat::riff::Wav wav;
    // readWavFile returns false on success, hence EXPECT_FALSE.
    EXPECT_FALSE(plat::riff::readWavFile(path, wav));
    // Frames are data bytes over block align: at 22050 Hz, 8 bits and stereo, a block is 2 bytes,
    // so 14684 bytes give 7342 frames.
    return static_cast<long>(wav.samples.size() / wav.format.blockAlign);
  }
};

TEST_F(MciWave, RefusesWhatItCannotDo) {
  MCI_OPEN_PARMS other;
  other.deviceType = "cdaudio";
  EXPECT_EQ(mciOpen(MCI_OPEN_TYPE, other), MCIERR_INVALID_DEVICE_NAME);
  MCI_OPEN_PARMS file;
  file.deviceType = "waveaudio";
  file.elementName = "take.wav";
  EXPECT_EQ(mciOpen(MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, file), MCIERR_UNSUPPORTED_FUNCTION);

  MCI_WAVE_SET_PARMS set;
  set.bitsPerSample = 12;
  // The braces hold the callback, the start and the end, so from5 starts at 5 while no take
  // exists, which is out of range.
  MCI_RECORD_PARMS to1s{nullptr, 0, 1000};
  MCI_RECORD_PARMS from5{nullptr, 5, 1000};
  struct Row {
    const char* name;
    std::function<MCIERROR()> call;
    MCIERROR expected;
  } rows[] = {
      {"unknown id", [&] { return mciStop(id + 100, 0, {}); }, MCIERR_INVALID_DEVICE_ID},
      {"bits 12", [&] { return mciSet(id, MCI_WAVE_SET_BITSPERSAMPLE, set); }, MCIERR_OUTOFRANGE},
      {"align that lies", [&] { return mciSet(id, MCI_WAVE_SET_BLOCKALIGN, set); }, MCIERR_OUTOFRANGE},
      {"time format", [&] {
         MCI_WAVE_SET_PARMS p;
         p.timeFormat = 3;
         return mciSet(id, MCI_SET_TIME_FORMAT, p);
       }, MCIERR_BAD_TIME_FORMAT},
      {"record and wait", [&] { return mciRecord(id, MCI_TO | MCI_WAIT, to1s); }, MCIERR_FLAGS_NOT_COMPATIBLE},
      {"record without an end", [&] { return mciRecord(id, 0, to1s); }, MCIERR_MISSING_PARAMETER},
      {"record from 5", [&] { return mciRecord(id, MCI_FROM | MCI_TO, from5); }, MCIERR_OUTOFRANGE},
      {"record nothing", [&] { return mciRecord(id, MCI_TO, MCI_RECORD_PARMS{nullptr, 0, 0}); }, MCIERR_OUTOFRANGE},
      {"pause when stopped", [&] { return mciPause(id, 0, {}); }, MCIERR_NONAPPLICABLE_FUNCTION},
      {"save nothing", [&] { return mciSave(id, MCI_SAVE_FILE, MCI_SAVE_PARMS{nullptr, "x.wav"}); },
       MCIERR_FILE_NOT_SAVED},
      {"save without a file", [&] { return mciSave(id, 0, {}); }, MCIERR_MISSING_PARAMETER},
      {"status without an item", [&] {
         MCI_STATUS_PARMS p{nullptr, 0, MCI_STATUS_LENGTH};
         return mciStatus(id, 0, p);
       }, MCIERR_MISSING_PARAMETER},
      {"status of an unknown item", [&] {
         MCI_STATUS_PARMS p{nullptr, 0, 77};
         return mciStatus(id, MCI_STATUS_ITEM, p);
       }, MCIERR_UNSUPPORTED_FUNCTION},
  };
  // The row's name is streamed into the failure message, so a failing row can be told apart from
  // the others.
  for (const Row& r : rows) EXPECT_EQ(r.call(), r.expected) << r.name;

  // While recording: no new format, no save.
  ASSERT_EQ(mciRecord(id, MCI_TO, to1s), 0u);
  // A setFormat that succeeded here would drop the take being recorded, as the end of
  // TheEndOfATakeIsCountedInItsTimeFormat shows.
  EXPECT_EQ(setFormat(44100, 16, 2, MCI_FORMAT_MILLISECONDS), MCIERR_NONAPPLICABLE_FUNCTION);
  EXPECT_EQ(mciSave(id, MCI_SAVE_FILE, MCI_SAVE_PARMS{nullptr, tvtest::sandbox().tmp / "x.wav"}),
            MCIERR_NONAPPLICABLE_FUNCTION);
  std::string text;
  EXPECT_TRUE(mciGetErrorString(MCIERR_NONAPPLICABLE_FUNCTION, text));
  EXPECT_FALSE(text.empty());
  // Code 0 and an unknown code both return false and clear the text left by the call before, which
  // the empty check after them proves.
  EXPECT_FALSE(mciGetErrorString(0, text));
  EXPECT_FALSE(mciGetErrorString(12345, text));
  EXPECT_EQ(text, "");
}

TEST_F(MciWave, TheEndOfATakeIsCountedInItsTimeFormat) {
  struct Row {
    uint32_t timeFormat, to;
    uint32_t rate;
    uint16_t bits, channels;
    long frames;
    uint64_t length;  // as the status tells it, in the time format
  } rows[] = {
      {MCI_FORMAT_MILLISECONDS, 1000, 11025, 16, 1, 11025, 1000},
      // 7342 frames are 332.97 ms: a length in milliseconds is rounded up.
      {MCI_FORMAT_MILLISECONDS, 333, 22050, 8, 2, 7342, 333},
      {MCI_FORMAT_SAMPLES, 1000, 44100, 16, 2, 1000, 1000},
      {MCI_FORMAT_BYTES, 1001, 11025, 16, 2, 250, 1000},
  };
  const auto length = [&] {
    // The return value is preset to 99, so a status call that never wrote it cannot pass the check
    // for 0.
    MCI_STATUS_PARMS p{nullptr, 99, MCI_STATUS_LENGTH};
    EXPECT_EQ(mciStatus(id, MCI_STATUS_ITEM | MCI_WAIT, p), 0u);
    return p.returnValue;
  };
  EXPECT_EQ(length(), 0u) << "no take yet";
  // Each row's frames follow from its end: 333 ms at 22050 Hz is 7342.65 frames, cut to 7342; in
  // bytes, 1001 at a 4-byte block keeps 250 whole frames, so the length reads 1000.
  for (const Row& r : rows) {
    // A new format drops the take of the row before, so each row records from an empty take.
    ASSERT_EQ(setFormat(r.rate, r.bits, r.channels, r.timeFormat), 0u);
    ASSERT_EQ(mciRecord(id, MCI_FROM | MCI_TO, MCI_RECORD_PARMS{nullptr, 0, r.to}), 0u);
    // 3000 ms is past every row's end (at most 1 s of sound), so each take ends by itself before
    // it is measured.
    clock.advanceMs(3000);
    EXPECT_EQ(length(), r.length) << r.rate << "/" << r.bits << "/" << r.channels;
    EXPECT_EQ(savedFrames(), r.frames) << r.rate << "/" << r.bits << "/" << r.channels;
  }
  // A take stopped before any sound came holds nothing. The mode follows
  // the take: recording, paused, and stopped by a stop or by its end.
  const auto mode = [&] {
    MCI_STATUS_PARMS p{nullptr, 0, MCI_STATUS_MODE};
    EXPECT_EQ(mciStatus(id, MCI_STATUS_ITEM | MCI_WAIT, p), 0u);
    return p.returnValue;
  };
  ASSERT_EQ(setFormat(22050, 16, 1, MCI_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(mode(), MCI_MODE_STOP);
  ASSERT_EQ(mciRecord(id, MCI_FROM | MCI_TO, MCI_RECORD_PARMS{nullptr, 0, 1000}), 0u);
  EXPECT_EQ(mode(), MCI_MODE_RECORD);
  ASSERT_EQ(mciPause(id, MCI_WAIT, {}), 0u);
  EXPECT_EQ(mode(), MCI_MODE_PAUSE);
  ASSERT_EQ(mciStop(id, MCI_WAIT, {}), 0u);
  EXPECT_EQ(mode(), MCI_MODE_STOP);
  // The stop came before the clock moved, so no sound was captured and the take is empty.
  EXPECT_EQ(length(), 0u);
  ASSERT_EQ(mciRecord(id, MCI_FROM | MCI_TO, MCI_RECORD_PARMS{nullptr, 0, 500}), 0u);
  // The clock runs 1000 ms, twice the 500 ms end, so the take stops on its own.
  clock.advanceMs(1000);
  EXPECT_EQ(mode(), MCI_MODE_STOP) << "ended by itself";
  EXPECT_EQ(length(), 500u);
  // A new format drops the take held.
  ASSERT_EQ(setFormat(11025, 8, 1, MCI_FORMAT_MILLISECONDS), 0u);
  // The format change left no take, so the save fails and savedFrames returns -1.
  EXPECT_EQ(savedFrames(), -1);
}

TEST_F(MciWave, ClosingEveryDeviceReleasesTheirInputs) {
  MCI_OPEN_PARMS second;
  second.deviceType = "waveaudio";
  ASSERT_EQ(mciOpen(MCI_OPEN_TYPE, second), 0u);
  EXPECT_NE(second.deviceId, id);
  // The cue with MCI_WAVE_INPUT holds an input on the first device without recording, so together
  // with the second device's recording the backend counts two open inputs.
  ASSERT_EQ(mciCue(id, MCI_WAVE_INPUT, {}), 0u);
  ASSERT_EQ(mciRecord(second.deviceId, MCI_TO, MCI_RECORD_PARMS{nullptr, 0, 1000}), 0u);
  EXPECT_EQ(backend.openInputs(), 2);
  EXPECT_EQ(mciClose(MCI_ALL_DEVICE_ID, MCI_WAIT, {}), 0u);
  EXPECT_EQ(backend.openInputs(), 0);
  // After the close, both ids are unknown, so every call on them fails with
  // MCIERR_INVALID_DEVICE_ID.
  EXPECT_EQ(mciStop(id, 0, {}), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(mciClose(second.deviceId, 0, {}), MCIERR_INVALID_DEVICE_ID);
}

}  // namespace
}  // namespace plat::audio
