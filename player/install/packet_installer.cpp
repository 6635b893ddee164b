#include "player/install/packet_installer.h"

#include <QApplication>

#include <algorithm>
#include <optional>
#include <cctype>
#include <vector>

#include "platform/fs/file_io.h"
#include "platform/fs/file_ops.h"
#include "player/book/book_file_writer.h"
#include "player/book/book_info.h"
#include "platform/text/shown_text.h"
#include "player/book/book_menu_entry.h"
#include "player/book/catalogue.h"
#include "player/book/info_bundle.h"
#include "player/env/error_info.h"
#include "player/book/packet_file.h"
#include "player/book/talvane.h"
#include "player/env/environment.h"
#include "player/env/file_util.h"
#include "player/install/install_journal.h"
#include "player/install/install_progress_dlg.h"

namespace orv::install {
namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::unique_ptr<InstallProgress> defaultProgress() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return std::make_unique<COrv_InstallProgressDlg>();
  return std::make_unique<NoProgress>();
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Registers book `code` of a content file; the slot's title and
// description stand in where the file gives none. A registration that
// cannot be written is told with its file and the system's reason (a full
// disk as such); a book that was new leaves no information file or folder.
// Every installation passes here, so every installed book gets its book
// menu entry here.
bool registerBook(const std::string& contentPath, const std::string& code, const std::string& title,
                  const std::string& description, std::string* why = nullptr) {
  COrv_Talvane book;
  book.SetSourceFile(contentPath, -1);
  if (book.Open(upper(code), COrv_Talvane::kOpenFilled) != 1) return false;
  if (book.GetTitle(-1).empty()) book.SetTitle(title, -1);
  if (book.GetDescription(-1).empty()) book.SetDescription(description, -1);
  std::error_code ec;
  std::string file;
  const int written = book.WriteBookInfo(&ec, &file);
  book.Close();
  if (written != 1) {
    if (file.empty()) file = contentPath;
    if (why) *why = file + ": " + (ec ? ec.message() : std::string("the book information cannot be written"));
    ReportInstallError(COrv_BookFileWriter::WriteFaultMessage(ec), __LINE__, COrv_BookFileWriter::WriteFaultDetail(file, ec));
    return false;
  }
  // A desktop without a menu folder leaves the book without an entry; it
  // is installed all the same.
  MakeBookMenuEntry(upper(code));
  return true;
}

constexpr int kMsgDamagedLibrary = 20349;
constexpr int kSpeech = 128;  // the wave list: the speech at every speed
constexpr int kMissingMember = 18;  // the content reader's code for a member the part does not hold

// The content file of an installed book in the folder a re-installation of
// it writes to, kept aside under a second name while the installation
// runs; the second name goes with this object.
class OldContentFile {
 public:
  OldContentFile(const fs::path& packet, int slot, const std::string& destination, COrv_InstallJournal& journal) {
    COrv_PacketFile file;
    std::uint8_t raw[COrv_PacketFile::kSlotSize];
    if (!file.ReadSlot(packet.string(), "", raw, slot)) return;
    const std::string code = upper(file.GetSlotCode());
    if (!COrv_BookInfo().IsInstalled(code)) return;
    const fs::path current = COrv_BookInfo(code).GetSourceFile(-1, false);
    std::error_code ec;
    if (current.empty() || !fs::is_regular_file(fs::symlink_status(current, ec)) ||
        !fs::equivalent(current.parent_path(), destination, ec))
      return;
    const fs::path aside = current.string() + ".~old";
    // Written down first: a process killed on the way leaves nothing.
    if (!journal.Add(aside)) {
      m_error = journal.LastError();
      m_errorPath = destination;
      return;
    }
    plat::fs::removeFile(aside);
    fs::create_hard_link(current, aside, ec);
    if (ec) ec = plat::fs::copyFile(current, aside);
    if (ec) {
      plat::fs::removeFile(aside);
      m_error = ec;
      m_errorPath = aside.string();
      return;
    }
    m_current = current;
    m_aside = aside;
  }
  ~OldContentFile() {
    if (!m_aside.empty()) plat::fs::removeFile(m_aside);
  }
  OldContentFile(const OldContentFile&) = delete;
  OldContentFile& operator=(const OldContentFile&) = delete;

  // Why the old file could not be kept aside (none when it was, or when
  // there is none); the installation does not go on without it.
  std::error_code Error() const { return m_error; }
  const std::string& ErrorPath() const { return m_errorPath; }

