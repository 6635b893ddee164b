/*
 * Reads a content file that starts with an index of books, each pointing to a part that lists the
 * book's named members by offset and length. Open checks the header and finds the book's part by
 * its code. It fills the book from the ID and INI members, keeps the S01 records with a
 * per-Echomark index of them, and copies an optional MF1 member to a temporary file for the book's
 * spots; any failure closes again. Stored positions are 1-based, and stored names pass through
 * ScrambleMod255 before comparison. ReadCatalogue checks the whole index and lists its books
 * without opening one.
 */
#include "player/book/tvl_reader.h"

#include <algorithm>
#include <new>

#include "platform/fs/file.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/temp_files.h"
#include "platform/fs/program_folder.h"
#include "platform/profile/profile.h"
#include "platform/text/shown_text.h"
#include "player/book/book_info.h"
#include "player/book/talvane.h"
#include "player/book/byte_fields.h"
#include "shared/scrambler/scrambler.h"

namespace {

using orv::le16;
using orv::le32;

// Works on a copy, so the index or part string stays as read while the result is compared with
// plain keys.
std::string unscrambled255(std::string s) {
  COrv_Scrambler().ScrambleMod255(s.data(), s.size(), 0, 0);
  return s;
}

std::string trimBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// resize pads with blanks or cuts: "AB" at width 8 becomes "AB" and six blanks, and a 10-character
// name is cut to 8.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace

COrv_TvlReader::COrv_TvlReader(int version, const char* sourceFile) : m_version(version), m_sourceFile(sourceFile) {}

COrv_TvlReader::~COrv_TvlReader() { Close(); }

// Always returns 0, so `return ReportError(...)` serves as a method's failure result.
int COrv_TvlReader::ReportError(int line, int code, const std::string& text) {
  if (m_sink) m_sink->SetErrorText(line, m_sourceFile, code, 0, text);
  return 0;
}

int COrv_TvlReader::TempFolderFault(int line, const std::filesystem::path& folder, std::error_code ec) {
  return ReportError(line, kErrTempFile, folder.string() + "\n" + ec.message());
}

std::filesystem::path COrv_TvlReader::contentPath() const {
  if (!m_book) return {};
  return m_book->GetSourceFile(-1);
}

// Flag 0x01 checks that the content file exists and is no folder. Flag 0x10 runs that check, then
// reads the index and compares its first three bytes with "CD" and this reader's version. A
// missing file under 0x10 gets both the inner kErrFormat and a kErrMember report.
int COrv_TvlReader::Verify(int flags) {
  if (flags & 0x01) {
    const std::filesystem::path path = contentPath();
    const auto status = path.empty() ? std::nullopt : plat::fs::fileStatus(path);
    if (!status || status->folder) return ReportError(__LINE__, kErrFormat, "the content file is missing");
  }
  if (flags & 0x10) {
    if (!Verify(0x01)) return ReportError(__LINE__, kErrMember);
    std::string index;
    if (!ReadIndex(index)) return 0;
    if (index[0] != 'C' || index[1] != 'D' || static_cast<uint8_t>(index[2]) != m_version)
      return ReportError(__LINE__, kErrFormat, "not a content file of version " + std::to_string(m_version));
  }
  return 1;
}

// Opens the file anew on each call. `out` is sized to n first, so an n too large to allocate ends
// as kErrMemory rather than an exception. Fewer than n bytes read counts as a truncated file.
int COrv_TvlReader::ReadAt(uint64_t offset, size_t n, std::string& out) {
  plat::fs::File file;
  if (const std::error_code ec = file.open(contentPath(), plat::fs::File::Mode::Read))
    return ReportError(__LINE__, kErrOpen, "the content file cannot be opened: " + ec.message());
  try {
    out.assign(n, '\0');
  } catch (const std::bad_alloc&) {
    return ReportError(__LINE__, kErrMemory);
  }
  size_t got = 0;
  if (const std::error_code ec = file.readAt(offset, out.data(), n, got))
    return ReportError(__LINE__, kErrOpen, "the content file cannot be read: " + ec.message());
  if (got != n) return ReportError(__LINE__, kErrFormat, "the content file is truncated");
  return 1;
}

int COrv_TvlReader::ReadIndex(std::string& index) {
  if (!Verify(0x01)) return 0;
  return ReadAt(0, kIndexSize, index);
}

int COrv_TvlReader::LoadPart(const std::string& index) {
  if (!Verify(0x01)) return 0;
  const std::string code = m_book->GetCode();
  // Codes are stored upper case and compared on all 8 bytes: a longer code
  // would be matched on its first 8 and open another book.
  const std::string canonical = orv::COrv_BookInfo::CanonicalBookCode(code);
  if (canonical.empty()) return ReportError(__LINE__, kErrFormat, "\"" + plat::text::shownText(code) + "\" is not a book code");
  const std::string key = padded(canonical, 8);
  // The index holds a 16-bit record count at offset 4 and 16-byte records from offset 8: an 8-byte
  // name, a 32-bit part position and a 32-bit part length.
  const int count = le16(index, 4);
  if (count > kIndexRecords) return ReportError(__LINE__, kErrFormat, "the index counts more than 250 records");
  int found = -1;
  // The first record matching the key wins; later ones with the same name are not looked at.
  for (int i = 0; i < count && found < 0; ++i)
    if (unscrambled255(index.substr(8 + 16 * static_cast<size_t>(i), 8)) == key) found = i;
  if (found < 0) return ReportError(__LINE__, kErrFormat, "the book " + canonical + " is not in the index");
  const uint32_t position = le32(index, 8 + 16 * static_cast<size_t>(found) + 8);
  if (position < 1) return ReportError(__LINE__, kErrFormat, "the book's part has no position");
  if (!ReadAt(position - 1, kPartSize, m_part)) {
    m_part.clear();
    return 0;
  }
  if (le16(m_part, 0) > kMemberRecords) {
    m_part.clear();
    return ReportError(__LINE__, kErrFormat, "the part counts more than 250 members");
  }
  return 1;
}

// m_memberDamaged is reset first, so after a false result MemberDamaged tells an out-of-range
// entry from an absent one. Members sit in 12-byte records from offset 16 of the part: a 3-byte
// name, a 1-based 32-bit offset and a 32-bit length. The search needs a part of exactly kPartSize
// bytes.
bool COrv_TvlReader::FindMember(const std::string& name, Member& out, bool report) {
  m_memberDamaged = false;
  if (m_part.size() != kPartSize) return false;
  const std::string key = padded(name, 3);
  const int count = le16(m_part, 0);
  for (int i = 0; i < count; ++i) {
    const size_t at = 16 + 12 * static_cast<size_t>(i);
    if (unscrambled255(m_part.substr(at, 3)) != key) continue;
    const uint32_t offset = le32(m_part, at + 3);
    const uint32_t length = le32(m_part, at + 7);
    std::uint64_t size = 0;
    if (const auto status = plat::fs::fileStatus(contentPath())) size = status->size;
    // The member must end within the file: offset 1 with length 100 ends at byte 100 and fits a
    // 100-byte file. A file whose size cannot be read counts as 0 bytes, so any non-empty member
    // then fails. The 64-bit sum cannot wrap.
    if (offset < 1 || static_cast<int32_t>(length) < 0 || offset - 1 + static_cast<uint64_t>(length) > size) {
      m_memberDamaged = true;
      ReportError(__LINE__, kErrFormat, "member \"" + name + "\" lies outside the file");
      return false;
    }
    out.offset = offset - 1;
    out.length = length;
    return true;
  }
  if (report) ReportError(__LINE__, kErrMember, "member \"" + name + "\" is missing");
  return false;
}

int COrv_TvlReader::ReadMember(const Member& member, std::string& out) {
  if (member.length > kMaxMemoryMember) return ReportError(__LINE__, kErrMemory, "a member is too large");
  return ReadAt(member.offset, static_cast<size_t>(member.length), out);
}

// Maps each known record type to one of ten slots of an Echomark's GroupRecord; any other type
// gives -1.
int COrv_TvlReader::GroupOfType(int type) {
  switch (type) {
    case 1: return 0;
    case 9: return 1;
    case 12: return 2;
    case 13: return 3;
    case 3: return 4;
    case 4: return 5;
    case 6: return 6;
    case 8: return 7;
    case 5: return 8;
    case 7: return 9;
    default: return -1;
  }
}

// S01 holds a kRecordHead-byte head, then kRecordSize-byte records whose first byte is the type; a
// shorter tail is ignored. Records count from 1. Each Echomark's slot for a type holds the first
// number and length of a run of that type, the latest run when the type returns. A new Echomark
// starts at the first type-1 or type-9 record after a run of type 9 ends. Types 1,9,9,3,1 give
// Echomark 1 type 1 (1,1), type 9 (2,2), type 3 (4,1), then Echomark 2 type 1 (5,1).
int COrv_TvlReader::BuildRecordIndex(const std::string& s01, int echomarks) {
  m_groups.assign(static_cast<size_t>(std::max(echomarks, 0)), GroupRecord{});
  int previous = 0;
  bool pendingAdvance = false;
  size_t current = 0;
  const size_t records = s01.size() > kRecordHead ? (s01.size() - kRecordHead) / kRecordSize : 0;
  for (size_t r = 0; r < records; ++r) {
    const int type = static_cast<uint8_t>(s01[kRecordHead + kRecordSize * r]);
    const int32_t number = static_cast<int32_t>(r + 1);
    if (type != previous && previous == 9) pendingAdvance = true;
    if ((type == 1 || type == 9) && pendingAdvance) {
      ++current;
      pendingAdvance = false;
    }
    const int g = GroupOfType(type);
    if (g < 0) {
      m_groups.clear();
      return ReportError(__LINE__, kErrFormat, "record " + std::to_string(number) + " has the unknown type " +
                                                   std::to_string(type));
    }
    // A record starting an Echomark beyond the book's count fails the whole index, and m_groups is
    // cleared so no partial index stays.
    if (current >= m_groups.size()) {
      m_groups.clear();
      return ReportError(__LINE__, kErrFormat, "the record member describes more Echomarks than the book has");
    }
    Group& group = m_groups[current][static_cast<size_t>(g)];
    if (type == previous) {
      ++group.count;
    } else {
      group.first = number;
      group.count = 1;
    }
    previous = type;
  }
  return 1;
}

// Speech members carry the Echomark number in two digits: an Echomark above
// 99 with a speech header (or slower or faster renderings) cannot be played
// and would be mixed up with another one, so such a book is refused.
int COrv_TvlReader::CheckNamedEchomarks() {
  for (size_t i = kMaxNamedEchomark; i < m_groups.size(); ++i) {
    const GroupRecord& g = m_groups[i];
    bool speech = g[2].count > 0 || g[3].count > 0;
    for (int32_t r = 0; !speech && r < g[1].count; ++r) {
      // Slot 1 holds type-9 runs, whose first is a 1-based record number, hence the -1 when
      // turning it into a byte offset. Any non-zero byte after the type byte counts as speech.
      const size_t at = kRecordHead + kRecordSize * static_cast<size_t>(g[1].first - 1 + r);
      speech = std::any_of(m_records.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           m_records.begin() + static_cast<std::ptrdiff_t>(at + kRecordSize),
                           [](char c) { return c != 0; });
    }
    if (speech)
      return ReportError(__LINE__, kErrFormat,
                         "Echomark " + std::to_string(i + 1) + " has speech, but only Echomarks 1 to 99 can have it");
  }
  return 1;
}

int COrv_TvlReader::Open(COrv_Talvane& book) {
  Close();
  m_book = &book;
  m_section = book.GetCode();
  // Every step runs inside the lambda so each failure reaches the one Close below; m_open is set
  // only when all succeed.
  const int ok = [&] {
    if (!Verify(0x10)) return 0;
    std::string index;
    if (!ReadIndex(index) || !LoadPart(index)) return 0;

    Member member;
    std::string id;
    if (!FindMember("ID ", member, true) || !ReadMember(member, id)) return 0;
    if (id.size() < kIdSize) return ReportError(__LINE__, kErrFormat, "member \"ID \" is too short");
    // In version 3 the first kIdSize bytes of ID are unscrambled in place with the content seed
    // before any field is read.
    if (m_version == 3) COrv_Scrambler().Scramble(id.data(), kIdSize, 0, COrv_Scrambler::GetContentSeed());
    // The Echomark count is a signed 16-bit field at offset 56, so stored values from 0x8000 come
    // out negative and are refused. Category is byte 18; the language is byte 20, stored as 0 when
    // above 31.
    const int numQuotes = static_cast<int16_t>(le16(id, 56));
    if (numQuotes < 0) return ReportError(__LINE__, kErrFormat, "a negative number of Echomarks");
    book.SetNumQuotes(numQuotes);
    book.SetCategory(static_cast<uint8_t>(id[18]));
    const std::string source = book.GetSourceFile(-1);
    const int language = static_cast<uint8_t>(id[20]);
    book.SetOrigLanguage(language > 31 ? 0 : language);
    book.SetSourceFile(source, -1);
    if (m_version == 2) {
      // A version-2 title is the 30 bytes from offset 24, cut at the first NUL and stripped of
      // trailing blanks; version 3 takes it from the INI member.
      std::string title = id.substr(24, 30);
      if (const size_t nul = title.find('\0'); nul != std::string::npos) title.resize(nul);
      book.SetTitle(trimBlanks(title), -1);
    }

    std::string ini;
    if (!FindMember("INI", member, true) || !ReadMember(member, ini)) return 0;
    // Level and Description come from the INI section named by the book code, with Level 1 when
    // absent.
    const plat::profile::Snapshot settings(std::move(ini));
    book.SetDifficulty(settings.getInt(m_section, "Level", 1));
    book.SetDescription(settings.getString(m_section, "Description", "", 256), -1);
    if (m_version == 3) book.SetTitle(settings.getString("Books", "Title", "", 256), -1);

    // m_records keeps the whole S01 member while the book is open, since the record index and the
    // speech check both read it.
    if (!FindMember("S01", member, true) || !ReadMember(member, m_records)) return 0;
    if (!BuildRecordIndex(m_records, numQuotes) || !CheckNamedEchomarks()) return 0;

    // The media spots are optional: a book without them opens cleanly.
    const bool hasSpots = FindMember("MF1", member, false);
    if (MemberDamaged()) return 0;
    if (hasSpots) {
      std::string spots;
      if (!ReadMember(member, spots)) return 0;
      const std::filesystem::path folder = plat::fs::systemTempFolder();
      plat::fs::TempFile temp;
      if (std::error_code ec = plat::fs::createProcessTempFile(folder, "MIO", temp)) return TempFolderFault(__LINE__, folder, ec);
      plat::fs::File file;
      // The temporary file was made empty: open it without truncating.
      std::error_code ec = file.open(temp.path, plat::fs::File::Mode::ReadWrite);
      if (!ec) ec = file.write(spots.data(), spots.size());
      // A close error is kept only when opening and writing succeeded, so the first error is
      // reported. On success the temporary file stays for the book's spots.
      if (std::error_code closeEc = file.close(); !ec) ec = closeEc;
      if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp.path, ignored);
        return TempFolderFault(__LINE__, folder, ec);
      }
      book.Spots().SetFilePath(temp.path);
    }
    return 1;
  }();
  if (!ok) {
    Close();
    return 0;
  }
  m_open = true;
  return 1;
}

