/*
 * Implements Win32-style registry calls over three text hive files, one parsed tree cached per
 * hive in a process-wide State guarded by a recursive mutex. Handles are numbers mapped to an
 * OpenKey that names a hive and a path, so a handle outlives any one tree. Reads resolve the
 * handle, call refresh to re-parse the file when its identity changed, then walk the path. Writes
 * go through mutate: take the hive's file lock, re-read with force, let a lambda change the tree,
 * then store it. A WriteBatch holds the mutex for its lifetime and defers every store to its
 * commit.
 */
#include "platform/registry/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/file_io.h"
#include "platform/registry/hive.h"

namespace plat::registry {

namespace {

// These values index State::hives and are what rootIndex and pathOf translate between; kHiveCount
// sizes that array and bounds the commit loop.
enum HiveIndex { kClassesRoot = 0, kCurrentUser = 1, kLocalMachine = 2, kHiveCount = 3 };

// What identifies one version of a hive file. A replaced file has a new
// inode; an edited one a new mtime or size.
struct FileId {
  // False both for a missing file and for any other stat failure, since statFile cannot tell them
  // apart.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // Seconds and nanoseconds folded into one count, e.g. tv_sec 2 and tv_nsec 5 give 2000000005.
  long long mtimeNs = 0;
  long long size = 0;
  // All five fields are compared, so a file absent at two readings compares equal (every field
  // zero) and is not read again.
  bool operator==(const FileId&) const = default;
};

FileId statFile(const std::filesystem::path& path) {
  FileId id;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  id.size = static_cast<long long>(st.st_size);
  return id;
}

// The file system's error behind this thread's last failed hive read,
// write or lock (see lastFileError()).
thread_local std::error_code t_fileError;

// Records the system's error, or io_error when the system gave none, and passes `result` through
// so a caller can return both in one expression; successful paths never touch t_fileError.
LONG fileFault(LONG result, std::error_code ec) {
  t_fileError = ec ? ec : std::make_error_code(std::errc::io_error);
  return result;
}

struct Hive {
  std::unique_ptr<hive::Key> tree = std::make_unique<hive::Key>();
  // False forces the next refresh to read even when the file looks unchanged; store and refresh
  // clear it after a failure.
  bool loaded = false;
  // Compared in refresh because pathOf is asked again on each call, so a different folder means a
  // different file.
  std::filesystem::path loadedPath;
  FileId fileId;
  std::string problem;     // empty when the file read was sound
  std::string unsoundText; // the unsound file, kept for its backup
  std::string backupKey;   // what names its backup: the lines kept as they stood
  std::string lastPrinted; // the last problem printed, so it is told once
  // Held while a write batch has touched this hive.
  std::unique_ptr<fs::FileLock> batchLock;
  // Sticky for the batch: set once any write changed this hive, so commit stores only hives that
  // really changed.
  bool batchDirty = false;
};

// Names a key by hive and path, not by pointer, so the tree being replaced by refresh leaves
// handles valid; a path that no longer walks answers ERROR_KEY_DELETED.
struct OpenKey {
  int hive = 0;
  std::vector<std::string> path;
  REGSAM access = KEY_ALL_ACCESS;
};

struct State {
  // Recursive because a WriteBatch keeps it locked while its thread's Reg* calls lock it again.
  std::recursive_mutex mutex;
  Hive hives[kHiveCount];
  std::unordered_map<std::uintptr_t, OpenKey> handles;
  std::uintptr_t nextHandle = 0x1000;
  // Number of live WriteBatch objects; while above zero, mutate keeps changes in the tree instead
  // of writing them.
  int batchDepth = 0;
};

State& state() {
  static State* s = new State;  // never destroyed: handles may be closed during exit
  return *s;
}

// -1 for anything but the three roots; resolve then looks in the handle map, and hivePath passes
// it to pathOf, which answers an empty path.
int rootIndex(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return kClassesRoot;
  if (key == HKEY_CURRENT_USER) return kCurrentUser;
  if (key == HKEY_LOCAL_MACHINE) return kLocalMachine;
  return -1;
}

std::filesystem::path pathOf(int hive) {
  switch (hive) {
    case kClassesRoot: return fs::machineSettingsFolder() / "HKEY_CLASSES_ROOT.hive";
    case kCurrentUser: return fs::configRoot() / "HKEY_CURRENT_USER.hive";
    case kLocalMachine: return fs::machineSettingsFolder() / "HKEY_LOCAL_MACHINE.hive";
    default: return {};
  }
}

// Reads the hive file when it changed since the last reading (always when
// `force`). While a batch holds the hive, its tree is the truth.
LONG refresh(int index, bool force) {
  Hive& h = state().hives[index];
  // During a batch the tree holds uncommitted changes, and re-reading would throw them away.
  if (h.batchLock) return ERROR_SUCCESS;
  const std::filesystem::path path = pathOf(index);
  const FileId now = statFile(path);
  // Same path and same FileId means the cached tree still matches the file.
  if (!force && h.loaded && path == h.loadedPath && now == h.fileId) return ERROR_SUCCESS;

  std::string text;
  const std::error_code ec = fs::readFile(path, text);
  // The tree is replaced before the error check, so a failed read leaves an empty tree with loaded
  // false and the next call reads again.
  h.tree = std::make_unique<hive::Key>();
  h.problem.clear();
  h.unsoundText.clear();
  // A missing file is not a fault: it loads as an empty hive with loaded true.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    h.loaded = false;
    return fileFault(ERROR_CANTREAD, ec);
  }
  if (!ec) {
    const hive::ParseReport report = hive::parse(text, *h.tree);
    if (!report.sound) {
      h.problem = "line " + std::to_string(report.line) + ": " + report.message;
      h.backupKey.clear();
      // A refused parse keys its backup on the whole text; otherwise on the kept lines, each
      // followed by a newline.
      if (report.refused) {
        h.backupKey = text;
      } else {
        for (const std::string& line : report.keptLines) h.backupKey += line + "\n";
      }
      h.unsoundText = std::move(text);
      const std::string told = path.string() + ": " + h.problem;
      // Printed only when file and problem differ from the last message, so a hive that keeps the
      // same fault is reported once.
      if (told != h.lastPrinted) {
        std::fprintf(stderr, "registry: %s (the line is kept as it stands)\n", told.c_str());
        h.lastPrinted = told;
      }
    }
  }
  h.loaded = true;
  h.loadedPath = path;
  h.fileId = now;
  return ERROR_SUCCESS;
}

// The backup of an unsound hive: "<hive>.<16 hex digits>.bad", the digits
// a hash of the lines kept as they stood. Each new fault gets a copy of its
// own, and the same fault read again (the lines stay in the hive) makes no
// second copy.
std::filesystem::path backupPath(const std::filesystem::path& path, std::string_view key) {
  return fs::badCopyPath(path, key);
}

// Replaces the hive file with the tree. An unsound file is first copied to
// its backup, so that the file as it was can always be looked at.
LONG store(int index) {
  Hive& h = state().hives[index];
  const std::filesystem::path path = pathOf(index);
  // A backup is written only when the last reading found a fault.
  if (!h.unsoundText.empty()) {
    const std::filesystem::path bad = backupPath(path, h.backupKey);
    std::error_code ec;
    // A backup of the same name already there, even a symlink, is left alone, so one fault yields
    // one copy.
    if (!std::filesystem::exists(std::filesystem::symlink_status(bad, ec))) {
      if (const std::error_code written = fs::writeFileAtomic(bad, h.unsoundText)) {
        // Returning before the hive is written means the unsound file is never replaced without
        // its copy.
        h.loaded = false;
        return fileFault(ERROR_CANTWRITE, written);
      }
    }
  }
  if (const std::error_code written = fs::writeFileAtomic(path, hive::serialize(*h.tree))) {
    h.loaded = false;  // the tree holds changes the file does not
    return fileFault(ERROR_CANTWRITE, written);
  }
  // Re-stat after writing so the next refresh takes this write as current and does not parse it
  // again.
  h.fileId = statFile(path);
  h.loadedPath = path;
  // With these cleared, later stores write no backup until a new fault is read.
  h.unsoundText.clear();
  h.backupKey.clear();
  return ERROR_SUCCESS;
}

// Takes the hive's lock and re-reads it. `lock` receives the lock.
LONG lockAndRead(int index, std::unique_ptr<fs::FileLock>& lock) {
  const std::filesystem::path path = pathOf(index);
  if (!fs::ensureFolder(path.parent_path())) {
    std::error_code why;
    // Called only to obtain an error code for fileFault; if it now succeeds, the code is empty and
    // io_error is recorded.
    std::filesystem::create_directories(path.parent_path(), why);
    return fileFault(ERROR_CANTWRITE, why);
  }
  lock = std::make_unique<fs::FileLock>(path);
  if (!lock->locked()) {
    const std::error_code why = lock->error();
    lock.reset();
    return fileFault(ERROR_REGISTRY_IO_FAILED, why);
  }
  // Forced so the tree is exactly the file as it stands under the lock, whatever the cached FileId
  // says.
  const LONG r = refresh(index, true);
  // On a read failure the lock is dropped and nothing is written.
  if (r != ERROR_SUCCESS) lock.reset();
  return r;
}

struct Change {
  LONG result = ERROR_SUCCESS;
  // Tells mutate whether the tree differs, and so whether the file must be replaced.
  bool changed = false;
};

// One write: under the hive's lock, on the freshly read tree, then the
// file replaced. Inside a batch the lock is taken once and the file written
// at commit. `fn` changes the tree all or nothing.
template <class Fn>
LONG mutate(int index, Fn&& fn) {
  State& s = state();
  Hive& h = s.hives[index];
  if (s.batchDepth > 0) {
    // The first write to this hive in the batch takes its lock and re-reads; later writes reuse
    // that tree.
    if (!h.batchLock) {
      std::unique_ptr<fs::FileLock> lock;
      if (LONG r = lockAndRead(index, lock); r != ERROR_SUCCESS) return r;
      h.batchLock = std::move(lock);
    }
    const Change c = fn(*h.tree);
    if (c.changed) h.batchDirty = true;
    return c.result;
  }
  std::unique_ptr<fs::FileLock> lock;
  if (LONG r = lockAndRead(index, lock); r != ERROR_SUCCESS) return r;
  const Change c = fn(*h.tree);
  // Nothing changed, nothing written; the lock is released when `lock` leaves scope.
  if (!c.changed) return c.result;
  const LONG w = store(index);
  // A failed store overrides the lambda's result; the lock is still held during store.
  return w == ERROR_SUCCESS ? c.result : w;
}

LONG resolve(HKEY key, OpenKey& out) {
  if (int root = rootIndex(key); root >= 0) {
    // A root resolves to an empty path with every right.
    out = OpenKey{root, {}, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  auto& handles = state().handles;
  auto it = handles.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == handles.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

hive::Key* walk(hive::Key& root, const std::vector<std::string>& path, std::size_t count) {
  hive::Key* k = &root;
  // Stops at the first missing component and answers null; a count of 0 answers the root itself.
  for (std::size_t i = 0; i < count && k != nullptr; ++i) k = k->findSubkey(path[i]);
  return k;
}

hive::Key* walk(hive::Key& root, const std::vector<std::string>& path) { return walk(root, path, path.size()); }

// Splits and checks a subkey path below a key at depth `baseDepth`.
LONG parseSubKey(std::string_view subKey, std::size_t baseDepth, std::vector<std::string>& parts) {
  if (!hive::splitPath(subKey, parts)) return ERROR_BAD_PATHNAME;
  // Depth counts from the base key, so the same subKey can pass below one key and fail below a
  // deeper one.
  if (baseDepth + parts.size() > hive::kMaxDepth) return ERROR_INVALID_PARAMETER;
  for (const std::string& p : parts)
    if (hive::charCount(p) > hive::kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

HKEY newHandle(OpenKey key) {
  State& s = state();
  const std::uintptr_t id = s.nextHandle;
  // Ids run 0x1000, 0x1004, 0x1008 and are never reused, since nextHandle only grows.
  s.nextHandle += 4;
  s.handles.emplace(id, std::move(key));
  return reinterpret_cast<HKEY>(id);
}

// Opens a key for reading: the handle resolved, the hive refreshed, the
// key found. ERROR_KEY_DELETED when the handle's key is gone.
LONG readKey(HKEY key, REGSAM need, hive::Key*& out) {
  OpenKey ok;
  if (LONG r = resolve(key, ok); r != ERROR_SUCCESS) return r;
  // Every bit of `need` must be present: a handle opened with KEY_WRITE (0x20006) lacks
  // KEY_QUERY_VALUE (0x0001) and is refused reads.
  if ((ok.access & need) != need) return ERROR_ACCESS_DENIED;
  if (LONG r = refresh(ok.hive, false); r != ERROR_SUCCESS) return r;
  out = walk(*state().hives[ok.hive].tree, ok.path);
  return out == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Copies `name` with its terminator into a buffer of *size bytes.
LONG copyName(const std::string& name, char* buffer, DWORD* size) {
  if (buffer == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // Room for the terminator is required: "abc" needs *size of at least 4; a short buffer leaves
  // *size unchanged.
  if (static_cast<std::size_t>(*size) < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The data half of RegQueryValueEx and RegEnumValue.
LONG copyData(const hive::Value& v, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  if (type != nullptr) *type = v.type;
  const DWORD stored = static_cast<DWORD>(v.data.size());
  if (data != nullptr) {
    // A short buffer reports the size needed and copies nothing.
    if (*size < stored) {
      *size = stored;
      return ERROR_MORE_DATA;
    }
    if (stored > 0) std::memcpy(data, v.data.data(), stored);
  }
  if (size != nullptr) *size = stored;
  return ERROR_SUCCESS;
}

template <class Map>
auto nth(Map& m, DWORD index) {
  auto it = m.begin();
  // Linear advance; callers check index against the size first, so it never passes end, and
  // enumerating every subkey costs quadratic steps.
  for (DWORD i = 0; i < index; ++i) ++it;
  return it;
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, std::string_view subKey, DWORD /*reserved*/, const char* /*keyClass*/,
                    DWORD /*options*/, REGSAM samDesired, const void* /*security*/, PHKEY result,
                    DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(state().mutex);
  OpenKey base;
  if (LONG r = resolve(key, base); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (LONG r = parseSubKey(subKey, base.path.size(), parts); r != ERROR_SUCCESS) return r;
  // The right is needed only when a subkey is named; an empty subKey reopens the base with
  // samDesired.
  if (!parts.empty() && (base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;

  OpenKey opened{base.hive, base.path, samDesired};
  opened.path.insert(opened.path.end(), parts.begin(), parts.end());

  // An existing key opens without touching the file.
  if (refresh(base.hive, false) == ERROR_SUCCESS) {
    hive::Key* tree = state().hives[base.hive].tree.get();
    if (walk(*tree, base.path) == nullptr) return ERROR_KEY_DELETED;
    if (walk(*tree, opened.path) != nullptr) {
      *result = newHandle(std::move(opened));
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
  }
  bool createdAny = false;
  const LONG r = mutate(base.hive, [&](hive::Key& root) {
    // Walked again because mutate re-read the tree under the lock.
    hive::Key* k = walk(root, base.path);
    if (k == nullptr) return Change{ERROR_KEY_DELETED, false};
    for (const std::string& p : parts) {
      bool created = false;
      k = k->addSubkey(p, &created);
      createdAny = createdAny || created;
    }
    return Change{ERROR_SUCCESS, createdAny};
  });
  if (r != ERROR_SUCCESS) return r;
  *result = newHandle(std::move(opened));
  // A key another process created between the fast path and the lock reports
  // REG_OPENED_EXISTING_KEY.
  if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, std::string_view subKey, DWORD /*options*/, REGSAM samDesired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(state().mutex);
  OpenKey base;
  if (LONG r = resolve(key, base); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (LONG r = parseSubKey(subKey, base.path.size(), parts); r != ERROR_SUCCESS) return r;
  if (LONG r = refresh(base.hive, false); r != ERROR_SUCCESS) return r;
  hive::Key* tree = state().hives[base.hive].tree.get();
  // A vanished base answers ERROR_KEY_DELETED, a missing subkey ERROR_FILE_NOT_FOUND.
  if (walk(*tree, base.path) == nullptr) return ERROR_KEY_DELETED;
  OpenKey opened{base.hive, base.path, samDesired};
  opened.path.insert(opened.path.end(), parts.begin(), parts.end());
  if (walk(*tree, opened.path) == nullptr) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(std::move(opened));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // Roots are answered before locking and always succeed.
  if (rootIndex(key) >= 0) return ERROR_SUCCESS;
  std::lock_guard guard(state().mutex);
  return state().handles.erase(reinterpret_cast<std::uintptr_t>(key)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueEx(HKEY key, std::string_view valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                   DWORD size) {
  if (data == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  if (hive::charCount(valueName) > hive::kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(state().mutex);
  OpenKey ok;
  if (LONG r = resolve(key, ok); r != ERROR_SUCCESS) return r;
  if ((ok.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  // A null `data` becomes an empty view, so a zero-size value stores no bytes.
  const std::string_view bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
  return mutate(ok.hive, [&](hive::Key& root) {
    hive::Key* k = walk(root, ok.path);
    if (k == nullptr) return Change{ERROR_KEY_DELETED, false};
    // Same type and bytes already stored: the file is left untouched.
    if (const hive::Value* v = k->findValue(valueName); v != nullptr && v->type == type && v->data == bytes)
      return Change{ERROR_SUCCESS, false};
    k->setValue(valueName, type, bytes);
    return Change{ERROR_SUCCESS, true};
  });
}

LONG RegQueryValueEx(HKEY key, std::string_view valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                     DWORD* size) {
  std::lock_guard guard(state().mutex);
  hive::Key* k = nullptr;
  if (LONG r = readKey(key, KEY_QUERY_VALUE, k); r != ERROR_SUCCESS) return r;
  const hive::Value* v = k->findValue(valueName);
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  return copyData(*v, type, data, size);
}

LONG RegDeleteValue(HKEY key, std::string_view valueName) {
  std::lock_guard guard(state().mutex);
  OpenKey ok;
  if (LONG r = resolve(key, ok); r != ERROR_SUCCESS) return r;
  if ((ok.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  return mutate(ok.hive, [&](hive::Key& root) {
    hive::Key* k = walk(root, ok.path);
    if (k == nullptr) return Change{ERROR_KEY_DELETED, false};
    // Nothing removed means nothing written.
    if (!k->removeValue(valueName)) return Change{ERROR_FILE_NOT_FOUND, false};
    return Change{ERROR_SUCCESS, true};
  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/, char* keyClass,
                  DWORD* classSize, FILETIME* lastWriteTime) {
  std::lock_guard guard(state().mutex);
  hive::Key* k = nullptr;
  if (LONG r = readKey(key, KEY_ENUMERATE_SUB_KEYS, k); r != ERROR_SUCCESS) return r;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  // Index counts in the order of the subkeys map.
  if (LONG r = copyName(nth(k->subkeys, index)->second->name, name, nameSize); r != ERROR_SUCCESS) return r;
  // The empty class is written only when the buffer has room for its terminator.
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
  if (classSize != nullptr) *classSize = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD* /*reserved*/, DWORD* type,
                  BYTE* data, DWORD* dataSize) {
  std::lock_guard guard(state().mutex);
  hive::Key* k = nullptr;
  if (LONG r = readKey(key, KEY_QUERY_VALUE, k); r != ERROR_SUCCESS) return r;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const hive::Value& v = k->values[index];
  if (LONG r = copyName(v.name, valueName, valueNameSize); r != ERROR_SUCCESS) return r;
  return copyData(v, type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* /*reserved*/, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
  std::lock_guard guard(state().mutex);
  hive::Key* k = nullptr;
  if (LONG r = readKey(key, KEY_QUERY_VALUE, k); r != ERROR_SUCCESS) return r;
  std::size_t longestKey = 0, longestName = 0, longestData = 0;
  // Lengths are size() of the stored strings, so bytes rather than characters.
  for (const auto& [folded, sub] : k->subkeys) longestKey = std::max(longestKey, sub->name.size());
  for (const hive::Value& v : k->values) {
    longestName = std::max(longestName, v.name.size());
    longestData = std::max(longestData, v.data.size());
  }
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
  if (classSize != nullptr) *classSize = 0;
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(k->subkeys.size());
  if (maxSubKeyLen != nullptr) *maxSubKeyLen = static_cast<DWORD>(longestKey);
  if (maxClassLen != nullptr) *maxClassLen = 0;
  if (values != nullptr) *values = static_cast<DWORD>(k->values.size());
  if (maxValueNameLen != nullptr) *maxValueNameLen = static_cast<DWORD>(longestName);
  if (maxValueLen != nullptr) *maxValueLen = static_cast<DWORD>(longestData);
  if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, std::string_view subKey) {
  std::lock_guard guard(state().mutex);
  OpenKey base;
  if (LONG r = resolve(key, base); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (LONG r = parseSubKey(subKey, base.path.size(), parts); r != ERROR_SUCCESS) return r;
  std::vector<std::string> target = base.path;
  target.insert(target.end(), parts.begin(), parts.end());
  // For example a root with an empty subKey.
  if (target.empty()) return ERROR_ACCESS_DENIED;  // a root is never deleted
  return mutate(base.hive, [&](hive::Key& root) {
    if (walk(root, base.path) == nullptr) return Change{ERROR_KEY_DELETED, false};
    // Walks all but the last component: base A with subKey "B\C" gives parent A\B and victim C.
    hive::Key* parent = walk(root, target, target.size() - 1);
    hive::Key* victim = parent == nullptr ? nullptr : parent->findSubkey(target.back());
    if (victim == nullptr) return Change{ERROR_FILE_NOT_FOUND, false};
    if (!victim->subkeys.empty()) return Change{ERROR_ACCESS_DENIED, false};
    parent->removeSubkey(target.back());
    return Change{ERROR_SUCCESS, true};
  });
}

// Locks the mutex for the batch's whole life; only the batch that finds depth zero commits.
WriteBatch::WriteBatch() {
  State& s = state();
  s.mutex.lock();
  outer_ = s.batchDepth == 0;
  ++s.batchDepth;
}

// Commits before the depth drops and the mutex is released, so other threads never see a
// half-written batch.
WriteBatch::~WriteBatch() {
  if (!done_) commit();
  State& s = state();
  --s.batchDepth;
  s.mutex.unlock();
}

LONG WriteBatch::commit() {
  // An inner batch only marks itself done; its changes ride on the outer one.
  if (done_ || !outer_) {
    done_ = true;
    return ERROR_SUCCESS;
  }
  done_ = true;
  LONG result = ERROR_SUCCESS;
  for (int i = 0; i < kHiveCount; ++i) {
    Hive& h = state().hives[i];
    if (!h.batchLock) continue;
    if (h.batchDirty) {
      const LONG r = store(i);
      // Each held lock is released even after a failed store; result keeps the last failure, and
      // that hive, with loaded false, is read again next time.
      if (r != ERROR_SUCCESS) result = r;
    }
    h.batchDirty = false;
    h.batchLock.reset();
  }
  return result;
}

// Any other handle gives index -1 and an empty path.
std::filesystem::path hivePath(HKEY root) { return pathOf(rootIndex(root)); }

std::error_code lastFileError() { return t_fileError; }

std::string hiveProblem(HKEY root) {
  const int index = rootIndex(root);
  if (index < 0) return {};
  std::lock_guard guard(state().mutex);
  // The result is ignored; a failed read clears `problem`, so this then answers empty.
  refresh(index, false);
  return state().hives[index].problem;
}

}  // namespace plat::registry
