// Unpacking a container's tail: a thread of its own reads the stored or
// gzip tail and writes the working file through a block writer, while the
// calling thread reads the content up to what is written so far.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/file_io.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/temp_files.h"
#include "player/book/book_file_writer.h"
#include "player/book/packet_file.h"
#include "player/book/packet_tail.h"
#include "shared/gzip/strict_gzip.h"

namespace {

using tvgzip::Inflate;
using tvgzip::inflateGzip;

}  // namespace

// --- The tail -------------------------------------------------------------------

namespace {

// Each process unpacks into a folder of its own under the work folder,
// "p<process id>", so that what a killed installer left behind can be told
// from what a running one uses: the next unpacking removes the folders of
// processes that no longer run.
std::filesystem::path processFolder(const std::filesystem::path& work) {
  return work / ("p" + std::to_string(::getpid()));
}

void removeFoldersOfDeadProcesses(const std::filesystem::path& work) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(work, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 2 || name[0] != 'p' ||
        name.find_first_not_of("0123456789", 1) != std::string::npos || name.size() > 11)
      continue;
    const long pid = std::stol(name.substr(1));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) plat::fs::removeTree(e.path());
  }
}

}  // namespace

void COrv_PacketFile::RemoveLeftovers() const { removeFoldersOfDeadProcesses(GetWorkFolder()); }

namespace {

// Writes blocks of bytes to a file on a thread of its own, so that the
// thread that makes them never waits for the disk. At most `kBlocks`
// blocks wait at a time; `written` is called (on the writing thread) after
// each block is in the file.
class BlockWriter {
 public:
  static constexpr std::size_t kBlocks = 8;
  BlockWriter(plat::fs::File& out, std::function<void(std::size_t)> written)
      : m_out(out), m_written(std::move(written)), m_thread([this] { loop(); }) {}
  ~BlockWriter() { end(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // False once a write has failed.
  bool put(const unsigned char* bytes, std::size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_room.wait(lock, [&] { return m_failed || m_queue.size() < kBlocks; });
    if (m_failed) return false;
    std::vector<unsigned char> block;
    if (!m_spare.empty()) {
      block = std::move(m_spare.back());
      m_spare.pop_back();
    }
    block.assign(bytes, bytes + n);
    m_queue.push_back(std::move(block));
    m_work.notify_one();
    return true;
  }
  // The system's error of the write that failed (none while all went in).
  std::error_code error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }
  // Waits until every block is written; false when a write failed.
  bool end() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_work.notify_one();
    if (m_thread.joinable()) m_thread.join();
    return !m_failed;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_work.wait(lock, [&] { return m_ended || !m_queue.empty(); });
      if (m_queue.empty()) return;
      std::vector<unsigned char> block = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      const std::error_code ec = m_failed ? std::error_code() : m_out.write(block.data(), block.size());
      const bool ok = !m_failed && !ec;
      if (ok) m_written(block.size());
      lock.lock();
      if (!ok) m_failed = true;
      if (ec) m_error = ec;
      m_spare.push_back(std::move(block));
      m_room.notify_one();
    }
  }

  plat::fs::File& m_out;
  std::function<void(std::size_t)> m_written;
  std::mutex m_mutex;
  std::condition_variable m_work, m_room;
  std::deque<std::vector<unsigned char>> m_queue;
  std::vector<std::vector<unsigned char>> m_spare;
  bool m_ended = false;
  std::error_code m_error;
  std::atomic<bool> m_failed{false};
  std::thread m_thread;  // last: starts once the rest is made
};

}  // namespace

void COrv_PacketFile::RemoveContent() {
  m_unpacking.reset();  // stops and joins an unpacking under way
  if (m_content.isOpen()) m_content.close();
  if (!m_contentPath.empty()) {
    plat::fs::removeFile(m_contentPath);
    plat::fs::removeFolder(m_contentPath.parent_path());  // only when nothing else is left in it
  }
  m_contentPath.clear();
  m_contentLength = 0;
}

int COrv_PacketFile::ExtractContent() { return StartContent() ? FinishContent() : 0; }

