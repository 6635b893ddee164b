/*
 * Tests a Windows-style registry API whose keys and values live in one hive file per root,
 * checking results both in this process and through a separate registry_helper program found
 * beside the test binary. spawnHelper forks and execs the helper, waitHelper collects its exit
 * status, and runHelper combines the two while capturing its standard output. Names and data cross
 * the process boundary as lowercase hex, so embedded NULs and newlines survive argv and the
 * helper's line-based output. dumpByHelper parses that output into the same Stored map the
 * in-process calls produce, so both views compare directly with EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/fault.h"
#include "platform/registry/registry.h"
#include "platform/fs/file_io.h"
#include "platform/testing/crash_points.h"
#include "platform/testing/test_env.h"

namespace fs = std::filesystem;
using namespace plat::registry;

namespace {

// The bytes of a literal, embedded NULs included.
template <std::size_t N>
std::string B(const char (&s)[N]) {
  // N - 1 drops only the literal's own terminator, so B("x\0") yields the two bytes 'x' and NUL,
  // whereas std::string("x\0") would stop at the first NUL.
  return std::string(s, N - 1);
}

const char kKey[] = "Software\\Quillon\\Kestrelle";

// Two digits per byte, high nibble first: the byte 0xAB becomes "ab", and empty input gives an
// empty string. Hex keeps bytes that argv cannot carry, such as NUL, intact.
std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Resolving /proc/self/exe ties the lookup to Linux and to the directory holding the running test
// binary, not the working directory.
fs::path helperPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "registry_helper"; }

// With outFd set, the child's standard output becomes the write end of a new pipe and the read end
// is handed back; without it the child inherits this process's output. The return value is fork's
// result, or -1 if the pipe cannot be made.
pid_t spawnHelper(const std::vector<std::string>& args, int* outFd = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (outFd != nullptr && ::pipe(pipeFds) != 0) return -1;
  const std::string exe = helperPath().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (outFd != nullptr) {
      ::dup2(pipeFds[1], 1);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    // argv[0] is the helper's own path, followed by the arguments and the null terminator execv
    // requires. The const_casts are needed because execv takes char* pointers, and the strings
    // stay alive until exec.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent must close its copy of the write end, or a read on the pipe would never see end of
  // file after the child exits.
  if (outFd != nullptr) {
    ::close(pipeFds[1]);
    *outFd = pipeFds[0];
  }
  return pid;
}

// Returns the exit code (0 to 255), or -1 when waitpid fails or the child did not exit normally,
// for instance when it was killed by a signal. A failed execv therefore shows up as 127.
int waitHelper(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

// Runs the helper to its end; its standard output goes to `out`.
int runHelper(const std::vector<std::string>& args, std::string* out = nullptr) {
  // Output is drained to end of file before waiting, so a helper that writes more than the pipe
  // can buffer cannot block while this process sits in waitpid.
  int fd = -1;
  const pid_t pid = spawnHelper(args, out != nullptr ? &fd : nullptr);
  if (pid < 0) return -1;
  if (out != nullptr) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  return waitHelper(pid);
}

// A value's type and raw bytes; the defaulted == compares both, so whole maps of values can be
// compared in one expectation.
struct Stored {
  DWORD type;
  std::string data;
  bool operator==(const Stored&) const = default;
};

// The helper's view of a key: value name -> type and data.
std::map<std::string, Stored> dumpByHelper(const std::string& root, const std::string& key) {
  // Each output line is "<hex name> <decimal type> <hex data>" ended by '\n'. For example "4e 1
  // 61" gives name "N", type 1 and data "a". An empty name leaves a at 0, so the name loop never
  // runs.
  std::string out;
  EXPECT_EQ(runHelper({"dump", root, key}, &out), 0);
  std::map<std::string, Stored> values;
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    // a is the first space and b the second; the type's digits sit between them.
    const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
    std::string name, data;
    for (std::size_t i = 0; i + 1 < a; i += 2) name += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    for (std::size_t i = b + 1; i + 1 < line.size(); i += 2)
      data += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    values[name] = {static_cast<DWORD>(std::stoul(line.substr(a + 1, b - a - 1))), data};
  }
  return values;
}

// On failure the expectation fails with the path in its message, and the nullptr the handle
// started as is returned.
HKEY createKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << path;
  return key;
}

// The size is the string's length, so embedded NULs and any terminator count as data, and an empty
// string stores zero bytes.
LONG setValue(HKEY key, const std::string& name, DWORD type, const std::string& data) {
  return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

// Stores the four bytes of v in host byte order.
LONG setDword(HKEY key, const std::string& name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// Reads a value in full (size first, then the data), as the callers do.
LONG queryValue(HKEY key, const std::string& name, Stored& out) {
  DWORD size = 0;
  if (LONG r = RegQueryValueEx(key, name, nullptr, &out.type, nullptr, &size)) return r;
  out.data.assign(size, '\0');
  return RegQueryValueEx(key, name, nullptr, &out.type, reinterpret_cast<BYTE*>(out.data.data()), &size);
}

// Returns 0xFFFFFFFF whenever the key or value is missing or the read fails, including values
// longer than four bytes, so the tests use that number to mean absent. The key is closed before
// returning in every case after a successful open.
DWORD queryDword(HKEY root, const std::string& path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
  DWORD v = 0, size = sizeof v;
  const LONG r = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? v : 0xFFFFFFFF;
}

// Values whose bytes must survive the file: every type, and names and data
// holding the bytes the file's syntax uses.
const std::map<std::string, Stored>& awkwardValues() {
  // Built once on first use. allBytes holds each byte from 0 to 255 exactly once. The set includes
  // a two-byte REG_DWORD, a string without terminator, an unknown type, a name holding NUL, '=',
  // brackets and CR LF, and the empty default-value name, so the store must keep bytes exactly as
  // given, whatever the type.
  static const std::map<std::string, Stored> values = [] {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
    return std::map<std::string, Stored>{
        {"AppPath", {REG_SZ, B("/opt/talvane\0")}},
        {"Lines", {REG_SZ, B("one\r\ntwo\nthree\r=[x]%41\0")}},
        {"Bytes", {REG_SZ, B("caf\xe9 \xff\xfe \xc3\x28 ok \xc3\xa9\0")}},
        {"Empty", {REG_SZ, ""}},
        {"NoTerminator", {REG_SZ, "abc"}},
        {"Expand", {REG_EXPAND_SZ, B("%HOME%/Talvane\0")}},
        {"Multi", {REG_MULTI_SZ, B("a=b\0[c]\0\r\n\0\0")}},
        {"Blob", {REG_BINARY, allBytes}},
        {"Number", {REG_DWORD, B("\xef\xbe\xad\xde")}},
        {"ShortNumber", {REG_DWORD, B("\x01\x02")}},
        {"Wide", {REG_QWORD, B("\x01\x02\x03\x04\x05\x06\x07\x08")}},
        {"Untyped", {REG_NONE, ""}},
        {"Other", {0xFFFFFFFF, "\n"}},
        {B("na=me[\r\n\0]\xff"), {REG_SZ, B("v\0")}},
        {"", {REG_SZ, B("default value\0")}},
    };
  }();
  return values;
}

TEST(Registry, EveryValueRoundTripsThroughAnotherProcess) {
  // Written here, read by the helper.
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  // Every value goes in through this process's handle before the helper reads the key from the
  // hive file.
  for (const auto& [name, v] : awkwardValues()) ASSERT_EQ(setValue(key, name, v.type, v.data), ERROR_SUCCESS);
  RegCloseKey(key);
  // The helper must return each name, type and byte exactly as written, compared as a whole map.
  EXPECT_EQ(dumpByHelper("HKCU", kKey), awkwardValues());

  // Written by the helper, read here (this process has the hive cached).
  for (const auto& [name, v] : awkwardValues())
    ASSERT_EQ(runHelper({"set", "HKLM", "Software\\Classes\\.tpk", toHex(name), std::to_string(v.type), toHex(v.data)}),
              0);
  // The second half runs the other way under a different root and key, and this process's reads
  // must pick up what the helper wrote.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\.tpk", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const auto& [name, v] : awkwardValues()) {
    Stored back{};
    ASSERT_EQ(queryValue(key, name, back), ERROR_SUCCESS) << toHex(name);
    EXPECT_EQ(back, v) << toHex(name);
  }
  RegCloseKey(key);
}

// A dword written here is read back, overwritten by the helper with the same length, then the key
// is deleted by the helper while this process still holds a handle to it.
TEST(Registry, CachedReadsSeeAnotherProcessWrite) {
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(setDword(key, "ShowVolume", 1), ERROR_SUCCESS);
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "ShowVolume"), 1u);
  // Same size, same names: only the file's identity tells the change.
  ASSERT_EQ(runHelper({"set", "HKCU", kKey, toHex("ShowVolume"), "4", "02000000"}), 0);
  // "02000000" is the hex of the four bytes of 2 in little-endian order, with type 4 passed in
  // decimal.
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "ShowVolume"), 2u);
  ASSERT_EQ(runHelper({"delkey", "HKCU", kKey}), 0);
  DWORD size = 0;
  // After the helper deletes the key, both a read and a write through the old handle report
  // ERROR_KEY_DELETED instead of recreating the key.
  EXPECT_EQ(RegQueryValueEx(key, "ShowVolume", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(setDword(key, "ShowVolume", 3), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST(Registry, QueryReportsSizesAndShortBuffers) {
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(setValue(key, "AltJingleName", REG_SZ, B("jingle\0")), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "AltJingleName", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Seven bytes: the six letters of "jingle" plus the stored NUL.
  EXPECT_EQ(size, 7u);

  struct Case {
    DWORD bufferSize;
    LONG result;
    DWORD sizeAfter;
  };
  // Buffers of 0 and 6 bytes are too small and must report ERROR_MORE_DATA with the needed 7,
  // leaving the buffer untouched; 7 and 64 both succeed and report 7. The lower-case name shows
  // lookups ignore case.
  for (const Case& c : {Case{0, ERROR_MORE_DATA, 7}, Case{6, ERROR_MORE_DATA, 7}, Case{7, ERROR_SUCCESS, 7},
                        Case{64, ERROR_SUCCESS, 7}}) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    size = c.bufferSize;
    EXPECT_EQ(RegQueryValueEx(key, "altjinglename", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), c.result)
        << c.bufferSize;
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result == ERROR_SUCCESS) EXPECT_EQ(std::string(buf, 7), B("jingle\0"));
    else EXPECT_EQ(buf[0], 'x');  // nothing copied
  }

  BYTE buf[4];
  // Passing a data buffer without a size pointer is refused as ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegQueryValueEx(key, "AltJingleName", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Deleting by a differently cased name removes the value, so the second delete and the query
  // both find nothing.
  EXPECT_EQ(RegDeleteValue(key, "ALTJINGLENAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "AltJingleName"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(key, "AltJingleName", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Registry, PathsAndNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  // The path includes a non-ASCII letter to check that case folding covers it as well.
  HKEY key = createKey(HKEY_CURRENT_USER, "Software\\Quillon\\Kestrelle\\Ärger");
  ASSERT_EQ(setDword(key, "ShowProlog", 1), ERROR_SUCCESS);
  // Same name in other case: this overwrites the existing value rather than adding a second one.
  ASSERT_EQ(setDword(key, "SHOWPROLOG", 0), ERROR_SUCCESS);
  RegCloseKey(key);

  DWORD disposition = 0;
  // Differently cased path, lower-case umlaut and a trailing backslash: all resolve to the key
  // created above, so it is opened, not created.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\quillon\\KESTRELLE\\äRGER\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  char name[64];
  DWORD nameSize = sizeof name, type = 0;
  ASSERT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  // Enumeration gives the first spelling, and nameSize is left at its length, which the next call
  // reuses.
  EXPECT_EQ(std::string(name), "ShowProlog");
  EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  // The value holds 0 from the second write, found through yet another spelling.
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, "software\\QUILLON\\kestrelle\\ÄRGER", "showprolog"), 0u);

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\quillon", 0, KEY_READ, &key), ERROR_SUCCESS);
  nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyEx(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "Kestrelle");
  // The subkey keeps its first spelling "Kestrelle", and the reported size of 9 excludes the
  // terminator.
  EXPECT_EQ(nameSize, 9u);
  RegCloseKey(key);
}

// Upper-cased, the names sort as APPLE, BETA, DEFAULTICON, SHELL, ZETA, so mixed-case names
// enumerate in that order whatever order they were created in.
TEST(Registry, SubkeysEnumerateInOrderOfTheirUpperCasedNames) {
  HKEY parent = createKey(HKEY_CLASSES_ROOT, "Talvane.document");
  for (const char* n : {"shell", "DefaultIcon", "apple", "Zeta", "beta"}) RegCloseKey(createKey(parent, n));
  std::vector<std::string> names;
  char name[16];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    const LONG r = RegEnumKeyEx(parent, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    // The size returned excludes the terminator, so it gives the exact name length.
    names.emplace_back(name, size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "beta", "DefaultIcon", "shell", "Zeta"}));
  DWORD size = 11;  // "DefaultIcon" needs 12 with its terminator
  EXPECT_EQ(RegEnumKeyEx(parent, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(parent);
}

// Deletes a key with everything below it the way the settings code does:
// count the subkeys, enumerate them from the last index down, delete each
// subtree depth first, then close and delete the key itself.
bool deleteTree(HKEY root, const std::string& path, std::vector<std::string>& order) {
  HKEY key;
  if (RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, longest = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return false;
  }
  // longest excludes the terminator, hence the extra byte in the buffer and in each size passed.
  std::string name(longest + 1, '\0');
  // "i-- > 0" visits subkeys-1 down to 0, and with no subkeys the body never runs. Going from the
  // top index down means deleting a subkey never shifts the indices still to be visited.
  for (DWORD i = subkeys; i-- > 0;) {
    DWORD size = longest + 1;
    if (RegEnumKeyEx(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      deleteTree(root, path + "\\" + std::string(name.data(), size), order);
  }
  // The handle is closed before the key itself is deleted.
  RegCloseKey(key);
  if (RegDeleteKey(root, path) == ERROR_SUCCESS) order.push_back(path);
  return true;
}

// Subkeys enumerate by upper-cased name, so Books is index 0 and Languages index 1, and under
// Languages French is 0 and German 1. Walking from the top index down deletes German, French,
// Languages, then KESTREL, Books and finally the top key, which order must match.
TEST(Registry, ThreeLevelTreeIsDeletedFromTheLeavesUp) {
  const std::string top = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvane";
  for (const char* leaf : {"\\Languages\\German", "\\Languages\\French", "\\Books\\KESTREL"}) {
    HKEY key = createKey(HKEY_LOCAL_MACHINE, top + leaf);
    ASSERT_EQ(setValue(key, "DisplayName", REG_SZ, B("x\0")), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HKEY sibling = createKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other");
  ASSERT_EQ(setDword(sibling, "Keep", 7), ERROR_SUCCESS);
  RegCloseKey(sibling);

  // A key that still has subkeys cannot be deleted directly and reports ERROR_ACCESS_DENIED.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, top), ERROR_ACCESS_DENIED);  // it still has subkeys
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, top + "\\Languages"), ERROR_ACCESS_DENIED);

  std::vector<std::string> order;
  ASSERT_TRUE(deleteTree(HKEY_LOCAL_MACHINE, top, order));
  EXPECT_EQ(order, (std::vector<std::string>{top + "\\Languages\\German", top + "\\Languages\\French",
                                             top + "\\Languages", top + "\\Books\\KESTREL", top + "\\Books", top}));
  HKEY key;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, top, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The sibling key next to the deleted tree keeps its value.
  EXPECT_EQ(queryDword(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "Keep"),
            7u);
  // A second pass finds nothing to open and returns false.
  EXPECT_FALSE(deleteTree(HKEY_LOCAL_MACHINE, top, order));
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, top), ERROR_FILE_NOT_FOUND);
}

// Both helpers run at once on the same key, the second naming it in upper case; 100 values each
// must give 200 in total, each holding its own index.
TEST(Registry, TwoProcessesWritingInTurnLoseNothing) {
  const pid_t a = spawnHelper({"many", "HKCU", kKey, "first", "100"});
  const pid_t b = spawnHelper({"many", "HKCU", "SOFTWARE\\Quillon\\Kestrelle", "second", "100"});
  ASSERT_EQ(waitHelper(a), 0);
  ASSERT_EQ(waitHelper(b), 0);
  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 200u);
  RegCloseKey(key);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "first" + std::to_string(i)), static_cast<DWORD>(i));
    EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "second" + std::to_string(i)), static_cast<DWORD>(i));
  }
}

TEST(Registry, FailedWriteLeavesThePreviousHive) {
  plat::fs::FaultScope faults;
  HKEY key = createKey(HKEY_LOCAL_MACHINE, kKey);
  ASSERT_EQ(setValue(key, "AppPath", REG_SZ, B("/opt/old\0")), ERROR_SUCCESS);
  // before keeps the hive's exact bytes so every failed write can be checked to have changed
  // nothing on disk.
  const fs::path hive = hivePath(HKEY_LOCAL_MACHINE);
  const std::string before = tvtest::readFile(hive);
  const std::map<std::string, Stored> old{{"AppPath", {REG_SZ, B("/opt/old\0")}}};

  struct Case {
    plat::fs::FaultOp op;
    // skip counts hive operations of that kind that succeed before the fault hits: an Open with
    // skip 1 lets the read's open pass and fails the replacement's open.
    int skip;  // operations on the hive that pass first
    LONG result;
  };
  // The hive is read under the lock (open, read), then its replacement
  // written (open, write, rename). A failed re-read must not write either.
  for (const Case& c : {Case{plat::fs::FaultOp::Open, 0, ERROR_CANTREAD}, Case{plat::fs::FaultOp::Read, 0, ERROR_CANTREAD},
                        Case{plat::fs::FaultOp::Open, 1, ERROR_CANTWRITE},
                        Case{plat::fs::FaultOp::Write, 0, ERROR_CANTWRITE},
                        Case{plat::fs::FaultOp::Rename, 0, ERROR_CANTWRITE}}) {
    // One ENOSPC fault for the case's step on the machine hive; after it the hive file, this
    // process's view and the helper's view must all still hold "/opt/old".
    plat::fs::injectFault(c.op, "/HKEY_LOCAL_MACHINE.hive", ENOSPC, 1, c.skip);
    EXPECT_EQ(setValue(key, "AppPath", REG_SZ, B("/opt/new\0")), c.result);
    // The caller learns why, to tell a full disk as such.
    EXPECT_EQ(lastFileError(), std::error_code(ENOSPC, std::generic_category()));
    plat::fs::clearFaults();
    EXPECT_EQ(tvtest::readFile(hive), before);
    Stored back{};
    ASSERT_EQ(queryValue(key, "AppPath", back), ERROR_SUCCESS);
    EXPECT_EQ(back, old.at("AppPath"));
    EXPECT_EQ(dumpByHelper("HKLM", kKey), old);
  }
  // A batch that cannot be written leaves it as well.
  plat::fs::injectFault(plat::fs::FaultOp::Rename, "/HKEY_LOCAL_MACHINE.hive", EIO);
  {
    // Inside the batch the writes report success; only commit meets the rename fault and reports
    // ERROR_CANTWRITE.
    WriteBatch batch;
    EXPECT_EQ(setDword(key, "A", 1), ERROR_SUCCESS);
    EXPECT_EQ(setDword(key, "B", 2), ERROR_SUCCESS);
    EXPECT_EQ(batch.commit(), ERROR_CANTWRITE);
  }
  EXPECT_EQ(lastFileError(), std::error_code(EIO, std::generic_category()));
  EXPECT_EQ(tvtest::readFile(hive), before);
  // The batch's writes are dropped from this process's view too, so "A" reads as absent after the
  // failed commit.
  EXPECT_EQ(queryDword(HKEY_LOCAL_MACHINE, kKey, "A"), 0xFFFFFFFFu);
  // Nothing but the hive and its lock is left in the folder.
  std::vector<std::string> names;
  // The folder listing must hold only the lock file and the hive, so no partly written file
  // survives any of the failures above.
  for (const auto& e : fs::directory_iterator(hive.parent_path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".HKEY_LOCAL_MACHINE.hive.lock", "HKEY_LOCAL_MACHINE.hive"}));
  RegCloseKey(key);
}

// The fault skips one rename and fails the second, so if the batch replaced the hive more than
// once, commit would fail.
TEST(Registry, BatchReplacesTheHiveOnceAtCommit) {
  plat::fs::FaultScope faults;
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  ASSERT_EQ(setDword(key, "Before", 1), ERROR_SUCCESS);
  // A second replace inside the batch would fail.
  plat::fs::injectFault(plat::fs::FaultOp::Rename, "HKEY_CURRENT_USER.hive", EIO, 1, 1);
  {
    WriteBatch batch;
    for (int i = 0; i < 25; ++i) ASSERT_EQ(setDword(key, "Setting" + std::to_string(i), i), ERROR_SUCCESS);
    {
      // The nested batch's commit succeeds yet publishes nothing, as the helper still sees only
      // "Before" after it.
      WriteBatch nested;  // joins the outer batch
      ASSERT_EQ(setDword(key, "Nested", 9), ERROR_SUCCESS);
      EXPECT_EQ(nested.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegDeleteValue(key, "Before"), ERROR_SUCCESS);
    // The batch reads its own writes; other processes see none yet.
    EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "Nested"), 9u);
    // Only the value written before the batch is visible to the helper.
    EXPECT_EQ(dumpByHelper("HKCU", kKey).size(), 1u);
    EXPECT_EQ(batch.commit(), ERROR_SUCCESS);
  }
  const auto seen = dumpByHelper("HKCU", kKey);
  // 25 Setting values plus Nested make 26, and Before is gone.
  EXPECT_EQ(seen.size(), 26u);
  EXPECT_EQ(seen.count("Before"), 0u);
  // This first write after the batch uses the second rename, which fails, showing the commit used
  // only one.
  EXPECT_EQ(setDword(key, "After", 1), ERROR_CANTWRITE);  // the armed fault was still unused
  RegCloseKey(key);
}

TEST(Registry, HivesLiveInTheirFoldersCreatedOnTheFirstWrite) {
  // Machine roots HKLM and HKCR keep their hives in the machine settings folder; HKCU's hive sits
  // in the config root.
  const fs::path machine = plat::fs::machineSettingsFolder();
  EXPECT_EQ(hivePath(HKEY_LOCAL_MACHINE), machine / "HKEY_LOCAL_MACHINE.hive");
  EXPECT_EQ(hivePath(HKEY_CLASSES_ROOT), machine / "HKEY_CLASSES_ROOT.hive");
  EXPECT_EQ(hivePath(HKEY_CURRENT_USER), plat::fs::configRoot() / "HKEY_CURRENT_USER.hive");

  fs::remove_all(plat::fs::configRoot());
  HKEY key;
  // With the config root removed, opening a key and reading a value both fail without creating any
  // folder.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "x"), 0xFFFFFFFFu);
  EXPECT_FALSE(fs::exists(plat::fs::configRoot()));  // reads create nothing

  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) {
    key = createKey(root, ".tpk");
    ASSERT_EQ(setValue(key, "Content Type", REG_SZ, B("application/octet-stream\0")), ERROR_SUCCESS);
    RegCloseKey(key);
    // The first write to each root creates its hive file.
    EXPECT_TRUE(fs::is_regular_file(hivePath(root)));
  }
  // Each root is a hive of its own.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, ".tpk", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // Deleting the machine root's .tpk, even while a handle to it is open, leaves the classes root's
  // .tpk, found here under another case.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ".tpk"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".TPK", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Each case runs in table order against one key opened twice, with full rights and read-only, and
// must return exactly its listed code.
TEST(Registry, RefusesBadHandlesPathsAndRights) {
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  HKEY readOnly;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  HKEY out;
  DWORD size = 0;
  struct Case {
    const char* what;
    std::function<LONG()> call;
    LONG expected;
  };
  // A 256-character subkey name is refused with ERROR_INVALID_PARAMETER.
  const std::string longName(256, 'n');
  const std::vector<Case> cases{
      {"null handle", [&] { return RegOpenKeyEx(nullptr, "x", 0, KEY_READ, &out); }, ERROR_INVALID_HANDLE},
      {"unknown handle",
       [&] { return RegQueryValueEx(reinterpret_cast<HKEY>(std::uintptr_t{0x77}), "x", nullptr, nullptr, nullptr, &size); },
       ERROR_INVALID_HANDLE},
      {"leading backslash", [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &out); },
       ERROR_BAD_PATHNAME},
      {"empty component",
       [&] { return RegCreateKeyEx(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr); },
       ERROR_BAD_PATHNAME},
      {"name too long",
       [&] { return RegCreateKeyEx(key, longName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"no result", [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, nullptr); }, ERROR_INVALID_PARAMETER},
      {"data missing", [&] { return RegSetValueEx(key, "x", 0, REG_BINARY, nullptr, 4); }, ERROR_INVALID_PARAMETER},
      {"set on a read handle", [&] { return setDword(readOnly, "x", 1); }, ERROR_ACCESS_DENIED},
      {"delete value on a read handle", [&] { return RegDeleteValue(readOnly, "x"); }, ERROR_ACCESS_DENIED},
      {"create below a read handle",
       [&] { return RegCreateKeyEx(readOnly, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr); },
       ERROR_ACCESS_DENIED},
      {"delete a root", [&] { return RegDeleteKey(HKEY_CURRENT_USER, ""); }, ERROR_ACCESS_DENIED},
      {"delete a missing key", [&] { return RegDeleteKey(key, "Missing"); }, ERROR_FILE_NOT_FOUND},
      {"open a missing key", [&] { return RegOpenKeyEx(key, "Missing", 0, KEY_READ, &out); }, ERROR_FILE_NOT_FOUND},
      {"enumerate past the end",
       [&] {
         // The key has no subkeys, so index 0 is already past the end.
         char n[8];
         DWORD s = sizeof n;
         return RegEnumKeyEx(key, 0, n, &s, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_NO_MORE_ITEMS},
      {"closing twice",
       [&] {
         HKEY k;
         RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k);
         RegCloseKey(k);
         // The second close of the same handle must report ERROR_INVALID_HANDLE, while closing a
         // predefined root succeeds.
         return RegCloseKey(k);
       },
       ERROR_INVALID_HANDLE},
      {"closing a root", [&] { return RegCloseKey(HKEY_LOCAL_MACHINE); }, ERROR_SUCCESS},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Reading through the read handle works, and the key deletes itself.
  EXPECT_EQ(RegQueryInfoKey(readOnly, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  // An empty subkey name on an opened, non-root key deletes that key itself; on a root the same
  // call was refused above.
  EXPECT_EQ(RegDeleteKey(key, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryInfoKey(readOnly, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_KEY_DELETED);
  RegCloseKey(readOnly);
  RegCloseKey(key);
}

TEST(Registry, AnUnsoundLineIsKeptAndEachFaultGetsABackupOfItsOwn) {
  const fs::path hive = hivePath(HKEY_CURRENT_USER);
  const std::string text =
      "talvane-registry-hive 1\n"
      "[Software\\Quillon\\Kestrelle]\n"
      "ShowProlog=dword:00000001\n"
      "ShowComment=dword:0000\n"
      "ShowFixed=dword:00000001\n";
  tvtest::writeFile(hive, text);
  // Lists the backups as files with the .bad extension beside the hive.
  const auto backups = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hive.parent_path()))
      if (e.path().extension() == ".bad") names.push_back(e.path().filename().string());
    return names;
  };
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "ShowProlog"), 1u);
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "ShowFixed"), 1u);  // nothing after the bad line is lost
  // The problem is reported with its line number and reason, and the reads above show the lines
  // before and after it still load.
  EXPECT_EQ(hiveProblem(HKEY_CURRENT_USER), "line 4: a dword needs 8 hex digits");

  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  // The first write after the fault copies the damaged text to one backup file and keeps the bad
  // line verbatim in the rewritten hive.
  ASSERT_EQ(setDword(key, "ShowFixed", 0), ERROR_SUCCESS);
  const std::vector<std::string> first = backups();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(tvtest::readFile(hive.parent_path() / first[0]), text);
  EXPECT_NE(tvtest::readFile(hive).find("ShowComment=dword:0000\n"), std::string::npos);
  // The helper's view leaves out the unsound line, and ShowFixed now holds four zero bytes.
  EXPECT_EQ(dumpByHelper("HKCU", kKey),
            (std::map<std::string, Stored>{{"ShowProlog", {REG_DWORD, B("\1\0\0\0")}},
                                           {"ShowFixed", {REG_DWORD, std::string(4, '\0')}}}));

  // The same fault read again makes no second copy; a new one does, and
  // the first copy stays as it was.
  ASSERT_EQ(setDword(key, "ShowLinks", 1), ERROR_SUCCESS);
  EXPECT_EQ(backups(), first);
  // Appending a line that is no entry makes a new fault, which the next write must back up
  // separately.
  const std::string damaged = tvtest::readFile(hive) + "Stray line\n";
  tvtest::writeFile(hive, damaged);
  ASSERT_EQ(setDword(key, "ShowLinks", 2), ERROR_SUCCESS);
  EXPECT_EQ(backups().size(), 2u);
  EXPECT_EQ(tvtest::readFile(hive.parent_path() / first[0]), text);
  EXPECT_EQ(queryDword(HKEY_CURRENT_USER, kKey, "ShowLinks"), 2u);
  RegCloseKey(key);
}

// Four threads write 20 distinct names each through one shared handle; the even-numbered threads
// wrap each write in a batch that ends by scope without commit().
TEST(Registry, ThreadsShareOneConsistentRegistry) {
  HKEY key = createKey(HKEY_CURRENT_USER, kKey);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, key] {
      for (int i = 0; i < 20; ++i) {
        if (t % 2 == 0) {
          WriteBatch batch;
          setDword(key, "t" + std::to_string(t) + "_" + std::to_string(i), i);
        } else {
          setDword(key, "t" + std::to_string(t) + "_" + std::to_string(i), i);
        }
      }
    });
  for (auto& th : threads) th.join();
  // The helper must see all 80 values, including those written inside the uncommitted batches.
  EXPECT_EQ(dumpByHelper("HKCU", kKey).size(), 80u);
  RegCloseKey(key);
}

}  // namespace

namespace {

// A program killed while it writes a hive leaves the old hive or the new
// one, and the next write leaves no temporary file beside it.
TEST(Registry, AHiveIsTheOldOrTheNewVersionAfterACrash) {
  // The crash test uses the user hive, which setup deletes and refills with A=1 before every run.
  const fs::path hive = hivePath(HKEY_CURRENT_USER);
  const auto setup = [&] {
    fs::remove(hive);
    HKEY key = createKey(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(setDword(key, "A", 1), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  const auto work = [&] {
    // Both writes fall inside one batch, so they reach the hive together at commit, after the key
    // has been closed.
    WriteBatch batch;
    HKEY key = createKey(HKEY_CURRENT_USER, kKey);
    setDword(key, "A", 2);
    setDword(key, "B", 2);
    RegCloseKey(key);
    batch.commit();
  };
  const int points = tvtest::forEachCrashPoint("HKEY_CURRENT_USER", setup, work, [&](const std::string& where) {
    const DWORD a = queryDword(HKEY_CURRENT_USER, kKey, "A"), b = queryDword(HKEY_CURRENT_USER, kKey, "B");
    // Only two states are allowed: the old one, with A=1 and B absent, or the new one, with both
    // at 2; a mix means a torn write.
    EXPECT_TRUE((a == 1 && b == 0xFFFFFFFFu) || (a == 2 && b == 2)) << where << ": " << a << ", " << b;
    HKEY key = createKey(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(setDword(key, "C", 3), ERROR_SUCCESS) << where;
    RegCloseKey(key);
    // After the crash, the next successful write must leave no file in the folder that
    // isWriteTemporaryName recognises as a write temporary.
    for (const auto& e : fs::directory_iterator(hive.parent_path()))
      EXPECT_FALSE(plat::fs::isWriteTemporaryName(e.path().filename().string())) << where << ": " << e.path();
  });
  // More than three crash points must have been exercised, so the check cannot pass by running
  // almost nothing.
  EXPECT_GT(points, 3);
}

}  // namespace
