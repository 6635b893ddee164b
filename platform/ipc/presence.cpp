/*
 * Decides which process of this user holds a named class and carries requests to it over a local
 * socket. An open-file-description write lock on "<stem>.lock" picks the holder; only after taking
 * it does the holder clear any old socket and listen at <stem>. Each client request opens one
 * connection, sends one frame and waits for one reply frame. On the holder's side, each same-user
 * connection's bytes are buffered and cut into frames, and requests become Pending entries
 * acknowledged at once. flush hands them on in order only after announceReady; wait-for-ready
 * requests are parked in waiters_ until then. registerClass must come before announceReady, and
 * unregisterClass drops whatever is still queued or parked.
 */
#include "platform/ipc/presence.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/fs/fault.h"
#include "platform/ipc/runtime.h"

namespace plat::ipc {

namespace {

// The first byte of every request body, and the first byte of every reply body.
enum Kind : uint8_t { kWaitReady = 1, kActivate = 2, kClose = 3, kPost = 4 };
enum Reply : uint8_t { kAck = 0, kReady = 1 };

// The stem is the socket folder plus "/c" and the hash of the case-folded name, so names that
// differ only in case share one socket and one lock. An empty folder gives an empty stem, which
// every caller treats as "no class possible".
std::string classStem(const std::string& className, FolderFault* fault = nullptr) {
  const std::string folder = socketFolder(fault);
  if (folder.empty()) return {};
  return folder + "/c" + shortHash(foldCase(className));
}

// A non-zero value from takeFault is reported as if open had failed with that errno. O_NOFOLLOW
// refuses a symbolic link planted at the lock path; the file is created 0600 when missing.
int openLockFile(const std::string& path) {
  if (const int error = plat::fs::takeFault(plat::fs::FaultOp::Open, path)) {
    errno = error;
    return -1;
  }
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// True when some open file description holds the class lock.
bool lockHeld(const std::string& lockPath) {
  // No O_CREAT here: a lock file that does not exist means nobody has ever held the class in this
  // folder, so the answer is false.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // F_OFD_GETLK over the whole file (l_start and l_len zero) reports a conflicting lock of any
  // other open file description, including one of this same process, and leaves l_type as F_UNLCK
  // when there is none.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// A steady clock, so deadlines are not moved by changes to the wall clock.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Connects to the holder of a class. The holder listens right after taking
// the lock, so while the lock is held a refused connect is retried until the
// deadline. -1 when nobody holds the class or the time runs out.
int connectToHolder(const std::string& className, int64_t deadline) {
  const std::string stem = classStem(className);
  if (stem.empty()) return -1;
  for (;;) {
    // The lock is checked on every try, so the loop stops as soon as the holder is gone instead of
    // waiting out the deadline.
    if (!lockHeld(stem + ".lock")) return -1;
    const int fd = connectTo(stem);
    if (fd >= 0) return fd;
    if (nowMs() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Sends one request and waits for the reply of the given kind.
bool exchange(const std::string& className, const std::string& frame, uint8_t expected, int timeoutMs,
              bool* connected = nullptr) {
  // One deadline covers connecting, writing and reading; a negative timeout is treated as zero.
  const int64_t deadline = nowMs() + std::max(timeoutMs, 0);
  const int fd = connectToHolder(className, deadline);
  if (connected != nullptr) *connected = fd >= 0;
  if (fd < 0) return false;
  // Whatever time the connect left is passed on, clamped at zero so an overrun deadline means "no
  // waiting" rather than a negative timeout.
  bool ok = writeAll(fd, frame, static_cast<int>(std::max<int64_t>(deadline - nowMs(), 0)));
  if (ok) {
    auto reply = readFrame(fd, static_cast<int>(std::max<int64_t>(deadline - nowMs(), 0)));
    // 0xFF matches neither reply kind, so an empty reply body fails the comparison.
    uint8_t kind = 0xFF;
    ok = reply && FrameReader(*reply).u8(kind) && kind == expected;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Both paths are empty when no socket folder can be had; the lock path does not become ".lock"
// alone.
std::string classSocketPath(const std::string& className) { return classStem(className); }
std::string classLockPath(const std::string& className) {
  const std::string stem = classStem(className);
  return stem.empty() ? stem : stem + ".lock";
}

ClassPresence::ClassPresence(std::string className, PresenceHandler* handler, QObject* parent)
    : QObject(parent), className_(std::move(className)), handler_(handler) {}

// Unregistering here closes the lock descriptor, which is what releases the class for other
// processes.
ClassPresence::~ClassPresence() { unregisterClass(); }

ClassPresence::Result ClassPresence::registerClass() {
  // A second call on a holder is a no-op that reports First again.
  if (isRegistered()) return Result::First;
  fault_ = FolderFault();
  const std::string stem = classStem(className_, &fault_);
  if (stem.empty()) return Result::Failed;
  // What cannot be made in the folder is the folder's fault.
  const auto folderFault = [&](const std::string& reason) {
    // The folder named in the fault is the stem up to its last slash, the folder the lock and
    // socket were to be made in.
    fault_ = {FolderFault::Kind::System, stem.substr(0, stem.rfind('/')), reason};
    return Result::Failed;
  };
  const int fd = openLockFile(stem + ".lock");
  if (fd < 0) return folderFault(std::strerror(errno));
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // F_OFD_SETLK does not wait. The lock belongs to this open file description, so a second
  // ClassPresence in the same process conflicts with the first, unlike a classic POSIX record
  // lock.
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int err = errno;
    ::close(fd);
    // EAGAIN or EACCES means a conflicting lock exists, so another holder has the class; any other
    // errno is a folder fault.
    return (err == EAGAIN || err == EACCES) ? Result::Exists : folderFault(std::strerror(err));
  }
  // We hold the class: whatever socket is there was left by a process that
  // is gone.
  QLocalServer::removeServer(QString::fromStdString(stem));
  // The socket is removed and created only after the lock is taken, so two starting programs never
  // remove each other's live socket. Clients that find the lock before the listen are covered by
  // the retry in connectToHolder.
  server_ = new QLocalServer(this);
  // UserAccessOption limits the socket file to this user; connections are checked by peer
  // credentials as well.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(QString::fromStdString(stem))) {
    const std::string reason = server_->errorString().toStdString();
    delete server_;
    server_ = nullptr;
    ::close(fd);
    return folderFault(reason);
  }
  // lockFd_ is set only on success, so isRegistered stays false after every failed path and the
  // descriptor is closed there.
  connect(server_, &QLocalServer::newConnection, this, &ClassPresence::onNewConnection);
  lockFd_ = fd;
  return Result::First;
}

void ClassPresence::unregisterClass() {
  // Waiting sockets are released and undelivered requests are dropped without being handed to the
  // handler.
  if (!isRegistered()) return;
  for (QLocalSocket* w : waiters_) w->deleteLater();
  waiters_.clear();
  pending_.clear();
  const QString name = server_->fullServerName();
  server_->close();
  delete server_;
  server_ = nullptr;
  // The lock is released last, after the socket is closed and removed, so no other process can
  // take the class while this socket still listens.
  QLocalServer::removeServer(name);
  ::close(lockFd_);
  lockFd_ = -1;
  // Cleared so that a later registerClass starts not ready and holds requests again.
  ready_ = false;
}

void ClassPresence::onNewConnection() {
  // Drains every queued connection in one signal; server_ is tested each round because a handler
  // may have unregistered the class.
  while (server_ != nullptr && server_->hasPendingConnections()) {
    QLocalSocket* s = server_->nextPendingConnection();
    // A peer of another user is dropped before any of its bytes are read.
    if (!peerIsSameUser(static_cast<int>(s->socketDescriptor()))) {
      s->abort();
      s->deleteLater();
      continue;
    }
    connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadable(s); });
    // A disconnect removes the socket from waiters_ so announceReady never writes to a deleted
    // socket.
    connect(s, &QLocalSocket::disconnected, this, [this, s] {
      std::erase(waiters_, s);
      s->deleteLater();
    });
    // Bytes that arrived before readyRead was connected would otherwise wait for the next signal.
    if (s->bytesAvailable() > 0) onReadable(s);
  }
}

void ClassPresence::onReadable(QLocalSocket* s) {
  // Part of a frame left over from the previous read is kept on the socket itself, in its "tvbuf"
  // property.
  std::string buffer = s->property("tvbuf").toByteArray().toStdString();
  const QByteArray chunk = s->readAll();
  buffer.append(chunk.constData(), static_cast<size_t>(chunk.size()));
  bool bad = false;
  auto frames = takeFrames(buffer, bad);
  // A length over kMaxFrame ends the connection; nothing already buffered is delivered.
  if (bad) {
    s->abort();
    return;
  }
  // The remainder is stored back before the frames are handled, since handling may reenter this
  // socket's reading.
  s->setProperty("tvbuf", QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size())));
  for (const std::string& f : frames) handleFrame(s, f);
}

void ClassPresence::handleFrame(QLocalSocket* s, const std::string& body) {
  FrameReader r(body);
  uint8_t kind = 0;
  // An empty body is ignored with no reply.
  if (!r.u8(kind)) return;
  auto reply = [s](uint8_t code) {
    const std::string f = FrameWriter().u8(code).frame();
    s->write(f.data(), static_cast<qint64>(f.size()));
    s->flush();
  };
  switch (kind) {
    // No ack: the only reply to a wait is kReady, sent now or by announceReady, so the client's
    // wait ends at its own deadline if the holder never becomes ready.
    case kWaitReady:
      if (ready_)
        reply(kReady);
      else
        waiters_.push_back(s);
      return;
    case kActivate:
    case kClose:
      pending_.push_back(Pending{kind, 0, 0, false, {}});
      break;
    case kPost: {
      Pending p{kPost, 0, 0, false, {}};
      uint8_t hasAtom = 0;
      // Post body after the kind: u32 message, u64 wParam, u8 atom flag, then the atom text. If
      // any field is short, the request is dropped unanswered and the sender's exchange times out.
      if (!r.u32(p.message) || !r.u64(p.wParam) || !r.u8(hasAtom) || !r.str(p.atomText)) return;
      p.hasAtom = hasAtom != 0;
      pending_.push_back(std::move(p));
      break;
    }
    // Unknown kinds get no reply.
    default:
      return;
  }
  // The ack means the request was queued, not that the handler has run it.
  reply(kAck);
  // The request is handed on from the event loop, not from inside the
  // socket's signal: a handler may run a loop of its own (a box, a dialog),
  // during which the sender goes and its socket is deleted, and the socket
  // must not be under the stack when that happens.
  if (ready_) QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void ClassPresence::announceReady() {
  // Repeated calls do nothing, and a presence that holds no class never becomes ready.
  if (ready_ || !isRegistered()) return;
  ready_ = true;
  // Each parked waiter gets its own kReady frame; the sockets stay open until their clients close
  // them.
  for (QLocalSocket* w : waiters_) {
    const std::string f = FrameWriter().u8(kReady).frame();
    w->write(f.data(), static_cast<qint64>(f.size()));
    w->flush();
  }
  waiters_.clear();
  // Delivered directly here rather than queued, so held requests have reached the handler when
  // announceReady returns.
  flush();
}

void ClassPresence::flush() {
  if (delivering_) return;  // a handler that pumps the loop must not reorder
  delivering_ = true;
  // A handler may delete this object; the QPointer turns that into an end of the loop with no
  // member touched afterwards.
  QPointer<ClassPresence> self(this);
  // ready_ is tested on every round, so a handler that unregisters the class stops the rest of the
  // delivery.
  while (self && ready_ && !pending_.empty()) {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    deliver(p);
  }
  if (self) delivering_ = false;
}

void ClassPresence::deliver(const Pending& p) {
  // Without a handler, requests are acknowledged but dropped.
  if (handler_ == nullptr) return;
  switch (p.kind) {
    case kActivate:
      handler_->onActivate();
      break;
    case kClose:
      handler_->onClose();
      break;
    case kPost: {
      ATOM atom = 0;
      // The atom is made in this process from the sender's text; per PresenceHandler, the handler
      // deletes it.
      if (p.hasAtom) atom = GlobalAddAtom(p.atomText.c_str());
      handler_->onMessage(p.message, p.wParam, atom);
      break;
    }
    default:
      break;
  }
}

// Probes the lock only; no connection is made, so a holder that has not yet started listening is
// still found.
bool findClass(const std::string& className) {
  const std::string lock = classLockPath(className);
  return !lock.empty() && lockHeld(lock);
}

uint32_t waitForReady(const std::string& className, int timeoutMs) {
  bool connected = false;
  if (exchange(className, FrameWriter().u8(kWaitReady).frame(), kReady, timeoutMs, &connected))
    return WAIT_OBJECT_0;
  // connected tells "a holder exists but did not answer kReady in time" from "nobody holds the
  // class".
  return connected ? WAIT_TIMEOUT : WAIT_FAILED;
}

uint32_t waitForStartedProgram(const std::string& className, int64_t pid, int timeoutMs,
                               const std::function<void()>& between) {
  // Each try spends up to 250 ms in waitForReady, so the end can come up to one try past
  // timeoutMs: with 300 ms against a silent holder, the check fails only after the second try,
  // about 510 ms in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    // The program takes its class a moment after it starts.
    if (findClass(className) && waitForReady(className, 250) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    // Only ESRCH counts as ended; an EPERM from kill leaves the process treated as still running.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return WAIT_FAILED;
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    // Runs once per round, after the checks and before the pause.
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool requestActivate(const std::string& className, int timeoutMs) {
  return exchange(className, FrameWriter().u8(kActivate).frame(), kAck, timeoutMs);
}

bool requestClose(const std::string& className, int timeoutMs) {
  return exchange(className, FrameWriter().u8(kClose).frame(), kAck, timeoutMs);
}

bool postRegisteredMessage(const std::string& className, UINT message, uint64_t wParam, ATOM atom, int timeoutMs) {
  std::string text;
  if (atom != 0) {
    text = globalAtomText(atom);
    // A non-zero atom that has no text fails at once, without connecting.
    if (text.empty()) return false;  // an atom that names nothing
  }
  // The flag and a string are always written; with no atom the string is empty, and the holder
  // reads the flag to know whether to make an atom.
  const std::string frame =
      FrameWriter().u8(kPost).u32(message).u64(wParam).u8(atom != 0 ? 1 : 0).str(text).frame();
  return exchange(className, frame, kAck, timeoutMs);
}

}  // namespace plat::ipc