  // Puts the old file back when `written` took its place; false when it
  // did not (or there was none), and `written` is the caller's.
  bool PutBackOver(const std::string& written) {
    std::error_code ec;
    const fs::path file = written;
    if (m_aside.empty() || file.filename() != m_current.filename() ||
        !fs::equivalent(file.parent_path(), m_current.parent_path(), ec))
      return false;
    const std::error_code moved = plat::fs::renameFile(m_aside, m_current);
    // Should it not go back, the old file stays under its second name,
    // which the message gives.
    if (moved)
      ReportInstallError(COrv_BookFileWriter::WriteFaultMessage(moved), __LINE__,
                         COrv_BookFileWriter::WriteFaultDetail(m_current.string(), moved) + "\n" + m_aside.string());
    m_aside.clear();
    return !moved;
  }

 private:
  fs::path m_current, m_aside;
  std::error_code m_error;
  std::string m_errorPath;
};

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::string x, y;
  return !plat::fs::readFile(a, x) && !plat::fs::readFile(b, y) && x == y;
}

}  // namespace

bool BookReadsBackWhole(const std::string& contentPath, const std::string& code, std::string* why) {
  COrv_Talvane book;
  COrv_ErrorInfo errors;
  book.SetErrorSink(&errors);
  // The speech is checked where it lies: rebuilding every recording into
  // a file of its own would write the whole book out once more.
  book.ContentReader().SetSpeechCheckedInPlace(true);
  book.SetSourceFile(contentPath, -1);
  auto fail = [&](const std::string& fallback) {
    if (why) *why = "Talvane " + plat::text::shownText(upper(code)) + ": " + (errors.m_strText.empty() ? fallback : errors.m_strText);
    book.Close();
    return false;
  };
  if (book.Open(upper(code), COrv_Talvane::kOpenFilled) != 1) return fail("it cannot be opened");
  // A book opens without its media spots; one that carries spots that do
  // not read would lose them without a word.
  if (!book.Spots().GetFilePath().empty() && !book.Spots().IsLoaded()) return fail("its media spots are damaged");
  const int n = book.GetNumQuotes();
  if (n < 1) return fail("it has no Echomark");
  for (int i = 1; i <= n; ++i) {
    COrv_InfoBundle bundle;
    errors = COrv_ErrorInfo();
    if (book.LoadQuoteInfo(bundle, i, -1, COrv_Talvane::kAllKinds & ~kSpeech) != 1)
      return fail("Echomark " + std::to_string(i) + " cannot be read");
    // Speech may be missing (a packet may carry none); speech that the
    // file names but does not hold whole and valid is damage.
    errors = COrv_ErrorInfo();
    if (book.LoadQuoteInfo(bundle, i, -1, kSpeech) != 1 && errors.m_nCode != kMissingMember)
      return fail("the speech of Echomark " + std::to_string(i) + " cannot be read");
  }
  book.Close();
  return true;
}

PacketInstaller::PacketInstaller(ProgressFactory progress) : m_progress(std::move(progress)) {
  if (!m_progress) m_progress = defaultProgress;
}

int PacketInstaller::InstallSlot(const fs::path& path, int slot, std::string& contentPath) {
  const std::string talvanes = COrv_Environment().GetTalvanesPath(false);
  const std::string destination = m_destination.empty() ? talvanes : m_destination.string();
  // Every file the installation makes is written down before it is made:
  // until the book is registered, each is a leftover for the next start,
  // should this process be killed (one journal per folder).
  COrv_InstallJournal journal(destination);
  std::error_code ec;
  std::optional<COrv_InstallJournal> infoJournal;
  if (!fs::equivalent(destination, talvanes, ec)) infoJournal.emplace(talvanes);
  COrv_InstallJournal& infoFiles = infoJournal ? *infoJournal : journal;
  m_installer.SetFileAnnouncer([&](const fs::path& file) { return journal.Add(file) ? std::error_code() : journal.LastError(); });
  // Installing a book again replaces its content file as soon as the new
  // one is written. The old one is kept aside (a second link to it) until
  // the new one reads back and is registered, and put back otherwise: the
  // installed book stays as it was.
  OldContentFile old(path, slot, destination, journal);
  if (const std::error_code fault = old.Error()) {
    ReportInstallError(COrv_BookFileWriter::WriteFaultMessage(fault), __LINE__,
                       COrv_BookFileWriter::WriteFaultDetail(old.ErrorPath(), fault));
    m_reason = old.ErrorPath() + ": " + fault.message();
    return 0;
  }
  std::unique_ptr<InstallProgress> progress = m_progress();
  const int installed = m_installer.Install(path.string(), "", destination, contentPath, slot, *progress);
  m_installer.SetFileAnnouncer({});
  if (!installed) {
    m_reason = m_installer.FailureReason();
    return 0;
  }

  // The directory slot names the book; the content file gives the rest of
  // its information (language, category, numbers, title).
  COrv_PacketFile packet;
  std::uint8_t raw[COrv_PacketFile::kSlotSize];
  // A content file that does not read back whole (a packet whose part has
  // no members, a member too short to read) is removed again with a
  // message: no book file is left that nothing lists.
  std::string why;
  const auto fail = [&] {
    if (!old.PutBackOver(contentPath)) plat::fs::removeFile(contentPath);
    m_reason = why;
    contentPath.clear();
    return 0;
  };
  if (!packet.ReadSlot(path.string(), "", raw, slot) || !BookReadsBackWhole(contentPath, packet.GetSlotCode(), &why)) {
    ReportInstallError(COrv_BookInstaller::kMsgBadFormat, __LINE__, why.empty() ? path.string() : path.string() + "\n" + why);
    return fail();
  }
  // A book new to this data path gets its information file and folder
  // now; an installed one keeps its own, replaced in one rename.
  const std::string code = upper(packet.GetSlotCode());
  if (!COrv_BookInfo().IsInstalled(code)) {
    const std::string safe = orv::MakeValidFileName(code);
    if (!infoFiles.Add(fs::path(talvanes) / safe / (safe + ".ini"))) {
      const std::error_code ec = infoFiles.LastError();
      ReportInstallError(COrv_BookFileWriter::WriteFaultMessage(ec), __LINE__, COrv_BookFileWriter::WriteFaultDetail(talvanes, ec));
      return fail();
    }
  }
  if (!registerBook(contentPath, packet.GetSlotCode(), packet.GetSlotTitle(), packet.GetSlotDescription(), &why))
    return fail();
  return 1;
}

