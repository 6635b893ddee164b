/*
 * Reads and edits a packed file laid out as a 12-byte header (tag first, entry area size A at
 * offset 8), an entry area of A bytes, a trailer, a directory of fixed-size slots and a tail.
 * Files whose first two bytes are "CD" count as book files and skip that layout. Most public
 * operations set the path, open with OpenPath, read header and trailer, walk entries or slots
 * through bounds-checked ReadAt, then close; failures go to Fail and, when asked, to a message
 * box. Edits go through BeginUpdate, which swaps in a locked copy as m_file, so writes touch only
 * that copy until CommitUpdate renames it over the original. Close drops any uncommitted update.
 */
#include "player/book/packet_file.h"

#include <zlib.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/file_io.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/temp_files.h"
#include "platform/ui/message_box.h"
#include "player/book/packet_tail.h"
#include "player/env/msg_box.h"
#include "shared/gzip/strict_gzip.h"
#include "shared/language/orv_language.h"
#include "shared/scrambler/scrambler.h"

namespace {

using tvgzip::Inflate;
using tvgzip::inflateGzip;

}  // namespace

COrv_PacketFile::COrv_PacketFile() = default;

COrv_PacketFile::~COrv_PacketFile() {
  // Close drops an uncommitted update copy before the content is removed, so destroying the object
  // never leaves half-written edits in place.
  Close();
  RemoveContent();
}

// --- Names --------------------------------------------------------------------

void COrv_PacketFile::SetPathParts(const std::string& first, const std::string& second) {
  // An empty second part means the first is a full path; otherwise the two are folder and name,
  // joined by BuildPath.
  if (!second.empty()) {
    SetFolder(first);
    SetName(second);
    BuildPath();
  } else {
    SetPath(first);
  }
}

void COrv_PacketFile::SetFolder(const std::string& folder) {
  m_folder = folder;
  // Ensures a trailing slash, so "/a" and "/a/" both become "/a/".
  if (m_folder.empty() || m_folder.back() != '/') m_folder.push_back('/');
}

void COrv_PacketFile::SetPath(const std::string& path) {
  m_path = path;
  // Splits at the last slash: "/a/b.tpk" gives folder "/a/" and name "b.tpk"; with no slash the
  // folder is empty and the whole path is the name.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    m_folder.clear();
    m_name = path;
  } else {
    m_folder = path.substr(0, slash + 1);
    m_name = path.substr(slash + 1);
  }
}

void COrv_PacketFile::BuildPath() {
  m_path = m_folder;
  // A folder set directly may lack its slash; folder "x" and name "y" give "x/y", while an empty
  // folder gives just the name.
  if (!m_path.empty() && m_path.back() != '/') m_path.push_back('/');
  m_path += m_name;
}

// Everything before the first dot: "book.tvb.bak" gives "book"; a name with no dot is returned
// whole.
std::string COrv_PacketFile::GetTitle() const { return m_name.substr(0, m_name.find('.')); }

std::filesystem::path COrv_PacketFile::GetWorkFolder() const {
  // With no work folder set, unpacking goes under the configuration root in "unpack".
  return m_workFolder.empty() ? plat::fs::configRoot() / "unpack" : m_workFolder;
}

// --- Raw fields -----------------------------------------------------------------

