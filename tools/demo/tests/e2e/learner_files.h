#pragma once
// What a learner's world on disk must look like whatever was done to the
// player: every file of it reads, and the files agree with each other.
// Each fault found is one line naming the file and what is wrong with it.
//
// - Ini files (the installed-book list, the user index, status files, book
//   information, General.ini, the settings file): UTF-8 text without NUL
//   bytes whose every line is blank, a comment, a closed section header or
//   a named key with its value.
// - Registry hives: they parse soundly, and no damaged hive was set aside.
// - The installed-book list: its Count is the number of books it lists;
//   every listed book has its folder, information file and content file,
//   and every book folder is listed.
// - The user index: its Count is the number of user sections, every user
//   has a well-formed credential and a folder.
// - Status files of installed books: no Echomark above the book's number of
//   Echomarks, every status a number, and the last Echomark within the book.

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// The faults of the world whose data folder is `data` and whose
// configuration root (hives, settings file) is `configRoot`.
std::vector<std::string> learnerFileFaults(const std::filesystem::path& data, const std::filesystem::path& configRoot);

// The files and folders under `roots` that are left-overs of unfinished
// writes (names ending in ".tmp", or starting with "~" or ".~"); after a
// clean exit there are none.
std::vector<std::string> leftoverTemporaries(const std::vector<std::filesystem::path>& roots);

}  // namespace e2e
