// Global memory blocks: movable, lockable blocks of bytes behind handles,
// always zero-filled, with a count of failures a test can ask for.

#include "platform/win/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/window_state.h"

namespace plat::win {

using namespace core;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto& st = S();
  if (st.failGlobal > 0 || bytes > (std::size_t{1} << 31)) {
    if (st.failGlobal > 0) --st.failGlobal;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_shared<GlobalBlock>();
  // Always zero-filled, so no caller reads garbage; calloc takes large
  // blocks as fresh zero pages, so a page is touched only when used.
  b->data.reset(static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(bytes, 1), 1)));
  if (!b->data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->size = bytes;
  b->flags = flags;
  return reinterpret_cast<HGLOBAL>(st.globals.add(b));
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, std::size_t bytes, UINT flags) {
  auto& st = S();
  GlobalBlock* b = st.globals.raw(reinterpret_cast<std::uintptr_t>(mem));
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
    return mem;
  }
  if (st.failGlobal > 0 || bytes > (std::size_t{1} << 31)) {
    if (st.failGlobal > 0) --st.failGlobal;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // realloc keeps the bytes and, for a large block, moves its pages
  // without copying them; only the part beyond the old size is zeroed.
  auto* grown = static_cast<std::uint8_t*>(std::realloc(b->data.get(), std::max<std::size_t>(bytes, 1)));
  if (!grown) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  (void)b->data.release();
  b->data.reset(grown);
  if (bytes > b->size) std::memset(grown + b->size, 0, bytes - b->size);
  b->size = bytes;
  return mem;
}

void* GlobalLock(HGLOBAL mem) {
  GlobalBlock* b = S().globals.raw(reinterpret_cast<std::uintptr_t>(mem));
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->locks < static_cast<int>(GMEM_LOCKCOUNT)) ++b->locks;
  return b->data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* b = S().globals.raw(reinterpret_cast<std::uintptr_t>(mem));
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (b->locks > 0) --b->locks;
  SetLastError(ERROR_SUCCESS);
  return b->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL mem) {
  GlobalBlock* b = S().globals.raw(reinterpret_cast<std::uintptr_t>(mem));
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL mem) {
  GlobalBlock* b = S().globals.raw(reinterpret_cast<std::uintptr_t>(mem));
  return b ? static_cast<UINT>(b->locks) : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!S().globals.remove(reinterpret_cast<std::uintptr_t>(mem))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return nullptr;
}

}  // namespace plat::win
