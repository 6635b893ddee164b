/*
 * Keeps per-book information for the player: an index ini file lists the installed book codes with
 * a count, and each book has its own folder under GetTalvanesPath holding an ini file with its
 * source file, languages, titles, description and numeric values. A COrv_BookInfo holds the
 * selected canonical code in code_. Most reads and writes of the information file go through
 * infoSnapshot and applyInfo, which use, in this order, a snapshot held by ForEachInstalledBook, a
 * text staged by BeginBook or EditBook, or the file on disk. Staged edits reach disk only in
 * CommitBook, which writes the information file before the index entry. Texts are escaped before
 * storage and unescaped when read back, and a registered source answers echomark count queries
 * from NumQuotes.
 */
#include "player/book/book_info.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include "platform/fs/file.h"
#include "platform/fs/file_io.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/folder_listing.h"
#include "platform/profile/ini_text.h"
#include "platform/profile/profile.h"
#include "platform/text/utf8.h"
#include "player/book/catalogue.h"
#include "player/env/users.h"

namespace orv {

namespace fs = std::filesystem;
namespace profile = plat::profile;

namespace {

constexpr std::string_view kSecInstalled = "Tv installed";
constexpr std::string_view kSecGeneral = "General";
constexpr std::string_view kKeyCount = "Count";
constexpr std::string_view kSecInfoSettings = "Settings";
constexpr std::string_view kSecModules = "Modules";
constexpr std::string_view kKeySourceFile = "SourceFile";
constexpr std::string_view kKeyOrigLanguage = "OrigLanguage";
constexpr std::string_view kKeyTitle = "Title";
constexpr std::string_view kKeyDescription = "Description";
constexpr std::string_view kKeyCategory = "Category";
constexpr std::string_view kKeyDifficult = "Difficult";
constexpr std::string_view kKeyTvlClass = "TvlClass";
constexpr std::string_view kKeyNumQuotes = "NumQuotes";
constexpr std::string_view kKeySourceType = "SourceType";
constexpr std::string_view kKeyCDROMTitle = "CDROMTitle";
constexpr std::string_view kKeyIdLanguages = "IdLanguages";
constexpr std::string_view kKeyNum = "Num";

// Used as the default when reading OrigLanguage, so a missing key can be told apart from a stored
// number; GetOrigLanguage turns it into -1.
constexpr int kNoLanguage = 9999;
// Codes of 1 to 8 characters are accepted by CanonicalBookCode; longer or empty codes canonicalise
// to the empty string.
constexpr size_t kMaxCodeLength = 8;
constexpr size_t kInstalledBuffer = 256;  // values of [Tv installed]: 255 characters
constexpr size_t kPathBuffer = 260;       // source files: 259 characters
constexpr size_t kTitleChars = 199;
constexpr size_t kPieceBuffer = 150;  // description pieces: 149 characters
constexpr size_t kPieceChars = 100;   // characters per piece written
constexpr size_t kMediumTitleChars = 510;
// Passed as a read limit when the whole stored value is wanted, with no cut.
constexpr size_t kWholeValue = SIZE_MAX;

std::string decimal(int n) { return std::to_string(n); }

std::string descriptionKey(size_t i) { return "DesTrance" + std::to_string(i); }

// For example, language 7 gives "Lang7". The 32-byte buffer holds any int with its sign.
std::string langSection(int language) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Lang%d", language);
  return buf;
}

bool isFile(const std::string& path) {
  auto st = plat::fs::fileStatus(path);
  return st && !st->folder;
}

bool isFolder(const std::string& path) {
  auto st = plat::fs::fileStatus(path);
  return st && st->folder;
}

// Succeeds when the folder is made or is already there as a folder. A file of that name makes the
// result false.
bool makeFolder(const std::string& path) {
  const std::error_code ec = plat::fs::createFolder(path);
  return !ec || (ec == std::errc::file_exists && isFolder(path));
}

// Adds a '/' only when the folder does not already end with one. With an empty folder the result
// is the name alone.
std::string joined(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

// The file `name` in `folder`: the exact name when it exists, else the
// first entry whose name matches it without regard to case (media and
// copied folders do not keep the case of their names). Empty when none.
std::string findFileNoCase(const std::string& folder, const std::string& name) {
  const std::string exact = joined(folder, name);
  if (isFile(exact)) return exact;
  std::vector<plat::fs::FolderEntry> entries;
  // A listing that reports an error gives the empty result, as if no match were found.
  if (plat::fs::listFolder(folder, "*", entries, plat::fs::EntryKinds::Files)) return {};
  for (const auto& e : entries)
    if (plat::fs::equalNoCase(e.name, name)) return joined(folder, e.name);
  return {};
}

// Cuts a text at every ',' and keeps the pieces that begin with a decimal
// number (after blanks), as numbers.
std::vector<int> parseLanguageList(std::string_view text) {
  std::vector<int> out;
  size_t pos = 0;
  // The condition uses <= so that the last piece after the final comma is also read. Setting pos
  // to comma + 1 past the end stops the loop.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = profile::text::trim(text.substr(pos, comma - pos));
    // For example, "3, 12,x,7abc" gives 3, 12 and 7. "x" is skipped, and the digits of "7abc" are
    // read up to the first non-digit.
    if (!piece.empty() && piece.front() >= '0' && piece.front() <= '9') {
      long long n = 0;
      for (size_t i = 0; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (piece[i] - '0'), INT_MAX);
      out.push_back(static_cast<int>(n));
    }
    pos = comma + 1;
  }
  return out;
}

}  // namespace

