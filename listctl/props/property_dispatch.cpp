// The set and get dispatchers of messages 0x52D and 0x52E.
//
// Each list instance has a property record (PropState) beside its instance
// record, made at the first property message and released with the window.
// It holds the attribute pool, the level records, the line, selection and
// header records, the columns and groups (prop_records.h lays them out) and
// one plain slot per property id for the values that need nothing more
// than to be kept. Items, their texts and selection live in the item store;
// the frame record in LbxInstance::frame.
//
// Results: 0 success; 30500 column out of range or no current column; 30501
// item out of range or the item operation failed; 30502 group out of range
// or no current group; 30503 a refused set (unknown id, value out of range).
// A numeric get with a pointer in lParam writes the value there (16 or 32
// bits, or a float, by the row's type) and answers the status; with lParam 0
// the value is the answer. A text get takes a {buffer, size} block and
// answers the full length; with lParam 0 it answers a movable global copy
// of the text that the caller frees.
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace {

// The shortcuts into the look class: the level, row and column they use.
struct Shortcut {
  int id, level, target;
  bool rowNone, colNone, keeps;  // keeps: the level and Row stay set after the call
};
constexpr Shortcut kShortcuts[] = {
    {49, 7, 2, false, false, false},   {56, 7, 3, false, false, false},   {96, 7, 92, false, false, false},
    {97, 7, 93, false, false, false},  {98, 7, 94, false, false, false},  {99, 7, 95, false, false, false},
    {61, 12, 212, true, false, true},  {66, 9, 212, true, false, true},   {132, 12, 211, true, false, true},
    {141, 12, 216, true, false, true}, {139, 12, 214, true, false, false}, {140, 12, 215, true, false, false},
    {147, 12, 214, false, true, false}, {148, 12, 215, false, true, false}, {43, 4, 2, false, false, false},
    {44, 4, 3, false, false, false},
};

const Shortcut* shortcutOf(int id) {
  for (const Shortcut& s : kShortcuts)
    if (s.id == id) return &s;
  return nullptr;
}

// The look call of property `id`: level, row, column position and target id.
// `error` is set when the shortcut's column or item is missing.
struct LookCall {
  int level, row, col, target;
  LRESULT error = kOk;
};

bool lookCallOf(LbxInstance* inst, PropState& st, int id, LookCall* call) {
  const int level = st.slots[196].value;
  if (lookFieldOf(id) != LookField::None) {
    *call = {level, st.row, columnPos(inst, st), id};
    return true;
  }
  if (const Shortcut* s = shortcutOf(id)) {
    *call = {s->level, s->rowNone ? -1 : st.row, s->colNone ? -1 : columnPos(inst, st), s->target};
    // The column shortcuts need a current column, the row ones an item.
    if (s->rowNone && call->col < 0) call->error = kBadColumn;
    if (s->colNone && (call->row < 0 || call->row >= inst->itemCount)) call->error = kBadItem;
    if (call->error) return true;
    if (s->keeps) {
      st.slots[196].value = s->level;
      st.row = -1;
    }
    return true;
  }
  return false;
}

bool isItemLook(int id) { return id == 135 || id == 136; }
bool isColumnLook(int id) { return id == 133 || id == 134; }

}  // namespace

void propertyRelease(LbxInstance* inst) { states().erase(inst); }

void propertyInitFrame(LbxInstance* inst) { frameInit(inst->frame); }

pw::HFONT propertyHeaderFont(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  const CellLook* level7 = st.pool.lookOf(st.levels[7]);
  return level7 ? st.pool.fontOf(level7->font) : nullptr;
}

