#pragma once
// RenderSpill: an unnamed scratch file where the workers of an installation
// put their renderings as they make them, so that a rendering waiting for
// its turn to be stored holds no memory. The file has no name: it is gone
// once closed, whatever way the process ends.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace orv::install {

class RenderSpill {
 public:
  // An unnamed file in `folder`; !isOpen() when the system cannot make one
  // there (the renderings are then held in memory).
  explicit RenderSpill(const std::filesystem::path& folder);
  ~RenderSpill();
  RenderSpill(const RenderSpill&) = delete;
  RenderSpill& operator=(const RenderSpill&) = delete;

  bool isOpen() const { return m_fd >= 0; }
  // A region of `size` bytes of its own: any thread may ask.
  std::uint64_t reserve(std::uint64_t size) { return m_end.fetch_add(size); }
  // Thread-safe; false when not every byte could be written or read.
  bool writeAt(std::uint64_t at, const void* data, std::size_t size);
  bool readAt(std::uint64_t at, void* data, std::size_t size);
  // The region is no longer needed: its disk space and cached pages go.
  void release(std::uint64_t at, std::uint64_t size);

 private:
  int m_fd = -1;
  std::atomic<std::uint64_t> m_end{0};
};

// A file whose bytes are read once (the unpacked tail, a recording at a
// time): the bytes read give their disk space and cached pages back at
// once, so that the memory they held serves the writes that follow. Every
// call is advisory: a file that cannot be opened or punched keeps its
// bytes until it is removed.
class SpentRegions {
 public:
  explicit SpentRegions(const std::filesystem::path& file);
  ~SpentRegions();
  SpentRegions(const SpentRegions&) = delete;
  SpentRegions& operator=(const SpentRegions&) = delete;
  // Bytes [at, at + size) will not be read again.
  void release(std::uint64_t at, std::uint64_t size);

 private:
  int m_fd = -1;
};

}  // namespace orv::install
