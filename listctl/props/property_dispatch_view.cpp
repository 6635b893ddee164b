// What the view and the saved state read from the property records: the
// columns, groups and looks as the list draws them, and the records the
// design code rebuilds.
#include "listctl/props/property_dispatch_internal.h"

// ---- what the view reads
namespace lindra {

namespace {

// Fills the fields of `out` still unset from the records in `handles`, in
// order; a zero handle or an unset field passes on to the next record.
struct LookMerge {
  std::uint16_t back = 0, fore = 0, picture = 0, pictureSel = 0, light3D = 0, dark3D = 0;
  std::uint8_t alignH = 0, alignV = 0, ellipsis = 0, pictureAlignH = 0, pictureAlignV = 0, text3D = 0, offset3D = 0;
  void from(const AttrPool& pool, std::uint16_t h) {
    const CellLook* l = pool.lookOf(h);
    if (!l) return;
    if (!back) back = l->back;
    if (!fore) fore = l->fore;
    if (!alignH) alignH = l->alignH;
    if (!alignV) alignV = l->alignV;
    if (!ellipsis) ellipsis = l->ellipsis;
    if (!picture) picture = l->picture;
    if (!pictureSel) pictureSel = l->pictureSel;
    if (!pictureAlignH) pictureAlignH = l->pictureAlignH;
    if (!pictureAlignV) pictureAlignV = l->pictureAlignV;
    // 3-D text "Default" (5, kept as 6) leaves it to the records below.
    if (!text3D && l->text3D != 6) text3D = l->text3D;
    if (!light3D) light3D = l->light3D;
    if (!dark3D) dark3D = l->dark3D;
    if (!offset3D) offset3D = l->offset3D;
  }
  // The picture a cell shows: the selected one on a selected row when set.
  void pictureInto(const AttrPool& pool, bool selected, ViewLook* v) const {
    const std::uint16_t h = selected && pictureSel ? pictureSel : picture;
    if (!h) return;
    const PictureBlock pic = pool.pictureOf(h);
    v->pictureKind = pic.kind;
    v->picture = pic.value;
    // PictureAlignH is kept as value + 1: 1 Default, 2 Left, 3 Center, 4 Right, 5/6 of the text.
    v->pictureAlignH = pictureAlignH == 3 ? 1 : pictureAlignH == 4 ? 2 : 0;
    // PictureAlignV likewise: 1 Default, 2 Top, 3 Center, 4 Bottom, 5 Top of Text, 6 Bottom of Text.
    v->pictureAlignV = pictureAlignV == 2 ? 0 : pictureAlignV >= 4 ? pictureAlignV - 2 : 1;
  }
  ViewLook result(const AttrPool& pool, std::uint32_t defBack, std::uint32_t defFore) const {
    ViewLook v;
    v.back = back ? pool.colourOf(back) : defBack;
    v.fore = fore ? pool.colourOf(fore) : defFore;
    // AlignH is kept as value + 1: 1 Default, 2 Left, 3 Center, 4 Right.
    v.alignH = alignH == 3 ? 1 : alignH == 4 ? 2 : 0;
    // AlignV: 1 Default (centre), 2 Top, 3 Center, 4 Bottom.
    v.alignV = alignV == 2 ? 0 : alignV == 4 ? 2 : 1;
    v.ellipsis = ellipsis == 3;  // TextEllipsis Yes
    v.text3D = text3D ? text3D - 1 : 0;
    v.light3D = light3D ? pool.colourOf(light3D) : 0x00FFFFFFu;
    v.dark3D = dark3D ? pool.colourOf(dark3D) : (pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNSHADOW);
    v.offset3D = offset3D ? offset3D - 1 : 1;
    return v;
  }
};

std::uint16_t cellHandle(LbxInstance* inst, const ColumnRec& c, int row) {
  const LbxItem* item = lbxItem(inst, row);
  if (!item || item->cellCount <= c.dataIndex || !item->content) return 0;
  const auto* cells = reinterpret_cast<const unsigned char*>(item->content);
  std::uint16_t h = 0;
  std::memcpy(&h, cells + c.dataIndex * sizeof(LbxCell) + offsetof(LbxCell, attr), sizeof h);
  return h;
}

std::uint16_t itemHandle(LbxInstance* inst, int row) {
  const LbxItem* item = lbxItem(inst, row);
  if (!item) return 0;
  std::uint16_t h = 0;
  std::memcpy(&h, reinterpret_cast<const unsigned char*>(item) + offsetof(LbxItem, attr), sizeof h);
  return h;
}

constexpr std::uint32_t kSysWindow = pw::SYSCOLOR_REF_BIT | pw::COLOR_WINDOW;
constexpr std::uint32_t kSysWindowText = pw::SYSCOLOR_REF_BIT | pw::COLOR_WINDOWTEXT;
constexpr std::uint32_t kSysFace = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNFACE;
constexpr std::uint32_t kSysButtonText = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNTEXT;

}  // namespace

std::vector<ViewColumn> viewColumns(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  std::vector<ViewColumn> out(st.columns.size());
  for (std::size_t i = 0; i < st.columns.size(); ++i) {
    const ColumnRec& c = st.columns[i];
    out[i].width = static_cast<int>(std::lround(c.widthPx));
    out[i].hidden = c.hide != 0;
    out[i].parentGroup = c.parentGroup;
    out[i].header = c.headerText;
  }
  return out;
}

std::vector<ViewGroup> viewGroups(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  std::vector<ViewGroup> out(st.groups.size());
  for (std::size_t i = 0; i < st.groups.size(); ++i) {
    out[i].width = static_cast<int>(std::lround(st.groups[i].widthPx));
    out[i].hidden = st.groups[i].hide != 0;
    out[i].header = st.groups[i].headerText;
  }
  return out;
}

std::int32_t viewValue(LbxInstance* inst, int id) {
  if (id < kFirstId || id > kLastId) return 0;
  return stateOf(inst).slots[static_cast<std::size_t>(id)].value;
}

ViewLook viewCellLook(LbxInstance* inst, int row, int colPos, bool selected) {
  PropState& st = stateOf(inst);
  LookMerge m;
  const ColumnRec* c =
      colPos >= 0 && colPos < static_cast<int>(st.columns.size()) ? &st.columns[static_cast<std::size_t>(colPos)] : nullptr;
  if (c) m.from(st.pool, cellHandle(inst, *c, row));
  const bool columnFirst = st.slots[137].value == 1;
  if (columnFirst && c) m.from(st.pool, c->look);
  m.from(st.pool, itemHandle(inst, row));
  if (!columnFirst && c) m.from(st.pool, c->look);
  if (row >= 0) m.from(st.pool, st.levels[row % 2 == 0 ? 5 : 6]);  // rows count from 1: index 0 is odd
  m.from(st.pool, st.levels[1]);
  if (c) m.from(st.pool, st.levels[2]);
  m.from(st.pool, st.levels[0]);
  ViewLook v = m.result(st.pool, kSysWindow, kSysWindowText);
  m.pictureInto(st.pool, selected, &v);
  if (selected) {
    // A selected row shows the selection's colours whatever the levels below say.
    LookMerge sel;
    sel.from(st.pool, st.levels[4]);
    v.back = sel.back ? st.pool.colourOf(sel.back) : inst->selBackColor;
    v.fore = sel.fore ? st.pool.colourOf(sel.fore) : inst->selTextColor;
  }
  return v;
}

int ViewLine::thickness() const {
  const int flat = std::max(width, 0), bands = std::max(width3D, 0);
  switch (style) {
    case 1: return flat;
    case 2: case 3: return 2 * bands;
    case 4: case 5: return 2 * bands + flat;
    default: return 0;
  }
}

ViewLines viewLines(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  const LineRec& all = st.applyLines[0];
  auto colour = [&](std::uint16_t own, std::uint16_t def, std::uint16_t legacy, std::uint32_t fallback) {
    const std::uint16_t h = own ? own : def ? def : legacy;
    return h ? st.pool.colourOf(h) : fallback;
  };
  constexpr std::uint32_t kLight = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNHIGHLIGHT;
  constexpr std::uint32_t kDark = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNSHADOW;
  // A LineApplyTo record with a style (other than Default) wins, then the
  // Default record, then (rows and columns) LineStyleH / LineStyleV.
  auto lineOf = [&](const LineRec& own, const LineRec* legacy) {
    ViewLine l;
    const LineRec* r = own.style > 1 ? &own : all.style > 1 ? &all : nullptr;
    if (r) {
      l.style = r->style - 2;  // kept as value + 1: 2 None, 3 Flat, 4 Lowered, 5 Raised, 6/7 with a line
      l.width = r->width < 0 ? 1 : r->width;
      l.width3D = r->width3D < 0 ? 1 : r->width3D;
      l.colour = colour(r->solid, all.solid, st.lines[0].solid, pw::SYSCOLOR_REF_BIT | pw::COLOR_WINDOWTEXT);
      l.light = colour(r->light, all.light, st.lines[0].light, kLight);
      l.dark = colour(r->dark, all.dark, st.lines[0].dark, kDark);
    } else if (legacy && legacy->style > 1) {
      l.style = legacy->style - 1;  // kept as value + 1: 1 None, 2 Solid, 3 Lowered, 4 Raised
      l.colour = colour(0, 0, st.lines[0].solid, kDark);
      l.light = colour(0, 0, st.lines[0].light, kLight);
      l.dark = colour(0, 0, st.lines[0].dark, kDark);
    }
    return l;
  };
  ViewLines l;
  l.h = lineOf(st.applyLines[1], &st.lines[1]);
  l.v = lineOf(st.applyLines[2], &st.lines[2]);
  l.header = lineOf(st.applyLines[3], nullptr);
  return l;
}

ViewEdge viewHeaderEdge(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  ViewEdge e;
  // Header3DStyle is kept as value + 1: 1 None, 2 Solid, 3 Lowered, 4 Raised.
  e.set = st.header.style != 0;
  e.style = e.set ? st.header.style - 1 : 0;
  e.width = std::max(st.header.width, 0);
  e.light = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNHIGHLIGHT;
  e.dark = pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNSHADOW;
  return e;
}

ViewEdge viewSelectionEdge(LbxInstance* inst) {
  PropState& st = stateOf(inst);
  ViewEdge e;
  // Sel3DStyle is kept as 1 None, 3 Lowered, 4 Raised.
  e.style = st.sel.style == 3 ? 2 : st.sel.style == 4 ? 3 : 0;
  e.set = e.style != 0;
  e.width = std::max(st.sel.width, 0);
  e.light = st.sel.light ? st.pool.colourOf(st.sel.light) : 0x00FFFFFFu;
  e.dark = st.sel.dark ? st.pool.colourOf(st.sel.dark) : (pw::SYSCOLOR_REF_BIT | pw::COLOR_BTNSHADOW);
  return e;
}

void viewSetColumnWidth(LbxInstance* inst, int pos, int pixels) {
  PropState& st = stateOf(inst);
  if (pos < 0 || pos >= static_cast<int>(st.columns.size())) return;
  st.columns[static_cast<std::size_t>(pos)].widthPx = std::max(pixels, 1);
  relayColumns(inst);
}

ViewLook viewHeaderLook(LbxInstance* inst, int colPos) {
  PropState& st = stateOf(inst);
  LookMerge m;
  if (colPos >= 0 && colPos < static_cast<int>(st.columns.size()))
    m.from(st.pool, st.columns[static_cast<std::size_t>(colPos)].headerLook);
  m.from(st.pool, st.levels[7]);
  return m.result(st.pool, kSysFace, kSysButtonText);
}

ViewLook viewGroupHeaderLook(LbxInstance* inst, int grpPos) {
  PropState& st = stateOf(inst);
  LookMerge m;
  if (grpPos >= 0 && grpPos < static_cast<int>(st.groups.size()))
    m.from(st.pool, st.groups[static_cast<std::size_t>(grpPos)].headerLook);
  m.from(st.pool, st.levels[8]);
  return m.result(st.pool, kSysFace, kSysButtonText);
}

}  // namespace lindra