namespace bookinfo_detail {

// Inverse of unescapeText. Backslash, line ends and NUL become two-character sequences, so a
// stored value never holds a raw line end: "a\nb" is stored as a, backslash, n, b. GetDescription
// relies on this.
std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Unknown escapes and a backslash at the end stay as they are, so that a
// text written by a tool that did not escape reads back unchanged as far
// as it can.
std::string unescapeText(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  // The runs between backslashes are copied whole: most texts hold none.
  for (size_t i = 0; i < stored.size();) {
    const size_t slash = stored.find('\\', i);
    // A backslash as the last character has nothing after it to decode, so the rest is copied as
    // it stands.
    if (slash == std::string_view::npos || slash + 1 == stored.size()) {
      out.append(stored.substr(i));
      break;
    }
    out.append(stored.substr(i, slash - i));
    switch (stored[slash + 1]) {
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case '0': out.push_back('\0'); break;
      default:
        // Not an escape: the backslash stands, and what follows is read on.
        out.push_back('\\');
        i = slash + 1;
        continue;
    }
    // Skips the backslash and the escape letter. For example, backslash-n at position 4 moves i to
    // 6.
    i = slash + 2;
  }
  return out;
}

}  // namespace bookinfo_detail

using bookinfo_detail::escapeText;
using plat::profile::protectValue;
using bookinfo_detail::unescapeText;

// --- Construction and codes ----------------------------------------------------------

COrv_BookInfo::COrv_BookInfo(const std::string* dataPath) {
  if (dataPath != nullptr && !dataPath->empty()) replaceDataPath(*dataPath);
}

// Delegates to the data-path constructor first, so the path is in place before SelectBook looks
// the code up in the index.
COrv_BookInfo::COrv_BookInfo(std::string_view code, const std::string* dataPath) : COrv_BookInfo(dataPath) {
  SelectBook(code);
}

// Uppercases ASCII letters and refuses anything outside A-Z, 0-9 and '_'. "ab_1" becomes "AB_1",
// "a-b" becomes "", and a 9-character code also becomes "". Callers treat the empty result as an
// invalid code.
std::string COrv_BookInfo::CanonicalBookCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxCodeLength) return {};
  std::string out;
  for (char c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
    out.push_back(c);
  }
  return out;
}

// A table set here replaces the one driveKindOf would otherwise load lazily on first use.
void COrv_BookInfo::SetMountTable(plat::fs::MountTable table, std::filesystem::path sysRoot) {
  mounts_ = std::move(table);
  sysRoot_ = std::move(sysRoot);
}

// --- The list of installed books ---------------------------------------------------

int COrv_BookInfo::GetInstalledCount() { return profile::getInt(GetIndexFilePath(5), kSecGeneral, kKeyCount, 0); }

bool COrv_BookInfo::SetInstalledCount(int n) {
  // writeString reports an error value, so success is its absence.
  return !profile::writeString(GetIndexFilePath(5), kSecGeneral, kKeyCount, decimal(n));
}

bool COrv_BookInfo::IsInstalled(std::string_view code) {
  const std::string canonical = CanonicalBookCode(code);
  if (canonical.empty()) return false;
  // Any non-empty value under [Tv installed] counts as installed, not only the "1" that
  // AddInstalled writes.
  return !profile::getString(GetIndexFilePath(5), kSecInstalled, canonical, "", kInstalledBuffer).empty();
}

bool COrv_BookInfo::SelectBook(std::string_view code) {
  // The held snapshot belongs to the previous book and would otherwise answer reads for the new
  // one.
  held_.reset();
  if (IsInstalled(code)) {
    code_ = CanonicalBookCode(code);
    return true;
  }
  code_.clear();
  return false;
}

int COrv_BookInfo::GetInstalledBooks(std::vector<std::string>& list) {
  list.clear();
  const profile::Snapshot index = profile::Snapshot::load(GetIndexFilePath(5));
  for (const std::string& key : index.keyNames(kSecInstalled)) {
    // Keys with an empty value are not installed books, matching IsInstalled.
    if (index.getString(kSecInstalled, key, "", kInstalledBuffer).empty()) continue;
    const std::string canonical = CanonicalBookCode(key);
    // A key that is not a valid code is still listed as written, so callers may receive codes that
    // SelectBook refuses.
    list.push_back(canonical.empty() ? key : canonical);
  }
  return static_cast<int>(list.size());
}

