#include "player/install/wave_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/riff/riff.h"
#include "platform/riff/wav.h"
#include "tools/book/book_fixture.h"

namespace {

using orv::install::stretchWave;
namespace riff = plat::riff;

std::string tone(const riff::WavFormat& format, std::size_t frames) {
  std::string samples;
  for (std::size_t i = 0; i < frames * format.channels; ++i) {
    const double v = std::sin(2.0 * 3.14159265358979 * 300.0 * static_cast<double>(i / format.channels) / format.sampleRate);
    if (format.bitsPerSample == 8) {
      samples.push_back(static_cast<char>(static_cast<std::uint8_t>(128 + std::lround(60 * v))));
    } else {
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(8000 * v)));
      samples.push_back(static_cast<char>(s & 0xFF));
      samples.push_back(static_cast<char>(s >> 8));
    }
  }
  std::string wav;
  EXPECT_FALSE(riff::writeWav(format, samples, wav));
  return wav;
}

// Faster and slower renderings keep the format and last the factor's share
// of the time; the segment chunk of the source is not carried over.
TEST(StretchWave, LengthFollowsTheFactorAndTheFormatStays) {
  struct Case {
    riff::WavFormat format;
    double factor;
  };
  const Case cases[] = {
      {riff::WavFormat::pcm(11025, 16, 1), 0.8},
      {riff::WavFormat::pcm(11025, 16, 1), 1.2},
      {riff::WavFormat::pcm(22050, 16, 2), 0.8},
      {riff::WavFormat::pcm(8000, 8, 1), 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.channels) + " channels, " + std::to_string(c.format.bitsPerSample) +
                 " bits, factor " + std::to_string(c.factor));
    std::string wav = tone(c.format, c.format.sampleRate);  // one second
    riff::appendChunk(wav, riff::makeId("QLON"), tvtools::book::segmentChunkBody(c.format.sampleRate * c.format.blockAlign, {1.0f}));
    std::string out;
    ASSERT_FALSE(stretchWave(wav, c.factor, out));
    riff::Wav got;
    ASSERT_FALSE(riff::readWav(out, got));
    EXPECT_EQ(got.format, c.format);
    const double frames = static_cast<double>(got.samples.size() / c.format.blockAlign);
    EXPECT_NEAR(frames, c.factor * c.format.sampleRate, 0.02 * c.format.sampleRate);
    EXPECT_EQ(got.layout.chunks.size(), 2u);  // fmt and data only
    // Not silence: the speech is still there.
    EXPECT_NE(got.samples.find_first_not_of(c.format.bitsPerSample == 8 ? '\x80' : '\0'), std::string::npos);
  }
}

TEST(StretchWave, Refusals) {
  std::string out = "stale";
  EXPECT_EQ(stretchWave("RIFF", 0.8, out), std::errc::invalid_argument);
  EXPECT_TRUE(out.empty());
  const std::string wav = tone(riff::WavFormat::pcm(8000, 16, 1), 100);
  EXPECT_EQ(stretchWave(wav, 0.0, out), std::errc::invalid_argument);
  EXPECT_EQ(stretchWave(wav, NAN, out), std::errc::invalid_argument);
  EXPECT_EQ(stretchWave(tone(riff::WavFormat::pcm(8000, 24, 1), 100), 0.8, out), std::errc::not_supported);
  // An empty recording stays empty.
  ASSERT_FALSE(stretchWave(tone(riff::WavFormat::pcm(8000, 16, 1), 0), 1.2, out));
  riff::Wav got;
  ASSERT_FALSE(riff::readWav(out, got));
  EXPECT_TRUE(got.samples.empty());
}