std::int32_t COrv_PacketFile::i32(const std::uint8_t* p) {
  // Little-endian: bytes 10 00 00 00 give 16, and FF FF FF FF gives -1 after the cast, which
  // callers reject as a negative size.
  std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                    std::uint32_t(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

void COrv_PacketFile::put32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  // Inverse of i32, lowest byte first.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::string COrv_PacketFile::field(const std::uint8_t* p, std::size_t width) {
  // A fixed-width text field ends at its first NUL or at full width, so a 9-byte name with no NUL
  // yields all 9 characters.
  const void* nul = std::memchr(p, 0, width);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : width;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Only bytes actually read count, so a file shorter than four bytes gives a shorter tag.
std::string COrv_PacketFile::GetTag() const { return field(m_header.data(), std::min<std::size_t>(4, m_headerGot)); }

std::uint16_t COrv_PacketFile::GetTrailerWord() const {
  // Bytes 13 and 14 of the trailer, low byte first.
  return static_cast<std::uint16_t>(m_trailer[13] | m_trailer[14] << 8);
}

// Three one-byte values start at offset 295; any index outside 0..2 reads as 0 instead of going
// out of range.
std::uint8_t COrv_PacketFile::GetSlotByte(int i) const { return i >= 0 && i < 3 ? m_slot[295 + i] : 0; }
std::string COrv_PacketFile::GetSlotString(int i) const {
  // Three 51-byte strings start at offset 298, so string 1 begins at 349 and string 2 at 400.
  return i >= 0 && i < 3 ? field(m_slot.data() + 298 + 51 * i, 51) : std::string();
}
std::uint8_t COrv_PacketFile::GetSlotTailByte(int i) const { return i >= 0 && i < 2 ? m_slot[451 + i] : 0; }

void COrv_PacketFile::SetSlotCode(const std::string& code) {
  std::memset(m_slot.data(), 0, 9);
  // Clears 9 bytes but copies at most 8, so byte 8 always ends the code with a NUL.
  std::memcpy(m_slot.data(), code.data(), std::min<std::size_t>(code.size(), 8));
}

void COrv_PacketFile::CopySlot(std::uint8_t out[kSlotSize]) const { std::memcpy(out, m_slot.data(), kSlotSize); }
void COrv_PacketFile::CopyTrailer(std::uint8_t out[kTrailerSize]) const {
  std::memcpy(out, m_trailer.data(), kTrailerSize);
}

// --- Open file ------------------------------------------------------------------

bool COrv_PacketFile::OpenPath() {
  // Close first abandons any update in progress and releases the previous file.
  Close();
  m_length = 0;
  m_openError = m_file.open(m_path, plat::fs::File::Mode::Read);
  if (m_openError) return false;
  // The length is taken once here; every later ReadAt and WriteAt is bounded by it.
  m_openError = m_file.size(m_length);
  if (m_openError) {
    m_file.close();
    return false;
  }
  return true;
}

bool COrv_PacketFile::Open(const std::string& first, const std::string& second) {
  SetPathParts(first, second);
  if (!OpenPath()) return false;
  // A header shorter than 12 bytes fails the open; a missing or misplaced trailer does not, it
  // just leaves the trailer zeroed.
  if (!ReadHeader()) return false;
  if (TrailerInFile()) ReadTrailer();
  return true;
}

void COrv_PacketFile::Close() {
  // Dropping the update comes first, because AbandonUpdate closes m_file and deletes the copy.
  AbandonUpdate();
  if (m_file.isOpen()) m_file.close();
  if (m_content.isOpen()) m_content.close();
}

bool COrv_PacketFile::ReadAt(std::uint64_t position, std::size_t count, void* buffer) {
  // The count is compared against length minus position instead of adding them, so a huge count
  // cannot wrap past the bound.
  if (!m_file.isOpen() || position > m_length || count > m_length - position) return false;
  std::size_t got = 0;
  return !m_file.readAt(position, buffer, count, got) && got == count;
}

bool COrv_PacketFile::ReadHeader() {
  m_header.fill(0);
  m_headerGot = 0;
  if (!m_file.isOpen()) return false;
  std::size_t got = 0;
  if (m_file.readAt(0, m_header.data(), kHeaderSize, got)) return false;
  // The partial count is kept even on a short read, so IsBookFile and GetTag can still look at
  // what arrived.
  m_headerGot = got;
  return got == kHeaderSize;
}

bool COrv_PacketFile::TrailerInFile() const {
  std::int64_t a = GetEntryAreaSize();
  // The trailer must fit whole after the header and A bytes of entries; a negative A never does.
  return a >= 0 && static_cast<std::uint64_t>(a) + kHeaderSize + kTrailerSize <= m_length;
}

bool COrv_PacketFile::ReadTrailer() {
  m_trailer.fill(0);
  // m_nextSlot stays 0 when there is no trailer, and ReadNextSlot treats 0 as no directory to
  // read.
  m_nextSlot = 0;
  if (!TrailerInFile()) return false;
  std::uint64_t at = kHeaderSize + static_cast<std::uint64_t>(GetEntryAreaSize());
  if (!ReadAt(at, kTrailerSize, m_trailer.data())) return false;
  // Slot reading starts right after the trailer, at SlotPosition(1).
  m_nextSlot = at + kTrailerSize;
  return true;
}

std::uint64_t COrv_PacketFile::SlotPosition(int n) const {
  // Slots are numbered from 1, so slot 1 sits at 12 + A + kTrailerSize and each later slot
  // kSlotSize further on.
  return kHeaderSize + static_cast<std::uint64_t>(GetEntryAreaSize()) + kTrailerSize +
         kSlotSize * static_cast<std::uint64_t>(n - 1);
}

bool COrv_PacketFile::ReadNextSlot() {
  if (m_nextSlot == 0) return false;
  // Slots lie inside the directory the trailer announces, and inside the file.
  std::int64_t t = GetDirectorySize();
  std::uint64_t trailerPos = kHeaderSize + static_cast<std::uint64_t>(GetEntryAreaSize());
  // A directory size smaller than the trailer gives an end of 0, which makes every slot read fail.
  std::uint64_t dirEnd =
      t >= static_cast<std::int64_t>(kTrailerSize) ? trailerPos + static_cast<std::uint64_t>(t) : 0;
  if (m_nextSlot + kSlotSize > dirEnd) return false;
  if (!ReadAt(m_nextSlot, kSlotSize, m_slot.data())) return false;
  // Each call moves on by one slot, so ReadSlot reaches slot n by calling this n times.
  m_nextSlot += kSlotSize;
  return true;
}

bool COrv_PacketFile::IsBookFile() {
  // The result is cached because MakeLibraryCopy only acts on book files.
  m_isBookFile = m_headerGot >= 2 && m_header[0] == 'C' && m_header[1] == 'D';
  return m_isBookFile;
}

bool COrv_PacketFile::SetEntryAreaSize(std::int32_t v) {
  // Outside an update the new size only changes the header in memory.
  if (!IsUpdating()) {
    put32(m_header.data() + 8, v);
    return true;
  }
  // During an update the size is checked against the file length first, and the old header is
  // restored if the write to the copy fails, so memory and disk stay in step.
  if (v < 0 || static_cast<std::uint64_t>(v) + kHeaderSize + kTrailerSize > m_length) return false;
  const auto kept = m_header;
  put32(m_header.data() + 8, v);
  if (WriteHeader()) return true;
  m_header = kept;
  return false;
}

bool COrv_PacketFile::CheckLength() const {
  std::int64_t a = GetEntryAreaSize(), t = GetDirectorySize(), g = GetTailSize();
  if (a < 0 || t < 0 || g < 0) return false;
  // The four parts must add up exactly: with A = 100, directory size 500 and tail 20, the file
  // must be 632 bytes.
  return static_cast<std::uint64_t>(kHeaderSize + a + t + g) == m_length;
}

bool COrv_PacketFile::CheckDirectorySize() const {
  // The directory holds the trailer plus one kSlotSize record per slot the trailer counts, nothing
  // more.
  return GetDirectorySize() == static_cast<std::int32_t>(kSlotSize * GetTrailerSlotCount() + kTrailerSize);
}

// --- Messages -----------------------------------------------------------------

void COrv_PacketFile::Report(int kind, int message, const std::string& path, int first, int second) {
  // The error is recorded before the box is shown, so callers can read it after the user closes
  // the box.
  Fail(message, first, second);
  // Kind 1 names the message before the file, kind 2 the file first; with
  // no file to name the box shows the message alone.
  COrv_MsgBox box;
  box.m_nCaptionId = kCaptionError;
  box.m_nMessageId = message;
  box.m_nErrorNumber = first;
  box.m_nSubNumber = second;
  box.m_nKind = path.empty() ? 0 : kind;
  box.m_strExtraText = path;
  box.Show();
}

// --- File-level operations ---------------------------------------------------------

int COrv_PacketFile::Validate(const std::string& first, const std::string& second, bool report) {
  m_lastError = {};
  m_isBookFile = false;
  SetPathParts(first, second);
  // Every failure closes the file and returns 0; report chooses between a box and a silent record.
  auto fail = [&](int kind, int message, int a, int b) {
    if (report)
      Report(kind, message, m_path, a, b);
    else
      Fail(message, a, b);
    Close();
    return 0;
  };
  if (!OpenPath()) return fail(1, kMsgCantOpen, 739, 750);
  // The result is ignored here because a short header may still belong to a book file, tested
  // below.
  ReadHeader();
  if (m_headerGot == kHeaderSize && IsHeaderTag("TPK")) {
    // A trailer that cannot lie in the file means a wrong length too.
    if (!ReadTrailer() || !CheckLength()) return fail(2, kMsgBadDownload, 798, 750);
    if (!CheckDirectorySize()) return fail(2, kMsgBadFormat, 818, 750);
    Close();
    return 1;
  }
  // Files that are not packets pass when they start with "CD".
  if (IsBookFile()) {
    Close();
    return 1;
  }
  return fail(2, kMsgBadFormat, 776, 750);
}

int COrv_PacketFile::GetSlotCount(const std::string& first, const std::string& second) {
  SetPathParts(first, second);
  if (!OpenPath()) return 0;
  ReadHeader();
  // Any failure to read the trailer counts as zero slots, with no message.
  int count = ReadTrailer() ? GetTrailerSlotCount() : 0;
  Close();
  return count;
}

int COrv_PacketFile::ReadSlot(const std::string& first, const std::string& second, std::uint8_t* buffer,
                              int n) {
  m_lastError = {};
  SetPathParts(first, second);
  if (!OpenPath()) {
    // The system's own reason, in a plain box, cut to 1024 bytes.
    Fail(kMsgCantOpen, 0, 0);
    // Unlike the other operations, a failed open here shows the system's own error text rather
    // than a message ID.
    std::string text = orv::ShownFileName::Apply(m_path) + ": " + m_openError.message();
    if (text.size() > 1024) text.resize(1024);
    plat::ui::MessageBox(text, "", plat::ui::MB_OK);
    return 0;
  }
  // n must name an existing slot (1 to the trailer's count) before the walk starts.
  bool ok = ReadHeader() && ReadTrailer() && n >= 1 && n <= GetTrailerSlotCount();
  // Slots 1 to n are read in turn; m_slot ends up holding slot n.
  for (int i = 1; ok && i <= n; ++i) ok = ReadNextSlot();
  Close();
  if (!ok) return 0;
  if (buffer) CopySlot(buffer);
  return 1;
}

int COrv_PacketFile::ConfirmReinstall(const std::string& first, const std::string& second, int n,
                                      bool ask) {
  m_lastError = {};
  SetPathParts(first, second);
  if (!OpenPath()) {
    Report(1, kMsgCantOpen, m_path, 970, 750);
    return 0;
  }
  bool ok = ReadHeader() && ReadTrailer() && n >= 1 && n <= GetTrailerSlotCount();
  for (int i = 1; ok && i <= n; ++i) ok = ReadNextSlot();
  Close();
  if (!ok) {
    if (ask)
      Report(2, kMsgSlotMissing, m_path, 993, 750);
    else
      Fail(kMsgSlotMissing, 993, 750);
    return 0;
  }
  // With no installed-check callback, or a slot whose code is not installed, reinstalling needs no
  // confirmation and the answer is yes.
  if (!m_isInstalled || !m_isInstalled(GetSlotCode())) return 1;
  // An installed slot without asking means no.
  if (!ask) return 0;
  const COrv_Language language;
  // The title takes the place of the first %s; a translation without one
  // is shown as it stands.
  std::string text = language.LoadString(kMsgAlreadyInstalled);
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, GetSlotTitle());
  plat::ui::MessageBoxRequest box = plat::ui::MessageBoxRequest::fromFlags(
      text, language.LoadString(kCaptionQuestion),
      plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_TASKMODAL);
  // Only an explicit yes returns 1; closing the box counts as no.
  return plat::ui::MessageBox(box) == plat::ui::IDYES ? 1 : 0;
}

COrv_PacketFile::Walk COrv_PacketFile::WalkEntries(const std::string& name, EntryInfo* found) {
  // Entries lie back to back from offset 12; the walk ends exactly at 12 + A,
  // and every entry must lie inside the entry area and the file.
  std::int64_t a = GetEntryAreaSize();
  if (a < 0) return Walk::Malformed;
  const std::uint64_t end = kHeaderSize + static_cast<std::uint64_t>(a);
  if (end > m_length) return Walk::Malformed;
  std::uint64_t pos = kHeaderSize;
  while (pos < end) {
    std::uint8_t h[kEntryHeaderSize];
    // An entry header that would run past the area or fail to read marks the whole file malformed.
    if (pos + kEntryHeaderSize > end || !ReadAt(pos, kEntryHeaderSize, h)) return Walk::Malformed;
    std::int64_t size = i32(h);
    if (size < 0 || pos + kEntryHeaderSize + static_cast<std::uint64_t>(size) > end) return Walk::Malformed;
    std::uint8_t rawName[9];
    // The name is copied out of the entry header and, when byte 6 is 1, unscrambled only in that
    // copy.
    std::memcpy(rawName, h + 7, 9);
    if (h[6] == 1) COrv_Scrambler().Scramble(rawName, 9, 0, 0);
    // An empty name never matches, so passing one walks the whole area, as ScanEntries does to
    // check structure.
    if (!name.empty() && field(rawName, 9) == name) {
      // The data starts right after the entry header; byte 4 gives its compression.
      if (found) *found = {pos + kEntryHeaderSize, static_cast<std::uint32_t>(size), h[4]};
      return Walk::Found;
    }
    // With an entry at 12 holding 100 bytes, the next begins at 12 + kEntryHeaderSize + 100.
    pos += kEntryHeaderSize + static_cast<std::uint64_t>(size);
  }
  return Walk::End;
}

int COrv_PacketFile::ScanEntries(const std::string& first, const std::string& second) {
  m_lastError = {};
  SetPathParts(first, second);
  if (!OpenPath()) {
    Report(1, kMsgCantOpen, m_path, 870, 750);
    return 0;
  }
  int result = 0;
  if (ReadHeader() && IsHeaderTag("TPK")) {
    // Only a walk that lands exactly on 12 + A passes; a found entry cannot happen with an empty
    // name.
    result = WalkEntries(std::string(), nullptr) == Walk::End ? 1 : 0;
    if (!result) Report(2, kMsgBadFormat, m_path, 876, 750);
  } else {
    result = IsBookFile() ? 1 : 0;  // a book content file has no entries
  }
  Close();
  return result;
}

int COrv_PacketFile::HasEntry(const std::string& first, const std::string& second, const std::string& name) {
  m_lastError = {};
  if (name.empty()) return 0;
  SetPathParts(first, second);
  if (!OpenPath()) {
    Report(1, kMsgCantOpen, m_path, 1221, 750);
    return 0;
  }
  // Any structural fault reads as absent, with no message.
  int result = ReadHeader() && IsHeaderTag("TPK") && WalkEntries(name, nullptr) == Walk::Found ? 1 : 0;
  Close();
  return result;
}

bool COrv_PacketFile::UnpackEntry(const EntryInfo& entry, std::string& out, bool report) {
  out.clear();
  // Compression 0 is stored as is; 1 is gzip; any other value fails with no message.
  if (entry.compression == 0) {
    out.resize(entry.size);
    return ReadAt(entry.dataPos, entry.size, out.data());
  }
  if (entry.compression != 1) return false;
  std::uint64_t pos = entry.dataPos;
  // Inflation stops at m_entryLimit; the reader lambda moves pos forward so the file is read in
  // order.
  Inflate r = inflateGzip(
      entry.size, m_entryLimit,
      [&](unsigned char* buf, std::size_t n) {
        bool ok = ReadAt(pos, n, buf);
        pos += n;
        return ok;
      },
      [&](const unsigned char* buf, std::size_t n) {
        out.append(reinterpret_cast<const char*>(buf), n);
        return true;
      });
  if (r == Inflate::Ok) return true;
  // A failed inflate leaves no partial output behind.
  out.clear();
  if (report)
    Report(2, kMsgBadDownload, m_path, 1340, 750);
  else
    Fail(kMsgBadDownload, 1340, 750);
  return false;
}

int COrv_PacketFile::ReadEntry(const std::string& first, const std::string& second, const std::string& name,
                               void* buffer, std::size_t& size) {
  m_lastError = {};
  // size carries the buffer capacity in and the result out.
  std::size_t capacity = size;
  size = 0;
  if (name.empty()) return 0;
  bool opened = false;
  // When the file is already open, for instance during an update, it is used as is and left open;
  // the header read earlier is used.
  if (!m_file.isOpen()) {
    SetPathParts(first, second);
    if (!OpenPath()) {
      Report(1, kMsgCantOpen, m_path, 1324, 750);
      return 0;
    }
    ReadHeader();
    opened = true;
  }
  auto done = [&](int result) {
    if (opened) Close();
    return result;
  };
  EntryInfo entry;
  if (!IsHeaderTag("TPK") || WalkEntries(name, &entry) != Walk::Found) return done(0);
  if (entry.compression > 1) return done(0);
  std::uint64_t length = entry.size;
  std::string data;
  // A compressed entry is inflated in full even when only its size is wanted, because the stored
  // size is not the unpacked size.
  if (entry.compression == 1) {
    if (!UnpackEntry(entry, data, true)) return done(0);
    length = data.size();
  }
  // A null buffer asks for the size only.
  if (!buffer) {
    size = static_cast<std::size_t>(length);
    return done(1);
  }
  if (capacity < length) {
    // On a short buffer size reports the shortfall, not the total: capacity 10 for a 25-byte entry
    // gives 15 and returns 0.
    size = static_cast<std::size_t>(length - capacity);
    return done(0);
  }
  if (entry.compression == 0) {
    // Stored entries are read straight into the caller's buffer with no extra copy.
    if (!ReadAt(entry.dataPos, entry.size, buffer)) return done(0);
  } else if (!data.empty()) {
    std::memcpy(buffer, data.data(), data.size());
  }
  size = static_cast<std::size_t>(length);
  return done(1);
}

int COrv_PacketFile::ExtractEntry(const std::string& first, const std::string& second, const std::string& name,
                                  const std::filesystem::path& destination) {
  m_lastError = {};
  if (name.empty()) return 0;
  SetPathParts(first, second);
  if (!OpenPath()) {
    Report(1, kMsgCantOpen, m_path, 1221, 750);
    return 0;
  }
  EntryInfo entry;
  std::string data;
  bool ok = ReadHeader() && IsHeaderTag("TPK") && WalkEntries(name, &entry) == Walk::Found &&
            UnpackEntry(entry, data, true);
  Close();
  if (!ok) return 0;
  // The write returns an error code, so true here means failure, reported with the destination's
  // name.
  if (plat::fs::writeFileAtomic(destination, data)) {
    Report(1, kMsgCantOpen, destination.string(), 1260, 750);
    return 0;
  }
  return 1;
}

bool COrv_PacketFile::ReadPartHeader(std::uint64_t partStart) {
  std::uint8_t h[kPartHeaderSize];
  m_memberCount = 0;
  m_partName.clear();
  if (!ReadContentAt(partStart, kPartHeaderSize, h)) return false;
  // The member count is two bytes, low first, followed by a 14-byte part name.
  m_memberCount = static_cast<std::uint16_t>(h[0] | h[1] << 8);
  m_partName = field(h + 2, 14);
  return true;
}

bool COrv_PacketFile::ReadMemberRecord(std::uint64_t partStart, int index) {
  m_memberName.clear();
  m_memberOffset = m_memberLength = 0;
  m_memberFlag = 0;
  // Members are numbered from 1 up to the count from ReadPartHeader, which must run first for this
  // part.
  if (index < 1 || index > m_memberCount) return false;
  std::uint8_t r[kMemberRecordSize];
  // Member records lie back to back after the part header.
  std::uint64_t at = partStart + kPartHeaderSize + kMemberRecordSize * static_cast<std::uint64_t>(index - 1);
  if (!ReadContentAt(at, kMemberRecordSize, r)) return false;
  std::int64_t offset = i32(r + 3), length = i32(r + 7);
  // The member's data lies at part start + offset - 1 and inside the content.
  if (offset < 1 || length < 0 ||
      partStart + static_cast<std::uint64_t>(offset - 1) + static_cast<std::uint64_t>(length) >
          (m_unpacking ? m_tailLimit : m_contentLength))
    return false;
  m_memberName = field(r, 3);
  m_memberOffset = static_cast<std::int32_t>(offset);
  m_memberLength = static_cast<std::int32_t>(length);
  m_memberFlag = r[11];
  return true;
}

std::string COrv_PacketFile::MakeLibraryCopy(const std::string& path) {
  if (!m_isBookFile || path.size() < 3) return {};
  // The last three characters become "tvl": "a/b.tvb" gives "a/b.tvl".
  std::string copy = path.substr(0, path.size() - 3) + "tvl";
  if (copy == path) return copy;  // already a library file name
  // An older copy is removed first, so a failed copy leaves none rather than a stale one.
  plat::fs::removeFile(copy);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::string bytes;
    // Both calls return error codes; the library is installed only when read and write both
    // succeed.
    if (!plat::fs::readFile(path, bytes) && !plat::fs::writeFileAtomic(copy, bytes)) {
      COrv_PacketFile source;
      source.SetPath(path);
      std::string backup = m_backupFolder;
      if (!backup.empty() && backup.back() != '/') backup.push_back('/');
      // A file inside the backup folder is copied but not installed.
      if (source.GetFolder() != backup && m_installLibrary) m_installLibrary(source.GetFolder(), source.GetName());
    }
  }
  // The copy's name is returned whether or not copying succeeded.
  return copy;
}

