#include "player/install/render_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orv::install {

RenderSpill::RenderSpill(const std::filesystem::path& folder) {
  m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

RenderSpill::~RenderSpill() {
  if (m_fd >= 0) ::close(m_fd);
}

bool RenderSpill::writeAt(std::uint64_t at, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(m_fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RenderSpill::readAt(std::uint64_t at, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(m_fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    at += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void RenderSpill::release(std::uint64_t at, std::uint64_t size) {
  // Advisory: a file system that cannot punch holes keeps the bytes until
  // the file is closed.
  (void)::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(size));
}

}  // namespace orv::install
