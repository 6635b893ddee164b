// The look records (colours, alignment, pictures, 3-D text) that the
// levels, columns, items and cells address, and the line records
// (grid lines, selection and header edges).
#include "listctl/props/property_dispatch_internal.h"

namespace lindra {

namespace dispatch_impl {

// ---- the look records

// The record that `level` addresses for item `row` and column position `col`.
LRESULT placeOf(LbxInstance* inst, PropState& st, int level, int row, int col, bool create, Place* out) {
  *out = Place{};
  // These levels keep their own records with no base; levels 2, 3, 7 and 8 start a private copy
  // from the record of level 0.
  switch (level) {
    case 0: case 1: case 4: case 5: case 6:
      out->handle = &st.levels[level];
      return kOk;
    case 2: case 3: case 7: case 8:
      out->handle = &st.levels[level];
      out->shared = st.levels[0];
      return kOk;
    case 9: case 10: case 11: {
      if (level == 9) {
        // Level 9 is a column header: it needs a column position and starts from the record of
        // level 7.
        if (col < 0) return kBadColumn;
        out->handle = &st.columns[static_cast<std::size_t>(col)].headerLook;
        out->shared = st.levels[7];
        return kOk;
      }
      GroupRec* g = currentGroup(st);
      if (!g) return kBadGroup;
      out->handle = level == 10 ? &g->headerLook : &g->look;
      // Level 10 is the current group's header, based on level 8; level 11 is the group's body,
      // based on level 3.
      out->shared = st.levels[level == 10 ? 8 : 3];
      return kOk;
    }
    default:
      break;
  }
  // Level 12: the single item, column or cell.
  if (row < 0 && col < 0) {
    // With neither a row nor a column, the record of level 0 itself is addressed.
    out->handle = &st.levels[0];
    return kOk;
  }
  // col is taken to be in range; nothing checks it here.
  ColumnRec* c = col >= 0 ? &st.columns[static_cast<std::size_t>(col)] : nullptr;
  if (row < 0) {
    // A column alone addresses the column look, based on level 2.
    out->handle = &c->look;
    out->shared = st.levels[2];
    return kOk;
  }
  LbxItem* item = lbxItem(inst, row);
  if (!item) return kBadItem;
  if (!c) {
    // An item alone addresses the item's attribute handle, reached by byte offset because items
    // are packed; its base is level 1.
    out->handle = reinterpret_cast<unsigned char*>(item) + offsetof(LbxItem, attr);
    out->shared = st.levels[1];
    return kOk;
  }
  const int di = c->dataIndex;
  if (item->cellCount <= di) {
    // A read from an item that has no cell for this data index gets an empty Place, which reads as
    // "not set".
    if (!create) return kOk;
    // Gives the item its cell array; the text stays as it is.
    if (lbxSetCellText(inst, row, col, lbxCellTextPtr(inst, row, col)) < 0) return kBadItem;
    // The item is fetched again, because setting the cell may have moved it.
    item = lbxItem(inst, row);
    if (item->cellCount <= di) return kBadItem;
  }
  // The cell's handle is found by data index in the item's cell array; its base is the column
  // look, or level 2 when the column has none.
  out->handle = reinterpret_cast<unsigned char*>(item->content) + di * sizeof(LbxCell) + offsetof(LbxCell, attr);
  out->shared = c->look ? c->look : st.levels[2];
  return kOk;
}

LookField lookFieldOf(int id) {
  switch (id) {
    case 2: return LookField::Back;
    case 3: return LookField::Fore;
    case 92: return LookField::Text3D;
    case 93: return LookField::Light3D;
    case 94: return LookField::Dark3D;
    case 95: return LookField::Offset3D;
    case 211: return LookField::MultiLine;
    case 212: return LookField::AlignH;
    case 213: return LookField::AlignV;
    case 214: return LookField::Picture;
    case 215: return LookField::PictureSel;
    case 216: return LookField::PictureAlignH;
    case 217: return LookField::PictureAlignV;
    case 222: return LookField::Orientation;
    case 250: return LookField::Ellipsis;
    default: return LookField::None;
  }
}

// Fields that hold pool handles: colours and pictures. Each returns null for any other field.
std::uint16_t* handleField(CellLook* l, LookField f) {
  switch (f) {
    case LookField::Back: return &l->back;
    case LookField::Fore: return &l->fore;
    case LookField::Light3D: return &l->light3D;
    case LookField::Dark3D: return &l->dark3D;
    case LookField::Picture: return &l->picture;
    case LookField::PictureSel: return &l->pictureSel;
    default: return nullptr;
  }
}

// Byte fields hold value + 1, so 0 means "not set".
std::uint8_t* byteField(CellLook* l, LookField f) {
  switch (f) {
    case LookField::Text3D: return &l->text3D;
    case LookField::Offset3D: return &l->offset3D;
    case LookField::MultiLine: return &l->multiLine;
    case LookField::AlignH: return &l->alignH;
    case LookField::AlignV: return &l->alignV;
    case LookField::PictureAlignH: return &l->pictureAlignH;
    case LookField::PictureAlignV: return &l->pictureAlignV;
    case LookField::Orientation: return &l->orientation;
    case LookField::Ellipsis: return &l->ellipsis;
    default: return nullptr;
  }
}

bool isPictureField(LookField f) { return f == LookField::Picture || f == LookField::PictureSel; }
bool isColourField(LookField f) {
  return f == LookField::Back || f == LookField::Fore || f == LookField::Light3D || f == LookField::Dark3D;
}

// Sets field `id` of the record that (level, row, col) address.
LRESULT lookSet(LbxInstance* inst, PropState& st, int level, int row, int col, int id, LPARAM value) {
  const LookField f = lookFieldOf(id);
  const auto v32 = static_cast<std::int32_t>(value);
  // At the default level the "not set" colour changes nothing.
  if (level == 0 && (f == LookField::Back || f == LookField::Fore) &&
      static_cast<std::uint32_t>(value) == kUnsetColour)
    return kOk;
  // A picture needs a pointer to a PictureBlock.
  if (isPictureField(f) && !value) return kRefused;
  // The offset is limited to 0..254 because it is stored + 1 in a byte.
  if (f == LookField::Offset3D && (v32 < 0 || v32 > 254)) return kRefused;
  if (!inEnum(id, v32)) return kRefused;
  Place place;
  // Creates a missing cell, so that a set always has a place to write.
  if (const LRESULT r = placeOf(inst, st, level, row, col, true, &place)) return r;

  // The new handle first: making entries may move the records.
  std::uint16_t fresh = 0;
  if (isPictureField(f)) {
    const auto& pic = *reinterpret_cast<const PictureBlock*>(value);
    // An all-zero block leaves fresh at 0, which clears the picture.
    if (pic.type != 0 || pic.value != 0 || pic.attribute != 0) {
      fresh = st.pool.picture(pic);
      if (!fresh) return kRefused;
    }
  } else if (isColourField(f)) {
    fresh = st.pool.colour(static_cast<std::uint32_t>(value));
    if (!fresh) return kRefused;
  }
  // The handle is copied out and back by bytes because the place may be packed; own may swap in a
  // private copy.
  std::uint16_t handle = place.load();
  CellLook* look = st.pool.own(&handle, place.shared);
  if (!look) {
    // The new reference is given back when no record could be made.
    st.pool.release(fresh);
    return kRefused;
  }
  place.store(handle);
  if (std::uint16_t* h = handleField(look, f)) {
    // The old handle is released only after the new one is in place.
    const std::uint16_t old = *h;
    *h = fresh;
    st.pool.release(old);
  } else if (std::uint8_t* b = byteField(look, f)) {
    *b = static_cast<std::uint8_t>(v32 + 1);
  }
  // The header levels change the layout; every other level only repaints.
  if (level == 7 || level == 8) relayColumns(inst);
  else invalidate(inst);
  return kOk;
}

// Reads field `id` of the addressed record into *v, or the picture block.
LRESULT lookGet(LbxInstance* inst, PropState& st, int level, int row, int col, int id, std::int32_t* v,
                PictureBlock* pic) {
  const LookField f = lookFieldOf(id);
  Place place;
  if (const LRESULT r = placeOf(inst, st, level, row, col, false, &place)) return r;
  const CellLook* look = st.pool.lookOf(place.load());
  CellLook none{};
  // A place with no record reads as an all-default look.
  CellLook l = look ? *look : none;
  if (isPictureField(f)) {
    *pic = st.pool.pictureOf(*handleField(&l, f));
  } else if (std::uint16_t* h = handleField(&l, f)) {
    *v = static_cast<std::int32_t>(st.pool.colourOf(*h));
  } else if (std::uint8_t* b = byteField(&l, f)) {
    // An offset not set reads as the table's 1; a style not set as 0.
    *v = *b ? *b - 1 : (f == LookField::Offset3D ? 1 : 0);
  }
  return kOk;
}

// ---- line records

LineRec* lineOf(PropState& st, int id) {
  // Ids that name no line record give null; lineSet and lineGet take a valid id.
  switch (id) {
    case 36: case 37: case 38: return &st.lines[0];
    case 39: return &st.lines[1];
    case 40: return &st.lines[2];
    case 42: case 45: case 46: case 47: return &st.sel;
    case 59: case 60: return &st.header;
    case 41: case 190: case 191: case 192: case 193: case 194:
      // Slot 195 picks the record; it is clamped to 0..3.
      return &st.applyLines[std::clamp(st.slots[195].value, 0, 3)];
    default: return nullptr;
  }
}

std::uint16_t* lineColour(LineRec* l, int id) {
  switch (id) {
    case 36: case 45: case 191: return &l->light;
    case 37: case 46: case 192: return &l->dark;
    case 38: case 190: return &l->solid;
    default: return nullptr;
  }
}

std::int32_t* lineWidth(LineRec* l, int id) {
  switch (id) {
    case 41: case 47: case 60: return &l->width;
    case 193: return &l->width3D;
    default: return nullptr;
  }
}

LRESULT lineSet(LbxInstance* inst, PropState& st, int id, LPARAM value) {
  LineRec* l = lineOf(st, id);
  const auto v32 = static_cast<std::int32_t>(value);
  if (std::uint16_t* c = lineColour(l, id)) {
    const std::uint16_t fresh = st.pool.colour(static_cast<std::uint32_t>(value));
    if (!fresh) return kRefused;
    st.pool.release(*c);
    *c = fresh;
  } else if (std::int32_t* w = lineWidth(l, id)) {
    // Widths run from -1 to 32767.
    if (v32 < -1 || v32 > 32767) return kRefused;
    *w = v32;
  } else if (id == 42) {  // Sel3DStyle: kept as 1, 3, 4
    if (v32 < 0 || v32 > 2) return kRefused;
    // 0, 1 and 2 are kept as 1, 3 and 4.
    l->style = static_cast<std::uint8_t>(v32 == 0 ? 1 : v32 == 1 ? 3 : 4);
  } else {
    if (!inEnum(id, v32)) return kRefused;
    // Any other style is stored + 1, so 0 means "not set".
    l->style = static_cast<std::uint8_t>(v32 + 1);
  }
  relayColumns(inst);
  return kOk;
}

std::int32_t lineGet(PropState& st, int id) {
  LineRec* l = lineOf(st, id);
  if (std::uint16_t* c = lineColour(l, id)) return static_cast<std::int32_t>(st.pool.colourOf(*c));
  if (std::int32_t* w = lineWidth(l, id)) return *w;
  // The Sel3DStyle mapping read back: 3 gives 1, 4 gives 2, anything else 0.
  if (id == 42) return l->style == 3 ? 1 : l->style == 4 ? 2 : 0;
  // A style that was never set reads as 0.
  return l->style ? l->style - 1 : 0;
}

}  // namespace dispatch_impl

}  // namespace lindra
