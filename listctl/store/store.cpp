/*
 * The row store behind a list-box control. Items are LbxItem records held in pages of
 * kItemsPerPage, reached through rec(). growTo, lbxInsertRecords and lbxRemoveRecords grow and
 * shrink the capacity in steps of 100 records, and moveRange shifts records while the caret,
 * anchor and last-added indexes follow their items. An item's content is the owner's value on an
 * owner-drawn list, a single text block with a length header, or an array of cells placed by the
 * columns' data indexes; buildContent makes it and releaseContent frees it. Sorting reads keys
 * through activeKeys and compareKey: binary search places one new item, and lbxResort stable-sorts
 * the whole list. lbxStoreMessage maps list-box messages onto these operations.
 */
#include "listctl/store/store.h"

#include <QChar>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "listctl/core/dispatch.h"
#include "listctl/core/library.h"
#include "listctl/store/collate.h"
#include "platform/text/collation.h"
#include "platform/win/window.h"

namespace lindra {

namespace pw = plat::win;

namespace {

// Codes of the list-box notifications the store sends.
constexpr int kLbnErrSpace = -2;

// The owner's record of a deleted owner-drawn item.
struct DeleteItemRecord {
  // The field order matters: the owner reads this record through the lParam of WM_DELETEITEM.
  UINT CtlType, CtlID, itemID;
  HWND hwndItem;
  pw::ULONG_PTR itemData;
};

// Only the fixed owner-draw style counts; such items hold the owner's value instead of text.
bool ownerDrawn(const LbxInstance* inst) { return (inst->style & LBS_OWNERDRAWFIXED) != 0; }
// Single selection means neither the extended nor the multiple selection style bit is set.
bool singleSel(const LbxInstance* inst) { return !(inst->style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)); }
// Indexes here are never negative: unsigned division is the shorter code.
int pageOf(int i) { return static_cast<int>(static_cast<unsigned>(i) / kItemsPerPage); }
// Item i lives at pages[i / kItemsPerPage][i % kItemsPerPage].
int slotOf(int i) { return static_cast<int>(static_cast<unsigned>(i) % kItemsPerPage); }
// Every page holds kItemsPerPage records except the last below `capacity`, which holds the
// remainder; callers only ask for pages below the needed count.
int pageRecords(int capacity, int page) { return std::min(kItemsPerPage, capacity - page * kItemsPerPage); }

// rec checks no bounds: callers pass an index below the capacity.
LbxItem& rec(const LbxInstance* inst, int i) { return inst->store.pages[pageOf(i)][slotOf(i)]; }

void repaint(LbxInstance* inst) {
  // A list with no window, or whose window is gone, is neither updated nor invalidated.
  if (!inst->hwnd || !pw::IsWindow(inst->hwnd)) return;
  // The scroll bars follow the items (one run for many changes).
  postPending(inst, 0x609);
  // While kStyleNoRedraw is set, the scroll update is still posted but nothing is invalidated.
  if (!(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(inst->hwnd, nullptr, pw::TRUE);
}

void notifyErrSpace(LbxInstance* inst) {
  // The error-space notification goes to the owner only when the list has LBS_NOTIFY.
  if (inst->style & LBS_NOTIFY) notifyCommand(inst, static_cast<unsigned>(kLbnErrSpace));
}

// Both remembered search positions go back to -1; callers reset them whenever the items change.
void clearSearch(LbxInstance* inst) { inst->store.searchPos[0] = inst->store.searchPos[1] = -1; }

// Copies a range of records between two places of the store, page by page;
// overlapping ranges are handled in the direction of the move.
void moveRange(LbxInstance* inst, int src, int dst, int len) {
  if (len <= 0 || src == dst) return;
  // Moving toward higher indexes copies from the end backwards, so that overlapping source records
  // are read before they are overwritten.
  if (dst > src) {
    int s = src + len - 1, d = dst + len - 1;
    while (len > 0) {
      // A chunk never crosses the start of a page on either side. Example: with s at slot 2 and d
      // at slot 5, the chunk is at most 3 records.
      const int chunk = std::min({len, slotOf(s) + 1, slotOf(d) + 1});
      // memmove covers an overlap of the source and destination on the same page.
      std::memmove(&rec(inst, d - chunk + 1), &rec(inst, s - chunk + 1), chunk * sizeof(LbxItem));
      s -= chunk, d -= chunk, len -= chunk;
    }
  } else {
    int s = src, d = dst;
    while (len > 0) {
      // Forward copies stop at the end of whichever page ends first. Example: s at the page's last
      // slot gives chunks of 1 until s reaches a new page.
      const int chunk = std::min({len, kItemsPerPage - slotOf(s), kItemsPerPage - slotOf(d)});
      std::memmove(&rec(inst, d), &rec(inst, s), chunk * sizeof(LbxItem));
      s += chunk, d += chunk, len -= chunk;
    }
  }
}

void zeroRecords(LbxInstance* inst, int pos, int n, bool defaultHeight) {
  // Only records below the capacity may be passed here; rec does no checks.
  for (int i = pos; i < pos + n; ++i) {
    LbxItem& r = rec(inst, i);
    std::memset(&r, 0, sizeof r);
    // -1 is the height lbxSetRowHeight gives an item that has no height of its own.
    if (defaultHeight) r.rowHeight = -1;
  }
}

// Grows the page table and the pages to hold `newCap` records.
bool growTo(LbxInstance* inst, int newCap) {
  LbxStore& s = inst->store;
  MemPool* pool = libraryPool();
  // Without a pool nothing is touched and the growth fails.
  if (!pool) return false;
  // Pages are counted by rounding up, so a capacity just past a page boundary needs one more page.
  const int pagesNeeded = (newCap + kItemsPerPage - 1) / kItemsPerPage;
  if (pagesNeeded > s.pageCount) {
    // The table grows zero-filled, so a slot stays null until its page is allocated.
    const std::size_t bytes = static_cast<std::size_t>(pagesNeeded) * sizeof(LbxItem*);
    auto** table = static_cast<LbxItem**>(s.pages ? PoolRealloc(s.pages, bytes, kAllocZero)
                                                  : PoolAlloc(pool, bytes, kAllocZero));
    if (!table) return false;
    s.pages = table;
  }
  for (int k = 0; k < pagesNeeded; ++k) {
    const int want = pageRecords(newCap, k);
    // `have` is what the page held at the old capacity; pages that do not exist yet held nothing.
    const int have = k < s.pageCount ? pageRecords(s.capacity, k) : 0;
    // A page that already holds as many records as it needs is left alone.
    if (k < s.pageCount && want <= have) continue;
    const std::size_t bytes = static_cast<std::size_t>(want) * sizeof(LbxItem);
    // Growing by steps of 100 (items added one at a time), a page keeps room
    // ahead of the capacity: the first page doubles, later pages (a long
    // list) are taken whole. Each page is then copied a few times, not once
    // per 100 items. A batch takes exactly what it needs.
    const bool stepping = newCap == s.capacity + 100;
    if (k < s.pageCount) {
      // PoolSize gives the real block size, so room reserved by an earlier step can already cover
      // `want`.
      const auto room = static_cast<std::size_t>(PoolSize(s.pages[k])) / sizeof(LbxItem);
      if (room >= static_cast<std::size_t>(want)) continue;
      const std::size_t ahead =
          stepping ? std::min<std::size_t>(kItemsPerPage, std::max<std::size_t>(want, 4 * room)) : want;
      void* p = PoolRealloc(s.pages[k], ahead * sizeof(LbxItem), kAllocZero);
      if (!p) return false;
      s.pages[k] = static_cast<LbxItem*>(p);
      // The capacity now covers this page's new records: a failure later
      // leaves them unused but owned.
    } else {
      // A new page after the first is taken whole while stepping; the first page and batch growth
      // take only what is needed.
      const std::size_t take = stepping && k > 0 ? kItemsPerPage * sizeof(LbxItem) : bytes;
      void* p = PoolAlloc(pool, take, kAllocZero);
      // If the whole page cannot be had, the exact size is tried before failing.
      if (!p && take != bytes) p = PoolAlloc(pool, bytes, kAllocZero);
      if (!p) return false;
      s.pages[k] = static_cast<LbxItem*>(p);
      // pageCount rises as soon as each page exists, so a failure on a later page leaves the
      // earlier ones recorded.
      s.pageCount = k + 1;
    }
  }
  return true;
}

// Text blocks: see kTextHeader.
char* copyText(const char* text, std::size_t n) {
  // This refuses any length whose header, text and NUL would not fit the 32-bit length field.
  if (n > UINT32_MAX - kTextHeader - 1) return nullptr;
  // The zero fill gives the text its terminating NUL.
  auto* b = static_cast<char*>(PoolAlloc(libraryPool(), kTextHeader + n + 1, kAllocZero));
  if (!b) return nullptr;
  const auto len = static_cast<std::uint32_t>(n);
  // The length goes into the header ahead of the text; the caller gets the pointer just past the
  // header.
  std::memcpy(b, &len, sizeof len);
  std::memcpy(b + kTextHeader, text, n);
  return b + kTextHeader;
}

char* copyText(const char* text) { return copyText(text, std::strlen(text)); }

void freeText(char* p) {
  // Only pointers from copyText may be passed: the header is stepped back over. A null pointer is
  // ignored.
  if (p) PoolFree(p - kTextHeader);
}

std::string_view cellText(const LbxCell& c) {
  if (!c.text) return {};
  // Caller-owned texts are read up to their NUL; stored texts go through lbxStoredText.
  return (c.flags & kCellCallerText) ? std::string_view(c.text) : lbxStoredText(c.text);
}

int cellSlots(const LbxInstance* inst) {
  int n = inst->store.columnCount;
  // The array must reach the largest data index. Example: two columns with data indexes {3, 0}
  // need 4 slots.
  for (int k = 0; k < inst->store.columnCount; ++k) n = std::max(n, inst->store.dataIndex[k] + 1);
  return n;
}

void freeCells(LbxInstance* inst, LbxCell* cellArr, int n) {
  for (int k = 0; k < n; ++k) {
    // Attributes are released through the hook only when one is installed; caller-owned texts are
    // never freed.
    if (cellArr[k].attr && storeHooks().releaseAttr) storeHooks().releaseAttr(inst, cellArr[k].attr);
    if (!(cellArr[k].flags & kCellCallerText)) freeText(cellArr[k].text);
  }
  PoolFree(cellArr);
}

// Releases content only (owner notification for owner-drawn lists).
void releaseContent(LbxInstance* inst, int index, LbxItem& r) {
  // An owner-drawn item's value belongs to the owner: the owner is told through WM_DELETEITEM and
  // the store frees nothing.
  if (ownerDrawn(inst)) {
    if (HWND target = notifyTargetOf(inst); target && pw::IsWindow(target)) {
      DeleteItemRecord d{ODT_LISTBOX, inst->controlId, static_cast<UINT>(index), inst->hwnd, r.content};
      pw::SendMessage(target, pw::WM_DELETEITEM, inst->controlId, reinterpret_cast<LPARAM>(&d));
    }
  } else if (r.cellCount) {
    freeCells(inst, reinterpret_cast<LbxCell*>(r.content), r.cellCount);
  } else {
    freeText(reinterpret_cast<char*>(r.content));
  }
  // Resetting the content means a second release of the same record frees nothing.
  r.content = 0;
  r.cellCount = 0;
}

// Makes the content of a new item from a text. false when memory fails
// (nothing is left allocated).
bool buildContent(LbxInstance* inst, const char* text, LbxItem& r) {
  // The item starts empty, so a failure leaves nothing to release.
  r.content = 0;
  r.cellCount = 0;
  if (ownerDrawn(inst)) {
    // The owner's value is kept as the pointer value itself, with nothing copied.
    r.content = reinterpret_cast<std::uintptr_t>(text);
    return true;
  }
  // A null text gives an item with no content.
  if (!text) return true;
  if (inst->store.columnCount == 0) {
    char* p = copyText(text);
    if (!p) return false;
    r.content = reinterpret_cast<std::uintptr_t>(p);
    return true;
  }
  const int nSlots = cellSlots(inst);
  auto* cellArr = static_cast<LbxCell*>(PoolAlloc(libraryPool(), nSlots * sizeof(LbxCell), kAllocZero));
  if (!cellArr) return false;
  // A separator of 0 means tab.
  const char sep = inst->store.separator ? static_cast<char>(inst->store.separator) : '\t';
  const char* p = text;
  // The text is split into at most columnCount pieces, and anything past the last column is
  // dropped. Example: two columns and "a\tb\tc" store "a" and "b".
  for (int k = 0; k < inst->store.columnCount; ++k) {
    const char* end = std::strchr(p, sep);
    const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // An empty piece leaves its cell null.
    if (len > 0) {
      char* t = copyText(p, len);
      if (!t) {
        // The cells filled so far are freed; the null ones are skipped by freeText.
        freeCells(inst, cellArr, nSlots);
        return false;
      }
      cellArr[inst->store.dataIndex[k]].text = t;
    }
    // A text with fewer pieces than columns leaves the remaining cells empty.
    if (!end) break;
    p = end + 1;
  }
  r.content = reinterpret_cast<std::uintptr_t>(cellArr);
  // The cell count fits 16 bits because lbxSetColumns caps every data index below kMaxColumns.
  r.cellCount = static_cast<std::uint16_t>(nSlots);
  return true;
}

// The text a key reads from an item, without copying when it can.
std::string_view keyText(const LbxInstance* inst, const LbxItem& r, int dataIndex, std::string& scratch) {
  // Owner-drawn items have no text, so every key compares them as equal.
  if (ownerDrawn(inst)) return {};
  if (r.cellCount == 0) {
    const char* t = reinterpret_cast<const char*>(r.content);
    // A plain-text item has only data index 0; -1 or 0 both give its whole text.
    if (dataIndex > 0) return {};
    return lbxStoredText(t);
  }
  const auto* cellArr = reinterpret_cast<const LbxCell*>(r.content);
  if (dataIndex >= 0) {
    // A cell past the array reads as empty.
    if (dataIndex >= r.cellCount) return {};
    return cellText(cellArr[dataIndex]);
  }
  // Index -1 on a cell item joins the row into `scratch` in column order with tabs. Example: data
  // indexes {1, 0} and cells "x", "y" give "y\tx".
  scratch.clear();
  // With no columns left, the cells are joined in slot order.
  const int n = inst->store.columnCount ? inst->store.columnCount : r.cellCount;
  for (int k = 0; k < n; ++k) {
    const int di = inst->store.columnCount ? inst->store.dataIndex[k] : k;
    if (k) scratch += '\t';
    if (di < r.cellCount) scratch += cellText(cellArr[di]);
  }
  // The view points into `scratch` and holds only until that string is reused.
  return scratch;
}

// The keys the list sorts by now; empty when it does not sort.
int activeKeys(const LbxInstance* inst, LbxSortKey* out) {
  const LbxStore& s = inst->store;
  // Owner-drawn lists never sort by key; the owner orders them.
  if (ownerDrawn(inst)) return 0;
  if (s.sortKeyCount > 0) {
    // Explicit keys come first; `out` must hold kMaxSortKeys entries.
    std::copy(s.sortKeys, s.sortKeys + s.sortKeyCount, out);
    return s.sortKeyCount;
  }
  // Without explicit keys, the sorted flag or LBS_SORT gives one key on the first column's data,
  // or on the whole text when there are no columns.
  if (s.sorted != 0 || (inst->style & LBS_SORT)) {
    out[0] = {static_cast<std::int16_t>(s.columnCount ? s.dataIndex[0] : -1),
              static_cast<std::uint8_t>(s.sorted == 2 ? 2 : 1), 0};
    if (s.columnCount == 0) out[0].dataIndex = -1;
    return 1;
  }
  return 0;
}

int compareItems(const LbxInstance* inst, const LbxItem& a, const LbxItem& b, const LbxSortKey* keys, int n) {
  // Each side has its own scratch, because keyText may build a joined text into it.
  std::string sa, sb;
  for (int k = 0; k < n; ++k) {
    const int c = compareKey(inst, keyText(inst, a, keys[k].dataIndex, sa), keyText(inst, b, keys[k].dataIndex, sb),
                             keys[k].type);
    // The first key that differs decides; a key with order 2 reverses its sign.
    if (c != 0) return keys[k].order == 2 ? -c : c;
  }
  return 0;
}

// The sorted place of a new item: after every item that does not sort after it.
int sortedPosition(LbxInstance* inst, const LbxItem& item, const LbxSortKey* keys, int n) {
  // This upper-bound search puts a new item after the items it equals, so equal items keep the
  // order they were added in. Example: keys [a, b, b, c] and a new b give position 3.
  int lo = 0, hi = inst->itemCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compareItems(inst, item, rec(inst, mid), keys, n) < 0) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The sorted place of an owner-drawn item: the owner orders two items at a
// time (WM_COMPAREITEM); an owner that does not answer leaves every item
// equal, so new items go to the end. -1 when the list went away meanwhile.
int ownerSortedPosition(LbxInstance* inst, const LbxItem& item) {
  // The window handle is kept so that after each message the code can check the list still exists.
  const HWND self = inst->hwnd;
  int lo = 0, hi = inst->itemCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    HWND target = notifyTargetOf(inst);
    // With no owner to ask, the item goes to the end.
    if (!target) return inst->itemCount;
    pw::COMPAREITEMSTRUCT ci;
    ci.CtlType = ODT_LISTBOX;
    ci.CtlID = inst->controlId;
    ci.hwndItem = self;
    // The new item has no index yet, so it is sent as -1.
    ci.itemID1 = static_cast<UINT>(-1);
    ci.itemData1 = item.content;
    ci.itemID2 = static_cast<UINT>(mid);
    ci.itemData2 = rec(inst, mid).content;
    const LRESULT r = pw::SendMessage(target, pw::WM_COMPAREITEM, inst->controlId, reinterpret_cast<LPARAM>(&ci));
    // The owner may destroy the list while answering; then the window or its instance no longer
    // matches and -1 is returned.
    if (!pw::IsWindow(self) || instanceOf(self) != inst) return -1;
    // A negative answer means the new item sorts before `mid`.
    if (r < 0) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Puts a built item at `pos` (-1: at the end, or at its sorted place when
// `sorted`). The index, -2 when memory fails (the content is released), or
// LB_ERR when the owner destroyed the list while ordering it.
int placeItem(LbxInstance* inst, LbxItem& item, int pos, bool sorted) {
  LbxSortKey keys[kMaxSortKeys];
  const int nk = sorted ? activeKeys(inst, keys) : 0;
  // The owner orders only a sorted owner-drawn list that has a window and at least one item.
  if (pos < 0 && sorted && ownerDrawn(inst) && (inst->style & LBS_SORT) && inst->hwnd && inst->itemCount > 0) {
    pos = ownerSortedPosition(inst, item);
    if (pos < 0) return static_cast<int>(LB_ERR);
  }
  // Otherwise the item goes to the explicit position, to its key position, or to the end.
  if (pos < 0) pos = nk > 0 ? sortedPosition(inst, item, keys, nk) : inst->itemCount;
  // The new record is opened with the later records shifted up and comes back zeroed.
  if (!lbxInsertRecords(inst, pos, 1)) {
    // On failure the built content is released here, so callers must not free it again.
    releaseContent(inst, pos, item);
    return static_cast<int>(LB_ERRSPACE);
  }
  LbxItem& r = rec(inst, pos);
  r.content = item.content;
  r.cellCount = item.cellCount;
  // The new record starts unselected whatever its flags held.
  r.flags &= static_cast<std::uint8_t>(~kItemSelected);
  // lastAdded records where the item went.
  inst->store.lastAdded = pos;
  return pos;
}

// Text of an item for searching: column 0 on a list with columns.
std::string_view searchText(const LbxInstance* inst, const LbxItem& r, int column, std::string& scratch) {
  // With no columns and no column named, the whole text is searched.
  if (column < 0 && inst->store.columnCount == 0) return keyText(inst, r, -1, scratch);
  if (column < 0) {
    // No column named: the row's first cell that holds text, so that rows
    // whose first columns show only pictures are found by their text.
    for (int c = 0; c < inst->store.columnCount; ++c) {
      const std::string_view t = keyText(inst, r, inst->store.dataIndex[c], scratch);
      if (!t.empty()) return t;
    }
    return {};
  }
  // A plain-text list has only column 0.
  if (inst->store.columnCount == 0) return column == 0 ? keyText(inst, r, -1, scratch) : std::string_view();
  // A named column is mapped through its data index.
  if (column >= inst->store.columnCount) return {};
  return keyText(inst, r, inst->store.dataIndex[column], scratch);
}

// Visits the items after `start` to the end, then from 0 to start.
template <class F>
int scanFrom(const LbxInstance* inst, int start, F matches) {
  const int count = inst->itemCount;
  // A start outside -1..count-1 is read as -1, so the scan begins at item 0.
  if (start < -1 || start >= count) start = -1;
  for (int step = 1; step <= count; ++step) {
    // Example: with 5 items and start 3, the scan visits 4, 0, 1, 2 and then 3 last. With 0 items
    // nothing is visited and the result is -1.
    const int i = (start + step) % count;
    if (matches(i)) return i;
  }
  return -1;
}

void selectOnly(LbxInstance* inst, int index) {
  // Every selection mark is cleared first; an index of -1 leaves nothing selected.
  for (int i = 0; i < inst->itemCount; ++i) rec(inst, i).flags &= static_cast<std::uint8_t>(~kItemSelected);
  if (index >= 0) rec(inst, index).flags |= kItemSelected;
  inst->curSel = index;
}

}  // namespace

StoreHooks& storeHooks() {
  // No hooks are installed at first; every caller checks the hook before calling it.
  static StoreHooks h{nullptr, nullptr};
  return h;
}

// ---- records (the lookup, lbxItem, is inline in store.h)

bool lbxInsertRecords(LbxInstance* inst, int pos, int n) {
  LbxStore& s = inst->store;
  const int count = inst->itemCount;
  // -1 means append.
  if (pos == -1) pos = count;
  if (pos < 0 || pos > count || n < 0) return false;
  if (n == 0) return true;
  // Refuses a count that would overflow int.
  if (n > INT_MAX - count) return false;
  if (count + n > s.capacity) {
    // The capacity grows by 100, or to the exact need when that is larger. Example: capacity 100
    // with 100 items grows to 200 for one more item, and to 600 for 500 more.
    const long long grown = std::max<long long>(static_cast<long long>(s.capacity) + 100, count + n);
    const int newCap = static_cast<int>(std::min<long long>(grown, INT_MAX));
    if (!growTo(inst, newCap)) return false;
    // The capacity is raised only after every page exists.
    s.capacity = newCap;
  }
  // Opens the gap by shifting the tail up n places.
  if (pos < count) moveRange(inst, pos, pos + n, count - pos);
  inst->itemCount = count + n;
  zeroRecords(inst, pos, n, true);
  // Indexes that name items at or after the insertion follow their items.
  if (pos < count) {
    // Only an insertion before the end moves the caret and anchor.
    if (inst->curSel >= pos) inst->curSel += n;
    if (inst->anchor >= pos) inst->anchor += n;
  }
  return true;
}

void lbxRemoveRecords(LbxInstance* inst, int pos, int n) {
  LbxStore& s = inst->store;
  const int count = inst->itemCount;
  // -1 means from the start.
  if (pos == -1) pos = 0;
  if (pos < 0 || pos >= count || n <= 0) return;
  // n is clipped to the items that exist from `pos`.
  n = std::min(n, count - pos);
  moveRange(inst, pos + n, pos, count - pos - n);
  // The vacated tail is cleared without the default height; lbxInsertRecords sets it again when
  // those records are reused.
  zeroRecords(inst, count - n, n, false);
  inst->itemCount = count - n;

  // The caret, selection and anchor follow their items; one that named a
  // removed item is withdrawn (a multiple-selection caret stays in range).
  auto follow = [&](std::int32_t& index, bool keepInRange) {
    if (index < pos) return;
    if (index >= pos + n) {
      index -= n;
    } else if (keepInRange && inst->itemCount > 0) {
      index = std::min(pos, inst->itemCount - 1);
    } else {
      index = -1;
    }
  };
  follow(inst->curSel, !singleSel(inst));
  follow(inst->anchor, false);
  // A last-added index at or after the removal is dropped, even when the item itself survived.
  if (s.lastAdded >= pos) s.lastAdded = -1;

  const int remaining = inst->itemCount;
  // The capacity shrinks to the next multiple of 100 above the remaining count. Example: 250 items
  // give 300, and 0 items give 0.
  const int newCap = (remaining + 99) / 100 * 100;
  if (newCap >= s.capacity) return;
  // Only the pages needed for the new capacity are kept.
  const int keep = (newCap + kItemsPerPage - 1) / kItemsPerPage;
  for (int k = keep; k < s.pageCount; ++k) {
    PoolFree(s.pages[k]);
    s.pages[k] = nullptr;
  }
  // An empty store frees the page table as well.
  if (keep == 0) {
    if (s.pages) PoolFree(s.pages);
    s.pages = nullptr;
  } else {
    // The last kept page is cut to its share. If a shrinking realloc fails, the larger block is
    // kept.
    const int last = newCap % kItemsPerPage ? newCap % kItemsPerPage : kItemsPerPage;
    if (void* p = PoolRealloc(s.pages[keep - 1], static_cast<std::size_t>(last) * sizeof(LbxItem), 0))
      s.pages[keep - 1] = static_cast<LbxItem*>(p);
    if (void* t = PoolRealloc(s.pages, static_cast<std::size_t>(keep) * sizeof(LbxItem*), 0))
      s.pages = static_cast<LbxItem**>(t);
  }
  s.pageCount = keep;
  s.capacity = newCap;
}

void lbxMoveItemDown(LbxInstance* inst, int from, int to) {
  // Moves the item at `from` to the lower index `to`, shifting the items between up by one.
  if (from <= to || to < 0 || from >= inst->itemCount) return;
  // The record is saved before moveRange overwrites its slot.
  const LbxItem saved = rec(inst, from);
  moveRange(inst, to, to + 1, from - to);
  rec(inst, to) = saved;
}

void lbxFreeItem(LbxInstance* inst, int index) {
  LbxItem* r = lbxItem(inst, index);
  if (!r) return;
  // Merged rows are counted in the store, so freeing one lowers the count.
  if (r->flags & (kItemMergeAlways | kItemMergeRestricted)) --inst->store.mergedRows;
  r->flags = 0;
  if (r->attr && storeHooks().releaseAttr) storeHooks().releaseAttr(inst, r->attr);
  r->attr = 0;
  // The index is the one the owner receives in WM_DELETEITEM.
  releaseContent(inst, index, *r);
}

// ---- list-box operations

LRESULT lbxAddString(LbxInstance* inst, const char* text) {
  LbxItem item{};
  // The content is built before anything changes, so a failure leaves the list as it was.
  if (!buildContent(inst, text, item)) {
    notifyErrSpace(inst);
    return LB_ERRSPACE;
  }
  clearSearch(inst);
  // A sorted owner-drawn list is ordered by its owner.
  const bool ownerSorted = ownerDrawn(inst) && (inst->style & LBS_SORT) && inst->store.sortState != 2;
  const bool sorted = lbxSortsOnInsert(inst) || ownerSorted;
  const int r = placeItem(inst, item, -1, sorted);
  // The instance may no longer exist, so nothing more is done with it.
  if (r == LB_ERR) return LB_ERR;  // the list is gone
  // Any other negative result means memory ran out.
  if (r < 0) {
    notifyErrSpace(inst);
    return LB_ERRSPACE;
  }
  // The itemsChanged hook runs only after the item is in place.
  if (storeHooks().itemsChanged) storeHooks().itemsChanged(inst);
  repaint(inst);
  return r;
}

LRESULT lbxInsertString(LbxInstance* inst, int index, const char* text) {
  // Refused before anything is stored: an index past the count, or below -1.
  if (index < -1 || index > inst->itemCount) return LB_ERR;
  // -1 is handled as an add, so sorting applies.
  if (index == -1) return lbxAddString(inst, text);
  LbxItem item{};
  if (!buildContent(inst, text, item)) {
    notifyErrSpace(inst);
    return LB_ERRSPACE;
  }
  clearSearch(inst);
  // An explicit index is never sorted.
  const int r = placeItem(inst, item, index, false);
  if (r < 0) {
    notifyErrSpace(inst);
    return LB_ERRSPACE;
  }
  if (storeHooks().itemsChanged) storeHooks().itemsChanged(inst);
  repaint(inst);
  return r;
}

LRESULT lbxDeleteString(LbxInstance* inst, int index) {
  if (index < 0 || index >= inst->itemCount) return LB_ERR;
  // The content is freed while the item still has its index, so the owner's WM_DELETEITEM names
  // the right item.
  lbxFreeItem(inst, index);
  lbxRemoveRecords(inst, index, 1);
  clearSearch(inst);
  // The top index is kept within the items that remain.
  if (inst->itemCount == 0) inst->topIndex = 0;
  else if (inst->topIndex >= inst->itemCount) inst->topIndex = inst->itemCount - 1;
  inst->store.lastAdded = -1;
  repaint(inst);
  // The result is the number of items left.
  return inst->itemCount;
}

void lbxResetContent(LbxInstance* inst, int keepRoomFor) {
  // Each item is freed in turn, with the owner told for owner-drawn lists.
  for (int i = 0; i < inst->itemCount; ++i) lbxFreeItem(inst, i);
  inst->itemCount = 0;
  LbxStore& s = inst->store;
  // The pages that hold the first `keepRoomFor` records stay, cleared as
  // fresh ones would be: a list rebuilt at once then neither gives its
  // pages back to the system nor faults them in again. The rest go whole.
  const int kept = std::clamp(keepRoomFor, 0, s.capacity);
  const int keptPages = (kept + kItemsPerPage - 1) / kItemsPerPage;
  for (int k = keptPages; k < s.pageCount; ++k) PoolFree(s.pages[k]);
  s.pageCount = std::min(s.pageCount, keptPages);
  // The capacity never exceeds what the kept pages hold.
  s.capacity = std::min(s.capacity, keptPages * kItemsPerPage);
  // The kept records are cleared to zero without the default height.
  zeroRecords(inst, 0, s.capacity, false);
  if (s.pageCount == 0) {
    if (s.pages) PoolFree(s.pages);
    s.pages = nullptr;
  }
  s.mergedRows = 0;
  s.lastAdded = -1;
  clearSearch(inst);
  inst->curSel = -1;
  inst->anchor = -1;
  inst->topIndex = 0;
  repaint(inst);
}

bool lbxAppendEmpty(LbxInstance* inst, int n) {
  // Adds n records at the end with no content and the default height.
  if (!lbxInsertRecords(inst, -1, n)) {
    notifyErrSpace(inst);
    return false;
  }
  repaint(inst);
  return true;
}

// ---- texts

bool lbxCellItemText(const LbxInstance* inst, const LbxItem& r, int column, std::string* out, char separator) {
  std::string scratch;
  // Column -1 gives the whole row joined by tabs, and the tabs become `separator` when one other
  // than tab is given.
  if (column < 0) {
    out->assign(keyText(inst, r, -1, scratch));
    if (separator && separator != '\t') std::replace(out->begin(), out->end(), '\t', separator);
    return true;
  }
  // A plain-text list counts as one column.
  const int cols = std::max<int>(inst->store.columnCount, 1);
  if (column >= cols) return false;
  out->assign(searchText(inst, r, column, scratch));
  return true;
}

int lbxSetItemText(LbxInstance* inst, int index, const char* text, bool resort) {
  // -1 means no such item.
  if (!lbxItem(inst, index)) return -1;
  LbxItem item{};
  // The new content is built before the old is released, so a memory failure leaves the old text
  // in place.
  if (!buildContent(inst, text, item)) {
    notifyErrSpace(inst);
    return -2;
  }
  LbxItem& r = rec(inst, index);
  releaseContent(inst, index, r);
  r.content = item.content;
  r.cellCount = item.cellCount;
  int at = index;
  LbxSortKey keys[kMaxSortKeys];
  // The item is moved only when asked, when there are other items, and when the list sorts on
  // insert.
  const int nk = resort && inst->itemCount > 1 && lbxSortsOnInsert(inst) ? activeKeys(inst, keys) : 0;
  if (nk > 0) {
    // Take the item out, find its place among the others, put it back.
    const LbxItem saved = r;
    const bool wasCur = inst->curSel == index, wasAnchor = inst->anchor == index;
    // The item is taken out and the count lowered, so sortedPosition compares it only with the
    // others.
    moveRange(inst, index + 1, index, inst->itemCount - index - 1);
    --inst->itemCount;
    at = sortedPosition(inst, saved, keys, nk);
    ++inst->itemCount;
    // The gap is opened again at the new place.
    moveRange(inst, at, at + 1, inst->itemCount - 1 - at);
    rec(inst, at) = saved;
    // Example: item 1 moving to 4 brings the caret from 4 down to 3, and a caret on item 1 itself
    // goes to 4.
    auto follow = [&](std::int32_t& v, bool was) {
      if (was) v = at;
      else if (v > index && v <= at) --v;
      else if (v >= at && v < index) ++v;
    };
    follow(inst->curSel, wasCur);
    follow(inst->anchor, wasAnchor);
  }
  clearSearch(inst);
  repaint(inst);
  return at;
}

int lbxSetCellText(LbxInstance* inst, int index, int column, const char* text, bool callerOwned) {
  LbxItem* r = lbxItem(inst, index);
  if (!r || ownerDrawn(inst) || column < 0) return -1;
  // An empty string is treated as no text.
  const char* newText = text && *text ? text : nullptr;
  LbxStore& s = inst->store;
  if (s.columnCount == 0) {
    if (column != 0) return -1;
    const char* old = reinterpret_cast<const char*>(r->content);
    if (r->cellCount == 0) {
      // The same text returns 0 without allocating.
      if (lbxStoredText(old) == (newText ? newText : std::string_view())) return 0;
      char* copy = newText ? copyText(newText) : nullptr;
      // -2 means memory ran out; the old text stays.
      if (newText && !copy) return -2;
      freeText(reinterpret_cast<char*>(r->content));
      r->content = reinterpret_cast<std::uintptr_t>(copy);
      return 1;
    }
    // When cells remain after the columns were removed, cell 0 is written.
    column = 0;  // cellArr left from removed columns: cell 0
  }
  // The column is clipped for this lookup only; a column past the count is refused on the next
  // line.
  const int di = s.columnCount ? s.dataIndex[std::min<int>(column, s.columnCount - 1)] : 0;
  if (s.columnCount && column >= s.columnCount) return -1;
  // Grow the cell array to hold the column (a plain text becomes cell 0's).
  const int nSlots = std::max({cellSlots(inst), di + 1, static_cast<int>(r->cellCount)});
  if (r->cellCount < nSlots) {
    LbxCell* cellArr;
    if (r->cellCount == 0) {
      cellArr = static_cast<LbxCell*>(PoolAlloc(libraryPool(), nSlots * sizeof(LbxCell), kAllocZero));
      if (!cellArr) return -2;
      // The old plain text moves as it is into the first column's cell.
      cellArr[s.columnCount ? s.dataIndex[0] : 0].text = reinterpret_cast<char*>(r->content);
    } else {
      cellArr = static_cast<LbxCell*>(PoolRealloc(reinterpret_cast<void*>(r->content), nSlots * sizeof(LbxCell), kAllocZero));
      if (!cellArr) return -2;
    }
    r->content = reinterpret_cast<std::uintptr_t>(cellArr);
    r->cellCount = static_cast<std::uint16_t>(nSlots);
  }
  LbxCell& cell = reinterpret_cast<LbxCell*>(r->content)[di];
  // The same text returns 0 and nothing changes.
  if (cellText(cell) == (newText ? std::string_view(newText) : std::string_view())) return 0;
  char* stored = nullptr;
  if (newText) {
    // A caller-owned text is kept by pointer, so the caller's string must live as long as the cell
    // uses it.
    stored = callerOwned ? const_cast<char*>(newText) : copyText(newText);
    if (!stored) return -2;
  }
  // The old text is freed only when the store owns it.
  if (!(cell.flags & kCellCallerText)) freeText(cell.text);
  cell.text = stored;
  if (callerOwned && stored) cell.flags |= kCellCallerText;
  else cell.flags &= static_cast<std::uint8_t>(~kCellCallerText);
  return 1;
}

const char* lbxCellTextPtr(const LbxInstance* inst, int index, int column) {
  const LbxItem* r = lbxItem(const_cast<LbxInstance*>(inst), index);
  if (!r || ownerDrawn(inst) || column < 0) return nullptr;
  // A stored text's pointer is the one just past its header.
  if (r->cellCount == 0) return column == 0 ? reinterpret_cast<const char*>(r->content) : nullptr;
  // The column maps through its data index; a column past the count gives null.
  const int di = inst->store.columnCount ? (column < inst->store.columnCount ? inst->store.dataIndex[column] : -1)
                                         : column;
  if (di < 0 || di >= r->cellCount) return nullptr;
  return reinterpret_cast<const LbxCell*>(r->content)[di].text;
}

// ---- columns

void lbxSetColumns(LbxInstance* inst, int count, const std::uint16_t* dataIndex) {
  count = std::clamp(count, 0, kMaxColumns);
  inst->store.columnCount = static_cast<std::uint16_t>(count);
  // A null dataIndex maps column k to slot k; given indexes are capped below kMaxColumns.
  for (int k = 0; k < count; ++k)
    inst->store.dataIndex[k] =
        static_cast<std::uint16_t>(dataIndex ? std::min<int>(dataIndex[k], kMaxColumns - 1) : k);
}

void lbxDropCells(LbxInstance* inst, int dataIndex) {
  // Clears one data slot in every item and keeps the arrays at their size.
  if (ownerDrawn(inst) || dataIndex < 0) return;
  for (int i = 0; i < inst->itemCount; ++i) {
    LbxItem& r = rec(inst, i);
    if (dataIndex >= r.cellCount) continue;
    LbxCell& c = reinterpret_cast<LbxCell*>(r.content)[dataIndex];
    if (c.attr && storeHooks().releaseAttr) storeHooks().releaseAttr(inst, c.attr);
    if (!(c.flags & kCellCallerText)) freeText(c.text);
    c = LbxCell{};
  }
}

// ---- rows

void lbxSetRowHeight(LbxInstance* inst, int row, int height) {
  if (row == -1) {
    // A height of -1 gives the rows back to the font: the metrics step
    // measures it again.
    inst->rowHeightSet = height >= 0;
    if (height < 0) {
      if (inst->hwnd) postPending(inst, 0x607);
    } else {
      inst->rowHeight = height;
    }
  } else if (LbxItem* r = lbxItem(inst, row)) {
    // A height of -1 clears the row's own height, so lbxRowHeight reports -1 for it.
    r->rowHeight = height;
    if (height == -1) r->flags &= static_cast<std::uint8_t>(~kItemOwnHeight);
    else r->flags |= kItemOwnHeight;
  } else {
    // For a row that does not exist, nothing is posted or repainted.
    return;
  }
  if (inst->hwnd) postPending(inst, 0x609);
  repaint(inst);
}

int lbxRowHeight(const LbxInstance* inst, int row) {
  const LbxItem* r = lbxItem(const_cast<LbxInstance*>(inst), row);
  // -1 means the row has no height of its own.
  if (!r || !(r->flags & kItemOwnHeight)) return -1;
  return r->rowHeight;
}

bool lbxSetItemData(LbxInstance* inst, int index, std::uintptr_t data) {
  LbxItem* r = lbxItem(inst, index);
  if (!r) return false;
  r->itemData = data;
  return true;
}

bool lbxSetSelected(LbxInstance* inst, int index, bool on) {
  LbxItem* r = lbxItem(inst, index);
  if (!r) return false;
  if (on) r->flags |= kItemSelected;
  else r->flags &= static_cast<std::uint8_t>(~kItemSelected);
  return true;
}

bool lbxIsSelected(const LbxInstance* inst, int index) {
  const LbxItem* r = lbxItem(const_cast<LbxInstance*>(inst), index);
  return r && (r->flags & kItemSelected);
}

// ---- sorting

bool lbxSortsOnInsert(const LbxInstance* inst) {
  // A sortState of 2 turns insert sorting off whatever keys are set.
  if (inst->store.sortState == 2) return false;
  LbxSortKey keys[kMaxSortKeys];
  return activeKeys(inst, keys) > 0;
}

void lbxSetSorted(LbxInstance* inst, int order) {
  // The order is clamped to 0..2, and the list is resorted at once when sorting takes effect.
  inst->store.sorted = static_cast<std::uint8_t>(std::clamp(order, 0, 2));
  if (lbxSortsOnInsert(inst)) lbxResort(inst);
}

void lbxSetSortKeys(LbxInstance* inst, const LbxSortKey* keys, int n) {
  n = std::clamp(n, 0, kMaxSortKeys);
  inst->store.sortKeyCount = static_cast<std::uint8_t>(n);
  // Setting keys does not resort; lbxResort must be called for that.
  for (int k = 0; k < n; ++k) inst->store.sortKeys[k] = keys[k];
}

bool lbxResort(LbxInstance* inst) {
  LbxSortKey keys[kMaxSortKeys];
  const int nk = activeKeys(inst, keys);
  const int count = inst->itemCount;
  // With no keys or fewer than two items there is nothing to do, and that counts as success.
  if (nk == 0 || count < 2) return true;
  // Every allocation happens before the write-back, so a bad_alloc leaves the store untouched.
  try {
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    // The copies let records be written back in the new order without overwriting ones not yet
    // read.
    std::vector<LbxItem> copy(count);
    for (int i = 0; i < count; ++i) copy[i] = rec(inst, i);
    // For a single text key, the collation keys are made once and compared as plain strings.
    if (nk == 1 && keys[0].type <= 1) {
      // One text key: every text's collation key is made once.
      std::vector<std::string> scratch(count), key(count);
      const bool withCase = keys[0].type == 1, desc = keys[0].order == 2;
      for (int i = 0; i < count; ++i)
        key[i] = plat::text::collationKey(keyText(inst, copy[i], keys[0].dataIndex, scratch[i]), withCase);
      // A stable sort keeps items with equal keys in their current order.
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = key[a].compare(key[b]);
        return desc ? c > 0 : c < 0;
      });
    } else {
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return compareItems(inst, copy[a], copy[b], keys, nk) < 0; });
    }
    std::vector<int> where(count);
    for (int i = 0; i < count; ++i) {
      // `where` maps each old index to its new one.
      rec(inst, i) = copy[order[i]];
      where[order[i]] = i;
    }
    // The caret and anchor follow their items.
    if (inst->curSel >= 0 && inst->curSel < count) inst->curSel = where[inst->curSel];
    if (inst->anchor >= 0 && inst->anchor < count) inst->anchor = where[inst->anchor];
    inst->store.lastAdded = -1;
  } catch (const std::bad_alloc&) {
    return false;
  }
  clearSearch(inst);
  repaint(inst);
  return true;
}