int COrv_BookInfo::ForEachInstalledBook(const std::function<void(COrv_BookInfo&)>& visit) {
  std::vector<std::string> codes;
  GetInstalledBooks(codes);
  int visited = 0;
  for (const std::string& code : codes) {
    // The codes SelectBook would refuse are skipped.
    if (CanonicalBookCode(code) != code) continue;
    // code_ and held_ are set directly instead of through SelectBook: the index is read once by
    // GetInstalledBooks, and each book's information file is read once into held_. Reads from
    // visit then come from held_ and cache OrigLanguage and the module list. Both are cleared
    // after the loop, so the object is left with no book selected.
    code_ = code;
    held_ = Held{profile::Snapshot::load(infoFile()), std::nullopt, std::nullopt};
    visit(*this);
    ++visited;
  }
  held_.reset();
  code_.clear();
  return visited;
}

namespace {

// Whether every line of an ini text is one the list of installed books can
// hold: a section, a key with "=", a comment or a blank line.
bool soundIniLines(std::string_view text) {
  // A text that begins with these three bytes has them skipped before the lines are checked.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (size_t p = 0; p < text.size();) {
    size_t end = text.find_first_of("\r\n", p);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = profile::text::trim(text.substr(p, end - p));
    // For example, "Count=3", ";note" and "[General]" pass, while "garbage" and "[Tv installed"
    // make the text unsound.
    if (!line.empty() && line.front() != ';' && line.front() != '[' && line.find('=') == std::string_view::npos)
      return false;
    if (!line.empty() && line.front() == '[' && line.back() != ']') return false;
    p = end + 1;
  }
  return true;
}

}  // namespace

// Returns the path of the saved copy of the damaged index after rewriting it, or an empty string
// when the index was sound or when a write failed. The caller tells the two apart through error.
// The rewrite lists each book that was listed and still has a folder, plus each unlisted folder
// whose information names a source file.
std::string COrv_BookInfo::RebuildDamagedIndex(std::error_code* error) {
  if (error) error->clear();
  const std::string index = GetIndexFilePath(5);
  std::string bytes;
  plat::fs::readFile(index, bytes);
  const profile::Snapshot listedIndex(bytes);
  // Besides NUL bytes, invalid UTF-8 or malformed lines, a count that disagrees with the listed
  // entries also marks the index as damaged.
  bool sound = bytes.find('\0') == std::string::npos && plat::text::isValidUtf8(bytes) && soundIniLines(bytes);
  std::set<std::string> listed;
  for (const std::string& key : listedIndex.keyNames(kSecInstalled))
    if (!listedIndex.getString(kSecInstalled, key, "", kInstalledBuffer).empty())
      listed.insert(CanonicalBookCode(key).empty() ? key : CanonicalBookCode(key));
  const int count = listedIndex.getInt(kSecGeneral, kKeyCount, -1);
  // An index with no count and no entries is accepted as sound, which is the case for a missing or
  // new index file. For example, Count=2 with three listed entries is not.
  if (count != static_cast<int>(listed.size()) && !(count == -1 && listed.empty())) sound = false;

  // The books whose own information is whole but that the list does not
  // hold (only their files are read: a start with a sound list reads none).
  std::set<std::string> books;
  std::vector<plat::fs::FolderEntry> folders;
  plat::fs::listFolder(GetTalvanesPath(), "*", folders, plat::fs::EntryKinds::Folders);
  for (const auto& f : folders) {
    // Folders whose name is not already a canonical code, or that are listed already, are skipped.
    if (CanonicalBookCode(f.name) != f.name || listed.count(f.name)) continue;
    const profile::Snapshot info = profile::Snapshot::load(joined(joined(GetTalvanesPath(), f.name), f.name + ".ini"));
    // Whole enough to open: it names its content file (the rest is mended
    // from that file when the book opens).
    if (info.getString(kSecInfoSettings, kKeySourceFile, "", kPathBuffer).empty()) continue;
    books.insert(f.name);
    sound = false;
  }
  if (sound) return {};

  for (const std::string& code : listed)
    if (CanonicalBookCode(code) == code && isFolder(joined(GetTalvanesPath(), code))) books.insert(code);
  profile::Batch batch;
  for (const std::string& code : books) batch.writeString(kSecInstalled, code, "1");
  batch.writeString(kSecGeneral, kKeyCount, decimal(static_cast<int>(books.size())));
  std::string text;
  std::error_code ec = batch.applyTo(text);
  const std::filesystem::path bad = plat::fs::badCopyPath(index, bytes);
  std::error_code exists;
  // The damaged bytes are saved only when nothing, including a link, already exists at the copy
  // path, so an earlier copy is not overwritten. The index is replaced only after that copy has
  // been written.
  if (!ec && !fs::exists(fs::symlink_status(bad, exists))) ec = plat::fs::writeFileAtomic(bad, bytes);
  if (!ec) ec = profile::replaceFile(index, text);
  if (ec) {
    if (error) *error = ec;
    return {};
  }
  // The rewrite changed the index, so a held snapshot is dropped.
  held_.reset();
  return bad.string();
}

