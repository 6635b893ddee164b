#pragma once
// What the container reader and the tail unpacker share: the state of an
// unpacking under way and the size of the blocks copied at a time.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fs/file_io.h"
#include "player/book/packet_file.h"

constexpr std::size_t kCopyBlock = 64 * 1024;

// The unpacking thread and what it shares with the calling thread. The
// thread reads the packet and writes the working file through handles of
// its own; the calling thread reads the working file through m_content up
// to `produced`.
struct COrv_PacketFile::Unpacking {
  struct Fault {
    int kind = 0, message = 0;
    std::string file;
    int first = 0, second = 0;
  };
  std::mutex mutex;
  std::condition_variable progress;  // more bytes, or the end
  std::uint64_t produced = 0;
  bool done = false;
  std::atomic<bool> stop{false};
  Fault fault;  // message 0: none
  plat::fs::File in, out;
  std::thread thread;

  ~Unpacking() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