// Handed to a sink block by block (the header last), a rendering is the
// same file, byte for byte, as made whole in memory: short ones in one
// block, long ones in many, an odd sample count with its pad byte.
TEST(StretchWave, SinkGetsTheSameFileAsMemory) {
  struct Case {
    riff::WavFormat format;
    std::size_t frames;
    double factor;
  };
  const Case cases[] = {
      {riff::WavFormat::pcm(8000, 16, 1), 0, 1.2},
      {riff::WavFormat::pcm(8000, 16, 1), 3000, 0.8},
      {riff::WavFormat::pcm(22050, 16, 1), 22050 * 9, 0.8},
      {riff::WavFormat::pcm(22050, 16, 2), 22050 * 5, 1.2},
      {riff::WavFormat::pcm(11025, 8, 1), 11025 * 40 + 1, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, factor " + std::to_string(c.factor));
    const std::string wav = tone(c.format, c.frames);
    std::string whole;
    ASSERT_FALSE(stretchWave(wav, c.factor, whole));
    std::string file;
    int blocks = 0;
    std::size_t size = 0;
    const orv::install::WaveSink sink = [&](std::size_t at, std::string_view bytes) {
      ++blocks;
      if (file.size() < at + bytes.size()) file.resize(at + bytes.size());
      file.replace(at, bytes.size(), bytes);
      return true;
    };
    ASSERT_FALSE(stretchWave(wav, c.factor, sink, size));
    EXPECT_EQ(size, whole.size());
    EXPECT_TRUE(file == whole) << "the handed file differs from the one made in memory";
    if (whole.size() > 1024 * 1024) {
      EXPECT_GT(blocks, 3);
    }
  }
  // A sink that refuses stops the rendering.
  std::size_t size = 0;
  int calls = 0;
  const orv::install::WaveSink refusing = [&](std::size_t, std::string_view) { return ++calls > 1 ? false : true; };
  EXPECT_EQ(stretchWave(tone(riff::WavFormat::pcm(22050, 16, 1), 22050 * 20), 1.2, refusing, size),
            std::errc::io_error);
  EXPECT_EQ(calls, 2);
}

// Only a readable format chunk of PCM or float samples is named; what
// the strict reader must judge (damage, compressed formats) is not.
TEST(UnsupportedSampleFormat, NamesOnlyWhatItCanRead) {
  const std::string base = tone(riff::WavFormat::pcm(8000, 16, 1), 10);
  auto withFormat = [&](std::uint16_t tag, std::uint16_t bits) {
    std::string w = base;  // the canonical header: tag at 20, bits at 34
    w[20] = static_cast<char>(tag);
    w[34] = static_cast<char>(bits);
    return w;
  };
  struct Case {
    const char* what;
    std::string wav;
    std::string named;
  };
  const Case cases[] = {
      {"16-bit PCM", withFormat(1, 16), ""},
      {"12-bit PCM", withFormat(1, 12), "12-bit PCM"},
      {"0 bits", withFormat(1, 0), ""},
      {"ADPCM", withFormat(2, 4), ""},
      {"64-bit float", withFormat(3, 64), "64-bit float"},
      {"no RIFF form", "RIFF", ""},
      {"format chunk cut short", base.substr(0, 30), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(orv::install::unsupportedSampleFormat(c.wav), c.named) << c.what;
}

// Rounding of rendered samples: half away from zero at every magnitude
// (as std::lround), clipping at both ends, and NaN as silence.
TEST(RoundedSample, RoundsHalvesAwayFromZeroAndClips) {
  const float step = 1.0f / 32768.0f;
  const struct {
    float v;
    std::int16_t expected;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {0.5f * step, 1},
      {-0.5f * step, -1},
      {std::nextafter(0.5f, 0.0f) * step, 0},
      {1.5f * step, 2},
      {-1.5f * step, -2},
      {2.5f * step, 3},
      {-2.5f * step, -3},
      {32766.5f * step, 32767},
      {-32767.5f * step, -32768},
      {1.0f, 32767},
      {-1.0f, -32768},
      {7.0f, 32767},
      {-7.0f, -32768},
      {INFINITY, 32767},
      {-INFINITY, -32768},
      {NAN, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orv::install::roundedSample(c.v), c.expected) << c.v;
    if (!std::isnan(c.v)) {
      const float clipped = std::clamp(c.v, -1.0f, 1.0f);
      EXPECT_EQ(orv::install::roundedSample(c.v), std::lround(std::clamp(clipped * 32768.0f, -32768.0f, 32767.0f)))
          << c.v;
    }
  }
}

}  // namespace
