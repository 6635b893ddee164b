#include "player/install/install_journal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>

#include "platform/fs/file_io.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/program_folder.h"
#include "platform/fs/temp_files.h"
#include "platform/profile/profile.h"
#include "platform/ui/message_box.h"
#include "player/book/book_file_writer.h"
#include "player/book/book_info.h"
#include "player/book/packet_file.h"
#include "player/env/environment.h"
#include "shared/language/orv_language.h"

namespace orv::install {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = ".install-p";
constexpr const char* kSuffix = ".journal";

// The process id a journal's name carries; 0 for any other name.
long journalPid(const std::string& name) {
  const std::string prefix = kPrefix, suffix = kSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stol(digits);
}

bool running(long pid) { return plat::fs::processRuns(pid); }

// A temporary file of a journal being written (see writeFileAtomic).
bool journalTemporary(std::string_view name) {
  return plat::fs::isWriteTemporaryName(name) && name.substr(0, 1 + std::string_view(kPrefix).size()) == std::string(".") + kPrefix;
}

}  // namespace

COrv_InstallJournal::COrv_InstallJournal(fs::path folder)
    : m_path(std::move(folder) / (kPrefix + std::to_string(::getpid()) + kSuffix)) {}

COrv_InstallJournal::~COrv_InstallJournal() { Done(); }

bool COrv_InstallJournal::Add(const fs::path& file) {
  m_files.push_back(file.string());
  std::string text;
  for (const std::string& f : m_files) text += f + "\n";
  m_error = plat::fs::writeFileAtomic(m_path, text);
  return !m_error;
}

void COrv_InstallJournal::Done() {
  if (m_files.empty()) return;
  plat::fs::removeFile(m_path);
  m_files.clear();
}

void COrv_InstallJournal::RemoveLeftovers(const fs::path& folder, const std::function<bool(const fs::path&)>& keep) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const long pid = journalPid(e.path().filename().string());
    if (pid <= 0 || pid == ::getpid() || running(pid)) continue;
    std::string text;
    if (plat::fs::readFile(e.path(), text)) continue;
    for (size_t p = 0; p < text.size();) {
      size_t end = text.find('\n', p);
      if (end == std::string::npos) end = text.size();
      const fs::path file = text.substr(p, end - p);
      p = end + 1;
      // Only plain files of that folder or of a folder right below it (a
      // book's information file in its book folder): a damaged journal
      // names nothing else.
      if (file.empty() || !file.is_absolute()) continue;
      const fs::path parent = file.parent_path();
      const bool inFolder = fs::equivalent(parent, folder, ec);
      const bool inBookFolder = !inFolder && parent.has_parent_path() && fs::equivalent(parent.parent_path(), folder, ec) &&
                                fs::is_directory(fs::symlink_status(parent, ec));
      if (!inFolder && !inBookFolder) continue;
      const bool present = fs::is_regular_file(fs::symlink_status(file, ec));
      if (fs::exists(fs::symlink_status(file, ec)) && !present) continue;
      if (present && keep && keep(file)) continue;
      if (file.extension() == ".ini") {
        // With its lock companion and the temporaries of its writes, which
        // stay even where the file itself was never made.
        if (present) plat::profile::removeIniFile(file);
        plat::fs::removeStaleTemporaries(file);
        plat::fs::removeFile(plat::fs::FileLock::lockPathFor(file));
      } else if (present) {
        plat::fs::removeFile(file);
      }
      // A book folder the installation made goes with its last file (the
      // folder may have been made before its file was).
      if (inBookFolder) plat::fs::removeFolder(parent);
    }
    plat::fs::removeFile(e.path());
  }
  // Journals that a killed process was writing when it died.
  plat::fs::removeUnheldFiles(folder, journalTemporary);
}

void RemoveInstallLeftovers() {
  COrv_Environment env;
  // The files registered books use stay, whatever a journal says.
  // (Read only when a journal names a file: most starts find none.)
  std::optional<std::set<fs::path>> used;
  const auto keep = [&](const fs::path& file) {
    if (!used) {
      used.emplace();
      COrv_BookInfo().ForEachInstalledBook([&](COrv_BookInfo& book) {
        const std::string source = book.GetSourceFile(-1, false);
        if (!source.empty()) used->insert(fs::weakly_canonical(source));
        used->insert(fs::weakly_canonical(book.GetIniPath(2)));
      });
    }
    return used->count(fs::weakly_canonical(file)) > 0;
  };
  for (const std::string& folder : {env.GetInstallPath(), env.GetTalvanesPath(false)}) {
    if (folder.empty()) continue;
    COrv_InstallJournal::RemoveLeftovers(folder, keep);
    // Content files a killed writer left half-written.
    plat::fs::removeUnheldFiles(folder, COrv_BookFileWriter::isWriterTemporaryName);
  }
  // The index's own write that a kill interrupted.
  plat::fs::removeStaleTemporaries(env.GetIndexFilePath(5));
  COrv_PacketFile().RemoveLeftovers();
  // The speech, spots and takes that killed players left unpacked.
  plat::fs::removeDeadProcessTempFiles(plat::fs::systemTempFolder(), {"MIO", "~ov"});
}

bool RepairBookIndex() {
  constexpr int kStrIndexRebuilt = 20661;
  constexpr int kStrIndexNotRebuilt = 20662;
  constexpr int kStrWarningCaption = 9003;
  constexpr int kStrErrorCaption = 9002;
  std::error_code ec;
  COrv_BookInfo info;
  const std::string bad = info.RebuildDamagedIndex(&ec);
  if (bad.empty() && !ec) return true;
  const COrv_Language lang;
  if (!bad.empty()) {
    plat::ui::MessageBox(lang.LoadString(kStrIndexRebuilt) + "\n\n" + bad, lang.LoadString(kStrWarningCaption),
                         plat::ui::MB_ICONEXCLAMATION);
    return true;
  }
  plat::ui::MessageBox(lang.LoadString(kStrIndexNotRebuilt) + "\n\n" + info.GetIndexFilePath(5) + "\n" + ec.message(),
                       lang.LoadString(kStrErrorCaption), plat::ui::MB_ICONEXCLAMATION);
  return false;
}

}  // namespace orv::install