// ---- what the saved state reads and rebuilds
namespace lindra {

props::AttrPool& designPool(LbxInstance* inst) { return stateOf(inst).pool; }

std::uint16_t* designLevel(LbxInstance* inst, int level) {
  if (level < 0 || level > 8) return nullptr;
  return &stateOf(inst).levels[level];
}

std::uint16_t* designColumnLook(LbxInstance* inst, int pos, bool header) {
  PropState& st = stateOf(inst);
  if (pos < 0 || pos >= static_cast<int>(st.columns.size())) return nullptr;
  ColumnRec& c = st.columns[static_cast<std::size_t>(pos)];
  return header ? &c.headerLook : &c.look;
}

std::uint16_t* designGroupLook(LbxInstance* inst, int pos, bool header) {
  PropState& st = stateOf(inst);
  if (pos < 0 || pos >= static_cast<int>(st.groups.size())) return nullptr;
  GroupRec& g = st.groups[static_cast<std::size_t>(pos)];
  return header ? &g.headerLook : &g.look;
}

std::uint16_t designWindowFont(LbxInstance* inst) { return stateOf(inst).windowFont; }

void designSetWindowFont(LbxInstance* inst, const pw::LOGFONT& lf) {
  PropState& st = stateOf(inst);
  pw::HFONT font = pw::CreateFontIndirect(&lf);
  const std::uint16_t fresh = st.pool.font(lf, font);
  if (!fresh) return;
  if (inst->hwnd) pw::SendMessage(inst->hwnd, pw::WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  else inst->hfont = font;
  st.pool.release(st.windowFont);
  st.windowFont = fresh;
}

}  // namespace lindra
