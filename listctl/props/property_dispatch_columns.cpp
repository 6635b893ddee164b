// Columns and groups of the property dispatchers: the current column and
// group, inserting and erasing them, widths in the scale unit, and the
// fields of a column or group a property sets or reads.
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace dispatch_impl {

// ---- columns and groups

int columnPos(const LbxInstance* inst, const PropState& st) {
  // The current column is held as a data index, not a position; kNoHandle means none is chosen.
  // The loop turns that data index into its position in st.columns, and gives -1 when none is
  // chosen or no column carries it.
  if (inst->currentColumn == kNoHandle) return -1;
  for (std::size_t i = 0; i < st.columns.size(); ++i)
    if (st.columns[i].dataIndex == inst->currentColumn) return static_cast<int>(i);
  return -1;
}

// The pointer points into st.columns, so any insert or erase on that vector can move it; fetch it
// again after such calls.
ColumnRec* currentColumn(LbxInstance* inst, PropState& st) {
  const int p = columnPos(inst, st);
  return p < 0 ? nullptr : &st.columns[static_cast<std::size_t>(p)];
}

GroupRec* currentGroup(PropState& st) {
  // st.currentGroup is a position; a position out of range, including any position when there are
  // no groups, gives null.
  if (st.currentGroup < 0 || st.currentGroup >= static_cast<int>(st.groups.size())) return nullptr;
  return &st.groups[static_cast<std::size_t>(st.currentGroup)];
}

void syncColumns(LbxInstance* inst, const PropState& st) {
  // map[i] is the data index shown at position i; insertColumn refuses a column past kMaxColumns,
  // which keeps this array big enough.
  std::uint16_t map[kMaxColumns];
  for (std::size_t i = 0; i < st.columns.size(); ++i) map[i] = st.columns[i].dataIndex;
  lbxSetColumns(inst, static_cast<int>(st.columns.size()), map);
  // The sort keys in their sequence.
  std::vector<const ColumnRec*> sorted;
  // Only columns with a non-zero sorted field become sort keys. stable_sort keeps columns with
  // equal sortSeq in column order: A(seq 2), B(seq 1), C(seq 2) give the keys B, A, C.
  for (const ColumnRec& c : st.columns)
    if (c.sorted) sorted.push_back(&c);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ColumnRec* a, const ColumnRec* b) { return a->sortSeq < b->sortSeq; });
  LbxSortKey keys[kMaxSortKeys];
  int n = 0;
  for (const ColumnRec* c : sorted) {
    // Keys past kMaxSortKeys are dropped without an error.
    if (n == kMaxSortKeys) break;
    keys[n++] = LbxSortKey{static_cast<std::int16_t>(c->dataIndex), static_cast<std::uint8_t>(c->sorted),
                           static_cast<std::uint8_t>(c->sortDataType)};
  }
  // Each key carries the column's sorted value and sort data type as bytes; the key count may be
  // zero.
  lbxSetSortKeys(inst, keys, n);
  // The layout is redone only after both the column map and the sort keys are set.
  relayColumns(inst);
}

std::uint16_t freeDataIndex(const PropState& st) {
  // Returns the smallest data index no column uses: with 0, 1 and 3 in use it returns 2. kNoHandle
  // means every index below kMaxColumns is taken.
  for (std::uint16_t di = 0; di < kMaxColumns; ++di) {
    bool used = false;
    for (const ColumnRec& c : st.columns) used = used || c.dataIndex == di;
    if (!used) return di;
  }
  return kNoHandle;
}

// Inserts a column at `pos` (-1: at the end), a copy of `from` when given.
LRESULT insertColumn(LbxInstance* inst, PropState& st, int pos, const ColumnRec* from) {
  // A full column list gives 1, not one of the named result codes.
  if (st.columns.size() >= static_cast<std::size_t>(kMaxColumns)) return 1;
  // A copy also takes the look handles of from, so each handle gets one more reference here;
  // eraseColumn releases it.
  ColumnRec c = from ? *from : ColumnRec{};
  // The source position is taken before the insert, because the insert can reallocate st.columns
  // and leave from dangling.
  const int sourcePos = from ? static_cast<int>(from - st.columns.data()) : -1;
  // A clone also gets its own data index, so its cells are kept apart from those of its source.
  c.dataIndex = freeDataIndex(st);
  st.pool.addRef(c.look);
  st.pool.addRef(c.headerLook);
  // A negative or too large position appends.
  if (pos < 0 || pos > static_cast<int>(st.columns.size())) pos = static_cast<int>(st.columns.size());
  st.columns.insert(st.columns.begin() + pos, c);
  syncColumns(inst, st);
  if (sourcePos >= 0) {
    // A clone takes the cells of its source.
    const int src = sourcePos >= pos ? sourcePos + 1 : sourcePos;
    std::string text;
    // Only non-empty texts are copied, item by item, addressed by column position.
    for (int i = 0; i < inst->itemCount; ++i)
      if (lbxItemText(inst, i, src, &text) && !text.empty()) lbxSetCellText(inst, i, pos, text.c_str());
  }
  return kOk;
}