int lbxCompareText(std::string_view a, std::string_view b, int type) {
  // Uses a value-initialized instance, so integers and decimals are read with its default
  // separators.
  static const LbxInstance plain{};
  return compareKey(&plain, a, b, type);
}

// ---- searching

LRESULT lbxFindString(LbxInstance* inst, int start, const char* text, bool exact) {
  if (inst->itemCount == 0) return LB_ERR;
  if (ownerDrawn(inst)) {
    // Owner-drawn items hold the owner's value: it is matched as given.
    const auto value = reinterpret_cast<std::uintptr_t>(text);
    // Owner-drawn items are matched by value, starting after `start` and wrapping round.
    return scanFrom(inst, start, [&](int i) { return rec(inst, i).content == value; });
  }
  // A null text searches for the empty text; as a prefix it matches the first item scanned.
  const std::string_view want = text ? text : "";
  std::string scratch;
  return scanFrom(inst, start, [&](int i) {
    // Case is always folded, and a match is a prefix match unless `exact` is set.
    return foldCompare(searchText(inst, rec(inst, i), -1, scratch), want, true, !exact) == 0;
  });
}

LRESULT lbxSelectString(LbxInstance* inst, int start, const char* text) {
  const LRESULT found = lbxFindString(inst, start, text, false);
  if (found < 0) return LB_ERR;
  // With single selection, the found item becomes the only selection; otherwise only the caret
  // moves.
  if (singleSel(inst)) {
    selectOnly(inst, static_cast<int>(found));
  } else {
    inst->curSel = static_cast<std::int32_t>(found);
  }
  repaint(inst);
  return found;
}