// --- Updating ---------------------------------------------------------------------

namespace {

// The working copy of an update: ".<name>.~up<unique>.tmp" beside the file.
std::string updatePrefix(const std::string& name) { return "." + name + ".~up"; }

}  // namespace

int COrv_PacketFile::BeginUpdate(const std::string& first, const std::string& second) {
  m_lastError = {};
  SetPathParts(first, second);
  if (!OpenPath()) return 0;
  const std::filesystem::path target = m_path;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // Copies that killed updates left behind (nobody holds their lock) go.
  const std::string prefix = updatePrefix(GetName());
  // Leftover copies are removed only when no process holds their lock, so another live update of
  // the same file keeps its copy.
  plat::fs::removeUnheldFiles(folder, [&](std::string_view n) {
    return n.size() > prefix.size() && n.substr(0, prefix.size()) == prefix && n.ends_with(".tmp");
  });

  plat::fs::TempFile temp;
  if (plat::fs::createTempFile(folder, prefix, temp)) {
    Close();
    return 0;
  }
  plat::fs::File copy;
  // The copy is locked before filling, so a concurrent cleaner does not remove it as a leftover.
  bool ok = !copy.open(temp.path, plat::fs::File::Mode::ReadWrite) && copy.holdLock();
  std::vector<unsigned char> buf(kCopyBlock);
  for (std::uint64_t pos = 0; ok && pos < m_length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_length - pos, buf.size()));
    // The file is copied in kCopyBlock pieces up to the length taken at open.
    ok = ReadAt(pos, n, buf.data()) && !copy.write(buf.data(), n);
    pos += n;
  }
  std::error_code ec;
  // The copy takes the target's permissions, so the renamed file keeps the original's access
  // rights.
  if (ok) std::filesystem::permissions(temp.path, std::filesystem::status(target, ec).permissions(), ec);
  if (!ok || ec) {
    copy.close();
    plat::fs::removeFile(temp.path);
    Close();
    return 0;
  }
  // From here m_file is the copy; m_length still fits because the copy has the same size.
  m_file.close();
  m_file = std::move(copy);
  m_updatePath = temp.path;
  // The header and trailer are read again from the copy, the file that edits will touch.
  if (!ReadHeader()) {
    Close();
    return 0;
  }
  if (TrailerInFile()) ReadTrailer();
  return 1;
}

