/*
 * Finds or creates this user's private socket folder for the current configuration root and
 * shortens names into it by hashing. It also makes client connections that check the peer's user,
 * and carries length-prefixed little-endian frames. socketFolder prefers a folder under
 * XDG_RUNTIME_DIR and falls back to a per-user folder under /tmp (or the test override) when that
 * path is missing or too long for a socket address. FrameWriter and FrameReader build and parse
 * bodies, takeFrames cuts complete bodies off a growing buffer, and writeAll and readFrame give
 * deadline-bounded blocking I/O on plain descriptors.
 */
#include "platform/ipc/runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/fs/config_root.h"
#include "platform/fs/fault.h"

namespace plat::ipc {

namespace {

// Longest folder we put sockets in: leaves room for a name of up to 40 bytes.
constexpr size_t kMaxFolder = sizeof(sockaddr_un{}.sun_path) - 42;

// Always returns false so callers can return its result; the reason text is filled only for System
// faults.
bool fail(FolderFault* fault, const std::string& folder, FolderFault::Kind kind, int error = 0) {
  if (fault != nullptr)
    *fault = {kind, folder, kind == FolderFault::Kind::System ? std::string(std::strerror(error)) : std::string()};
  return false;
}

// Checks that `path` is a folder of this user's own and fills `st`. A link
// is refused unless `followLink` (a runtime folder may be a link the
// system made).
bool ownedFolder(const std::string& path, bool followLink, struct stat& st, FolderFault* fault) {
  // stat follows a link (used for the runtime folder itself), lstat does not, so a link in place
  // of one of our folders is not a directory and is refused with ENOTDIR.
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return fail(fault, path, FolderFault::Kind::System, errno);
  if (!S_ISDIR(st.st_mode)) return fail(fault, path, FolderFault::Kind::System, ENOTDIR);
  if (st.st_uid != ::getuid()) return fail(fault, path, FolderFault::Kind::ForeignOwner);
  return true;
}

// Creates `path` (one level) as 0700 when missing and checks that it is a
// real folder of ours that nobody else can enter.
bool privateFolder(const std::string& path, FolderFault* fault) {
  // A non-zero value from takeFault is reported as if mkdir had failed with it. EEXIST is not an
  // error, because the existing entry is checked next.
  int error = plat::fs::takeFault(plat::fs::FaultOp::MakeFolder, path);
  if (error == 0 && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) error = errno;
  if (error != 0) return fail(fault, path, FolderFault::Kind::System, error);
  struct stat st {};
  if (!ownedFolder(path, false, st, fault)) return false;
  // Any group or other bit is cleared, so a folder found at 0755 is narrowed to 0700; owner bits
  // are not looked at.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    return fail(fault, path, FolderFault::Kind::System, errno);
  return true;
}

// Where the folders used without a runtime folder go: /tmp, whose path is
// short enough for any socket address.
std::string topFolder() {
  // The override is used only when it is an absolute path, and the user id keeps users apart.
  const char* top = std::getenv(kSocketTopVariable);
  return std::string(top != nullptr && *top == '/' ? top : "/tmp") + "/talvane-" + std::to_string(::getuid());
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string shortHash(std::string_view text) {
  // FNV-1a over the bytes: each byte is xored in, then the state is multiplied by the prime.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the right, lowest nibble first, so the result is always exactly 16 hex digits with
  // leading zeros.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = digits[h & 15];
  return out;
}

// Only ASCII letters change; other bytes, including UTF-8 sequences, are copied as they are.
std::string foldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string socketFolder(FolderFault* fault) {
  // One folder per configuration root: two roots of the same user get different hashes and so
  // never see each other's classes.
  const std::string rootKey = shortHash(plat::fs::configRoot().lexically_normal().string());
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && *xdg == '/') {
    const std::string base = xdg;
    const std::string folder = base + "/talvane-" + rootKey;
    // A runtime folder of someone else (as su leaves it) is not used: its
    // owner could replace what we put there.
    struct stat st {};
    // With sun_path at 108 bytes, kMaxFolder is 66, and the longest name used (a 16-digit hash
    // plus a few characters) still fits after it.
    if (folder.size() <= kMaxFolder)
      return ownedFolder(base, true, st, fault) && privateFolder(folder, fault) ? folder : std::string();
    // Too deep for a socket address: a short folder of our own stands in,
    // named after the one it replaces so that separate runtime folders stay apart.
    const std::string top = topFolder();
    const std::string alt = top + "/" + shortHash(folder);
    if (privateFolder(top, fault) && privateFolder(alt, fault)) return alt;
    return {};
  }
  // Without a runtime folder: <top>/<root hash>, both levels private.
  const std::string top = topFolder();
  const std::string folder = top + "/" + rootKey;
  if (privateFolder(top, fault) && privateFolder(folder, fault)) return folder;
  return {};
}

bool peerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the credentials the peer had when the connection was made; if they cannot be
  // read, the peer is refused.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

int connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zero-filled, so keeping the path shorter than sun_path leaves it
  // NUL-terminated.
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The client refuses a listener of another user too, so a socket planted by someone else is
  // never talked to.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !peerIsSameUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FrameWriter& FrameWriter::u8(uint8_t v) {
  body_.push_back(static_cast<char>(v));
  return *this;
}
FrameWriter& FrameWriter::u32(uint32_t v) {
  // Little-endian: the lowest byte goes first.
  for (int i = 0; i < 4; ++i) body_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return *this;
}
FrameWriter& FrameWriter::u64(uint64_t v) {
  // The low 32 bits go first, then the high 32, matching FrameReader::u64.
  u32(static_cast<uint32_t>(v));
  return u32(static_cast<uint32_t>(v >> 32));
}
FrameWriter& FrameWriter::str(std::string_view s) {
  u32(static_cast<uint32_t>(s.size()));
  body_.append(s);
  return *this;
}
std::string FrameWriter::frame() const {
  std::string out;
  // The length counts the body only; the 4-byte prefix is not included.
  const uint32_t n = static_cast<uint32_t>(body_.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out += body_;
  return out;
}

bool FrameReader::u8(uint8_t& v) {
  if (p_.empty()) return false;
  v = static_cast<uint8_t>(p_[0]);
  p_.remove_prefix(1);
  return true;
}
bool FrameReader::u32(uint32_t& v) {
  if (p_.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(p_[static_cast<size_t>(i)])) << (8 * i);
  p_.remove_prefix(4);
  return true;
}
bool FrameReader::u64(uint64_t& v) {
  uint32_t lo = 0, hi = 0;
  if (!u32(lo) || !u32(hi)) return false;
  v = (static_cast<uint64_t>(hi) << 32) | lo;
  return true;
}
bool FrameReader::str(std::string& s) {
  uint32_t n = 0;
  // A string longer than what is left fails, so a bad length never reads past the body.
  if (!u32(n) || n > p_.size()) return false;
  s.assign(p_.substr(0, n));
  p_.remove_prefix(n);
  return true;
}

std::vector<std::string> takeFrames(std::string& buffer, bool& bad) {
  std::vector<std::string> out;
  size_t pos = 0;
  bad = false;
  // Each round needs a full 4-byte prefix; fewer bytes are left for the next call.
  while (buffer.size() - pos >= 4) {
    FrameReader r(std::string_view(buffer).substr(pos, 4));
    uint32_t n = 0;
    r.u32(n);
    // An oversized length marks the buffer bad; frames taken before it are still returned.
    if (n > kMaxFrame) {
      bad = true;
      break;
    }
    // An incomplete body stops the loop: with prefix 3, three body bytes and then two bytes of the
    // next prefix, one body is returned and two bytes remain.
    if (buffer.size() - pos - 4 < n) break;
    out.emplace_back(buffer.substr(pos + 4, n));
    pos += 4 + n;
  }
  // Only the consumed bytes are removed, so a partial frame stays at the front.
  buffer.erase(0, pos);
  return out;
}

bool writeAll(int fd, std::string_view bytes, int timeoutMs) {
  // A negative timeout means zero: bytes are sent while the socket takes them, with no waiting.
  const int64_t deadline = nowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT lets poll,
    // not send, do the waiting so the deadline holds.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // An interrupted send is retried at once, without using up any wait.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Only a full socket leads here; it then waits for room, at most until the deadline.
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

std::optional<std::string> readFrame(int fd, int timeoutMs) {
  const int64_t deadline = nowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  std::string buffer;
  for (;;) {
    bool bad = false;
    auto frames = takeFrames(buffer, bad);
    if (bad) return std::nullopt;
    // Only the first frame is returned; any bytes read past it are dropped with the local buffer.
    if (!frames.empty()) return frames.front();
    const int64_t left = deadline - nowMs();
    // At exactly zero time left, one non-blocking poll is still made, so bytes already waiting are
    // read even with timeout 0.
    if (left < 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    // A poll that times out (0) or fails with anything other than EINTR ends the read.
    if (r <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // A read that found nothing after all goes back to polling.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // recv returning 0 means the peer closed before a whole frame arrived.
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace plat::ipc