bool COrv_BookInfo::AddInstalled(std::string_view code) {
  const std::string canonical = CanonicalBookCode(code);
  if (canonical.empty()) return false;
  // This check runs without the lock and only saves the update. The lambda checks again under the
  // lock.
  if (IsInstalled(canonical)) return true;
  // The count is read under the index's lock, so that two installers
  // running at once both count.
  writeErrorPath_ = GetIndexFilePath(5);
  const std::error_code ec = profile::update(GetIndexFilePath(5), [&](const profile::Snapshot& index, profile::Batch& batch) {
    if (!index.getString(kSecInstalled, canonical, "", kInstalledBuffer).empty()) return;
    // A negative or missing count is taken as 0 before it is incremented.
    const int count = std::max(0, index.getInt(kSecGeneral, kKeyCount, 0));
    batch.writeString(kSecInstalled, canonical, "1").writeString(kSecGeneral, kKeyCount, decimal(count + 1));
  });
  writeError_ = ec;
  return !ec;
}

// Writes a fresh information file holding only SourceFile and OrigLanguage, then lists the book.
// With force, the file of an installed book is replaced, and its other values go with it. A source
// path of 260 or more characters, a negative language or an invalid code is refused.
bool COrv_BookInfo::Register(std::string_view code, std::string_view sourceFile, int origLanguage, bool force) {
  const std::string canonical = CanonicalBookCode(code);
  if (canonical.empty() || origLanguage < 0) return false;
  held_.reset();
  if (plat::text::countChars(sourceFile) >= kPathBuffer || !profile::isValidValue(sourceFile)) return false;
  const bool wasInstalled = IsInstalled(canonical);
  if (wasInstalled && !force) return false;

  // A fresh information file holds the source file and the language; it
  // is made whole in memory and replaces the old file in one rename.
  profile::Batch batch;
  batch.writeString(kSecInfoSettings, kKeySourceFile, protectValue(sourceFile))
      .writeString(kSecInfoSettings, kKeyOrigLanguage, decimal(origLanguage));
  std::string fresh;
  if (batch.applyTo(fresh)) return false;
  // After BeginBook for the same code, the fresh text replaces the staged text and nothing touches
  // disk until CommitBook.
  if (staged_ && stagedCode_ == canonical) {
    code_ = canonical;
    *staged_ = std::move(fresh);
    return true;
  }

  code_ = canonical;
  // GetBookFolder(true) makes the folders. The second call checks that the book folder really
  // exists afterwards.
  if (GetBookFolder(true).empty() || !isFolder(GetBookFolder(false))) {
    if (!wasInstalled) code_.clear();
    return false;
  }
  // The file first, the index entry last: a crash in between leaves an
  // unlisted folder, never a listed book without its information.
  if (profile::replaceFile(infoFile(), fresh)) {
    if (!wasInstalled) code_.clear();
    return false;
  }
  if (!AddInstalled(canonical)) {
    // Only a book that this call added is rolled back. For an installed book the old state is
    // kept, apart from the information file already replaced.
    if (!wasInstalled) {
      profile::removeIniFile(infoFile());
      plat::fs::removeFolder(GetBookFolder(false));
      code_.clear();
    }
    return false;
  }
  return true;
}

// Starts an empty staged text for the code without checking the index. Setters then write into the
// staged text until CommitBook.
bool COrv_BookInfo::BeginBook(std::string_view code) {
  const std::string canonical = CanonicalBookCode(code);
  if (canonical.empty()) return false;
  held_.reset();
  stagedCode_ = canonical;
  staged_ = std::string();
  code_ = canonical;
  return true;
}

bool COrv_BookInfo::EditBook(std::string_view code) {
  if (!SelectBook(code)) return false;
  std::string text;
  const std::string file = infoFile();
  // Loads the current file into the staged text. A text that holds NUL bytes, is not valid UTF-8
  // or has malformed lines is dropped on the next line, so editing starts empty.
  if (isFile(file) && plat::fs::readFile(file, text)) text.clear();
  if (text.find('\0') != std::string::npos || !plat::text::isValidUtf8(text) || !soundIniLines(text)) text.clear();
  stagedCode_ = code_;
  staged_ = std::move(text);
  return true;
}

bool COrv_BookInfo::CommitBook() {
  writeError_.clear();
  if (!staged_ || code_ != stagedCode_) return false;
  // The staged text is taken out before any write, so every return from here on leaves nothing
  // staged. Another BeginBook or EditBook is needed to stage again.
  const std::string text = std::move(*staged_);
  staged_.reset();
  const bool wasInstalled = IsInstalled(code_);
  const std::string talvanes = GetTalvanesPath(), folder = GetBookFolder(false);
  const bool folderWasThere = isFolder(folder);
  for (const std::string& f : {talvanes, folder}) {
    if (std::error_code ec = plat::fs::createFolder(f); ec && !(ec == std::errc::file_exists && isFolder(f))) {
      writeError_ = ec;
      writeErrorPath_ = f;
      return false;
    }
  }
  writeErrorPath_ = infoFile();
  writeError_ = profile::replaceFile(infoFile(), text);
  // AddInstalled sets writeError_ itself on a failed update. If it fails without setting an error,
  // io_error is reported so that the return value is still false.
  if (!writeError_ && !AddInstalled(code_) && !writeError_) writeError_ = std::make_error_code(std::errc::io_error);
  if (writeError_ && !wasInstalled) {
    // A book that was new leaves nothing behind: no information file, and
    // no folder that this commit made.
    profile::removeIniFile(infoFile());
    if (!folderWasThere) plat::fs::removeFolder(folder);
  }
  return !writeError_;
}