int COrv_PacketFile::StartContent() {
  m_lastError = {};
  RemoveContent();
  if (!m_file.isOpen()) return 0;
  const std::uint8_t compression = GetCompression();
  if (compression > 1) {
    Report(1, kMsgCompression, std::string(), 561, 550);
    return 0;
  }
  // The tail must lie inside the file as the trailer describes it.
  std::int64_t a = GetEntryAreaSize(), t = GetDirectorySize(), g = GetTailSize();
  if (a < 0 || t < static_cast<std::int64_t>(kTrailerSize) || g < 0 ||
      static_cast<std::uint64_t>(kHeaderSize + a + t + g) > m_length) {
    Report(2, kMsgBadDownload, m_path, 521, 550);
    return 0;
  }
  const std::uint64_t tailPos = static_cast<std::uint64_t>(kHeaderSize + a + t);
  const std::uint64_t tailSize = static_cast<std::uint64_t>(g);
  if (compression == 0 && tailSize > m_tailLimit) {
    Report(2, kMsgBadFormat, m_path, 547, 550);
    return 0;
  }

  removeFoldersOfDeadProcesses(GetWorkFolder());
  const std::filesystem::path folder = processFolder(GetWorkFolder());
  plat::fs::TempFile temp;
  std::string prefix = GetTitle().empty() ? std::string("packet") : GetTitle();
  prefix += '_';
  // The work folder that cannot take the unpacked tail is told with the
  // system's reason (a full disk as such).
  const auto workFault = [&](std::error_code ec) {
    plat::fs::removeFolder(folder);
    Report(1, COrv_BookFileWriter::WriteFaultMessage(ec), COrv_BookFileWriter::WriteFaultDetail(folder.string(), ec), 537,
           550);
    return 0;
  };
  if (!plat::fs::ensureFolder(folder)) return workFault(std::make_error_code(std::errc::permission_denied));
  if (std::error_code ec = plat::fs::createTempFile(folder, prefix, temp)) return workFault(ec);
  auto u = std::make_unique<Unpacking>();
  if (std::error_code ec = u->out.open(temp.path, plat::fs::File::Mode::Create)) {
    plat::fs::removeFile(temp.path);
    return workFault(ec);
  }
  if (u->in.open(m_path, plat::fs::File::Mode::Read) || m_content.open(temp.path, plat::fs::File::Mode::Read)) {
    u.reset();
    if (m_content.isOpen()) m_content.close();
    plat::fs::removeFile(temp.path);
    plat::fs::removeFolder(folder);
    Report(1, kMsgCantOpen, GetName(), 537, 550);
    return 0;
  }
  m_contentPath = temp.path;

  Unpacking& w = *u;
  w.thread = std::thread([&w, path = m_path, temp = temp.path.string(), tailPos, tailSize, compression,
                          limit = m_tailLimit] {
    Unpacking::Fault fault;
    auto fail = [&](int kind, int message, const std::string& file, int first) {
      fault = {kind, message, file, first, 550};
    };
    // The unpacked tail could not be written: its reason, a full disk as such.
    auto writeFailed = [&](std::error_code ec) {
      fail(1, COrv_BookFileWriter::WriteFaultMessage(ec), COrv_BookFileWriter::WriteFaultDetail(temp, ec), 541);
    };
    std::uint64_t readPos = tailPos;
    auto readTail = [&](unsigned char* buf, std::size_t n) {
      std::size_t got = 0;
      const bool ok = !w.in.readAt(readPos, buf, n, got) && got == n;
      readPos += n;
      return ok;
    };
    // Readers see the bytes once they are in the file.
    BlockWriter writer(w.out, [&w](std::size_t n) {
      {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.produced += n;
      }
      w.progress.notify_all();
    });
    auto writeOut = [&](const unsigned char* buf, std::size_t n) { return !w.stop && writer.put(buf, n); };
    if (compression == 0) {
      std::vector<unsigned char> buf(kCopyBlock);
      for (std::uint64_t left = tailSize; left > 0 && !w.stop;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        if (!readTail(buf.data(), n)) {
          fail(1, kMsgCantOpen, path, 542);
          break;
        }
        if (!writeOut(buf.data(), n)) {
          writeFailed(writer.error());
          break;
        }
        left -= n;
      }
    } else {
      switch (inflateGzip(tailSize, limit, readTail, writeOut)) {
        case Inflate::Ok: break;
        case Inflate::Corrupt: fail(2, kMsgBadDownload, path, 545); break;
        case Inflate::ReadError: fail(1, kMsgCantOpen, path, 542); break;
        case Inflate::WriteError: writeFailed(writer.error()); break;
        case Inflate::TooLarge: fail(2, kMsgBadFormat, path, 547); break;
      }
    }
    const bool whole = writer.end();
    std::error_code ec = whole ? std::error_code() : writer.error();
    if (std::error_code closeEc = w.out.close(); !ec) ec = closeEc;
    if (fault.message == 0 && (!whole || ec)) writeFailed(ec);
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.fault = fault;
      w.done = true;
    }
    w.progress.notify_all();
  });
  m_unpacking = std::move(u);
  return 1;
}

int COrv_PacketFile::FinishContent() {
  if (!m_unpacking) return m_content.isOpen() ? 1 : 0;
  m_unpacking->thread.join();
  const Unpacking::Fault fault = m_unpacking->fault;
  m_unpacking.reset();
  if (fault.message == 0 && !m_content.size(m_contentLength)) return 1;
  const std::string file = fault.message != 0 ? fault.file : m_contentPath.string();
  RemoveContent();
  if (fault.message != 0)
    Report(fault.kind, fault.message, file, fault.first, fault.second);
  else
    Report(1, kMsgCantOpen, file, 537, 550);
  return 0;
}

bool COrv_PacketFile::WaitForContent(std::uint64_t end) {
  Unpacking& u = *m_unpacking;
  std::unique_lock<std::mutex> lock(u.mutex);
  while (u.produced < end) {
    if (u.done) return false;
    if (!u.progress.wait_for(lock, std::chrono::milliseconds(100), [&] { return u.done || u.produced >= end; }) &&
        m_contentWaiting) {
      lock.unlock();
      m_contentWaiting();
      lock.lock();
    }
  }
  return true;
}

bool COrv_PacketFile::ReadContentAt(std::uint64_t position, std::size_t count, void* buffer) {
  if (!m_content.isOpen()) return false;
  if (m_unpacking) {
    if (count > std::numeric_limits<std::uint64_t>::max() - position || !WaitForContent(position + count))
      return false;
  } else if (position > m_contentLength || count > m_contentLength - position) {
    return false;
  }
  std::size_t got = 0;
  return !m_content.readAt(position, buffer, count, got) && got == count;
}

