#pragma once
// Damaged speech in a content file: a library of one Talvane whose speech
// can be rewritten with any damage, and the table of damages that the
// player must refuse (a speech member that is no whole, valid WAV file the
// player can play).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/riff/riff.h"
#include "platform/testing/test_env.h"
#include "player/testing/content_fixture.h"
#include "shared/scrambler/scrambler.h"
#include "tools/book/book_fixture.h"

namespace booktest {

inline void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& s, size_t at, uint32_t v) { plat::riff::putU32(s.data() + at, v); }

// A library of one Talvane "SPEECH" whose Echomark 1 speaks 8000 bytes of
// 16-bit mono samples cut into two segments. The speech is kept as a WAV
// file is split in a library: its 44-byte header scrambled in the
// Echomark's two normal-speed header records (bytes 6 to 49 of their
// payloads), the rest (samples, segment chunk) as member "001". withSpeech
// rewrites that WAV with `spoil` and stores it back the same way; the
// member can only shrink.
class SpeechLibrary {
 public:
  static constexpr size_t kData = 8000;
  static constexpr size_t kSegments = 44 + kData;  // the segment chunk

  SpeechLibrary() {
    tvtools::book::Book b;
    b.code = "SPEECH";
    b.title = "Speech";
    tvtools::book::Echomark e;
    e.introduction = "One";
    e.wordText = "one two";
    e.normalWav = tvtools::book::makeWav(kData / 2, {0.5f});
    b.echomarks = {e};
    const std::filesystem::path p = tvtest::sandbox().base / "speech-source.tvl";
    std::string error;
    EXPECT_TRUE(tvtools::book::writeLibraryFile(p, {b}, error)) << error;
    bytes_ = tvtest::readFile(p);
    std::filesystem::remove(p);
    records_[0] = booktest::recordPayload(bytes_, 9, 1);
    records_[1] = booktest::recordPayload(bytes_, 9, 2);
    speech_ = booktest::member(bytes_, "001");
    EXPECT_NE(records_[1], std::string::npos);
    EXPECT_NE(speech_.offset, std::string::npos);
  }

  // The speech as the player rebuilds it.
  std::string wav() const {
    std::string header = bytes_.substr(records_[0] + 6, 26) + bytes_.substr(records_[1], 18);
    COrv_Scrambler().Scramble(header.data(), header.size(), 0, 0);
    return header + bytes_.substr(speech_.offset, speech_.length);
  }

  std::string withSpeech(const std::function<void(std::string&)>& spoil) const {
    std::string w = wav();
    spoil(w);
    std::string header = w.substr(0, 44);
    header.resize(44, '\0');
    COrv_Scrambler().Scramble(header.data(), header.size(), 1, 0);
    std::string out = bytes_;
    out.replace(records_[0] + 6, 26, header.substr(0, 26));
    out.replace(records_[1], 18, header.substr(26));
    const std::string rest = w.size() > 44 ? w.substr(44) : std::string();
    EXPECT_LE(rest.size(), speech_.length);
    out.replace(speech_.offset, rest.size(), rest);
    put32(out, speech_.record + 7, static_cast<uint32_t>(rest.size()));
    return out;
  }

  // The library saying it has one Echomark more than its records hold.
  std::string withEmptyLastEchomark() const {
    std::string out = bytes_;
    const booktest::Place id = booktest::member(out, "ID ");
    put16(out, id.offset + 56, 2);
    return out;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t records_[2] = {std::string::npos, std::string::npos};
  booktest::Place speech_;
};

struct SpeechDamage {
  const char* what;
  std::function<void(std::string&)> spoil;  // of the WAV the player rebuilds
};

inline const std::vector<SpeechDamage>& speechDamages() {
  static const std::vector<SpeechDamage> damages{
      {"cut to 44 bytes", [](std::string& w) { w.resize(44); }},
      {"cut to 60 bytes", [](std::string& w) { w.resize(60); }},
      {"cut inside its samples", [](std::string& w) { w.resize(44 + 4000); }},
      {"0 channels", [](std::string& w) { put16(w, 22, 0); }},
      {"3 channels", [](std::string& w) { put16(w, 22, 3); }},
      {"rate 0", [](std::string& w) { put32(w, 24, 0); }},
      {"7 bits", [](std::string& w) { put16(w, 34, 7); }},
      {"32-bit samples", [](std::string& w) { put16(w, 34, 32), put16(w, 32, 4), put32(w, 28, 4 * 11025); }},
      {"block align 0", [](std::string& w) { put16(w, 32, 0); }},
      {"byte rate 0", [](std::string& w) { put32(w, 28, 0); }},
      {"a float format tag", [](std::string& w) { put16(w, 20, 3); }},
      {"format tag 0", [](std::string& w) { put16(w, 20, 0); }},
      {"a huge RIFF size", [](std::string& w) { put32(w, 4, 0xFFFFFFF0u); }},
      {"a huge data size", [](std::string& w) { put32(w, 40, 0xFFFFFFF0u); }},
      {"a data size past the file", [](std::string& w) { put32(w, 40, SpeechLibrary::kData + 2000); }},
      {"a huge format chunk", [](std::string& w) { put32(w, 16, 0xFFFFFFF0u); }},
      {"a format chunk of 2 bytes", [](std::string& w) { put32(w, 16, 2); }},
      {"no RIFF tag", [](std::string& w) { w.replace(0, 4, "RIFX"); }},
      {"no WAVE form", [](std::string& w) { w.replace(8, 4, "AVI "); }},
      {"no format chunk", [](std::string& w) { w.replace(12, 4, "fmx "); }},
      {"no data chunk", [](std::string& w) { w.replace(36, 4, "dat_"); }},
      {"a segment count past its chunk", [](std::string& w) { put16(w, SpeechLibrary::kSegments + 8, 0xFFFF); }},
      {"segments that do not cover the samples", [](std::string& w) { put32(w, SpeechLibrary::kSegments + 10 + 4, 1); }},
      {"a segment chunk cut short", [](std::string& w) { w.resize(SpeechLibrary::kSegments + 12); }},
  };
  return damages;
}

}  // namespace booktest