// The returned reference to loaded_ stays valid only until the next call, which overwrites it.
// With no code, an empty snapshot is returned.
const profile::Snapshot& COrv_BookInfo::infoSnapshot() {
  if (holding()) return held_->info;
  if (code_.empty()) loaded_ = profile::Snapshot();
  else if (staged_) loaded_ = profile::Snapshot(*staged_);
  else loaded_ = profile::Snapshot::load(infoFile());
  return loaded_;
}

bool COrv_BookInfo::applyInfo(const profile::Batch& batch) {
  if (code_.empty()) return false;
  held_.reset();
  // Staged text is changed in memory, otherwise the file on disk is changed. applyTo and apply
  // report errors, so success is their absence.
  if (staged_) return !batch.applyTo(*staged_);
  return !batch.apply(infoFile());
}

bool COrv_BookInfo::Unregister() {
  if (code_.empty()) return false;
  held_.reset();
  const std::string index = GetIndexFilePath(5);
  const profile::Snapshot before = profile::Snapshot::load(index);
  const std::vector<std::string> keys = before.keyNames(kSecInstalled);
  // The listed key is matched without regard to case, so an entry written in another case is also
  // found.
  const bool listed = std::any_of(keys.begin(), keys.end(),
                                  [&](const std::string& k) { return plat::fs::equalNoCase(k, code_); });
  if (listed) {
    // Count and entry are read again under the index's lock.
    profile::update(index, [&](const profile::Snapshot& current, profile::Batch& batch) {
      const std::vector<std::string> now = current.keyNames(kSecInstalled);
      if (std::none_of(now.begin(), now.end(), [&](const std::string& k) { return plat::fs::equalNoCase(k, code_); }))
        return;
      batch.deleteKey(kSecInstalled, code_);
      const int count = current.getInt(kSecGeneral, kKeyCount, 0);
      // The count is decremented with a floor of 0 and only when the entry is still present under
      // the lock, so two removals of the same book decrement once.
      batch.writeString(kSecGeneral, kKeyCount, decimal(std::max(0, count - 1)));
    });
  }

  const std::string file = infoFile();
  if (isFile(file)) {
    profile::removeIniFile(file);
    plat::fs::removeFolder(GetBookFolder(false));  // only when nothing else is left in it
  }

  // The status file of the book of every user of the user store, whatever
  // the case of its name. Only the listed users (and "Default", the user
  // every caller falls back to) lose it: a deleted user's folder keeps its
  // progress so that adding the name again brings it back. A user folder
  // that is a link is not followed, so nothing outside the users folder is
  // touched.
  COrv_Users accounts(GetDataPath());
  COrv_StringList names;
  accounts.GetUserNames(names);
  // "Default" is added only when no listed user already has that name in any case.
  if (std::none_of(names.begin(), names.end(), [](const std::string& n) { return plat::fs::equalNoCase(n, "Default"); }))
    names.push_back("Default");
  for (const std::string& name : names) {
    accounts.SetCurrentUser(name);
    const auto folder = plat::fs::fileStatus(accounts.GetUserPath(0), false);
    // GetUserPath is read after SetCurrentUser, so it names that user's folder. The status is read
    // without following links, and a missing folder or a link is skipped.
    if (!folder || !folder->folder) continue;
    const std::string status = accounts.GetUserFilePath(code_, 3);
    const auto file = status.empty() ? std::nullopt : plat::fs::fileStatus(status, false);
    if (file && !file->folder && !file->link) profile::removeIniFile(status);
  }
  return true;
}

std::string COrv_BookInfo::GetIniPath(int kind) {
  // Kind 5 names the index and needs no book. Kind 2 gives the book's ini file, and any other kind
  // gives the book folder, both empty when no book is selected.
  if (kind == 5) return GetIndexFilePath(5);
  if (code_.empty()) return {};
  const std::string folder = GetBookFolder(false);
  return kind == 2 ? joined(folder, MakeValidFileName(code_) + ".ini") : folder;
}

std::string COrv_BookInfo::GetBookFolder(bool create) {
  if (code_.empty()) return {};
  const std::string folder = joined(GetTalvanesPath(), MakeValidFileName(code_));
  if (create) {
    makeFolder(GetTalvanesPath());
    makeFolder(folder);
  }
  return folder;
}

std::string COrv_BookInfo::infoFile() { return GetIniPath(2); }

// --- Reading and writing the information file -------------------------------------

bool COrv_BookInfo::writeValue(std::string_view section, std::string_view key, std::string_view value) {
  return applyInfo(profile::Batch().writeString(section, key, value));
}

bool COrv_BookInfo::writeInt(std::string_view section, std::string_view key, int n) {
  return writeValue(section, key, decimal(n));
}

// A missing key, or no selected book, reads as 0.
int COrv_BookInfo::readInt(std::string_view section, std::string_view key) {
  if (code_.empty()) return 0;
  return infoSnapshot().getInt(section, key, 0);
}