void eraseColumn(LbxInstance* inst, PropState& st, int pos) {
  // pos must be a valid position; nothing checks it here.
  ColumnRec& c = st.columns[static_cast<std::size_t>(pos)];
  lbxDropCells(inst, c.dataIndex);
  st.pool.release(c.look);
  st.pool.release(c.headerLook);
  // This is tested before the erase, because c refers into the vector.
  const bool wasCurrent = c.dataIndex == inst->currentColumn;
  st.columns.erase(st.columns.begin() + pos);
  if (wasCurrent) {
    const int n = static_cast<int>(st.columns.size());
    // The column that now stands at the erased position becomes current, or the last one when the
    // last was erased: with three columns and pos 2, n is 2 and min(2, 1) picks position 1.
    inst->currentColumn = n == 0 ? kNoHandle : st.columns[static_cast<std::size_t>(std::min(pos, n - 1))].dataIndex;
  }
  syncColumns(inst, st);
}

LRESULT insertGroup(PropState& st, int pos) {
  // A full group list gives 1. A new group starts empty and holds no look references.
  if (st.groups.size() >= static_cast<std::size_t>(kMaxGroups)) return 1;
  if (pos < 0 || pos > static_cast<int>(st.groups.size())) pos = static_cast<int>(st.groups.size());
  st.groups.insert(st.groups.begin() + pos, GroupRec{});
  return kOk;
}

void eraseGroup(PropState& st, int pos) {
  GroupRec& g = st.groups[static_cast<std::size_t>(pos)];
  // The looks are released while g still points at the record, before the erase removes it.
  st.pool.release(g.look);
  st.pool.release(g.headerLook);
  st.groups.erase(st.groups.begin() + pos);
  // Parents follow the positions; a deleted parent leaves none.
  auto fix = [pos](std::int32_t& parent) {
    // Erasing position 2 turns a parent of 2 into -1 and a parent of 5 into 4, and leaves a parent
    // of 1 as it is.
    if (parent == pos) parent = -1;
    else if (parent > pos) --parent;
  };
  for (GroupRec& o : st.groups) fix(o.parentGroup);
  for (ColumnRec& c : st.columns) fix(c.parentGroup);
  const int n = static_cast<int>(st.groups.size());
  // The current group moves back onto the last group; with no groups left it becomes -1.
  if (st.currentGroup >= n) st.currentGroup = n - 1;
}

// Widths: kept in pixels, exchanged in the ColumnWidthScale unit.
double unitPixels(LbxInstance* inst, const PropState& st) {
  // Returns how many pixels one unit of the width scale spans. The average width falls back to 8
  // when columnWidth is not positive.
  const int avg = inst->columnWidth > 0 ? inst->columnWidth : 8;
  // Slot 71 picks the unit: 0 is a 1440th of an inch, taken from the horizontal pixels per inch
  // (96 dpi gives about 0.067 pixels a unit); 1 is a pixel; 3 is the widest character of the font;
  // any other value is the average width.
  switch (st.slots[71].value) {
    case 0: return pixelsPerInchX() / 1440.0;
    case 1: return 1.0;
    case 3: {
      // Without a window or device context, the widest character counts as twice the average
      // width.
      int maxWidth = 2 * avg;
      if (inst->hwnd)
        if (pw::HDC dc = pw::GetDC(inst->hwnd)) {
          // The instance font is selected so that the metrics belong to it; the earlier object is
          // put back before the context is released.
          pw::HGDIOBJ old = inst->hfont ? pw::SelectObject(dc, inst->hfont) : nullptr;
          pw::TEXTMETRIC tm;
          pw::GetTextMetrics(dc, &tm);
          if (old) pw::SelectObject(dc, old);
          pw::ReleaseDC(inst->hwnd, dc);
          // A zero maximum width keeps the fallback.
          if (tm.tmMaxCharWidth > 0) maxWidth = tm.tmMaxCharWidth;
        }
      return maxWidth;
    }
    default: return avg;
  }
}


// ---- column and group fields

std::string* columnText(ColumnRec& c, int id) {
  // Maps the text property ids to string fields. Null makes columnSet and columnGet treat the id
  // as a number.
  switch (id) {
    case 62: return &c.dataField;
    case 64: return &c.format;
    case 65: return &c.headerText;
    case 235: return &c.name;
    default: return nullptr;
  }
}

std::int32_t* columnValue(ColumnRec& c, int id) {
  // Id 73 (the width) is not here; columnSet and columnGet handle it first.
  switch (id) {
    case 63: return &c.dataFieldType;
    case 72: return &c.hide;
    case 74: return &c.sorted;
    case 75: return &c.sortSeq;
    case 145: return &c.lock;
    case 146: return &c.lockResize;
    case 163: return &c.sortDataType;
    case 209: return &c.merge;
    case 233: return &c.id;
    case 203: return &c.parentGroup;
    case 204: return &c.level;
    case 205: return &c.levelHeight;
    default: return nullptr;
  }
}

bool isColumnId(int id) {
  // Accepts 73 as well, which neither field mapper returns.
  switch (id) {
    case 62: case 63: case 64: case 65: case 72: case 73: case 74: case 75: case 145: case 146: case 163:
    case 203: case 204: case 205: case 209: case 233: case 235:
      return true;
    default:
      return false;
  }
}