int PacketInstaller::InstallLibrary(const fs::path& path) {
  COrv_PacketFile packet;
  if (!packet.Validate(path.string(), "", true)) return 0;
  COrv_CatalogueRecord catalogue;
  const int count = catalogue.Load(path.string());
  if (!packet.GetBookFileFlag() || count < 1) {
    // An index whose records overlap, repeat a code or point outside the
    // file refuses the whole library, naming the record.
    m_reason = packet.GetBookFileFlag() ? catalogue.GetFault() : std::string();
    if (m_reason.empty()) ReportInstallError(COrv_BookInstaller::kMsgBadFormat, __LINE__, path.string());
    else ReportInstallError(kMsgDamagedLibrary, __LINE__, path.string() + "\n" + m_reason);
    return 0;
  }
  const std::vector<std::string>& names = catalogue.GetNames();
  for (const std::string& name : names) {
    std::string why;
    if (!BookReadsBackWhole(path.string(), name, &why)) {
      ReportInstallError(kMsgDamagedLibrary, __LINE__, path.string() + "\n" + why);
      m_reason = why;
      return 0;
    }
  }

  const fs::path backup = m_backup.empty() ? fs::path(COrv_Environment().GetBackUpPath(false)) : m_backup;
  fs::path target = backup / path.filename();
  std::error_code ec;
  if (!fs::equivalent(path.parent_path(), backup, ec)) {
    // A different file of that name keeps its place (a book may read it);
    // the same file there already is simply taken.
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)) && !sameBytes(path, target); ++n)
      target = backup / (path.stem().string() + " (" + std::to_string(n) + ")" + path.extension().string());
    if (fs::exists(fs::symlink_status(target, ec))) {
      // The copy there serves; a source that cannot go (a read-only
      // medium) stays where it is.
      plat::fs::removeFile(path);
    } else if (plat::fs::moveFile(path, target, plat::fs::Existing::Fail)) {
      ReportInstallError(COrv_BookInstaller::kMsgCantOpen, __LINE__, target.string());
      return 0;
    }
  } else {
    target = path;
  }
  bool all = true;
  for (const std::string& name : names) all = registerBook(target.string(), name, "", "") && all;
  return all ? 1 : 0;
}

int PacketInstaller::InstallFile(const fs::path& path) {
  m_reason.clear();
  // What a killed installation left goes before this one adds its own.
  RemoveInstallLeftovers();
  const std::string ext = lowerExtension(path);
  if (ext == ".tvl") return InstallLibrary(path);
  if (ext != ".tpk") return 0;
  // A damaged packet is told once, not once per slot it claims.
  if (!COrv_PacketFile().Validate(path.string(), "", true)) return 0;
  const int slotCount = std::max(1, COrv_PacketFile().GetSlotCount(path.string(), ""));
  bool all = true;
  for (int slot = 1; slot <= slotCount; ++slot) {
    std::string content;
    all = InstallSlot(path, slot, content) == 1 && all;
  }
  return all ? 1 : 0;
}

}  // namespace orv::install