// shrink_to_fit releases the buffers' memory, not just their contents; the book pointer and
// section stay set.
void COrv_TvlReader::Close() {
  m_open = false;
  m_part.clear();
  m_part.shrink_to_fit();
  m_groups.clear();
  m_groups.shrink_to_fit();
  m_records.clear();
  m_records.shrink_to_fit();
}

// Returns a text naming the first fault, empty when none. Every record must name a distinct
// canonical book code, start after the index and be longer than a part. A record covers position-1
// up to position-1+length-1: position 1001 with length 501 covers 1000 to 1500, which must not
// exceed the file size. Each range is tested against all earlier ones for overlap, with 64-bit
// sums that cannot wrap.
std::string COrv_TvlReader::IndexFault(const std::string& index, std::uint64_t fileSize) {
  if (index.size() < kIndexSize) return "the index is cut short";
  const int count = le16(index, 4);
  if (count > kIndexRecords) return "the index counts more than 250 records";
  struct Part {
    std::uint64_t begin, end;
  };
  std::vector<Part> parts;
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    const size_t at = 8 + 16 * static_cast<size_t>(i);
    const std::string record = "index record " + std::to_string(i + 1);
    const std::string name = trimBlanks(unscrambled255(index.substr(at, 8)));
    const std::string code = orv::COrv_BookInfo::CanonicalBookCode(name);
    if (code.empty()) return record + " names no book code: \"" + plat::text::shownText(name) + "\"";
    if (const auto it = std::find(codes.begin(), codes.end(), code); it != codes.end())
      return record + " repeats the code " + code + " of index record " + std::to_string(it - codes.begin() + 1);
    codes.push_back(code);
    const std::uint64_t position = le32(index, at + 8), length = le32(index, at + 12);
    if (position < kIndexSize + 1 || length < kPartSize + 1 || position - 1 + length - 1 > fileSize)
      return record + " points outside the file";
    const Part part{position - 1, position - 1 + length - 1};
    for (size_t j = 0; j < parts.size(); ++j)
      if (part.begin < parts[j].end && parts[j].begin < part.end)
        return record + " overlaps index record " + std::to_string(j + 1);
    parts.push_back(part);
  }
  return {};
}