// 199 is the header text and 236 the name; any other id is not a text field.
std::string* groupText(GroupRec& g, int id) { return id == 199 ? &g.headerText : id == 236 ? &g.name : nullptr; }

std::int32_t* groupValue(GroupRec& g, int id) {
  // The width, 200, is not here; groupSet and groupGet handle it first.
  switch (id) {
    case 198: return &g.hide;
    case 201: return &g.parentGroup;
    case 202: return &g.lockResize;
    case 234: return &g.id;
    default: return nullptr;
  }
}

bool isGroupId(int id) { return id == 200 || id == 198 || id == 199 || id == 201 || id == 202 || id == 234 || id == 236; }

LRESULT columnSet(LbxInstance* inst, PropState& st, int id, LPARAM value) {
  // value is a pointer to a float for the width, a string pointer for the texts, and a plain
  // number for every other field.
  ColumnRec* c = currentColumn(inst, st);
  if (!c) return kBadColumn;
  const auto v32 = static_cast<std::int32_t>(value);
  if (id == 73) {
    if (!value) return kRefused;
    // The width comes as a float in the scale unit and is kept in pixels: 10 with an average width
    // of 8 is stored as 80. A negative width or NaN fails the test below and is refused.
    const float w = *reinterpret_cast<const float*>(value);
    if (!(w >= 0)) return kRefused;
    c->widthPx = w * unitPixels(inst, st);
    relayColumns(inst);
    return kOk;
  }
  if (std::string* t = columnText(*c, id)) {
    // A text change redoes the layout without syncing the columns again.
    setOwnedText(t, value);
    relayColumns(inst);
    return kOk;
  }
  // Slot 207 bounds the level to 0..levels-1 and the level height to 0..levels.
  const std::int32_t levels = st.slots[207].value;
  // A parent of -1 means no group; any other parent must name an existing group.
  if (id == 203 && (v32 < -1 || v32 >= static_cast<int>(st.groups.size()))) return kBadGroup;
  if (id == 204 && (v32 < 0 || v32 >= levels)) return kRefused;
  if (id == 205 && (v32 < 0 || v32 > levels)) return kRefused;
  if (!inEnum(id, v32)) return kRefused;
  // Every numeric id isColumnId accepts has a field here, so f is not null. A Bool property is
  // stored as 0 or 1.
  std::int32_t* f = columnValue(*c, id);
  *f = kindOf(id).type == Bool ? (v32 != 0) : v32;
  syncColumns(inst, st);
  // A change to sorted, sortSeq or the sort data type sorts the list again, but only when resorts
  // allows it.
  if ((id == 74 || id == 75 || id == 163) && resorts(st, inst)) lbxResort(inst);
  return kOk;
}

LRESULT columnGet(LbxInstance* inst, PropState& st, int id, LPARAM out, std::int32_t* v) {
  ColumnRec* c = currentColumn(inst, st);
  if (!c) return kBadColumn;
  if (id == 73) {
    if (!out) return kRefused;
    *reinterpret_cast<float*>(out) = static_cast<float>(c->widthPx / unitPixels(inst, st));
    return kOk;
  }
  // A text field is copied out, and the result of copyText is returned as it stands.
  if (std::string* t = columnText(*c, id)) return copyText(*t, out);
  *v = *columnValue(*c, id);
  return -1;  // the caller writes *v
}

LRESULT groupSet(LbxInstance* inst, PropState& st, int id, LPARAM value) {
  GroupRec* g = currentGroup(st);
  // Uses the same value forms as columnSet; every change that is accepted redoes the layout.
  if (!g) return kBadGroup;
  const auto v32 = static_cast<std::int32_t>(value);
  if (id == 200) {
    if (!value) return kRefused;
    const float w = *reinterpret_cast<const float*>(value);
    if (!(w >= 0)) return kRefused;
    g->widthPx = w * unitPixels(inst, st);
  } else if (std::string* t = groupText(*g, id)) {
    setOwnedText(t, value);
  } else {
    // The parent must be -1 or an existing group other than the current one.
    if (id == 201 && (v32 < -1 || v32 >= static_cast<int>(st.groups.size()) || v32 == st.currentGroup))
      return kBadGroup;
    *groupValue(*g, id) = kindOf(id).type == Bool ? (v32 != 0) : v32;
  }
  relayColumns(inst);
  return kOk;
}

LRESULT groupGet(LbxInstance* inst, PropState& st, int id, LPARAM out, std::int32_t* v) {
  GroupRec* g = currentGroup(st);
  if (!g) return kBadGroup;
  if (id == 200) {
    if (!out) return kRefused;
    *reinterpret_cast<float*>(out) = static_cast<float>(g->widthPx / unitPixels(inst, st));
    return kOk;
  }
  if (std::string* t = groupText(*g, id)) return copyText(*t, out);
  *v = *groupValue(*g, id);
  // -1 tells the caller to write *v.
  return -1;
}

}  // namespace dispatch_impl

}  // namespace lindra
