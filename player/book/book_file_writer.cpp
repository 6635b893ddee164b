/*
 * Writes a book content file through a temporary file beside the target. Create removes leftover
 * temporaries that no writer holds and opens a new locked one. Seek and Write then put the header,
 * index records, part header, member records and member data at fixed offsets, and Commit syncs,
 * closes, opens up the permissions and renames the temporary over the target; Abort and the
 * destructor remove it instead. Setters stage pending header, index, part and member values that
 * the Write methods turn into little-endian bytes. Members are appended with data and table
 * cursors that advance only on success, checked against m_partStart and the names already used in
 * the part. Audio members are first put in canonical WAV form, and failures of an audio append are
 * also shown in a message box.
 */
#include "player/book/book_file_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <cerrno>
#include <system_error>

#include "platform/fs/file_io.h"
#include "platform/fs/temp_files.h"
#include "platform/riff/riff.h"
#include "platform/riff/wav.h"
#include "platform/text/utf8.h"
#include "player/env/credential_block.h"
#include "player/env/msg_box.h"
#include "shared/scrambler/scrambler.h"

namespace {

// Id of the segment chunk that an audio member carries after its samples.
constexpr plat::riff::ChunkId kSegmentChunkId = plat::riff::makeId("QLON");
// Numbers passed to Report. kErrorOpen is for an unreadable WAV, kErrorHeader for a refusal before
// any member byte is written, and kErrorCopy for a failed seek or write, which is told as a disk
// fault when a system error code is known.
constexpr int kErrorSubNumber = 550;
constexpr int kErrorOpen = 1717;
constexpr int kErrorHeader = 1744;
constexpr int kErrorCopy = 1781;

// Low byte first: 0x1234 is stored as 34 12.
void putLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}