std::string COrv_BookInfo::readText(std::string_view section, std::string_view key, size_t maxChars) {
  if (code_.empty()) return {};
  const std::string text = unescapeText(infoSnapshot().getString(section, key, "", kWholeValue));
  // The cut is made in characters, after unescaping, so maxChars counts characters of the text as
  // the caller sees it.
  return std::string(plat::text::cutChars(text, maxChars));
}

int COrv_BookInfo::GetOrigLanguage() {
  if (code_.empty()) return -1;
  // The cached value is used only while held; otherwise the file or staged text is read on every
  // call.
  if (holding() && held_->origLanguage) return *held_->origLanguage;
  int n = infoSnapshot().getInt(kSecInfoSettings, kKeyOrigLanguage, kNoLanguage);
  // A missing value (the sentinel default) or a negative stored value both read as -1, meaning no
  // original language.
  if (n == kNoLanguage || n < 0) n = -1;
  if (holding()) held_->origLanguage = n;
  return n;
}

std::optional<std::string> COrv_BookInfo::languageSection(int language) {
  if (code_.empty()) return std::nullopt;
  // -1 or the original language maps to [Settings]. A module language maps to its Lang section.
  // Any other language gives no section, so setters fail and getters return empty.
  if (language == -1 || language == GetOrigLanguage()) return std::string(kSecInfoSettings);
  if (language >= 0 && HasLanguage(language)) return langSection(language);
  return std::nullopt;
}

bool COrv_BookInfo::SetSourceFile(int language, std::string_view path, bool force) {
  if (code_.empty() || language < -1) return false;
  if (plat::text::countChars(path) >= kPathBuffer || !profile::isValidValue(path)) return false;
  std::string section;
  if (language == -1 || language == GetOrigLanguage()) {
    section = kSecInfoSettings;
    // An existing main source file is overwritten only with force.
    if (!force && !GetSourceFile(-1, false).empty()) return false;
  } else {
    std::vector<int> modules;
    GetModuleLanguages(modules);
    // A new language is added to the module list first, since languageSection resolves only listed
    // languages. A language already in the list needs force to be overwritten.
    if (std::find(modules.begin(), modules.end(), language) == modules.end()) {
      modules.push_back(language);
      if (!SetModuleLanguages(modules)) return false;
    } else if (!force) {
      return false;
    }
    section = langSection(language);
  }
  return writeValue(section, kKeySourceFile, protectValue(path));
}

std::string COrv_BookInfo::GetSourceFile(int language, bool search) {
  const auto section = languageSection(language);
  if (!section) return {};
  const std::string stored = infoSnapshot().getString(*section, kKeySourceFile, "", kPathBuffer);
  if (!search) return stored;
  // With no stored path, only the main section falls back to scanning the content folders for a
  // catalogue that names this book.
  if (stored.empty()) return *section == kSecInfoSettings ? FindContentFile() : std::string();

  const size_t slash = stored.rfind('/');
  const std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (name.empty()) return {};
  std::vector<std::string> folders;
  // For example, stored "/media/cd/BOOK.TVL" searches "/media/cd", then the install path, then
  // each alternative source for "BOOK.TVL" without regard to case. "/BOOK.TVL" searches "/" first.
  if (slash != std::string::npos) folders.push_back(slash == 0 ? "/" : stored.substr(0, slash));
  folders.push_back(GetInstallPath(true));
  std::vector<std::string> alternatives;
  ReadAltSources(alternatives, true);
  for (const std::string& alt : alternatives)
    if (!alt.empty()) folders.push_back(alt);
  for (const std::string& folder : folders) {
    std::string found = findFileNoCase(folder, name);
    if (!found.empty()) return found;
  }
  return {};
}

std::vector<std::string> COrv_BookInfo::ContentFolders() {
  std::vector<std::string> folders = {GetTalvanesPath(), GetInstallPath(), GetBackUpPath()};
  std::vector<std::string> alternatives;
  ReadAltSources(alternatives, false);
  folders.insert(folders.end(), alternatives.begin(), alternatives.end());
  std::vector<std::string> out;
  for (const std::string& folder : folders)
    if (!folder.empty() && std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
  return out;
}

std::string COrv_BookInfo::FindContentFile() {
  if (code_.empty()) return {};
  for (const std::string& folder : ContentFolders()) {
    std::vector<plat::fs::FolderEntry> entries;
    if (plat::fs::listFolder(folder, "*", entries, plat::fs::EntryKinds::Files)) continue;
    // Sorting by name makes the match deterministic when several catalogues in one folder name the
    // book.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : entries) {
      // Only names ending in ".tvl", in any case, are loaded as catalogues.
      if (e.name.size() < 4 || !plat::fs::equalNoCase(e.name.substr(e.name.size() - 4), ".tvl")) continue;
      const std::string path = joined(folder, e.name);
      COrv_CatalogueRecord catalogue;
      catalogue.Load(path);
      const std::vector<std::string>& names = catalogue.GetNames();
      // A catalogue matches when any of its names canonicalises to the selected code.
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return CanonicalBookCode(n) == code_; }))
        return path;
    }
  }
  return {};
}

