/*
 * Checks that a learner's files on disk all read and agree with each other. readFiles walks the
 * configuration root, and the data folder when it lies outside that root, sorting each regular
 * file by extension into a hive parse check, a set-aside fault or an ini text check, and it keeps
 * each sound ini text parsed in `ini`. books() then checks Talvanes/Index.tvk against the book
 * folders and their information files and returns each installed book's Echomark count, which
 * users() uses to bound every status file. The calls must run in that order, because the later
 * passes only see documents that readFiles stored. Each finding becomes one "path: what" line in
 * the shared `faults`.
 */
#include "tools/demo/tests/e2e/learner_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "platform/profile/ini_document.h"
#include "platform/registry/hive.h"
#include "platform/text/utf8.h"
#include "player/env/file_util.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  // The cast through unsigned char keeps tolower defined for UTF-8 bytes above 0x7F, which would
  // be negative as char; only ASCII letters change.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // An unopenable file reads as an empty string, not as an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isIniName(const fs::path& file) {
  // The extension is compared lowercased, so "DEMO.ST" counts as ".st".
  static const std::set<std::string> kinds = {".ini", ".tvk", ".usr", ".st", ".dpl", ".tvi"};
  return kinds.count(lower(file.extension().string())) > 0;
}

// A whole non-negative decimal number of at most `digits` digits.
std::optional<long> number(std::string_view text, std::size_t digits = 9) {
  // The digit limit keeps every accepted value below 10^9. For example, "12" gives 12, while "12a"
  // stops at 'a' and is rejected, as are "" and " 5".
  if (text.empty() || text.size() > digits) return std::nullopt;
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// The line of an ini text that is none of blank, comment, closed header or
// named key; empty when every line is one of them.
std::string unsoundIniLine(const std::string& text) {
  // Invalid UTF-8 is reported before a NUL byte.
  if (!plat::text::isValidUtf8(text)) return "it is not UTF-8 text";
  if (text.find('\0') != std::string::npos) return "it holds a NUL byte";
  std::size_t at = 0, number = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string_view line(text.data() + at, end - at);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Leading blanks are dropped first. For example, "[General" has no ']', "=x" has no name and
    // "EM1" has no '=', so each is unsound.
    const bool sound = line.empty() || line.front() == ';' ||
                       (line.front() == '[' ? line.find(']') != std::string_view::npos
                                            : line.find('=') != std::string_view::npos && line.front() != '=');
    if (!sound) return "line " + std::to_string(number) + " is neither a header nor a key: " + std::string(line);
    // At the last line `end` equals the size, the compare fails, and `at` passes the end, which
    // stops the loop; a final "\r\n" adds no empty line.
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return {};
}

// The child of `folder` whose name matches `name` without regard to case.
std::optional<fs::path> childNamed(const fs::path& folder, const std::string& name) {
  // An unreadable folder leaves `ec` set and yields no children, so the result is nullopt.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  return std::nullopt;
}

// Holds the state shared by the passes. document() finds only files that readFiles stored, so a
// missing or unsound ini file reads as absent later and its fault is reported once.
struct Checker {
  fs::path data, configRoot;
  std::vector<std::string> faults;
  // Every ini file read, by its path, once it was found sound.
  std::map<fs::path, plat::profile::IniDocument> ini;

  void fault(const fs::path& file, const std::string& what) { faults.push_back(file.string() + ": " + what); }

  void readFiles(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    // The walk stops at the first iterator error, so an unreadable subfolder ends it without a
    // fault.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path& file = it->path();
      if (!it->is_regular_file(ec)) continue;
      const std::string ext = lower(file.extension().string());
      if (ext == ".hive") {
        plat::registry::hive::Key root;
        // Only the report is used; the parsed key tree is discarded.
        const auto report = plat::registry::hive::parse(readAll(file), root);
        if (!report.sound) fault(file, "line " + std::to_string(report.line) + " does not parse: " + report.message);
      } else if (ext == ".bad") {
        // Any file ending in ".bad" counts, for example "HKEY_CURRENT_USER.hive.<hex>.bad".
        fault(file, "a damaged file was set aside");
      } else if (isIniName(file)) {
        std::string text = readAll(file);
        const std::string unsound = unsoundIniLine(text);
        if (!unsound.empty())
          fault(file, unsound);
        else
          ini.emplace(file, plat::profile::IniDocument(std::move(text)));
      }
    }
  }

  const plat::profile::IniDocument* document(const fs::path& file) {
    const auto it = ini.find(file);
    return it == ini.end() ? nullptr : &it->second;
  }

  // Installed books by code, with their number of Echomarks.
  std::map<std::string, long> books() {
    std::map<std::string, long> out;
    const fs::path folder = data / "Talvanes", index = folder / "Index.tvk";
    // Without an index there are no books and no fault.
    if (!fs::exists(index)) return out;
    const auto* doc = document(index);
    if (doc == nullptr) return out;
    long listed = 0;
    std::set<std::string> folders;
    for (const std::string_view code : doc->keyNames("Tv installed")) {
      // Entries with an empty value are neither checked nor counted toward Count.
      if (doc->value("Tv installed", code).value_or("").empty()) continue;
      ++listed;
      const std::string safe = orv::MakeValidFileName(code);
      const auto bookFolder = childNamed(folder, safe);
      if (!bookFolder || !fs::is_directory(*bookFolder)) {
        fault(index, "lists " + std::string(code) + " but its folder is missing");
        continue;
      }
      folders.insert(lower(bookFolder->filename().string()));
      const auto infoFile = childNamed(*bookFolder, safe + ".ini");
      const auto* info = infoFile ? document(*infoFile) : nullptr;
      if (info == nullptr) {
        fault(*bookFolder, "no readable information file for " + std::string(code));
        continue;
      }
      const std::string source(info->value("Settings", "SourceFile").value_or(""));
      // SourceFile is tested as written; a relative path resolves against the current directory.
      if (source.empty() || !fs::is_regular_file(source))
        fault(*infoFile, "its content file is missing: \"" + source + "\"");
      const auto quotes = number(info->value("Settings", "NumQuotes").value_or(""));
      if (!quotes)
        fault(*infoFile, "NumQuotes is not a number");
      else
        out[std::string(code)] = *quotes;
    }
    const auto count = number(doc->value("General", "Count").value_or(""));
    // For example, Count=2 with one listed DEMO gives 'Count is "2" for 1 books'.
    if (!count || *count != listed)
      fault(index, "Count is \"" + std::string(doc->value("General", "Count").value_or("")) + "\" for " +
                       std::to_string(listed) + " books");
    std::error_code ec;
    // A folder counts as listed as soon as it was found, even if its information file failed.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.is_directory() && !folders.count(lower(e.path().filename().string())))
        fault(e.path(), "a book folder that Index.tvk does not list");
    return out;
  }

  void users(const std::map<std::string, long>& installed) {
    const fs::path folder = data / "Users", index = folder / "Index.usr";
    if (!fs::exists(index)) return;
    const auto* doc = document(index);
    if (doc == nullptr) return;
    const auto sections = doc->sectionNames();
    const auto count = number(doc->value("Default", "Count").value_or(""));
    // Every section counts, "Default" included, so a world with [Default] and [Lena] needs
    // Count=2.
    if (!count || *count != static_cast<long>(sections.size()))
      fault(index, "Count is \"" + std::string(doc->value("Default", "Count").value_or("")) + "\" for " +
                       std::to_string(sections.size()) + " user sections");
    for (const std::string_view user : sections) {
      const std::string pwd(doc->value(user, "pwd").value_or(""));
      // Exactly 80 characters, all lowercase hex digits; uppercase digits are rejected.
      if (pwd.size() != 80 || pwd.find_first_not_of("0123456789abcdef") != std::string::npos)
        fault(index, "the credential of " + std::string(user) + " is not 80 hexadecimal digits");
      const auto userFolder = childNamed(folder, orv::MakeValidFileName(user));
      // A user without a folder gets no status checks.
      if (!userFolder || !fs::is_directory(*userFolder)) {
        fault(index, "the user " + std::string(user) + " has no folder");
        continue;
      }
      // The status file is looked up as the book's file name plus ".ST", without regard to case.
      for (const auto& [code, quotes] : installed)
        if (const auto status = childNamed(*userFolder, orv::MakeValidFileName(code) + ".ST"))
          statusFile(*status, quotes);
    }
  }

  void statusFile(const fs::path& file, long quotes) {
    const auto* doc = document(file);
    if (doc == nullptr) return;
    for (const std::string_view key : doc->keyNames("EMStatus")) {
      const std::string k = lower(std::string(key));
      // The key is lowercased, so "Em2" is accepted; a bare "em" leaves an empty number, which is
      // rejected. For example, EM4 in a book of 3 is out of range.
      const auto n = k.rfind("em", 0) == 0 ? number(std::string_view(k).substr(2)) : std::nullopt;
      if (!n || *n < 1 || *n > quotes)
        fault(file, "holds " + std::string(key) + " in a book of " + std::to_string(quotes) + " Echomarks");
      // One key can draw both faults, its number and its status word, each of up to 4 digits.
      if (!number(doc->value("EMStatus", key).value_or(""), 4))
        fault(file, std::string(key) + " is not a status word");
    }
    // LastEM is checked only when present; 0 passes, since no lower bound is applied here, unlike
    // the EM keys.
    if (const auto last = doc->value("General", "LastEM")) {
      const auto n = number(*last);
      if (!n || *n > quotes)
        fault(file, "LastEM is \"" + std::string(*last) + "\" in a book of " + std::to_string(quotes) + " Echomarks");
    }
  }
};

}  // namespace

std::vector<std::string> learnerFileFaults(const fs::path& data, const fs::path& configRoot) {
  // The initialisers follow the field order: data, configRoot, faults, ini.
  Checker c{data, configRoot, {}, {}};
  c.readFiles(configRoot);
  // The data folder may lie inside the configuration root: read it once.
  if (data.lexically_relative(configRoot).empty() || data.lexically_relative(configRoot).string().starts_with(".."))
    c.readFiles(data);
  // books() runs first because its counts are the argument that users() needs.
  c.users(c.books());
  return c.faults;
}

std::vector<std::string> leftoverTemporaries(const std::vector<fs::path>& roots) {
  std::vector<std::string> out;
  for (const fs::path& root : roots) {
    std::error_code ec;
    // The error code is fresh for each root, so a failure ends only that root's walk.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Both files and folders match, and each is listed once even when several tests hold.
      if (name.ends_with(".tmp") || name.starts_with("~") || name.starts_with(".~")) out.push_back(it->path().string());
    }
  }
  return out;
}

}  // namespace e2e
