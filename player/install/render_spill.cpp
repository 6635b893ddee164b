#include "player/install/render_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orv::install {
namespace {

// The whole pages inside [at, at + size) are dropped; the bytes around
// them may still be read by a neighbour.
void punch(int fd, std::uint64_t at, std::uint64_t size) {
  constexpr std::uint64_t kPage = 4096;
  const std::uint64_t from = (at + kPage - 1) / kPage * kPage, to = (at + size) / kPage * kPage;
  if (fd < 0 || to <= from) return;
  (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                    static_cast<off_t>(to - from));
}

// A positioned read or write (pread, pwrite) carried on until every byte went
// through: either may move fewer bytes than asked, or be interrupted.
template <typename Byte, typename Io>
bool wholeAt(Io io, int fd, Byte* p, std::size_t size, std::uint64_t at) {
  while (size > 0) {
    const ssize_t n = io(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RenderSpill::RenderSpill(const std::filesystem::path& folder) {
  m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

RenderSpill::~RenderSpill() {
  if (m_fd >= 0) ::close(m_fd);
}

bool RenderSpill::writeAt(std::uint64_t at, const void* data, std::size_t size) {
  return wholeAt(::pwrite, m_fd, static_cast<const char*>(data), size, at);
}

bool RenderSpill::readAt(std::uint64_t at, void* data, std::size_t size) {
  return wholeAt(::pread, m_fd, static_cast<char*>(data), size, at);
}

// Advisory: a file system that cannot punch holes keeps the bytes until
// the file is closed.
void RenderSpill::release(std::uint64_t at, std::uint64_t size) { punch(m_fd, at, size); }

SpentRegions::SpentRegions(const std::filesystem::path& file)
    : m_fd(file.empty() ? -1 : ::open(file.c_str(), O_WRONLY | O_CLOEXEC)) {}

SpentRegions::~SpentRegions() {
  if (m_fd >= 0) ::close(m_fd);
}

void SpentRegions::release(std::uint64_t at, std::uint64_t size) { punch(m_fd, at, size); }

}  // namespace orv::install