// Refused while a book is open, since it rebinds m_book. A file whose size cannot be read counts
// as 0 bytes, so every record then fails IndexFault. Each entry gets this reader's version, the
// number 1 and the stored name with trailing blanks removed. The result is the record count, 0 for
// an empty index.
int COrv_TvlReader::ReadCatalogue(COrv_Talvane& book, std::vector<int>& versions, std::vector<int>& numbers,
                                  std::vector<std::string>& names) {
  if (m_open) return ReportError(__LINE__, kErrBusy, "the reader holds an open book");
  m_book = &book;
  m_section = book.GetCode();
  if (!Verify(0x10)) return 0;
  std::string index;
  if (!ReadIndex(index)) return 0;
  const int count = le16(index, 4);
  if (count > kIndexRecords) return ReportError(__LINE__, kErrFormat, "the index counts more than 250 records");
  const auto status = plat::fs::fileStatus(contentPath());
  if (std::string fault = IndexFault(index, status ? status->size : 0); !fault.empty())
    return ReportError(__LINE__, kErrFormat, fault);
  versions.resize(static_cast<size_t>(count));
  numbers.resize(static_cast<size_t>(count));
  names.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    versions[i] = m_version;
    numbers[i] = 1;
    names[i] = trimBlanks(unscrambled255(index.substr(8 + 16 * i, 8)));
  }
  return count;
}