bool COrv_BookInfo::SetTitle(std::string_view title, int language) {
  const auto section = languageSection(language);
  return section && writeValue(*section, kKeyTitle, protectValue(escapeText(title)));
}

std::string COrv_BookInfo::GetTitle(int language) {
  const auto section = languageSection(language);
  return section ? readText(*section, kKeyTitle, kTitleChars) : std::string();
}

// The stored (escaped) text is cut into pieces of 100 characters; pieces
// left over from a longer description are removed, so that the file holds
// exactly what Description counts.
bool COrv_BookInfo::SetDescription(std::string_view text, int language) {
  const auto section = languageSection(language);
  if (!section) return false;
  const std::string stored = escapeText(text);
  // The key list is taken before the batch is applied, so pieces left over from a longer
  // description can be found and removed.
  const profile::Snapshot before = infoSnapshot();
  profile::Batch batch;
  size_t pieces = 0;
  std::string_view rest = stored;
  while (!rest.empty()) {
    // cutChars counts characters, while remove_prefix takes the bytes of that piece. For example,
    // a 250-character stored text gives DesTrance1 to DesTrance3 of 100, 100 and 50 characters,
    // with Description=3.
    const std::string_view piece = plat::text::cutChars(rest, kPieceChars);
    batch.writeString(*section, descriptionKey(++pieces), protectValue(piece));
    rest.remove_prefix(piece.size());
  }
  const size_t keys = before.keyNames(*section).size();
  // The key count of the section bounds the number of old pieces. A description of 5 pieces
  // replaced by 3 deletes DesTrance4 and DesTrance5.
  for (size_t i = pieces + 1; i <= keys; ++i) batch.deleteKey(*section, descriptionKey(i));
  batch.writeString(*section, kKeyDescription, decimal(static_cast<int>(pieces)));
  return applyInfo(batch);
}

std::string COrv_BookInfo::GetDescription(int language) {
  const auto section = languageSection(language);
  if (!section) return {};
  const profile::Snapshot& info = infoSnapshot();
  const int n = info.getInt(*section, kKeyDescription, 0);
  if (n <= 0) return {};
  // A count past the keys the section holds names pieces that cannot exist:
  // at most as many pieces as the section has keys are read. When every
  // piece up to the count is there, the section holds more keys than that
  // (the count's own key besides), so listing its keys is needed only once
  // a piece is missing. A value never holds a line end, so the default
  // below tells a missing piece from an empty one.
  constexpr std::string_view kMissing = "\n-";
  std::string stored;
  for (size_t i = 1; i <= static_cast<size_t>(n); ++i) {
    std::string piece = info.getString(*section, descriptionKey(i), kMissing, kPieceBuffer);
    // For example, a count of 3 with DesTrance2 missing, in a section holding 3 keys, rereads
    // DesTrance1 to DesTrance3 with an empty default.
    if (piece == kMissing) {
      const size_t pieces = std::min(static_cast<size_t>(n), info.keyNames(*section).size());
      stored.clear();
      for (size_t j = 1; j <= pieces; ++j) stored += info.getString(*section, descriptionKey(j), "", kPieceBuffer);
      break;
    }
    stored += piece;
  }
  // Pieces are joined before unescaping, so an escape split between two pieces is still decoded.
  return unescapeText(stored);
}

// --- Module languages ------------------------------------------------------------------

int COrv_BookInfo::GetModuleLanguages(std::vector<int>& list) {
  list.clear();
  if (code_.empty()) return 0;
  if (holding() && held_->modules) {
    list = *held_->modules;
    return static_cast<int>(list.size());
  }
  const profile::Snapshot& info = infoSnapshot();
  // The list is read only when Num is at least 1. The list's length can still differ from Num,
  // which GetModuleCount returns as stored.
  if (info.getInt(kSecModules, kKeyNum, 0) >= 1)
    list = parseLanguageList(info.getString(kSecModules, kKeyIdLanguages, "", kWholeValue));
  if (holding()) held_->modules = list;
  return static_cast<int>(list.size());
}

bool COrv_BookInfo::SetModuleLanguages(const std::vector<int>& list) {
  if (code_.empty()) return false;
  std::string joinedList;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) joinedList.push_back(',');
    // Written as decimals joined by commas, the form parseLanguageList reads back.
    joinedList += decimal(list[i]);
  }
  profile::Batch batch;
  batch.writeString(kSecModules, kKeyIdLanguages, joinedList)
      .writeString(kSecModules, kKeyNum, decimal(static_cast<int>(list.size())));
  return applyInfo(batch);
}

bool COrv_BookInfo::HasLanguage(int language) {
  // Uses the held list directly when one is cached, without building a copy.
  if (holding() && held_->modules)
    return std::find(held_->modules->begin(), held_->modules->end(), language) != held_->modules->end();
  std::vector<int> list;
  GetModuleLanguages(list);
  return std::find(list.begin(), list.end(), language) != list.end();
}

int COrv_BookInfo::GetModuleCount() { return readInt(kSecModules, kKeyNum); }

// --- Book values ----------------------------------------------------------------------

