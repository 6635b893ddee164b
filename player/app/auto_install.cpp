/*
 * Turns an installer-written list file into installed books: for each numbered entry under
 * MASTERINDEX it makes the book's folder under the Talvanes path, copies the entry's section into
 * the book's own settings file, registers the book and adds its menu entry. The list file is then
 * deleted, so it is read only once.
 */
#include "player/app/auto_install.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/fs/config_root.h"
#include "platform/profile/profile.h"
#include "player/book/book_info.h"
#include "player/book/book_menu_entry.h"
#include "player/env/environment.h"

namespace orv::shell {
namespace {

constexpr const char* kMasterIndex = "MASTERINDEX";
constexpr std::size_t kPathChars = 261;     // 260 characters and a terminator
constexpr std::size_t kCodeChars = 11;      // 10 characters
constexpr std::size_t kKeyNameChars = 2048;  // all key names of a section
constexpr std::size_t kValueChars = 1024;   // 1023 characters
// Entry keys are three-digit numbers, e.g. n = 7 gives "007" through the "%03d" below.
constexpr int kMaxEntries = 999;             // three digits

// Case folding covers ASCII letters only, since adding 32 maps 'A'..'Z' to 'a'..'z'.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The part after the last separator (either kind: the list comes from an
// installer that may write either).
std::string fileNamePart(const std::string& value) {
  // For example, "D:\pkgs\book.tvs" gives "book.tvs", and a value with no separator comes back
  // whole.
  const auto cut = value.find_last_of("/\\");
  return cut == std::string::npos ? value : value.substr(cut + 1);
}

}  // namespace

std::filesystem::path AutoInstallListPath() { return plat::fs::machineSettingsFolder() / "AUTOINST.TVI"; }

void ReadAutoInstallList(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;

  const std::string path = plat::profile::getString(file, kMasterIndex, "Path", "", kPathChars);
  if (!path.empty()) {
    const std::filesystem::path sourceFolder(path);
    COrv_BookInfo books;
    const std::filesystem::path talvanes(books.GetTalvanesPath());
    // Numbering must be continuous: the first missing key ends the list, so entries after a gap
    // are never read.
    for (int n = 1; n <= kMaxEntries; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "%03d", n);
      const std::string entry = plat::profile::getString(file, kMasterIndex, key, "", kCodeChars);
      if (entry.empty()) break;
      const std::string code = COrv_BookInfo::CanonicalBookCode(entry);
      if (code.empty()) continue;

      const std::filesystem::path folder = talvanes / code;
      std::filesystem::create_directories(folder, ec);
      const std::filesystem::path settings = folder / (code + ".ini");
      const auto keys = plat::profile::keyNames(file, entry, kKeyNameChars);
      if (keys.empty()) continue;
      for (const std::string& k : keys) {
        std::string value = plat::profile::getString(file, entry, k, "", kValueChars);
        // The key is matched case-insensitively. A SourceFile value holding a path keeps only its
        // file name, placed in the master Path folder, while a bare name is written as given.
        if (equalsNoCase(k, "SourceFile") && value.find_first_of("/\\") != std::string::npos)
          value = (sourceFolder / fileNamePart(value)).string();
        plat::profile::writeString(settings, "Settings", k, value);
      }
      if (books.AddInstalled(code)) MakeBookMenuEntry(code);
    }
  }
  // The list is removed even when Path is empty or entries were skipped; only a file that is not
  // there is left untouched.
  plat::profile::removeIniFile(file);
}

}  // namespace orv::shell