// Little-endian: 7025 (0x1B71) is stored as 71 1B 00 00.
void putLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Only ASCII a to z are raised; every other byte, including those of UTF-8 sequences, is kept.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Cut to `width`, then padded with blanks: "AB" at width 3 gives "AB ".
std::string paddedName(std::string_view name, size_t width) {
  std::string out(name.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

COrv_BookFileWriter::COrv_BookFileWriter() = default;

// An uncommitted temporary file is removed when the writer goes away.
COrv_BookFileWriter::~COrv_BookFileWriter() { Abort(); }

// --- Names and paths ---------------------------------------------------------------

void COrv_BookFileWriter::SetName(std::string_view name) {
  m_name.assign(name);
  // Each listed character becomes a blank in place, so the name keeps its length.
  for (char& c : m_name) {
    switch (c) {
      case ':': case '<': case '>': case '/': case '\\': case '|': case '?': case '"':
        c = ' ';
        break;
      default:
        break;
    }
  }
}

void COrv_BookFileWriter::SetFolder(std::string_view folder) {
  m_folder.assign(folder);
  // An empty folder also gets the separator and becomes "/".
  if (m_folder.empty() || m_folder.back() != '/') m_folder.push_back('/');
}

void COrv_BookFileWriter::SetPath(std::string_view path) { m_path.assign(path); }

// No separator is added here, so the one SetFolder appended is the one between folder and name.
void COrv_BookFileWriter::BuildPath() { m_path = m_folder + m_name; }

// --- The file ------------------------------------------------------------------------

bool COrv_BookFileWriter::Fail(std::string text, std::error_code ec) {
  m_lastError = std::move(text);
  m_lastErrorCode = ec;
  return false;
}

int COrv_BookFileWriter::WriteFaultMessage(std::error_code ec) {
  // ENOSPC and EDQUOT both count as a full disk; every other code, and no code, gives the
  // cannot-open message.
  return ec == std::errc::no_space_on_device || ec.value() == EDQUOT ? kMsgNoSpace : kMsgCantOpen;
}

std::string COrv_BookFileWriter::WriteFaultDetail(const std::string& path, std::error_code ec) {
  // The system's reason is added on a second line only when there is an error code.
  return ec ? path + "\n" + ec.message() : path;
}

bool COrv_BookFileWriter::isWriterTemporaryName(std::string_view name) {
  // ".tvw<hex>.tmp" (a content file being written) and "~tvw<hex>.tmp" (a
  // rendering of the installer on its way into one).
  const bool lead = name.substr(0, 4) == ".tvw" || name.substr(0, 4) == "~tvw";
  // The 4-byte lead plus the 4-byte ".tmp" make 8 bytes, so size > 8 asks for at least one byte
  // between them: ".tvw.tmp" is refused and ".tvw1.tmp" is accepted.
  return lead && name.size() > 8 && name.substr(name.size() - 4) == ".tmp";
}

bool COrv_BookFileWriter::Create() {
  // Any earlier temporary is dropped, and the part state is reset so the new file starts with its
  // first part at 4008.
  Abort();
  m_memberNames.clear();
  m_partStart = kPartOffset;
  if (m_path.empty()) return Fail("no path set");
  const std::filesystem::path target(m_path);
  if (!target.has_filename()) return Fail("the path names no file: " + m_path);
  std::filesystem::path folder = target.parent_path();
  // A bare file name has an empty parent, so the current directory is used.
  if (folder.empty()) folder = ".";
  // Content files that a killed writer left half-written go first; a
  // writer that still runs holds its file and keeps it.
  plat::fs::removeUnheldFiles(folder, isWriterTemporaryName);
  plat::fs::TempFile temp;
  // The ".tvw" prefix is the lead isWriterTemporaryName looks for when a later Create sweeps the
  // folder.
  if (std::error_code ec = plat::fs::createTempFile(folder, ".tvw", temp))
    return Fail("cannot create a temporary file in " + folder.string() + ": " + ec.message(), ec);
  if (std::error_code ec = m_file.open(temp.path, plat::fs::File::Mode::ReadWrite)) {
    // The file was created but could not be opened, so it is removed rather than left behind.
    plat::fs::removeFile(temp.path);
    return Fail("cannot open " + temp.path.string() + ": " + ec.message(), ec);
  }
  // A held lock is what keeps this file from being swept by another writer's Create.
  m_file.holdLock();
  m_tempPath = temp.path;
  return true;
}

bool COrv_BookFileWriter::Commit() {
  if (!m_file.isOpen()) return Fail("no file is open");
  std::error_code ec = m_file.sync();
  // Close always runs. Its error is kept only when sync succeeded, so the first failure is the one
  // reported.
  if (std::error_code closeEc = m_file.close(); !ec) ec = closeEc;
  if (!ec) {
    // A new content file is readable by everyone, as the other files of an
    // installation are; the temporary file was made private.
    std::error_code permEc;
    // A failure to set the permissions is kept in permEc alone and does not stop the rename.
    std::filesystem::permissions(m_tempPath,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 permEc);
    ec = plat::fs::renameFile(m_tempPath, m_path);
  }
  if (ec) {
    // The path is cleared after removal so a later Abort or the destructor does not remove it
    // again.
    plat::fs::removeFile(m_tempPath);
    m_tempPath.clear();
    return Fail("cannot write " + m_path + ": " + ec.message(), ec);
  }
  m_tempPath.clear();
  return true;
}

void COrv_BookFileWriter::Abort() {
  // Abort can be called any number of times: it does nothing once the file is closed and the path
  // is cleared.
  if (m_file.isOpen()) m_file.close();
  if (!m_tempPath.empty()) {
    plat::fs::removeFile(m_tempPath);
    m_tempPath.clear();
  }
}

bool COrv_BookFileWriter::Seek(uint64_t position) {
  if (!m_file.isOpen()) return Fail("no file is open");
  if (std::error_code ec = m_file.seek(position)) return Fail("seek failed: " + ec.message(), ec);
  return true;
}

bool COrv_BookFileWriter::Write(const void* data, size_t length) {
  if (!m_file.isOpen()) return Fail("no file is open");
  // Zero bytes succeed without a write, though only after the open check.
  if (length == 0) return true;
  if (std::error_code ec = m_file.write(data, length)) return Fail("write failed: " + ec.message(), ec);
  return true;
}

// --- Header ----------------------------------------------------------------------------

void COrv_BookFileWriter::InitHeader(uint8_t version, uint8_t byte3, uint16_t word4, uint16_t word6) {
  m_header[0] = 'C';
  m_header[1] = 'D';
  m_header[2] = version;
  m_header[3] = byte3;
  // The two words go to bytes 4 and 6, each little-endian.
  SetHeaderWord1(word4);
  SetHeaderWord2(word6);
}

void COrv_BookFileWriter::SetHeaderWord1(uint16_t value) {
  putLe16(reinterpret_cast<char*>(m_header + 4), value);
}

void COrv_BookFileWriter::SetHeaderWord2(uint16_t value) {
  putLe16(reinterpret_cast<char*>(m_header + 6), value);
}

// The header is always rewritten at offset 0, whatever the current position.
bool COrv_BookFileWriter::WriteHeader() { return Seek(0) && Write(m_header, kHeaderSize); }

// --- Index records -----------------------------------------------------------------------

void COrv_BookFileWriter::SetIndexEntry(std::string_view name, int32_t value1, int32_t value2) {
  m_indexName.assign(name);
  m_indexValue1 = value1;
  m_indexValue2 = value2;
}

bool COrv_BookFileWriter::IsValidBookCode(std::string_view code) {
  if (code.empty() || code.size() > kIndexNameSize) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string COrv_BookFileWriter::ScrambledIndexName(std::string_view code) {
  std::string name = paddedName(upperAscii(code), kIndexNameSize);
  COrv_Scrambler().ScrambleMod255(name.data(), name.size(), 1, 0);
  return name;
}

bool COrv_BookFileWriter::WriteIndexEntry(int n, int scramble) {
  // Record n is placed at 16 × n − 8: record 1 at 8, right after the header, and record 250 at
  // 3992, ending at 4008 where the part begins.
  if (n < 1 || n > kIndexRecords) return Fail("index record " + std::to_string(n) + " is outside 1..250");
  // Zero-filled, so an unscrambled name shorter than 8 bytes is NUL-padded.
  char record[kIndexRecordSize] = {};
  if (scramble) {
    // Readers compare all 8 bytes: a longer code would be matched on its
    // first 8, so it is refused rather than cut.
    if (!IsValidBookCode(m_indexName))
      return Fail("book code \"" + m_indexName + "\" is not 1 to 8 letters, digits or underscores");
    // "ab1" is raised and padded to "AB1" followed by five blanks before scrambling, so all 8
    // bytes are stored.
    const std::string name = ScrambledIndexName(m_indexName);
    std::copy(name.begin(), name.end(), record);
  } else {
    if (m_indexName.size() > kIndexNameSize)
      return Fail("index name \"" + m_indexName + "\" is longer than 8 bytes");
    std::copy(m_indexName.begin(), m_indexName.end(), record);
  }
  // The two values take bytes 8 to 15, after the 8 name bytes.
  putLe32(record + 8, static_cast<uint32_t>(m_indexValue1));
  putLe32(record + 12, static_cast<uint32_t>(m_indexValue2));
  return Seek(static_cast<uint64_t>(kIndexRecordSize) * n - 8) && Write(record, sizeof record);
}

// --- Part header -----------------------------------------------------------------------------

void COrv_BookFileWriter::SetPartHeader(uint16_t count, std::string_view name) {
  m_partCount = count;
  m_partName.assign(name);
}

bool COrv_BookFileWriter::WritePartHeader() {
  char header[kPartHeaderSize] = {};
  // The count takes the first 2 bytes. The name follows at byte 2, and the bytes it leaves unused
  // stay zero.
  putLe16(header, m_partCount);
  const std::string_view name = plat::text::cutToBytes(m_partName, kPartNameSize);
  std::copy(name.begin(), name.end(), header + 2);
  return Write(header, sizeof header);
}

void COrv_BookFileWriter::SetPartStart(uint32_t position) {
  m_partStart = position;
  // Names may repeat across parts, so the duplicate check starts again for each part.
  m_memberNames.clear();
}

// --- Member records ------------------------------------------------------------------------------

void COrv_BookFileWriter::SetMemberRecord(std::string_view name, int32_t offset, int32_t length, uint8_t flag) {
  // Names longer than 3 bytes are cut here; callers hand in the stored, already scrambled bytes.
  m_memberName.assign(name.substr(0, kMemberNameSize));
  m_memberOffset = offset;
  m_memberLength = length;
  m_memberFlag = flag;
}

void COrv_BookFileWriter::SetMemberFromPacket(std::string_view storedName, int32_t offset, int32_t length,
                                              uint8_t flag) {
  SetMemberRecord(storedName, offset, length, flag);
}

bool COrv_BookFileWriter::WriteMemberRecord() {
  char record[kMemberRecordSize] = {};
  std::copy(m_memberName.begin(), m_memberName.end(), record);
  // Name at bytes 0 to 2, offset at 3, length at 7, flag at 11: 12 bytes in all.
  putLe32(record + 3, static_cast<uint32_t>(m_memberOffset));
  putLe32(record + 7, static_cast<uint32_t>(m_memberLength));
  record[11] = static_cast<char>(m_memberFlag);
  return Write(record, sizeof record);
}

bool COrv_BookFileWriter::WriteInt32At(int32_t value, uint64_t position) {
  char bytes[4];
  putLe32(bytes, static_cast<uint32_t>(value));
  return Seek(position) && Write(bytes, sizeof bytes);
}

// --- Members ---------------------------------------------------------------------------------------

std::string COrv_BookFileWriter::ScrambledMemberName(std::string_view name) {
  std::string stored = paddedName(name, kMemberNameSize);
  // The name is blank-padded to 3 bytes before scrambling, so "A" and "A " store the same bytes.
  COrv_Scrambler().ScrambleMod255(stored.data(), stored.size(), 1, 0);
  return stored;
}

bool COrv_BookFileWriter::CheckMemberSlot(std::string_view name, uint32_t dataPos, uint32_t tablePos,
                                          uint64_t length) {
  if (!m_file.isOpen()) return Fail("no file is open");
  // Readers compare the 3 stored bytes: a longer name would be cut and could
  // name another member; a NUL byte would not survive the scrambling walk.
  if (name.empty() || name.size() > kMemberNameSize)
    return Fail("member name \"" + std::string(name) + "\" is not 1 to 3 bytes");
  if (name.find('\0') != std::string_view::npos) return Fail("member name holds a NUL byte");
  const std::string padded = paddedName(name, kMemberNameSize);
  // The padded form is compared, so "A" and "A " count as the same member.
  if (m_memberNames.count(padded)) return Fail("member \"" + padded + "\" is already in this part");
  // For the first part, starting at 4008, the table runs from 4024 to 7024. tablePos must be 4024
  // + 12 × k with k below 250, and dataPos at least 7024.
  const uint64_t tableStart = static_cast<uint64_t>(m_partStart) + kPartHeaderSize;
  const uint64_t tableEnd = tableStart + kMemberTableSize;
  if (tablePos < tableStart || tablePos >= tableEnd || (tablePos - tableStart) % kMemberRecordSize != 0)
    return Fail("the member table is full (" + std::to_string(kMemberRecords) + " members)");
  if (dataPos < tableEnd) return Fail("member data would overwrite the member table");
  // Offsets are stored plus 1 in signed 32 bits.
  if (static_cast<uint64_t>(dataPos) + length >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return Fail("the content file would outgrow 2 GiB");
  return true;
}

int COrv_BookFileWriter::AppendBufferEntry(std::string_view name, const void* data, uint32_t length,
                                           uint32_t& dataPos, uint32_t& tablePos, uint32_t& outLength) {
  if (!CheckMemberSlot(name, dataPos, tablePos, length)) return 0;
  // The stored offset is dataPos + 1: data at 7024 is recorded as 7025.
  SetMemberRecord(ScrambledMemberName(name), static_cast<int32_t>(dataPos + 1), static_cast<int32_t>(length), 0);
  if (!Seek(tablePos) || !WriteMemberRecord()) return 0;
  if (!Seek(dataPos) || !Write(data, length)) return 0;
  // The name is kept and the cursors advance only after both the record and the data are written,
  // so a failure leaves the caller's positions unchanged.
  m_memberNames.insert(paddedName(name, kMemberNameSize));
  dataPos += length;
  tablePos += kMemberRecordSize;
  outLength = length;
  return 1;
}

void COrv_BookFileWriter::Report(int messageId, int errorNumber, int subNumber, const std::string& detail) {
  COrv_MsgBox box;
  box.m_nCaptionId = kCaptionError;
  box.m_nMessageId = messageId;
  box.m_nErrorNumber = errorNumber;
  box.m_nSubNumber = subNumber;
  box.m_nKind = 1;  // the message, then what it concerns
  box.m_strExtraText = detail;
  box.Show();
}

int COrv_BookFileWriter::AppendAudioFile(const std::filesystem::path& wavPath, std::string_view name,
                                         uint32_t& dataPos, uint32_t& tablePos, uint32_t headerPos,
                                         uint32_t headerStep, uint32_t& outLength) {
  std::string bytes;
  if (std::error_code ec = plat::fs::readFile(wavPath, bytes)) {
    // A read failure has no write error code, so it is reported as cannot-open with the WAV's
    // path.
    m_lastError = "cannot read " + wavPath.string() + ": " + ec.message();
    Report(kMsgCantOpen, kErrorOpen, kErrorSubNumber, wavPath.string());
    return 0;
  }
  return appendAudio(bytes, wavPath.string(), name, dataPos, tablePos, headerPos, headerStep, outLength);
}

int COrv_BookFileWriter::AppendAudioData(std::string_view wavBytes, std::string_view name, uint32_t& dataPos,
                                         uint32_t& tablePos, uint32_t headerPos, uint32_t headerStep,
                                         uint32_t& outLength) {
  return appendAudio(wavBytes, "member " + std::string(name), name, dataPos, tablePos, headerPos, headerStep,
                     outLength);
}

int COrv_BookFileWriter::appendAudio(std::string_view bytes, const std::string& source, std::string_view name,
                                     uint32_t& dataPos, uint32_t& tablePos, uint32_t headerPos, uint32_t headerStep,
                                     uint32_t& outLength) {
  PreparedAudio audio;
  // A refusal by PrepareAudio leaves the header empty, which AppendPreparedAudio reports with
  // audio.error.
  PrepareAudio(std::string(bytes), audio);
  return AppendPreparedAudio(audio, source, name, dataPos, tablePos, headerPos, headerStep, outLength);
}

bool COrv_BookFileWriter::PrepareAudio(std::string bytes, PreparedAudio& out) {
  // The output is cleared first, so a reused PreparedAudio carries nothing from an earlier WAV.
  out = PreparedAudio();
  auto refuse = [&](const std::string& why) {
    out = PreparedAudio();
    out.error = why;
    return false;
  };
  // Whatever layout the WAV has, the member holds the canonical form: the
  // 44-byte header, the samples (with their pad byte), then the segment
  // chunk, so that the reader's rebuilt file is a plain canonical WAV that
  // still carries its segments.
  plat::riff::WavInfo wav;
  if (std::error_code ec = plat::riff::readWavInfo(plat::riff::MemorySource(bytes), wav)) return refuse(ec.message());
  // When a WAV has several segment chunks, only the last is kept.
  if (const plat::riff::Chunk* chunk = wav.layout.findLast(kSegmentChunkId)) {
    const uint64_t end = chunk->bodyEnd();
    if (end > bytes.size()) return refuse("truncated segment chunk");
    out.segmentChunk =
        plat::riff::chunkBytes(kSegmentChunkId, std::string_view(bytes).substr(chunk->bodyOffset(), chunk->size));
  }
  // An odd sample size gets a pad byte: 1001 bytes of samples take 1002.
  const uint64_t size = wav.data.size, padded = size + (size & 1u);
  // The RIFF size (36 + padded samples + chunk) must fit in 32 bits.
  if (36 + padded + out.segmentChunk.size() > std::numeric_limits<uint32_t>::max())
    return refuse("the WAV file is too large");
  const auto dataSize = static_cast<uint32_t>(size);
  const std::string canonicalStart = plat::riff::canonicalHeader(wav.format, dataSize);
  // A file in the canonical layout already (as the renderings are) keeps
  // its samples where they lie; any other is rewritten.
  if (wav.data.bodyOffset() == kWavHeaderSize && kWavHeaderSize + padded <= bytes.size() &&
      bytes.compare(0, 4, canonicalStart, 0, 4) == 0 && bytes.compare(8, 36, canonicalStart, 8, 36) == 0) {
    // The pad byte is forced to zero within the kept buffer.
    if (padded != size) bytes[kWavHeaderSize + size] = '\0';
    out.bytes = std::move(bytes);
  } else if (std::error_code ec = plat::riff::canonicalWav(bytes, out.bytes)) {
    return refuse(ec.message());
  }
  out.samplesAt = kWavHeaderSize;
  out.samplesLength = padded;
  out.header = out.bytes.substr(0, kWavHeaderSize);
  // The header's RIFF size covers the samples, the pad and the chunk: 1001 samples with a 20-byte
  // chunk give 36 + 1002 + 20 = 1058.
  plat::riff::putU32(out.header.data() + 4, static_cast<uint32_t>(36 + padded + out.segmentChunk.size()));
  return true;
}

int COrv_BookFileWriter::AppendPreparedAudio(const PreparedAudio& audio, std::string_view source, std::string_view name,
                                             uint32_t& dataPos, uint32_t& tablePos, uint32_t headerPos,
                                             uint32_t headerStep, uint32_t& outLength) {
  auto refuse = [&](int errorNumber, const std::string& why) {
    // A write that failed with a system error is reported as a disk fault naming the content file,
    // not the WAV.
    if (m_lastErrorCode && errorNumber == kErrorCopy) {
      // The file could not be written: told for what it is, not as a
      // rendering the writer refused.
      Report(WriteFaultMessage(m_lastErrorCode), errorNumber, kErrorSubNumber,
             WriteFaultDetail(m_path, m_lastErrorCode));
      return 0;
    }
    m_lastError = std::string(source) + ": " + why;
    Report(kMsgAppendAudio, errorNumber, kErrorSubNumber, m_lastError);
    return 0;
  };
  if (audio.header.size() != kWavHeaderSize || audio.samplesAt + audio.samplesLength > audio.bytes.size())
    return refuse(kErrorHeader, audio.error);
  // The member holds the padded samples followed by the segment chunk; the header is kept outside
  // the member's data.
  const uint64_t memberLength = audio.samplesLength + audio.segmentChunk.size();
  std::string header = audio.header;

  // This check also makes sure the name is not empty before name[0] is read below.
  if (!CheckMemberSlot(name, dataPos, tablePos, memberLength)) return refuse(kErrorHeader, m_lastError);
  const uint32_t length = static_cast<uint32_t>(memberLength);

  // The header pieces go into records that are already written (the
  // Echomark's header records of the record member): never into the tables
  // or past the data written so far.
  size_t firstPiece = 0;
  uint64_t firstAt = 0;
  // Names starting with '0' split the 44 header bytes 26 + 18, and names starting with '2' or '6'
  // split them 24 + 20. Every other name writes no header.
  if (name[0] == '0') {
    firstPiece = 26;
    firstAt = static_cast<uint64_t>(headerPos) + 7;
  } else if (name[0] == '2' || name[0] == '6') {
    firstPiece = 24;
    firstAt = static_cast<uint64_t>(headerPos) + 9;
  }
  const uint64_t secondAt = static_cast<uint64_t>(headerPos) + headerStep + 2;
  if (firstPiece) {
    // For the first part this is 7024. Both pieces must lie in data already written, between the
    // table's end and dataPos.
    const uint64_t dataStart = static_cast<uint64_t>(m_partStart) + kPartTableSize;
    if (firstAt < dataStart || secondAt < dataStart || firstAt + firstPiece > dataPos ||
        secondAt + (kWavHeaderSize - firstPiece) > dataPos)
      return refuse(kErrorHeader, "the header positions lie outside the data written so far");
  }

  // The record goes in before any data is written.
  SetMemberRecord(ScrambledMemberName(name), static_cast<int32_t>(dataPos + 1), static_cast<int32_t>(length), 0);
  if (!Seek(tablePos) || !WriteMemberRecord()) return refuse(kErrorCopy, m_lastError);
  if (firstPiece) {
    // Only the local copy is scrambled, so the prepared header stays as it was for the caller.
    COrv_Scrambler().Scramble(header.data(), header.size(), 1, 0);
    if (!Seek(firstAt) || !Write(header.data(), firstPiece) || !Seek(secondAt) ||
        !Write(header.data() + firstPiece, kWavHeaderSize - firstPiece))
      return refuse(kErrorCopy, m_lastError);
  }
  // The samples and the segment chunk are written back to back from dataPos, matching the member
  // length in the record.
  if (!Seek(dataPos) || !Write(audio.bytes.data() + audio.samplesAt, audio.samplesLength) ||
      !Write(audio.segmentChunk.data(), audio.segmentChunk.size()))
    return refuse(kErrorCopy, m_lastError);

  m_memberNames.insert(paddedName(name, kMemberNameSize));
  dataPos += length;
  tablePos += kMemberRecordSize;
  outLength = length;
  return 1;
}
