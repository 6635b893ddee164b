#pragma once
// The slower and faster renderings of a recorded Echomark: the speech is
// stretched in time without changing its pitch (SoundTouch), so that a
// learner hears the same voice at another pace.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace orv::install {

// Stretches the canonical or any readable PCM WAV file held in `wav` so that
// it lasts `factor` times as long (0.8: faster, 1.2: slower) and writes a
// canonical WAV of the same format to `out`. Other chunks of the source (a
// segment table among them) are not carried over: their byte positions
// would no longer fit. 8- and 16-bit PCM, one or two channels;
// std::errc::not_supported for other sample sizes, invalid_argument for a
// factor outside (0.25, 4) or a file that is not a readable WAV.
std::error_code stretchWave(std::string_view wav, double factor, std::string& out);

// Where a rendering goes as it is made, so that it need not be held in
// memory whole: `bytes` belong at offset `at` of the file. The samples come
// in order, in blocks, and the 44-byte header comes last, at 0. False stops
// the rendering.
using WaveSink = std::function<bool(std::size_t at, std::string_view bytes)>;
// The same rendering, byte for byte, handed to `sink`; `size` receives the
// file's size. std::errc::io_error when the sink refused a block.
std::error_code stretchWave(std::string_view wav, double factor, const WaveSink& sink, std::size_t& size);

// The name of the sample format of the WAV file held in `wav` when it is one
// the player does not play ("24-bit PCM", "32-bit PCM", "32-bit float"):
// linear PCM of another size than 8 or 16 bits, or floating-point samples,
// plain or in the extensible layout. Empty for 8- and 16-bit PCM and for
// anything else (no readable "fmt " chunk, a compressed format), which the
// strict WAV reader judges.
std::string unsupportedSampleFormat(std::string_view wav);

// A rendered sample (SoundTouch's float, nominally in [-1, 1]) as a 16-bit
// one: clipped to [-1, 1], scaled by 32768, clipped to the 16-bit range and
// rounded half away from zero, as std::lround rounds; a NaN gives 0. The
// halves are found from the fraction, which is exact in float at these
// magnitudes, and every step is a plain compare or conversion, so that the
// loop over a block of samples needs no library call or branch per sample
// (the renderer's source is built so that the compiler makes it a vector
// loop).
inline std::int16_t roundedSample(float v) {
  v = v == v ? v : 0.0f;
  v = v < -1.0f ? -1.0f : v;
  v = v > 1.0f ? 1.0f : v;
  float x = v * 32768.0f;
  x = x > 32767.0f ? 32767.0f : x;
  const int whole = static_cast<int>(x);
  const float fraction = x - static_cast<float>(whole);
  return static_cast<std::int16_t>(whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0));
}

}  // namespace orv::install