LRESULT propertySet(LbxInstance* inst, HWND hwnd, WPARAM wParam, LPARAM value) {
  const int id = static_cast<int>(wParam);
  const Kind k = kindOf(id);
  if (!k.known || getOnly(id)) return kRefused;
  // ColDesigner: the list's saved state, from a block made by its get.
  if (id == state::kStateProperty)
    return state::setStateBlob(inst, id, reinterpret_cast<pw::HGLOBAL>(value)) == state::kLoadOk ? kOk : kRefused;
  PropState& st = stateOf(inst);
  Slot& slot = st.slots[static_cast<std::size_t>(id)];
  const auto v32 = static_cast<std::int32_t>(value);

  if (LookCall call; lookCallOf(inst, st, id, &call)) {
    if (call.error) return call.error;
    return lookSet(inst, st, call.level, call.row, call.col, call.target, value);
  }
  if (isColumnLook(id)) {
    const int col = columnPos(inst, st);
    if (col < 0) return kBadColumn;
    return lookSet(inst, st, 12, -1, col, id - 131, value);
  }
  if (isItemLook(id)) {
    if (st.row < 0 || st.row >= inst->itemCount) return kOk;  // no item: nothing
    return lookSet(inst, st, 12, st.row, -1, id - 133, value);
  }
  if (lineOf(st, id)) return lineSet(inst, st, id, value);
  if (frameField(id)) {
    if (!frameStore(inst->frame, id, v32)) return kRefused;
    // The non-client area follows unless an update of it is pending.
    if (hwnd && !(inst->pending & pendingBit(0x601)))
      pw::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       pw::SWP_NOMOVE | pw::SWP_NOSIZE | pw::SWP_NOZORDER | pw::SWP_NOACTIVATE | pw::SWP_FRAMECHANGED);
    return kOk;
  }
  if ((id >= 50 && id <= 55) || (id >= 501 && id <= 506)) {
    const FontField f = fontFieldOf(id);
    return id < 500 ? headerFontSet(inst, st, f, value) : windowFontSet(inst, hwnd, st, f, value);
  }
  if (isColumnId(id)) return columnSet(inst, st, id, value);
  if (isGroupId(id)) return groupSet(inst, st, id, value);

  switch (id) {
    case 28:  // Col
      if (v32 < -1 || v32 >= static_cast<int>(st.columns.size())) return kBadColumn;
      inst->currentColumn = v32 < 0 ? kNoHandle : st.columns[static_cast<std::size_t>(v32)].dataIndex;
      return kOk;
    case 29:  // Row: the count addresses the place after the last item
      if (v32 < -1 || v32 > inst->itemCount) return kBadItem;
      st.row = v32;
      return kOk;
    case 197:  // Grp
      if (v32 < -1 || v32 >= static_cast<int>(st.groups.size())) return kBadGroup;
      st.currentGroup = v32;
      return kOk;
    case 224: {  // ColPos: moves the current column to that position
      const int from = columnPos(inst, st);
      if (from < 0 || v32 < 0 || v32 >= static_cast<int>(st.columns.size())) return kBadColumn;
      ColumnRec c = std::move(st.columns[static_cast<std::size_t>(from)]);
      st.columns.erase(st.columns.begin() + from);
      st.columns.insert(st.columns.begin() + v32, std::move(c));
      syncColumns(inst, st);
      return kOk;
    }
    case 226: {  // GrpPos: moves the current group; parents follow their groups
      const int from = st.currentGroup;
      const int n = static_cast<int>(st.groups.size());
      if (!currentGroup(st) || v32 < 0 || v32 >= n) return kBadGroup;
      std::vector<int> newPos(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        newPos[static_cast<std::size_t>(i)] = i == from ? v32 : i - (i > from) + (i - (i > from) >= v32 && i != from);
      GroupRec g = std::move(st.groups[static_cast<std::size_t>(from)]);
      st.groups.erase(st.groups.begin() + from);
      st.groups.insert(st.groups.begin() + v32, std::move(g));
      auto fix = [&](std::int32_t& parent) {
        if (parent >= 0) parent = newPos[static_cast<std::size_t>(parent)];
      };
      for (GroupRec& o : st.groups) fix(o.parentGroup);
      for (ColumnRec& c : st.columns) fix(c.parentGroup);
      st.currentGroup = v32;
      relayColumns(inst);
      return kOk;
    }
    case 32:  // Columns
      if (st.slots[81].value) return 1;
      if (v32 < 0 || v32 > kMaxColumns) return kRefused;
      while (static_cast<int>(st.columns.size()) < v32) insertColumn(inst, st, -1, nullptr);
      while (static_cast<int>(st.columns.size()) > v32) eraseColumn(inst, st, static_cast<int>(st.columns.size()) - 1);
      return kOk;
    case 206:  // Groups
      if (v32 < 0 || v32 > kMaxGroups) return kRefused;
      while (static_cast<int>(st.groups.size()) < v32) insertGroup(st, -1);
      while (static_cast<int>(st.groups.size()) > v32) eraseGroup(st, static_cast<int>(st.groups.size()) - 1);
      return kOk;
    case 207:  // ColumnLevels
      if (v32 < 1 || v32 > 256) return kRefused;
      slot.value = v32;
      relayColumns(inst);
      return kOk;
    case 85:
      return action(inst, hwnd, st, v32);
    case 30:
      return setItemText(inst, st, inst->curSel, value, false);
    case 31:
      return setItemText(inst, st, st.row, value, true);
    case 67: {
      // ColText: the ListIndex item's cell; the item is then selected again,
      // so that its selection and caret show the new text.
      const int index = inst->curSel;
      const LRESULT r = setCellText(inst, st, index, value);
      if (r == kOk) setListIndex(inst, hwnd, st, index);
      return r;
    }
    case 68:
      return setCellText(inst, st, st.row, value);
    case 76:
      return setListCount(inst, st, v32);
    case 77:
      return setListIndex(inst, hwnd, st, v32);
    case 246:
      if (v32 < -1 || v32 >= inst->itemCount) return kBadItem;
      st.nextSel = v32;
      return kOk;
    case 35:  // TopIndex
      return lbxStoreMessage(inst, hwnd, 0x197, static_cast<WPARAM>(v32), 0) == LB_ERR ? kBadItem : kOk;
    case 78:  // RowHeight: 0 to 65534, else automatic; Row -1 the list's rows
      if (st.row >= inst->itemCount) return kBadItem;
      lbxSetRowHeight(inst, st.row, v32 >= 0 && v32 <= 65534 ? v32 : -1);
      invalidate(inst);
      return kOk;
    case 79:
      return lbxSetItemData(inst, st.row, static_cast<std::uintptr_t>(static_cast<std::uint32_t>(v32))) ? kOk : kBadItem;
    case 83:  // Selected: the Row item
      if (st.row < 0 || st.row >= inst->itemCount) return kBadItem;
      if (multiSel(inst)) lbxSetSelected(inst, st.row, value != 0);
      else if (value) lbxStoreMessage(inst, hwnd, 0x186, static_cast<WPARAM>(st.row), 0);
      else if (inst->curSel == st.row) lbxStoreMessage(inst, hwnd, 0x186, static_cast<WPARAM>(-1), 0);
      invalidate(inst);
      return kOk;
    case 138: {  // InsertRow: the text at Row (-1 appends)
      if (!value) return kOk;
      const LRESULT r = lbxInsertString(inst, st.row, reinterpret_cast<const char*>(value));
      return r < 0 ? kBadItem : kOk;
    }
    case 249: {  // RowHide
      LbxItem* item = lbxItem(inst, st.row);
      if (!item) return kBadItem;
      item->flags = static_cast<std::uint8_t>(value ? item->flags | kItemHidden : item->flags & ~kItemHidden);
      if (value && inst->curSel == st.row) inst->curSel = -1;
      invalidate(inst);
      return kOk;
    }
    case 210: {  // RowMerge: two item flags and the count of merged rows
      LbxItem* item = lbxItem(inst, st.row);
      if (!item) return kBadItem;
      if (!inEnum(id, v32)) return kRefused;
      const bool was = item->flags & (kItemMergeAlways | kItemMergeRestricted);
      item->flags = static_cast<std::uint8_t>(item->flags & ~(kItemMergeAlways | kItemMergeRestricted));
      if (v32 == 1) item->flags |= kItemMergeAlways;
      if (v32 == 2) item->flags |= kItemMergeRestricted;
      inst->store.mergedRows += (v32 != 0) - was;
      invalidate(inst);
      return kOk;
    }
    case 27:  // ScrollBars: both scroll styles, and each bar shown or hidden
      if (!inEnum(id, v32)) return kRefused;
      slot.value = v32;
      st.slots[167].value = v32 & 1 ? 0 : 3;
      st.slots[130].value = v32 & 2 ? 0 : 3;
      inst->scrollStyle = (v32 & 1 ? pw::WS_HSCROLL : 0u) | (v32 & 2 ? pw::WS_VSCROLL : 0u);
      relayColumns(inst);
      return kOk;
    case 130: case 167:  // ScrollBarV, ScrollBarH: Hide clears the bar's style bit
      if (!inEnum(id, v32)) return kRefused;
      slot.value = v32;
      if (v32 == 3) inst->scrollStyle &= ~(id == 130 ? pw::WS_VSCROLL : pw::WS_HSCROLL);
      else inst->scrollStyle |= id == 130 ? pw::WS_VSCROLL : pw::WS_HSCROLL;
      relayColumns(inst);
      return kOk;
    case 33:
      if (!inEnum(id, v32)) return kRefused;
      if (st.slots[100].value || inst->store.sortState == 2) inst->store.sorted = static_cast<std::uint8_t>(v32);
      else lbxSetSorted(inst, v32);
      return kOk;
    case 164:
      if (!inEnum(id, v32)) return kRefused;
      inst->store.sortState = static_cast<std::uint8_t>(v32);
      if (v32 == 1 && !st.slots[100].value) lbxResort(inst);
      return kOk;
    case 80: {  // MultiSelect: the style bits; None keeps only the caret item
      if (!inEnum(id, v32)) return kRefused;
      inst->style &= ~(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
      if (v32 == 1) inst->style |= LBS_MULTIPLESEL;
      if (v32 == 2) inst->style |= LBS_EXTENDEDSEL;
      if (v32 == 0)
        for (int i = 0; i < inst->itemCount; ++i)
          if (i != inst->curSel) lbxSetSelected(inst, i, false);
      invalidate(inst);
      return kOk;
    }
    case 69:
      if (v32 < 0 || v32 > 255) return kRefused;
      inst->store.separator = static_cast<std::uint8_t>(v32 == 9 ? 0 : v32);
      slot.value = v32;
      return kOk;
    case 70:
      if (v32 < -1) return kRefused;
      slot.value = v32;
      return kOk;
    case 254:  // VRowPos: 0 to VRowCount
      if (v32 < 0 || v32 > st.slots[101].value) return kRefused;
      slot.value = v32;
      invalidate(inst);
      return kOk;
    case 149:  // RowPictureCol: -1 or a column position
      if (v32 < -1 || v32 >= static_cast<int>(st.columns.size())) return kBadColumn;
      slot.value = v32;
      invalidate(inst);
      return kOk;
    case 82:
      if (v32 < 0) return kRefused;
      slot.value = v32;
      return kOk;
    case 129: case 241:  // frozen columns and groups: not while wrapping
      if (st.slots[81].value || v32 < 0) return kRefused;
      slot.value = v32;
      return kOk;
    case 57: case 218: case 230:  // header heights: negative is automatic
      slot.value = v32 < 0 ? -1 : v32;
      if (id == 57) inst->headerHeight = slot.value;
      relayColumns(inst);
      return kOk;
    case 237: case 238: {  // ColFromID / GrpFromID
      slot.value = v32;
      if (id == 237) {
        for (const ColumnRec& c : st.columns)
          if (c.id == v32) {
            inst->currentColumn = c.dataIndex;
            return kOk;
          }
      } else {
        for (std::size_t i = 0; i < st.groups.size(); ++i)
          if (st.groups[i].id == v32) {
            st.currentGroup = static_cast<int>(i);
            return kOk;
          }
      }
      return 1;
    }
    case 239: case 240: {  // ColFromName / GrpFromName, without regard to case
      setOwnedText(&slot.text, value);
      const char* name = slot.text.c_str();
      if (id == 239) {
        for (const ColumnRec& c : st.columns)
          if (sameName(c.name, name)) {
            inst->currentColumn = c.dataIndex;
            return kOk;
          }
      } else {
        for (std::size_t i = 0; i < st.groups.size(); ++i)
          if (sameName(st.groups[i].name, name)) {
            st.currentGroup = static_cast<int>(i);
            return kOk;
          }
      }
      return 1;
    }
    case 264:
      inst->tipDelayMs = v32;
      break;
    case 266:
      inst->tipBackColor = static_cast<std::uint32_t>(value);
      break;
    case 267:
      inst->tipTextColor = static_cast<std::uint32_t>(value);
      break;
    case 255:  // Redraw: off holds back repainting as WM_SETREDRAW does
      slot.value = boolValue(k, value);
      inst->styleWord = value ? inst->styleWord & ~kStyleNoRedraw : inst->styleWord | kStyleNoRedraw;
      if (value && hwnd) {
        invalidate(inst);
        pw::UpdateWindow(hwnd);
      }
      return kOk;
    case 500:
      pw::EnableWindow(hwnd, value != 0);
      return kOk;
    case 508: {
      const auto style = static_cast<pw::LONG>(pw::GetWindowLong(hwnd, pw::GWL_STYLE));
      pw::SetWindowLong(hwnd, pw::GWL_STYLE, value ? style | static_cast<pw::LONG>(pw::WS_TABSTOP)
                                                  : style & ~static_cast<pw::LONG>(pw::WS_TABSTOP));
      return kOk;
    }
    case 509:
      pw::ShowWindow(hwnd, value != 0 ? 5 : 0);
      return kOk;
    default:
      break;
  }

  switch (k.type) {
    case Text:
      setOwnedText(&slot.text, value);
      return kOk;
    case Float:
      if (!value) return kRefused;
      slot.real = *reinterpret_cast<const float*>(value);
      return kOk;
    case Bool:
      slot.value = boolValue(k, value);
      return kOk;
    case Enum:
      if (!inEnum(id, v32)) return kRefused;
      slot.value = v32;
      return kOk;
    case Int16:
      slot.value = static_cast<std::int16_t>(value);
      return kOk;
    case Picture:
      return kRefused;
    default:
      if (k.type == Width && (v32 < -1 || v32 > 32767)) return kRefused;
      slot.value = v32;
      return kOk;
  }
}

LRESULT propertySetRowPictures(LbxInstance* inst, int row, int firstColumn, const props::PictureBlock* pictures,
                               int count) {
  constexpr int kListApplyTo = 196, kPictureId = 214, kSingleItem = 12;
  PropState& st = stateOf(inst);
  // The state the property calls leave (SetRowPictures): the single-item
  // level and the row, then each cell's column in turn.
  st.slots[kListApplyTo].value = kSingleItem;
  if (row < -1 || row > inst->itemCount) return kBadItem;
  st.row = row;
  LRESULT first = kOk;
  for (int i = 0; i < count; ++i) {
    const int col = firstColumn + i;
    if (col < 0 || col >= static_cast<int>(st.columns.size())) {
      if (first == kOk) first = kBadColumn;
      continue;
    }
    inst->currentColumn = st.columns[static_cast<std::size_t>(col)].dataIndex;
    const LRESULT r = lookSet(inst, st, kSingleItem, row, col, kPictureId, reinterpret_cast<LPARAM>(&pictures[i]));
    if (first == kOk) first = r;
  }
  return first;
}

bool propertyTakesPointer(int id) {
  const Kind k = kindOf(id);
  return !k.known || id == state::kStateProperty || k.type == Text || k.type == Float || k.type == Picture;
}

LRESULT propertySetNumber(LbxInstance* inst, int id, std::int32_t value) {
  if (propertyTakesPointer(id)) return kRefused;
  return propertySet(inst, inst->hwnd, static_cast<WPARAM>(id), static_cast<LPARAM>(value));
}

LRESULT propertySetFloat(LbxInstance* inst, int id, float value) {
  if (kindOf(id).type != Float || !kindOf(id).known) return kRefused;
  return propertySet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&value));
}