void COrv_PacketFile::AbandonUpdate() {
  if (m_updatePath.empty()) return;
  // The copy is closed before deleting; the original was never changed.
  m_file.close();
  plat::fs::removeFile(m_updatePath);
  m_updatePath.clear();
}

bool COrv_PacketFile::WriteAt(std::uint64_t position, const void* data, std::size_t count) {
  // Writes only happen during an update and never go past the original length, so the file's size
  // never changes.
  if (!IsUpdating() || !m_file.isOpen() || position > m_length || count > m_length - position) return false;
  return !m_file.seek(position) && !m_file.write(data, count);
}

bool COrv_PacketFile::WriteHeader() { return WriteAt(0, m_header.data(), kHeaderSize); }

bool COrv_PacketFile::WriteTrailer() {
  if (!TrailerInFile()) return false;
  // The trailer is written where the in-memory entry area size places it, so SetEntryAreaSize must
  // come first if that size changes.
  return WriteAt(kHeaderSize + static_cast<std::uint64_t>(GetEntryAreaSize()), m_trailer.data(), kTrailerSize);
}

bool COrv_PacketFile::WriteSlot(int n) {
  // Slot n lies inside the directory that the trailer in memory announces.
  if (n < 1 || n > GetTrailerSlotCount() || !TrailerInFile()) return false;
  const std::int64_t t = GetDirectorySize();
  if (t < static_cast<std::int64_t>(kTrailerSize)) return false;
  const std::uint64_t dirEnd = kHeaderSize + static_cast<std::uint64_t>(GetEntryAreaSize()) + static_cast<std::uint64_t>(t);
  const std::uint64_t at = SlotPosition(n);
  if (at + kSlotSize > dirEnd) return false;
  return WriteAt(at, m_slot.data(), kSlotSize);
}

int COrv_PacketFile::CommitUpdate() {
  if (!IsUpdating()) return 0;
  // Renamed while still open and locked, so that no cleaner of another
  // update takes it for a leftover on the way.
  if (m_file.sync() || plat::fs::renameFile(m_updatePath, m_path)) {
    AbandonUpdate();
    return 0;
  }
  m_updatePath.clear();
  // After a successful rename, a failing close still returns 0, though the original has already
  // been replaced.
  return m_file.close() ? 0 : 1;
}