bool COrv_BookInfo::SetOrigLanguage(int language) {
  // Negative languages are refused, since GetOrigLanguage reads any negative value as none.
  return language >= 0 && writeInt(kSecInfoSettings, kKeyOrigLanguage, language);
}

bool COrv_BookInfo::SetCategory(int n) { return writeInt(kSecInfoSettings, kKeyCategory, n); }
int COrv_BookInfo::GetCategory() { return readInt(kSecInfoSettings, kKeyCategory); }
bool COrv_BookInfo::SetDifficulty(int n) { return writeInt(kSecInfoSettings, kKeyDifficult, n); }
int COrv_BookInfo::GetDifficulty() { return readInt(kSecInfoSettings, kKeyDifficult); }
bool COrv_BookInfo::SetTvlClass(int n) { return writeInt(kSecInfoSettings, kKeyTvlClass, n); }
int COrv_BookInfo::GetTvlClass() { return readInt(kSecInfoSettings, kKeyTvlClass); }
bool COrv_BookInfo::SetNumQuotes(int n) { return writeInt(kSecInfoSettings, kKeyNumQuotes, n); }
int COrv_BookInfo::GetNumQuotes() { return readInt(kSecInfoSettings, kKeyNumQuotes); }

bool COrv_BookInfo::SetCDROMTitle(std::string_view title) {
  return writeValue(kSecInfoSettings, kKeyCDROMTitle, protectValue(escapeText(title)));
}

std::string COrv_BookInfo::GetCDROMTitle() { return readText(kSecInfoSettings, kKeyCDROMTitle, kMediumTitleChars); }

// --- Where the source lies -------------------------------------------------------------

int COrv_BookInfo::GetSourceType(int language) {
  const auto section = languageSection(language);
  return section ? readInt(*section, kKeySourceType) : 0;
}

plat::fs::DriveKind COrv_BookInfo::driveKindOf(const std::string& path) {
  if (!mounts_) mounts_ = plat::fs::MountTable::current();
  return plat::fs::driveKind(path, *mounts_, sysRoot_);
}

bool COrv_BookInfo::SetSourceType(std::string_view path, int language) {
  const auto section = languageSection(language);
  if (!section) return false;
  int value = 0;
  if (path.empty()) {
    // With no path, the main section's current type is kept and the no-path bit is added, whatever
    // language was asked for.
    value = GetSourceType(-1) | kSourceNoPath;
  } else if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
    // //server/share/...: a share named the way network tools name one.
    value = kSourceNetwork;
  } else {
    switch (driveKindOf(std::string(path))) {
      case plat::fs::DriveKind::Removable:
      // Optical drives are recorded as removable, the same as other removable drives.
      case plat::fs::DriveKind::Optical: value = kSourceRemovable; break;
      case plat::fs::DriveKind::Fixed: value = kSourceFixed; break;
      case plat::fs::DriveKind::Network: value = kSourceNetwork; break;
      case plat::fs::DriveKind::Unknown: value = 0; break;
    }
  }
  return writeInt(*section, kKeySourceType, value);
}

std::string COrv_BookInfo::GetMediumTitle() {
  // A medium title is looked for only when the main source type has the removable bit set.
  if ((GetSourceType(-1) & kSourceRemovable) == 0) return {};
  const std::string source = GetSourceFile(-1, false);
  const size_t slash = source.rfind('/');
  if (slash == std::string::npos) return {};
  // The folder of the stored main source path is used as stored, without searching. A path with no
  // '/' gives no title.
  const std::string folder = slash == 0 ? "/" : source.substr(0, slash);
  const auto titleIn = [&](const char* name, std::string_view section) -> std::string {
    const std::string file = findFileNoCase(folder, name);
    return file.empty() ? std::string() : profile::getString(file, section, "CDTitle", "", kMediumTitleChars + 1);
  };
  // Install.inf [Info] CDTitle is tried first, then StartUp.ini [General] CDTitle, both found
  // without regard to case.
  std::string title = titleIn("Install.inf", "Info");
  if (title.empty()) title = titleIn("StartUp.ini", "General");
  return title;
}

// --- The number of Echomarks for the status files ------------------------------------

namespace {

// The installed book's count on the data path in use; -1 for a book that
// is not installed (or no valid code), 0 for a missing or negative count.
class BookInfoEchomarkCounts final : public EchomarkCountSource {
 public:
  int echomarkCount(std::string_view bookCode) override {
    COrv_BookInfo book(bookCode);
    // No selected code means the code is invalid or not installed on the data path in use.
    if (book.GetSelectedCode().empty()) return -1;
    return std::max(book.GetNumQuotes(), 0);
  }
};

BookInfoEchomarkCounts g_bookInfoCounts;
// The comma operator registers the source during static initialisation, and the bool exists only
// so that this runs.
const bool g_countsInstalled = (setEchomarkCountSource(&g_bookInfoCounts), true);

}  // namespace

EchomarkCountSource* installBookInfoEchomarkCounts() {
  (void)g_countsInstalled;
  return setEchomarkCountSource(&g_bookInfoCounts);
}

}  // namespace orv