LRESULT propertySetText(LbxInstance* inst, int id, const std::string& text) {
  if (kindOf(id).type != Text || !kindOf(id).known || id == state::kStateProperty) return kRefused;
  return propertySet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT propertyGet(LbxInstance* inst, HWND hwnd, WPARAM wParam, LPARAM out) {
  const int id = static_cast<int>(wParam);
  const Kind k = kindOf(id);
  if (!k.known || id == 85) return kRefused;
  // ColDesigner: a new block with the list's saved state, which the caller frees.
  if (id == state::kStateProperty) return reinterpret_cast<LRESULT>(state::getStateBlob(inst, id));
  PropState& st = stateOf(inst);
  const Slot& slot = st.slots[static_cast<std::size_t>(id)];

  std::int32_t v = slot.value;
  if (LookCall call; lookCallOf(inst, st, id, &call) || isColumnLook(id) || isItemLook(id)) {
    if (isColumnLook(id)) {
      const int col = columnPos(inst, st);
      if (col < 0) return kBadColumn;
      call = {12, -1, col, id - 131};
    } else if (isItemLook(id)) {
      call = {12, st.row, -1, id - 133};
      if (st.row < 0 || st.row >= inst->itemCount) call = {-1, 0, 0, 0};
    }
    if (call.error) return call.error;
    PictureBlock pic{};
    v = static_cast<std::int32_t>(kUnsetColour);
    if (call.level >= 0)
      if (const LRESULT r = lookGet(inst, st, call.level, call.row, call.col, call.target, &v, &pic)) return r;
    if (k.type == Picture) {
      if (!out) return kRefused;
      *reinterpret_cast<PictureBlock*>(out) = pic;
      return kOk;
    }
  } else if (lineOf(st, id)) {
    v = lineGet(st, id);
  } else if (const FrameField* f = frameField(id)) {
    v = frameGet(inst->frame, *f);
  } else if (id >= 50 && id <= 55) {
    return fontGet(hwnd, headerFontDesc(st), fontFieldOf(id), out, false);
  } else if (id >= 501 && id <= 506) {
    return fontGet(hwnd, fontDesc(inst->hfont), fontFieldOf(id), out, id != 503 && id != 504);
  } else if (isColumnId(id) || isGroupId(id)) {
    const LRESULT r = isColumnId(id) ? columnGet(inst, st, id, out, &v) : groupGet(inst, st, id, out, &v);
    if (r != -1) return r;
  } else {
    switch (id) {
      case 28: case 224: v = columnPos(inst, st); break;
      case 29: v = st.row; break;
      case 197: case 226: v = st.currentGroup; break;
      case 32: v = static_cast<std::int32_t>(st.columns.size()); break;
      case 206: v = static_cast<std::int32_t>(st.groups.size()); break;
      case 76: v = inst->itemCount; break;
      case 77: v = inst->curSel; break;
      case 35: v = inst->topIndex; break;
      case 33: v = inst->store.sorted; break;
      case 164: v = inst->store.sortState; break;
      case 90: v = inst->store.lastAdded; break;
      case 255: v = inst->styleWord & kStyleNoRedraw ? 0 : -1; break;
      case 103: v = selectedCount(inst); break;
      case 104:  // VisibleRows: last visible - top + 1, a row cut at the bottom counting
        v = view::rowsFrom(inst, view::geometry(inst), inst->topIndex, true);
        break;
      case 80: v = inst->style & LBS_EXTENDEDSEL ? 2 : inst->style & LBS_MULTIPLESEL ? 1 : 0; break;
      case 153: case 154: case 155: case 231: case 232: {  // MouseOver*: what lies under the cursor now
        const view::CursorHit hit = view::hitAtCursor(inst);
        v = id == 153 ? hit.column : id == 154 ? hit.row : id == 155 ? hit.columnHeader : id == 231 ? hit.group
                                                                                          : hit.groupHeader;
        break;
      }
      case 268: case 269: {  // IsHScrollVisible, IsVScrollVisible: as the list lays itself out now
        const view::Geometry g = view::geometry(inst);
        v = (id == 268 ? g.hBar : g.vBar) ? 1 : 0;
        break;
      }
      case 30: case 31: {  // the text of ListIndex / Row; none is empty
        std::string text;
        lbxItemText(inst, id == 30 ? inst->curSel : st.row, -1, &text);
        // Empty cells at the end add nothing to the text.
        const char sep = inst->store.separator ? static_cast<char>(inst->store.separator) : '\t';
        if (inst->store.columnCount > 1)
          while (!text.empty() && text.back() == sep) text.pop_back();
        return copyText(text, out);
      }
      case 67: case 68: {
        const int col = columnPos(inst, st);
        if (col < 0) return kBadColumn;
        const int index = id == 67 ? inst->curSel : st.row;
        if (index < 0 || index >= inst->itemCount) return kBadItem;
        std::string text;
        lbxItemText(inst, index, col, &text);
        return copyText(text, out);
      }
      case 78:
        if (st.row >= inst->itemCount) return kBadItem;
        v = st.row < 0 ? inst->rowHeight : lbxRowHeight(inst, st.row);
        break;
      case 79: case 83: case 249: case 210: {
        const LbxItem* item = lbxItem(inst, st.row);
        if (!item) return kBadItem;
        if (id == 79) v = static_cast<std::int32_t>(item->itemData);
        else if (id == 83) v = multiSel(inst) ? lbxIsSelected(inst, st.row) : inst->curSel == st.row;
        else if (id == 249) v = (item->flags & kItemHidden) != 0;
        else v = item->flags & kItemMergeAlways ? 1 : item->flags & kItemMergeRestricted ? 2 : 0;
        break;
      }
      case 246: {  // NextSel: the next selected item after the walk's position
        int found = -1;
        for (int i = st.nextSel + 1; i < inst->itemCount; ++i)
          if (multiSel(inst) ? lbxIsSelected(inst, i) : inst->curSel == i) {
            found = i;
            break;
          }
        st.nextSel = found;
        v = found;
        break;
      }
      case 500: return pw::IsWindowEnabled(hwnd) ? -1 : 0;
      case 509: return pw::IsWindowVisible(hwnd) ? -1 : 0;
      case 508: return (pw::GetWindowLong(hwnd, pw::GWL_STYLE) & static_cast<pw::LONG>(pw::WS_TABSTOP)) ? 1 : 0;
      case 507:  // written through lParam
        if (!out) return -1;
        *reinterpret_cast<std::int32_t*>(out) = slot.value;
        return kOk;
      default: break;
    }
    switch (k.type) {
      case Text:
        return copyText(slot.text, out);
      case Float:
        if (!out) return kRefused;
        *reinterpret_cast<float*>(out) = slot.real;
        return kOk;
      case Picture:
        return kRefused;
      default:
        break;
    }
  }
  // Direct gets and message users without a pointer get the value itself.
  const bool direct = id >= 500 || (id >= 268 && id <= 272) || id == 276;
  if (!out || direct) return v;
  if (isSixteen(k.type)) *reinterpret_cast<std::int16_t*>(out) = static_cast<std::int16_t>(v);
  else *reinterpret_cast<std::int32_t*>(out) = v;
  return kOk;
}

}  // namespace lindra