int lbxSearch(LbxInstance* inst, const char* text, int method, int column, int start, bool ignoreCase) {
  if (inst->itemCount == 0 || ownerDrawn(inst)) return -1;
  const std::string_view want = text ? text : "";
  std::string scratch;
  return scanFrom(inst, start, [&](int i) {
    // Method 1 takes the first text at or after `want` by collation, method 2 a prefix, and any
    // other method an exact match.
    const std::string_view have = searchText(inst, rec(inst, i), column, scratch);
    switch (method) {
      // Greater or equal in the order the list sorts texts in (the
      // collation), so that in a sorted list the answer is where the text
      // would stand; prefix and exact matching fold case only.
      case 1: return plat::text::collate(have, want, !ignoreCase) >= 0;
      case 2: return foldCompare(have, want, ignoreCase, true) == 0;
      default: return foldCompare(have, want, ignoreCase, false) == 0;
    }
  });
}

// ---- messages

LRESULT lbxStoreMessage(LbxInstance* inst, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  // wParam is read as a signed 32-bit value, so -1 comes through as -1.
  const int index = static_cast<int>(static_cast<pw::LONG>(wParam));
  const char* text = reinterpret_cast<const char*>(lParam);
  switch (msg) {
    case 0x180:  // LB_ADDSTRING
      return lbxAddString(inst, text);
    case 0x181:  // LB_INSERTSTRING
      return lbxInsertString(inst, index, text);
    case 0x182:  // LB_DELETESTRING
      return lbxDeleteString(inst, index);
    case 0x184:  // LB_RESETCONTENT
      lbxResetContent(inst);
      return 0;
    case 0x185: {  // LB_SETSEL: wParam on/off, lParam the item (-1 all)
      if (singleSel(inst)) return LB_ERR;
      const int item = static_cast<int>(lParam);
      if (item == -1) {
        // For all items, the caret is left where it is.
        for (int i = 0; i < inst->itemCount; ++i) lbxSetSelected(inst, i, wParam != 0);
      } else if (!lbxSetSelected(inst, item, wParam != 0)) {
        return LB_ERR;
      } else {
        inst->curSel = item;
      }
      repaint(inst);
      return 0;
    }
    case 0x186:  // LB_SETCURSEL
      if (index < -1 || index >= inst->itemCount) return LB_ERR;
      if (singleSel(inst)) selectOnly(inst, index);
      else inst->curSel = index;
      repaint(inst);
      // -1 clears the selection but still answers LB_ERR.
      return index == -1 ? LB_ERR : index;
    case 0x187:  // LB_GETSEL
      if (!lbxItem(inst, index)) return LB_ERR;
      return lbxIsSelected(inst, index) ? 1 : 0;
    case 0x189: {  // LB_GETTEXT: the caller's buffer holds the text and its NUL
      if (ownerDrawn(inst)) {
        const LbxItem* r = lbxItem(inst, index);
        if (!r || !lParam) return LB_ERR;
        *reinterpret_cast<std::uintptr_t*>(lParam) = r->content;
        return sizeof(std::uintptr_t);
      }
      std::string t;
      if (!lbxItemText(inst, index, -1, &t) || !lParam) return LB_ERR;
      // No buffer size is given: the caller must have room for the text and its NUL.
      std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case 0x18A: {  // LB_GETTEXTLEN
      if (ownerDrawn(inst)) return lbxItem(inst, index) ? static_cast<LRESULT>(sizeof(std::uintptr_t)) : LB_ERR;
      std::string t;
      if (!lbxItemText(inst, index, -1, &t)) return LB_ERR;
      return static_cast<LRESULT>(t.size());
    }
    case 0x18C:  // LB_SELECTSTRING
      return lbxSelectString(inst, index, text);
    case 0x18F:  // LB_FINDSTRING
      return lbxFindString(inst, index, text, false);
    case 0x1A2:  // LB_FINDSTRINGEXACT
      return lbxFindString(inst, index, text, true);
    case 0x190: {  // LB_GETSELCOUNT
      if (singleSel(inst)) return LB_ERR;
      int n = 0;
      for (int i = 0; i < inst->itemCount; ++i) n += lbxIsSelected(inst, i);
      return n;
    }
    case 0x191: {  // LB_GETSELITEMS: up to wParam indexes into lParam
      if (singleSel(inst)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // Stops after wParam indexes, or at once when there is no buffer.
      for (int i = 0; i < inst->itemCount && out && n < static_cast<int>(wParam); ++i)
        if (lbxIsSelected(inst, i)) out[n++] = i;
      return n;
    }
    case 0x197:  // LB_SETTOPINDEX
      // Index 0 is accepted on an empty list.
      if (index < 0 || (index >= inst->itemCount && inst->itemCount > 0)) return LB_ERR;
      inst->topIndex = index;
      repaint(inst);
      return 0;
    case 0x199: {  // LB_GETITEMDATA
      const LbxItem* r = lbxItem(inst, index);
      return r ? static_cast<LRESULT>(r->itemData) : LB_ERR;
    }
    case 0x19A:  // LB_SETITEMDATA
      return lbxSetItemData(inst, index, static_cast<std::uintptr_t>(lParam)) ? 0 : LB_ERR;
    case 0x19B: {  // LB_SELITEMRANGE: first in the low, last in the high half
      if (singleSel(inst)) return LB_ERR;
      // Both ends come from 16-bit halves, so the range lies within 0..65535 and is clipped to the
      // items.
      int first = pw::LOWORD(static_cast<pw::ULONG_PTR>(lParam));
      int last = pw::HIWORD(static_cast<pw::ULONG_PTR>(lParam));
      if (first > last) std::swap(first, last);
      for (int i = first; i <= last && i < inst->itemCount; ++i) lbxSetSelected(inst, i, wParam != 0);
      repaint(inst);
      return 0;
    }
    case 0x19E:  // LB_SETCARETINDEX
      if (!lbxItem(inst, index)) return LB_ERR;
      inst->curSel = index;
      repaint(inst);
      return 0;
    case 0x1A0:  // LB_SETITEMHEIGHT
      // -1 sets the height of the whole list.
      if (index != -1 && !lbxItem(inst, index)) return LB_ERR;
      lbxSetRowHeight(inst, index, static_cast<int>(pw::LOWORD(static_cast<pw::ULONG_PTR>(lParam))));
      return 0;
    default:
      // Any message not listed answers LB_ERR.
      return LB_ERR;
  }
}

}  // namespace lindra
