#pragma once
// The files an installation is making, written down before they are made,
// so that the next start can remove what an installation killed on the way
// left behind (a copy in the install folder, a content file nothing
// registers). Each process keeps one journal per folder,
// ".install-p<pid>.journal"; it goes when the installation has finished,
// either way.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace orv::install {

class COrv_InstallJournal {
 public:
  explicit COrv_InstallJournal(std::filesystem::path folder);
  ~COrv_InstallJournal();
  COrv_InstallJournal(const COrv_InstallJournal&) = delete;
  COrv_InstallJournal& operator=(const COrv_InstallJournal&) = delete;

  // Writes `file` down (to disk, before the caller makes it); false when
  // the journal cannot be written.
  bool Add(const std::filesystem::path& file);
  // Why the last Add failed (none after a success).
  std::error_code LastError() const { return m_error; }
  // The installation has finished: its files are where they belong (or
  // were removed by it), and the journal goes.
  void Done();

  // Removes, for every journal in `folder` of a process that no longer
  // runs, each file it lists that `keep` does not claim (a file some book
  // now uses), then the journal itself. Journals of running processes stay.
  static void RemoveLeftovers(const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&)>& keep);

 private:
  std::filesystem::path m_path;
  std::vector<std::string> m_files;
  std::error_code m_error;
};

// What the player removes at its start, and an installation before it
// begins: the journals' leftovers in the data path's install and Talvanes
// folders (content files and information files of registered books are
// kept), journals a killed process was writing, half-written content
// files, the index's interrupted write, the unpacking folders of processes
// that no longer run, and the temporary speech, spots and takes ("MIO",
// "~ov") of processes that no longer run.
void RemoveInstallLeftovers();

// What the player does at its start after RemoveInstallLeftovers: a
// damaged list of installed books (Index.tvk) is rebuilt from the books'
// own information (COrv_BookInfo::RebuildDamagedIndex) and told once in a
// box naming the damaged copy kept; a list that cannot be rebuilt is told
// with the system's reason. True when the list is sound or was rebuilt.
bool RepairBookIndex();

}  // namespace orv::install
