// Item properties: the count, the current index, item and cell texts, and
// the actions a property set runs (search, select or clear all, remove
// items, insert and remove columns and groups, repaint).
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace dispatch_impl {

// ---- items

int selectedCount(const LbxInstance* inst) {
  // A single-selection list counts 0 or 1 from curSel; any other list counts each selected item.
  if (!(inst->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return inst->curSel >= 0 ? 1 : 0;
  int n = 0;
  for (int i = 0; i < inst->itemCount; ++i) n += lbxIsSelected(inst, i);
  return n;
}

bool multiSel(const LbxInstance* inst) { return (inst->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

bool resorts(const PropState& st, const LbxInstance* inst) {
  // Sorts again only when the store is sorted or has sort keys, its sortState is not 2, and slot
  // 100 is zero.
  return (inst->store.sorted || inst->store.sortKeyCount) && inst->store.sortState != 2 && !st.slots[100].value;
}

void clampRow(LbxInstance* inst, PropState& st) {
  // The row may stay equal to the item count, the place where an item would be appended.
  st.row = std::min(st.row, inst->itemCount);
  if (inst->anchor >= inst->itemCount) inst->anchor = -1;
  if (inst->curSel >= inst->itemCount) inst->curSel = -1;
}

LRESULT setListCount(LbxInstance* inst, PropState& st, std::int32_t n) {
  // Accepts 0..kMaxListCount; growing adds empty items at the end, and a failed append gives
  // kBadItem.
  if (n < 0 || n > kMaxListCount) return kRefused;
  if (n > inst->itemCount) return lbxAppendEmpty(inst, n - inst->itemCount) ? kOk : kBadItem;
  // Zero resets the whole list; a smaller count deletes items from the end.
  if (n == 0) lbxResetContent(inst);
  while (inst->itemCount > n) lbxDeleteString(inst, inst->itemCount - 1);
  clampRow(inst, st);
  return kOk;
}

LRESULT setListIndex(LbxInstance* inst, HWND hwnd, PropState& st, std::int32_t v) {
  // -1 clears the selection. In a list with several selections, -1 only clears curSel and any
  // other index moves the caret.
  if (v < -1 || v >= inst->itemCount) return kBadItem;
  if (multiSel(inst)) {
    if (v >= 0) lbxStoreMessage(inst, hwnd, 0x19E, static_cast<WPARAM>(v), 0);  // LB_SETCARETINDEX
    else inst->curSel = -1;
  } else {
    lbxStoreMessage(inst, hwnd, 0x186, static_cast<WPARAM>(v), 0);  // LB_SETCURSEL
  }
  // Resets the NextSel walk so that it starts again.
  st.nextSel = -1;
  return kOk;
}

// Text (ListIndex) and List (Row): Row = count appends an empty item first.
LRESULT setItemText(LbxInstance* inst, PropState& st, int index, LPARAM value, bool mayAppend) {
  // An index equal to the item count first appends one empty item, but only when mayAppend is set.
  if (mayAppend && index == inst->itemCount && !lbxAppendEmpty(inst, 1)) return kBadItem;
  if (index < 0 || index >= inst->itemCount) return kBadItem;
  const char* text = value ? reinterpret_cast<const char*>(value) : "";
  return lbxSetItemText(inst, index, text, resorts(st, inst)) < 0 ? kBadItem : kOk;
}

LRESULT setCellText(LbxInstance* inst, PropState& st, int index, LPARAM value) {
  // Addresses the cell by the position of the current column.
  const int col = columnPos(inst, st);
  if (col < 0) return kBadColumn;
  if (index == inst->itemCount && !lbxAppendEmpty(inst, 1)) return kBadItem;
  if (index < 0 || index >= inst->itemCount) return kBadItem;
  const int r = lbxSetCellText(inst, index, col, value ? reinterpret_cast<const char*>(value) : "");
  if (r < 0) return kBadItem;
  // A positive result from the cell set repaints the list.
  if (r > 0) invalidate(inst);
  return kOk;
}

LRESULT action(LbxInstance* inst, HWND hwnd, PropState& st, std::int32_t v) {
  switch (v) {
    case 0: {  // Search
      // Slot 87 is passed to the search and then replaced with what it returns.
      const int found = lbxSearch(inst, st.slots[89].text.c_str(), st.slots[88].value, st.slots[70].value,
                                  st.slots[87].value, st.slots[165].value != 0);
      st.slots[87].value = found;
      return kOk;
    }
    case 1:  // Select all: only a list that holds several selections
      if (multiSel(inst)) {
        for (int i = 0; i < inst->itemCount; ++i) lbxSetSelected(inst, i, true);
        invalidate(inst);
      }
      return kOk;
    case 2:
      // Clears every item; a single-selection list also drops curSel.
      for (int i = 0; i < inst->itemCount; ++i) lbxSetSelected(inst, i, false);
      if (!multiSel(inst)) inst->curSel = -1;
      invalidate(inst);
      return kOk;
    case 3:
      // Removes every item and resets the row and the NextSel walk.
      lbxResetContent(inst);
      clampRow(inst, st);
      st.nextSel = -1;
      invalidate(inst);
      return kOk;
    case 4:
      // Removes the item at st.row, which must name an existing item.
      if (st.row < 0 || st.row >= inst->itemCount) return kBadItem;
      lbxDeleteString(inst, st.row);
      clampRow(inst, st);
      return kOk;
    case 5:
      if (hwnd) pw::UpdateWindow(hwnd);
      return kOk;
    case 6:
      // Clears the type-ahead buffer.
      std::memset(inst->typeAhead, 0, sizeof inst->typeAhead);
      return kOk;
    case 7:
      // Inserts a new column at the current column's position, or at the end when no column is
      // current.
      return insertColumn(inst, st, columnPos(inst, st), nullptr);
    case 8: {
      const int p = columnPos(inst, st);
      if (p < 0) return kBadColumn;
      eraseColumn(inst, st, p);
      return kOk;
    }
    case 9:
      invalidate(inst);
      return kOk;
    case 10:
      // A new group goes in at the current group's position.
      return insertGroup(st, st.currentGroup);
    case 11:
      if (!currentGroup(st)) return kBadGroup;
      eraseGroup(st, st.currentGroup);
      return kOk;
    case 12: {
      const int p = columnPos(inst, st);
      if (p < 0) return kBadColumn;
      // The clone goes in just after its source, so the source keeps its position.
      return insertColumn(inst, st, p + 1, &st.columns[static_cast<std::size_t>(p)]);
    }
    default:
      return kOk;  // values above 12 do nothing
  }
}

bool sameName(const std::string& a, const char* b) { return !a.empty() && lbxCompareText(a, b, 0) == 0; }

}  // namespace dispatch_impl

}  // namespace lindra
