// The saved-state stream: writer, reader and the two directions between a
// list and its stream (saved_state.h lays the stream out).
//
// Columns and groups are read and written through the list's own property
// handlers (select with Col / Grp, then the field's property), so the stream
// goes through the same checks as any caller's sets. Items come from and go
// to the item store.
#include "listctl/state/saved_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "listctl/combo/combo.h"
#include "listctl/core/dispatch.h"
#include "listctl/props/design.h"
#include "listctl/props/property_table.h"
#include "listctl/props/view_model.h"
#include "listctl/store/store.h"
#include "listctl/view/list_view.h"
#include "platform/win/bitmap_bits.h"
#include "platform/win/window.h"

namespace lindra::state {

namespace pw = plat::win;

namespace {

// Record tags.
enum : std::uint8_t {
  // Each record is a tag byte, a u32 payload length and the payload (StateWriter::record). The
  // parser skips tags it does not know by their length. kTagEnd with an empty payload closes the
  // stream.
  kTagColumns = 6, kTagGroups = 7, kTagColumn = 8, kTagItem = 9, kTagGroup = 10, kTagGroupEntry = 11,
  kTagGroupHeader = 12, kTagColumnEntry = 13, kTagColumnHeader = 14, kTagColumnField = 15,
  kTagColumnFormat = 16, kTagItemEntry = 17, kTagColumnName = 24, kTagGroupName = 25, kTagCellText = 27,
  kTagItems = 28, kTagTip = 31, kTagEnd = 255,
  kTagFonts = 1, kTagColours = 2, kTagLooks = 4, kTagPictures = 5, kTagCellLook = 18, kTagLookSet = 19,
  kTagPicture = 29, kTagCombo = 30, kTagPlaces = 32, kTagSettings = 33, kTagComboSettings = 34,
};
// Written as the index of a group or column record that carries only the default look slot. The
// parser accepts it for a column only before the first item record, because inside an item a
// column record picks a cell.
constexpr std::uint32_t kDefaultIndex = 0xFFFFFFFF;  // the default group and column
// Tag kTagLookSet + k holds the look of design level kLookSetLevels[k]: tag 19 is level 0, tag 21
// is level 4 and tag 23 is level 6.
constexpr int kLookSetLevels[5] = {0, 1, 4, 5, 6};  // tags 19-23
// Byte sizes of the fixed entries. A look entry is a 4-byte slot plus the 33 bytes of kEntryRuns.
// A font entry is 24 numeric bytes, 31 face-name bytes and one zero byte. A picture entry is type,
// kind, value and attribute (2+2+4+4). A place is kind, index and slot (1+4+2). A setting is a u16
// id and a u32 value.
constexpr std::size_t kLookEntry = 37, kFontEntry = 56, kPictureEntry = 12, kPlaceEntry = 7, kSettingEntry = 6;
// Head of a bitmap picture record: type u16, kind u16 (0), then attribute, width, height and bits
// per pixel as u32 each (2+2+4+4+4+4 = 20). The pixels follow it.
constexpr std::size_t kBitmapHead = 20;
// parsePicture refuses a wider or taller bitmap before it sizes the pixels.
constexpr std::uint32_t kMaxBitmapSide = 16384;  // as the drawing layer makes them

// Setting 0 of tag 33 (an id no property uses): the scroll bars the list
// was asked for (WS_HSCROLL, WS_VSCROLL), which ScrollBars, ScrollBarV and
// ScrollBarH change but do not hold.
constexpr int kScrollStyleSetting = 0;
// Setting 1 (no property either): the rows' height when the program set
// it (RowHeight of Row -1, LB_SETITEMHEIGHT -1), -1 while it follows the
// font.
constexpr int kRowHeightSetting = 1;
// What a get answers for a colour that is not set: a setting of it stays
// unset, since a set would store that system colour in its place.
constexpr std::uint32_t kUnsetColour = 0x8000000B;
// Header3DStyle, which reads back 0 both when set to None and when never
// set (the system's raised header cells): written only when set.
constexpr int kHeaderEdgeStyle = 59;
// The list settings of tag 33, in the order they are applied. The line
// records of LineApplyTo are written as "LineApplyTo k" followed by that
// record's fields; ListApplyTo and LineApplyTo end the list with their
// values. Those that the columns, groups and items need first are applied
// before them (kEarlySettings).
constexpr int kListSettings[] = {
    34, 36, 37, 38, 39, 40, 42, 45, 46, 47, 48, 57, 58, 59, 60, 69, 70, 82, 84, 86, 88, 102,
    105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 242,
    127, 128, 129, 137, 142, 143, 144, 150, 156, 157, 158, 159, 160, 165, 189, 218, 219, 220, 221, 228, 229, 230,
    241, 247, 251, 262, 264, 27, 130, 167, kScrollStyleSetting, kRowHeightSetting, 33, 164, 81,
    77,  // ListIndex last: the caret of a multiple-selection list, once its items are sorted
};
// Written after each "LineApplyTo k" setting for k = 0..3, so that on load each run of them is
// routed to line record k.
constexpr int kLineFields[] = {41, 190, 191, 192, 193, 194};
// Written ahead of kListSettings. applyModel applies them after the group count is set and before
// the column count; it applies all other settings after the items.
constexpr int kEarlySettings[] = {71, 207, 80};
// Combo settings of tag 34 (ApplyTo last: it routes the sets before it).
// BackColor and ForeColor are the combo's own (its edit part); the list's
// come with its looks.
constexpr int kComboSettings[] = {2, 3, 170, 171, 179, 180, 183, 185, 252, 253, 256, 257, 258, 259, 260, 261,
                                  273, 274, 275};

template <std::size_t N>
constexpr bool listed(const int (&ids)[N], int id) {
  // A linear search over a short table; being constexpr, the id checks can also be evaluated at
  // compile time.
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}
// The ids tags 33 and 34 may carry: those their writer puts there, no other.
// Every one of them is a plain number, so a setting is never a pointer.
constexpr bool listSettingId(int id) {
  // A setting id outside this set makes the parser refuse the whole stream. Any id saveState
  // starts writing must also pass here, or the saved state will not load again.
  return id == kScrollStyleSetting || id == kRowHeightSetting || id == 195 || id == 196 || listed(kListSettings, id) ||
         listed(kLineFields, id) || listed(kEarlySettings, id);
}
// Combo settings are checked the same way, against kComboSettings only.
constexpr bool comboSettingId(int id) { return listed(kComboSettings, id); }

// The three text tables are parallel: kColumnTextTags[t] carries the text of property
// kColumnTextIds[t]. parseRecords finds t from the tag's place in kColumnTextTags.
constexpr std::uint8_t kColumnTextTags[4] = {kTagColumnHeader, kTagColumnField, kTagColumnFormat, kTagColumnName};
constexpr int kColumnTextIds[4] = {65, 62, 64, 235};  // ColHeaderText, ColDataField, ColFormat, ColName
constexpr int kGroupTextIds[2] = {199, 236};          // GrpHeaderText, GrpName

// A numeric field of an entry: property id and its width in the stream
// (0 for reserved bytes, which are written 0 and never read).
struct EntryField {
  // Property read through getField and set through setField; 0 marks reserved bytes.
  int id;
  // Bytes in the stream, 1 to 4. A field narrower than 4 bytes reads back sign-extended.
  std::uint8_t width;
};
// Group entry, 18 bytes. Its leading reserved 2 bytes hold the group's look slot: saveState writes
// them after writeEntry, and applyEntry skips them, so the look is applied through LookBuilder
// instead.
constexpr EntryField kGroupFields[] = {
    {0, 2}, {200, 4}, {201, 2}, {198, 1}, {202, 1}, {234, 4}, {0, 4},
};
// Column entry, 30 bytes. Its first 2 bytes are the column's look slot, handled the same way as
// for groups.
constexpr EntryField kColumnFields[] = {
    {0, 2}, {73, 4}, {203, 2}, {204, 2}, {205, 2}, {72, 1}, {146, 1}, {145, 1}, {209, 1},
    {233, 4}, {74, 2}, {75, 2}, {163, 2}, {63, 2}, {0, 2},
};
constexpr EntryField kTipFields[] = {
    {263, 1}, {265, 1}, {0, 3}, {266, 4}, {267, 4}, {0, 2},
};

// Sums the widths at compile time. The static_asserts tie the field tables to the entry sizes the
// header declares, so a width change that breaks the layout fails to compile.
template <std::size_t N>
constexpr std::size_t entrySize(const EntryField (&fields)[N]) {
  std::size_t n = 0;
  for (const EntryField& f : fields) n += f.width;
  return n;
}
static_assert(entrySize(kGroupFields) == kValueBlockGroupEntry);
static_assert(entrySize(kColumnFields) == kValueBlockColumnEntry);
static_assert(entrySize(kTipFields) == 15);

// Writes the low byte first; the widths used here are 1 to 4. For example, 0x1234 at width 2 gives
// bytes 34 12, and a value wider than `width` keeps only its low bytes.
void putLE(std::uint8_t* p, std::uint32_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Inverse of putLE, zero-extended: bytes FF FF at width 2 give 0xFFFF.
std::uint32_t getLE(const std::uint8_t* p, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
// Sign-extends a field narrower than 32 bits.
std::int32_t signedLE(const std::uint8_t* p, std::size_t width) {
  // Flipping and then subtracting the sign bit extends it. At width 2, bytes FF FF give v = 0xFFFF
  // and sign = 0x8000, so 0x7FFF − 0x8000 = −1. At width 1, byte 7F gives 127.
  const std::uint32_t v = getLE(p, width);
  if (width >= 4) return static_cast<std::int32_t>(v);
  const std::uint32_t sign = 1u << (8 * width - 1);
  return static_cast<std::int32_t>((v ^ sign) - sign);
}

// The property table keeps the value type in the low byte of a row's flags. An id with no row is
// treated as a 32-bit number.
props::Ptype typeOf(int id) {
  const props::PropertyRow* row = props::rowOf(id);
  return row ? static_cast<props::Ptype>(row->flags & 0xFF) : props::Int32;
}

// The property's value as the stream keeps it: floats by their bits.
std::uint32_t getField(LbxInstance* inst, int id) {
  // Reads into a buffer of the property's own width, so a 16-bit getter is never given a 4-byte
  // target or the reverse.
  const props::Ptype t = typeOf(id);
  if (t == props::Float) {
    float f = 0;
    propertyGet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&f));
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  // 16-bit values are sign-extended, so a 16-bit −1 becomes 0xFFFFFFFF. Callers that need a count
  // mask with 0xFFFF; callers that need a signed index cast back to int16.
  if (props::isSixteen(t)) {
    std::int16_t v = 0;
    propertyGet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
  }
  std::int32_t v = 0;
  propertyGet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
  return static_cast<std::uint32_t>(v);
}

// Sets a numeric field from the stream: a float by its bits, anything else
// as a number (the typed setters refuse a number for a pointer-valued id).
void setField(LbxInstance* inst, int id, const std::uint8_t* p, std::size_t width) {
  // A float's 4 bytes are taken as its bits, not converted from a number.
  if (typeOf(id) == props::Float) {
    const std::uint32_t bits = getLE(p, width);
    float f;
    std::memcpy(&f, &bits, 4);
    propertySetFloat(inst, id, f);
    return;
  }
  // Narrow fields go through signedLE, so a 2-byte FFFF sets −1, not 65535. The setter's result is
  // ignored here; applyEntryChecked is the variant that stops at a refusal.
  propertySetNumber(inst, id, signedLE(p, width));
}

// Reserved bytes are zeroed so every byte of the entry is defined. `out` must hold
// entrySize(fields) bytes.
template <std::size_t N>
void writeEntry(LbxInstance* inst, const EntryField (&fields)[N], std::uint8_t* out) {
  for (const EntryField& f : fields) {
    if (f.id) putLE(out, getField(inst, f.id), f.width);
    else std::memset(out, 0, f.width);
    out += f.width;
  }
}
// Fields are set in table order, and a refused value does not stop the rest. It applies the
// entries of a parsed stream and restores a snapshot in setBlockEntry.
template <std::size_t N>
void applyEntry(LbxInstance* inst, const EntryField (&fields)[N], const std::uint8_t* in) {
  for (const EntryField& f : fields) {
    if (f.id) setField(inst, f.id, in, f.width);
    in += f.width;
  }
}

std::string getText(LbxInstance* inst, int id) {
  // The first call, with an empty block, only asks for the length n. The second call fills a
  // buffer of n + 1 so the getter has room for its terminator, and the string is then cut back to
  // n. An error and an empty text both give "".
  props::TextBlock probe{nullptr, 0};
  const LRESULT n = propertyGet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&probe));
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  props::TextBlock block{s.data(), static_cast<std::int32_t>(s.size())};
  propertyGet(inst, inst->hwnd, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&block));
  s.resize(static_cast<std::size_t>(n));
  return s;
}

// Falls back to 96 while the instance has no resolution, so twips and font heights still convert.
int dpiOf(const LbxInstance* inst) { return inst->horzResolution > 0 ? inst->horzResolution : 96; }

// Pixels to twips and back, rounded half up; -1 (the default height) stays.
std::int32_t toTwips(std::int32_t px, int dpi) {
  // There are 1440 twips per inch. For example, 10 px at 110 dpi gives (14400 + 55) / 110 = 131,
  // where the exact value is 131.4. Any negative height is written as −1.
  if (px < 0) return -1;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(px) * 1440 + dpi / 2) / dpi);
}
// For example, 310 twips at 96 dpi gives (29760 + 720) / 1440 = 21, where the exact value is
// 20.67. A negative stored value gives −1, which applyItemEntry treats as no height.
std::int32_t fromTwips(std::int32_t tw, int dpi) {
  if (tw < 0) return -1;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(tw) * dpi + 720) / 1440);
}

// A record is written even for an empty string. On load it is set as an empty text rather than
// skipped.
bool writeText(StateWriter& out, std::uint8_t tag, const std::string& s) { return out.record(tag, s.data(), s.size()); }

// ---- looks and their tables

// Where each byte run of the look record goes in the 37-byte entry (after
// its 4-byte slot): record offset, length.
struct Run {
  // Offset of the run in the look record, and its length in bytes.
  std::uint8_t from, length;
};
// The entry holds record bytes in this order: 0-11, 13-16, 18, 19-20, 21-22, 23, 24-31, then 12,
// 17 and 32. That is 33 bytes, with each record byte 0-32 taken once.
constexpr Run kEntryRuns[] = {{0, 12}, {13, 4}, {18, 1}, {19, 2}, {21, 2}, {23, 1}, {24, 8}, {12, 1}, {17, 1}, {32, 1}};

// `out` needs kLookEntry bytes. saveState passes slot −1 for the look-set records (tags 19-23);
// their slot is never read.
void entryFromRecord(std::int32_t slot, const StateModel::LookRecord& rec, std::uint8_t* out) {
  putLE(out, static_cast<std::uint32_t>(slot), 4);
  std::size_t at = 4;
  for (const Run& r : kEntryRuns) {
    std::memcpy(out + at, rec.data() + r.from, r.length);
    at += r.length;
  }
}

// The 4 slot bytes are skipped, since parseRecords reads them itself. Record bytes that no run
// covers stay zero.
StateModel::LookRecord recordFromEntry(const std::uint8_t* in) {
  StateModel::LookRecord rec{};
  std::size_t at = 4;
  for (const Run& r : kEntryRuns) {
    std::memcpy(rec.data() + r.from, in + at, r.length);
    at += r.length;
  }
  return rec;
}

// The bytes of a picture record: a resource number as its entry, a bitmap
// by its pixels; empty when the picture cannot be written (a handle that
// names no bitmap).
std::vector<std::uint8_t> pictureRecord(const props::PictureBlock& pic) {
  // Kind 1 (a resource number) is written as the 12-byte entry. Among 12-byte entries,
  // parsePicture keeps only this kind.
  if (pic.kind == 1) {
    std::vector<std::uint8_t> e(kPictureEntry);
    putLE(e.data(), pic.type, 2);
    putLE(e.data() + 2, pic.kind, 2);
    putLE(e.data() + 4, pic.value, 4);
    putLE(e.data() + 8, pic.attribute, 4);
    return e;
  }
  // A kind other than 0 or 1 has no written form.
  if (pic.kind != 0) return {};
  // For kind 0 the value is a bitmap handle. Its byte size comes from GetBitmapBits with no buffer
  // and its dimensions from GetObject, and both calls must succeed.
  const auto bitmap = reinterpret_cast<pw::HBITMAP>(static_cast<std::uintptr_t>(pic.value));
  const pw::LONG size = pw::GetBitmapBits(bitmap, 0, nullptr);
  pw::BITMAP bm;
  if (size <= 0 || pw::GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return {};
  // The pixels follow the 20-byte head in the row layout GetBitmapBits gives, with rows padded to
  // whole words. parsePicture checks that layout against width, height and depth.
  std::vector<std::uint8_t> e(kBitmapHead + static_cast<std::size_t>(size));
  putLE(e.data(), pic.type, 2);
  putLE(e.data() + 2, 0, 2);
  putLE(e.data() + 4, pic.attribute, 4);
  putLE(e.data() + 8, static_cast<std::uint32_t>(bm.bmWidth), 4);
  putLE(e.data() + 12, static_cast<std::uint32_t>(bm.bmHeight), 4);
  putLE(e.data() + 16, bm.bmBitsPixel, 4);
  // A short copy drops the picture. The caller still writes an empty record, which loads as no
  // picture and keeps the following slot numbers in step.
  if (pw::GetBitmapBits(bitmap, size, e.data() + kBitmapHead) != size) return {};
  return e;
}

// Reads a picture record; false when it is malformed.
bool parsePicture(const std::uint8_t* p, std::size_t n, StateModel::Picture* out) {
  // `out` keeps the value the caller built for an empty record and for a 12-byte entry of another
  // kind, so both load as no picture.
  if (n == 0) return true;  // no picture
  if (n == kPictureEntry) {
    // A resource number keeps; a handle of another process means nothing here.
    if (getLE(p + 2, 2) == 1)
      *out = {{static_cast<std::uint16_t>(getLE(p, 2)), 1, getLE(p + 4, 4), getLE(p + 8, 4), 0}, false, 0, 0, 0, {}};
    return true;
  }
  // Anything else must be a bitmap record: kind 0 and at least the 20-byte head.
  if (n < kBitmapHead || getLE(p + 2, 2) != 0) return false;
  const std::uint32_t w = getLE(p + 8, 4), h = getLE(p + 12, 4), bpp = getLE(p + 16, 4);
  // Only 1 and 32 bits per pixel are accepted, and only sides from 1 to kMaxBitmapSide.
  if (w == 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || (bpp != 1 && bpp != 32)) return false;
  // A 32-bpp row takes 4 bytes per pixel; a 1-bpp row is padded to 16-bit words, e.g. width 20
  // gives (35 / 16) × 2 = 4 bytes. The pixel bytes must match exactly: 20×10 at 1 bpp needs 40, so
  // n must be 60.
  const std::uint64_t stride = bpp == 32 ? std::uint64_t{w} * 4 : (std::uint64_t{w} + 15) / 16 * 2;
  if (stride * h != n - kBitmapHead) return false;
  // The handle value stays 0 here. LookBuilder::makePicture creates the bitmap again from the
  // pixels and fills the value in.
  out->block = {static_cast<std::uint16_t>(getLE(p, 2)), 0, 0, getLE(p + 4, 4), 0};
  out->bitmap = true;
  out->width = w;
  out->height = h;
  out->bitsPerPixel = bpp;
  out->pixels.assign(p + kBitmapHead, p + n);
  return true;
}

// The record's slot fields and style bytes.
constexpr std::size_t kColourSlots[4] = {0, 2, 4, 6};  // back, fore, 3-D light, 3-D dark
// The nine style bytes sit at record bytes 8-16, in the order both Tables::record and
// LookBuilder::make use.
constexpr std::size_t kStyleBytes = 8, kStyleCount = 9;
// Picture and selected-picture slots sit at 17 and 19, and the font slot at 21. Each slot is a
// u16, 1-based, with 0 meaning none.
constexpr std::size_t kPictureSlots[2] = {17, 19}, kFontSlot = 21;

// The tables a save writes: each distinct look, colour, font and picture
// gets a slot in the order first met.
class Tables {
 public:
  // Keeps a reference to the pool, which must outlive the tables; the handles stored below are
  // pool handles.
  explicit Tables(props::AttrPool& pool) : pool_(pool) {}

  // The slot of look `h`, 0 for none.
  std::uint16_t look(std::uint16_t h) {
    // An unknown or zero handle gives slot 0 and adds nothing to the tables.
    const props::CellLook* l = pool_.lookOf(h);
    if (!l) return 0;
    if (auto it = lookSlots_.find(h); it != lookSlots_.end()) return it->second;
    // Slots are 1-based in first-met order: the third distinct look gets slot 3, and entry i of
    // the written table carries slot i + 1.
    const auto slot = static_cast<std::uint16_t>(looks_.size() + 1);
    lookSlots_[h] = slot;
    // record() runs after the slot is taken and may add colours, pictures and a font to their own
    // tables.
    looks_.push_back(record(*l));
    return slot;
  }
  // The record of a look with its colours, pictures and font in the tables.
  StateModel::LookRecord record(const props::CellLook& l) {
    // Record bytes past the font slot stay zero. saveState also calls this directly for look sets:
    // they get no look slot, but their colours, pictures and font still join the tables.
    StateModel::LookRecord rec{};
    const std::uint16_t colours[4] = {l.back, l.fore, l.light3D, l.dark3D};
    for (int i = 0; i < 4; ++i) putLE(rec.data() + kColourSlots[i], colour(colours[i]), 2);
    const std::uint8_t styles[kStyleCount] = {l.text3D,        l.offset3D,      l.multiLine,   l.alignH,  l.alignV,
                                              l.pictureAlignH, l.pictureAlignV, l.orientation, l.ellipsis};
    std::memcpy(rec.data() + kStyleBytes, styles, kStyleCount);
    putLE(rec.data() + kPictureSlots[0], picture(l.picture), 2);
    putLE(rec.data() + kPictureSlots[1], picture(l.pictureSel), 2);
    putLE(rec.data() + kFontSlot, font(l.font), 2);
    return rec;
  }
  // A font gets a slot only while the pool holds a descriptor for it; saveState also uses this for
  // the window font place.
  std::uint16_t font(std::uint16_t h) { return slotOf(h, pool_.fontDescOf(h) != nullptr, fontSlots_, fonts_); }

  void write(StateWriter& out, int dpi) const {
    // Each table is written only when it is non-empty. Its head gives the count twice (slots, then
    // used), and parseRecords checks both.
    if (!looks_.empty()) {
      std::vector<std::uint8_t> data(4 + looks_.size() * kLookEntry);
      putLE(data.data(), static_cast<std::uint32_t>(looks_.size()), 2);
      putLE(data.data() + 2, static_cast<std::uint32_t>(looks_.size()), 2);
      for (std::size_t i = 0; i < looks_.size(); ++i)
        entryFromRecord(static_cast<std::int32_t>(i + 1), looks_[i], data.data() + 4 + i * kLookEntry);
      out.record(kTagLooks, data.data(), data.size());
    }
    if (!colours_.empty()) {
      std::vector<std::uint8_t> data(4 + colours_.size() * 4);
      putLE(data.data(), static_cast<std::uint32_t>(colours_.size()), 2);
      putLE(data.data() + 2, static_cast<std::uint32_t>(colours_.size()), 2);
      // Colour values go in slot order, 4 bytes each, as the pool holds them.
      for (std::size_t i = 0; i < colours_.size(); ++i) putLE(data.data() + 4 + i * 4, pool_.colourOf(colours_[i]), 4);
      out.record(kTagColours, data.data(), data.size());
    }
    if (!fonts_.empty()) {
      std::vector<std::uint8_t> data(4 + fonts_.size() * kFontEntry, 0);
      putLE(data.data(), static_cast<std::uint32_t>(fonts_.size()), 2);
      putLE(data.data() + 2, static_cast<std::uint32_t>(fonts_.size()), 2);
      for (std::size_t i = 0; i < fonts_.size(); ++i) {
        const pw::LOGFONT& lf = *pool_.fontDescOf(fonts_[i]);
        std::uint8_t* e = data.data() + 4 + i * kFontEntry;
        // Heights are stored in hundredths of a point, independent of the screen. For example, −16
        // px at 96 dpi gives MulDiv(−16, 7200, 96) = −1200, which is 12 pt. fontDesc undoes this
        // with the loading list's dpi.
        putLE(e, static_cast<std::uint32_t>(pw::MulDiv(lf.lfHeight, 7200, dpi)), 4);
        putLE(e + 4, static_cast<std::uint32_t>(lf.lfWidth), 4);
        putLE(e + 8, static_cast<std::uint32_t>(lf.lfEscapement), 4);
        putLE(e + 12, static_cast<std::uint32_t>(lf.lfWeight), 4);
        const std::uint8_t flags[8] = {lf.lfItalic,      lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                                       lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
        std::memcpy(e + 16, flags, 8);
        // 31 face-name bytes are copied; the entry's last byte stays 0 from the zero fill.
        std::memcpy(e + 24, lf.lfFaceName, 31);
      }
      out.record(kTagFonts, data.data(), data.size());
    }
    // A head record with the count comes first, then one kTagPicture record per slot in order. An
    // unwritable picture becomes an empty record.
    if (!pictures_.empty()) {
      std::uint8_t head[4];
      putLE(head, static_cast<std::uint32_t>(pictures_.size()), 2);
      putLE(head + 2, static_cast<std::uint32_t>(pictures_.size()), 2);
      out.record(kTagPictures, head, 4);
      for (std::uint16_t h : pictures_) {
        const std::vector<std::uint8_t> data = pictureRecord(pool_.pictureOf(h));
        out.record(kTagPicture, data.data(), data.size());
      }
    }
  }

 private:
  std::uint16_t colour(std::uint16_t h) { return slotOf(h, h != 0, colourSlots_, colours_); }
  std::uint16_t picture(std::uint16_t h) { return slotOf(h, h != 0, pictureSlots_, pictures_); }
  static std::uint16_t slotOf(std::uint16_t h, bool exists, std::map<std::uint16_t, std::uint16_t>& slots,
                              std::vector<std::uint16_t>& order) {
    // A zero handle, or one the pool no longer knows, gets slot 0. Otherwise the slot is the
    // handle's position in `order` plus one.
    if (!h || !exists) return 0;
    if (auto it = slots.find(h); it != slots.end()) return it->second;
    order.push_back(h);
    return slots[h] = static_cast<std::uint16_t>(order.size());
  }
  // The pool whose handles are being numbered.
  props::AttrPool& pool_;
  std::map<std::uint16_t, std::uint16_t> lookSlots_, colourSlots_, fontSlots_, pictureSlots_;
  std::vector<StateModel::LookRecord> looks_;
  std::vector<std::uint16_t> colours_, fonts_, pictures_;
};

// The look handle is copied byte by byte out of the item's attr field, not read through the
// member.
std::uint16_t itemLook(const LbxItem* item) {
  std::uint16_t h = 0;
  std::memcpy(&h, reinterpret_cast<const unsigned char*>(item) + offsetof(LbxItem, attr), sizeof h);
  return h;
}

// The cell of column position `col` (null when the item has no such cell).
LbxCell* cellOf(LbxInstance* inst, LbxItem* item, int col) {
  // Position `col` maps through the store's dataIndex to the cell's place in the item's content
  // array, so a column that has been moved still finds its cell. An item with fewer cells, or with
  // no content, gives null.
  if (!item || col < 0 || col >= inst->store.columnCount) return nullptr;
  const int di = inst->store.dataIndex[col];
  if (item->cellCount <= di || !item->content) return nullptr;
  return reinterpret_cast<LbxCell*>(item->content) + di;
}

// Gives 0 when the item has no cell at that position.
std::uint16_t cellLook(LbxInstance* inst, LbxItem* item, int col) {
  LbxCell* cell = cellOf(inst, item, col);
  if (!cell) return 0;
  std::uint16_t h = 0;
  std::memcpy(&h, reinterpret_cast<const unsigned char*>(cell) + offsetof(LbxCell, attr), sizeof h);
  return h;
}

// A frame entry of tag 30: bytes 0-39 of the record, then four widths.
void frameEntry(const std::uint8_t* frame, std::uint8_t* out) {
  // `frame` has 48 bytes: 40 are copied unchanged, then four signed 16-bit widths are each clamped
  // into one byte (300 becomes 255, −4 becomes 0). The result is a 44-byte entry.
  std::memcpy(out, frame, 40);
  for (int i = 0; i < 4; ++i) out[40 + i] = static_cast<std::uint8_t>(std::clamp<int>(signedLE(frame + 40 + 2 * i, 2), 0, 255));
}
// Reverse of frameEntry; the widths come back only in the range 0-255.
void frameFromEntry(const std::uint8_t* in, std::uint8_t* frame) {
  std::memcpy(frame, in, 40);
  for (int i = 0; i < 4; ++i) putLE(frame + 40 + 2 * i, in[40 + i], 2);
}

// Appends one 6-byte setting: a u16 id and a u32 value.
void setting(std::vector<std::uint8_t>& data, LbxInstance* inst, int id) {
  if (id == kHeaderEdgeStyle && !viewHeaderEdge(inst).set) return;
  std::uint32_t value = 0;
  // The two pseudo-ids read instance fields directly, since no property returns them.
  if (id == kScrollStyleSetting) value = inst->scrollStyle;
  else if (id == kRowHeightSetting) value = static_cast<std::uint32_t>(inst->rowHeightSet ? inst->rowHeight : -1);
  else value = getField(inst, id);
  std::uint8_t e[kSettingEntry];
  putLE(e, static_cast<std::uint32_t>(id), 2);
  putLE(e + 2, value, 4);
  data.insert(data.end(), e, e + kSettingEntry);
}

}  // namespace

// ---- writer

StateWriter::~StateWriter() {
  // A block not handed out by release() is unlocked and freed here.
  if (block_) {
    pw::GlobalUnlock(block_);
    pw::GlobalFree(block_);
  }
}

bool StateWriter::append(const void* data, std::size_t n) {
  // Once the writer has failed, every later write is refused too. Callers can chain writes and
  // check failed() once at the end.
  if (failed_) return false;
  if (n == 0) return true;
  // The total written stays within u32, as record lengths and the blob's length prefix require.
  if (n > std::numeric_limits<std::uint32_t>::max() - used_) {
    failed_ = true;
    return false;
  }
  if (used_ + n > capacity_) {
    // The block grows to at least the space needed, and by at least max(growth_, capacity_). With
    // growth_ 1000, a first 4-byte append allocates 1000. At 900 used of 1000, a 1200-byte append
    // asks for max(2100, 2000) = 2100.
    const std::size_t want = std::max(used_ + n, capacity_ + std::max(growth_, capacity_));
    pw::HGLOBAL grown;
    if (block_) {
      // A moveable block is unlocked before GlobalReAlloc and locked again afterwards, because its
      // address may change. GMEM_ZEROINIT zeroes the added bytes.
      pw::GlobalUnlock(block_);
      grown = pw::GlobalReAlloc(block_, want, pw::GMEM_MOVEABLE | pw::GMEM_ZEROINIT);
    } else {
      grown = pw::GlobalAlloc(pw::GMEM_MOVEABLE | pw::GMEM_ZEROINIT, want);
    }
    if (!grown) {
      // The old block (if any) is still valid: keep it locked for the destructor.
      if (block_) data_ = static_cast<std::uint8_t*>(pw::GlobalLock(block_));
      failed_ = true;
      return false;
    }
    block_ = grown;
    data_ = static_cast<std::uint8_t*>(pw::GlobalLock(block_));
    capacity_ = want;
  }
  // data_ is always the current locked address of block_.
  std::memcpy(data_ + used_, data, n);
  used_ += n;
  return true;
}

bool StateWriter::u16(std::uint16_t v) {
  std::uint8_t b[2];
  putLE(b, v, 2);
  return append(b, 2);
}

bool StateWriter::u32(std::uint32_t v) {
  std::uint8_t b[4];
  putLE(b, v, 4);
  return append(b, 4);
}

bool StateWriter::record(std::uint8_t tag, const void* data, std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    failed_ = true;
    return false;
  }
  // Writes the tag, the u32 length and the payload. A failure in any of them leaves failed_ set.
  return u8(tag) && u32(static_cast<std::uint32_t>(n)) && append(data, n);
}

bool StateWriter::recordU32(std::uint8_t tag, std::uint32_t v) {
  std::uint8_t b[4];
  putLE(b, v, 4);
  return record(tag, b, 4);
}

// Hands the block, unlocked, to the caller, who then owns it. The writer is left empty, its
// destructor frees nothing, and failed_ keeps its value.
pw::HGLOBAL StateWriter::release() {
  pw::HGLOBAL b = block_;
  if (b) pw::GlobalUnlock(b);
  block_ = nullptr;
  data_ = nullptr;
  used_ = capacity_ = 0;
  return b;
}

// ---- reader

bool StateReader::read(void* out, std::size_t n) {
  // Compares n with the bytes that remain, which cannot overflow the way pos_ + n could.
  if (n > size_ - pos_) return false;
  if (n) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

// Returns a pointer into the reader's buffer, valid as long as that buffer is. It returns null
// when fewer than n bytes remain, and the position then does not move.
const std::uint8_t* StateReader::take(std::size_t n) {
  if (n > size_ - pos_) return nullptr;
  const std::uint8_t* p = data_ + pos_;
  pos_ += n;
  return p;
}

bool StateReader::u16(std::uint16_t* v) {
  std::uint8_t b[2];
  // *v is left untouched when fewer than 2 bytes remain.
  if (!read(b, 2)) return false;
  *v = static_cast<std::uint16_t>(getLE(b, 2));
  return true;
}

bool StateReader::u32(std::uint32_t* v) {
  std::uint8_t b[4];
  if (!read(b, 4)) return false;
  *v = getLE(b, 4);
  return true;
}

// ---- saving

bool saveState(LbxInstance* inst, StateWriter& out) {
  // The current column, group and row are kept, because the loops below select each column and
  // group in turn. They are set back before returning.
  const std::int32_t col = static_cast<std::int16_t>(getField(inst, 28));
  const std::int32_t grp = static_cast<std::int16_t>(getField(inst, 197));
  const std::int32_t row = static_cast<std::int32_t>(getField(inst, 29));
  // Counts come through 16-bit properties. The mask keeps a sign-extended value within 0..65535.
  const std::uint32_t groups = getField(inst, 206) & 0xFFFF;
  const std::uint32_t columns = getField(inst, 32) & 0xFFFF;
  // A negative item count writes no items.
  const std::uint32_t items = static_cast<std::uint32_t>(std::max(inst->itemCount, 0));
  const int dpi = dpiOf(inst);

  // First every look gets its slot, in the order the records name them.
  props::AttrPool& pool = designPool(inst);
  // All slots are taken before any byte is written, because the tables must come before the group,
  // column and item records that name their slots.
  Tables tables(pool);
  StateModel::LookRecord sets[5];
  // Each look set becomes a record of its own with no look slot; a missing look is written as an
  // all-default one.
  for (int k = 0; k < 5; ++k) {
    const props::CellLook* l = pool.lookOf(*designLevel(inst, kLookSetLevels[k]));
    sets[k] = tables.record(l ? *l : props::CellLook{});
  }
  const std::uint16_t defaultGroupLook = tables.look(*designLevel(inst, 3));
  std::vector<std::uint16_t> groupLooks(groups), columnLooks(columns);
  for (std::uint32_t g = 0; g < groups; ++g) groupLooks[g] = tables.look(*designGroupLook(inst, static_cast<int>(g), false));
  const std::uint16_t defaultColumnLook = tables.look(*designLevel(inst, 2));
  for (std::uint32_t c = 0; c < columns; ++c)
    columnLooks[c] = tables.look(*designColumnLook(inst, static_cast<int>(c), false));
  std::vector<std::uint16_t> itemLooks(items);
  std::vector<std::vector<std::uint16_t>> cellLooks(items);
  for (std::uint32_t i = 0; i < items; ++i) {
    LbxItem* item = lbxItem(inst, static_cast<int>(i));
    if (!item) continue;
    itemLooks[i] = tables.look(itemLook(item));
    // Items without cells get no cell looks, and cellLooks[i] stays empty.
    if (item->cellCount) {
      cellLooks[i].resize(columns);
      for (std::uint32_t c = 0; c < columns; ++c)
        cellLooks[i][c] = tables.look(cellLook(inst, item, static_cast<int>(c)));
    }
  }
  std::vector<std::uint8_t> places;
  // A place is 7 bytes: kind, index and slot. A zero slot writes nothing.
  auto place = [&](std::uint8_t kind, std::int32_t index, std::uint16_t slot) {
    if (!slot) return;
    std::uint8_t e[kPlaceEntry];
    e[0] = kind;
    putLE(e + 1, static_cast<std::uint32_t>(index), 4);
    putLE(e + 5, slot, 2);
    places.insert(places.end(), e, e + kPlaceEntry);
  };
  // Kind 0 places the looks of design levels 7 and 8. Kinds 1 and 2 place the second look of each
  // column and group (the `true` argument). Kind 3 places the window font, whose slot is a font
  // slot, not a look slot.
  for (int level : {7, 8}) place(0, level, tables.look(*designLevel(inst, level)));
  for (std::uint32_t c = 0; c < columns; ++c)
    place(1, static_cast<std::int32_t>(c), tables.look(*designColumnLook(inst, static_cast<int>(c), true)));
  for (std::uint32_t g = 0; g < groups; ++g)
    place(2, static_cast<std::int32_t>(g), tables.look(*designGroupLook(inst, static_cast<int>(g), true)));
  place(3, 0, tables.font(designWindowFont(inst)));

  // Head: magic, version, then a u32 0 that the parser reads and skips. The records start after
  // it.
  out.u32(kMagic);
  out.u16(kVersion);
  out.u32(0);
  tables.write(out, dpi);
  for (int k = 0; k < 5; ++k) {
    std::uint8_t e[kLookEntry];
    entryFromRecord(-1, sets[k], e);
    out.record(static_cast<std::uint8_t>(kTagLookSet + k), e, sizeof e);
  }

  // Groups: the count, then the default entry under kDefaultIndex carrying only its look slot.
  // Then, for each group, its index, its 18-byte entry and its two texts, empty ones included.
  out.recordU32(kTagGroups, groups);
  {
    std::uint8_t entry[18] = {};
    putLE(entry, defaultGroupLook, 2);
    out.recordU32(kTagGroup, kDefaultIndex);
    out.record(kTagGroupEntry, entry, sizeof entry);
  }
  for (std::uint32_t g = 0; g < groups; ++g) {
    // Selects group g so the field and text getters answer for it.
    propertySet(inst, inst->hwnd, 197, static_cast<LPARAM>(g));
    std::uint8_t entry[18];
    writeEntry(inst, kGroupFields, entry);
    // Overwrites the reserved first field with the look slot taken in the first pass.
    putLE(entry, groupLooks[g], 2);
    out.recordU32(kTagGroup, g);
    out.record(kTagGroupEntry, entry, sizeof entry);
    writeText(out, kTagGroupHeader, getText(inst, kGroupTextIds[0]));
    writeText(out, kTagGroupName, getText(inst, kGroupTextIds[1]));
  }
  // Columns follow the same order as groups, with four text records per column.
  out.recordU32(kTagColumns, columns);
  {
    std::uint8_t entry[30] = {};
    putLE(entry, defaultColumnLook, 2);
    out.recordU32(kTagColumn, kDefaultIndex);
    out.record(kTagColumnEntry, entry, sizeof entry);
  }
  for (std::uint32_t c = 0; c < columns; ++c) {
    propertySet(inst, inst->hwnd, 28, static_cast<LPARAM>(c));
    std::uint8_t entry[30];
    writeEntry(inst, kColumnFields, entry);
    putLE(entry, columnLooks[c], 2);
    out.recordU32(kTagColumn, c);
    out.record(kTagColumnEntry, entry, sizeof entry);
    for (int t = 0; t < 4; ++t) writeText(out, kColumnTextTags[t], getText(inst, kColumnTextIds[t]));
  }
  // Items: for each item an index record, its 13-byte entry, then its cells. An index whose item
  // is missing is skipped, so fewer item records than the count may follow.
  out.recordU32(kTagItems, items);
  for (std::uint32_t i = 0; i < items; ++i) {
    const LbxItem* item = lbxItem(inst, static_cast<int>(i));
    if (!item) continue;
    // Entry bytes: 0-1 look slot, 2-5 item data (low 32 bits), 6-9 row height in twips, 10
    // selected, 11 merge (1 always, 2 restricted, 0 neither), 12 extra.
    std::uint8_t entry[13] = {};
    putLE(entry, itemLooks[i], 2);
    putLE(entry + 2, static_cast<std::uint32_t>(item->itemData), 4);
    putLE(entry + 6, static_cast<std::uint32_t>(toTwips(lbxRowHeight(inst, static_cast<int>(i)), dpi)), 4);
    entry[10] = item->flags & kItemSelected ? 1 : 0;
    entry[11] = item->flags & kItemMergeAlways ? 1 : item->flags & kItemMergeRestricted ? 2 : 0;
    entry[12] = item->extra;
    out.recordU32(kTagItem, i);
    out.record(kTagItemEntry, entry, sizeof entry);
    if (columns) {
      for (std::uint32_t c = 0; c < columns; ++c) {
        const char* text = lbxCellTextPtr(inst, static_cast<int>(i), static_cast<int>(c));
        const std::uint16_t look = cellLooks[i].empty() ? 0 : cellLooks[i][c];
        // A cell with neither text nor look writes nothing, not even its column record.
        if ((!text || !*text) && !look) continue;
        out.recordU32(kTagColumn, c);
        if (look) {
          std::uint8_t b[2];
          putLE(b, look, 2);
          out.record(kTagCellLook, b, 2);
        }
        if (text && *text) writeText(out, kTagCellText, text);
      }
    } else {
      // Without columns, the item's text is written as a cell text with no column record before
      // it. The parser accepts that only when the column count is 0 or absent.
      std::string text;
      if (lbxItemText(inst, static_cast<int>(i), -1, &text)) writeText(out, kTagCellText, text);
    }
  }

  CbxInstance* combo = inst->comboOwner ? comboOf(inst->comboOwner) : nullptr;
  if (combo) {
    // Combo record, 102 bytes: the combo's frame at 0 and the list's at 44 (44 bytes each), list
    // width at 88, edit height at 92, maxDrop at 96 (2 bytes), style at 98, applyTo at 99, and two
    // one-byte flags at 100-101.
    std::uint8_t e[102] = {};
    frameEntry(combo->frame, e);
    frameEntry(inst->frame, e + 44);
    putLE(e + 88, static_cast<std::uint32_t>(combo->listWidth), 4);
    putLE(e + 92, static_cast<std::uint32_t>(combo->editHeight), 4);
    putLE(e + 96, static_cast<std::uint32_t>(combo->maxDrop), 2);
    e[98] = combo->style;
    e[99] = combo->applyTo;
    e[100] = getField(inst, 156) ? 1 : 0;
    e[101] = getField(inst, 157) ? 1 : 0;
    out.record(kTagCombo, e, sizeof e);
  }
  std::uint8_t tip[15];
  writeEntry(inst, kTipFields, tip);
  out.record(kTagTip, tip, sizeof tip);
  if (!places.empty()) out.record(kTagPlaces, places.data(), places.size());

  // Settings are written in the order they are applied. First come the early ids and the list
  // settings. Then, for each line record k = 0..3, the LineApplyTo value k is followed by the line
  // fields. Last come the list's own LineApplyTo (set back first) and ListApplyTo.
  std::vector<std::uint8_t> settings;
  for (int id : kEarlySettings) setting(settings, inst, id);
  for (int id : kListSettings) setting(settings, inst, id);
  const std::uint32_t lineApplyTo = getField(inst, 195);
  for (int k = 0; k < 4; ++k) {
    // Selecting line k makes the line-field getters answer for that line.
    propertySet(inst, inst->hwnd, 195, k);
    setting(settings, inst, 195);
    for (int id : kLineFields) setting(settings, inst, id);
  }
  // The LineApplyTo the list had is set back before it is written, so the load ends with the same
  // routing.
  propertySet(inst, inst->hwnd, 195, static_cast<LPARAM>(static_cast<std::int32_t>(lineApplyTo)));
  setting(settings, inst, 195);
  setting(settings, inst, 196);
  out.record(kTagSettings, settings.data(), settings.size());
  if (combo) {
    std::vector<std::uint8_t> data;
    for (int id : kComboSettings) {
      std::int32_t v = 0;
      // BackColor and ForeColor come from the combo's stored colours. The others are read by
      // sending the get message to the combo window with a buffer of the property's width; 16-bit
      // values are sign-extended.
      if (id == 2 || id == 3) {
        v = static_cast<std::int32_t>(id == 2 ? combo->backColor : combo->foreColor);
      } else if (props::isSixteen(typeOf(id))) {
        std::int16_t v16 = 0;
        pw::SendMessage(combo->hwnd, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v16));
        v = v16;
      } else {
        pw::SendMessage(combo->hwnd, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
      }
      std::uint8_t e[kSettingEntry];
      putLE(e, static_cast<std::uint32_t>(id), 2);
      putLE(e + 2, static_cast<std::uint32_t>(v), 4);
      data.insert(data.end(), e, e + kSettingEntry);
    }
    out.record(kTagComboSettings, data.data(), data.size());
  }
  // The empty end record that parseRecords requires.
  out.record(kTagEnd, nullptr, 0);
  propertySet(inst, inst->hwnd, 28, col);
  propertySet(inst, inst->hwnd, 197, grp);
  propertySet(inst, inst->hwnd, 29, row);
  // Every write above ignores its own result. Because failed_ is sticky, this single check covers
  // them all.
  return !out.failed();
}

// ---- parsing

namespace {

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The current stream reader (versions 102 and 103; 101 streams stop at
// their first tag other than a column count).
int parseRecords(StateReader& in, StateModel* m) {
  // Checks each record as it comes. It keeps the counts, group and column definitions, look
  // tables, settings and combo entry in the model. Item entries, cell texts and cell looks are
  // only checked (their look slots noted in itemLooks); applyItems reads them again from the
  // stream. The three optionals hold the last group, column and item index, which decide what a
  // following entry or text belongs to.
  std::optional<std::uint32_t> group, column, item;
  for (;;) {
    std::uint8_t tag;
    std::uint32_t n;
    if (!in.u8(&tag) || !in.u32(&n)) return kLoadTruncated;
    // The length must fit in what remains, so the take below always succeeds.
    if (n > in.remaining()) return kLoadTruncated;
    // An end record with a payload is malformed. Bytes after the end record are never read.
    if (tag == kTagEnd) return n == 0 ? kLoadOk : kLoadMalformed;
    const std::uint8_t* p = in.take(n);
    const std::string_view data(reinterpret_cast<const char*>(p), n);
    auto fixed = [&](std::size_t want) { return n == want; };
    switch (tag) {
      case kTagGroups:
      case kTagColumns:
      case kTagItems: {
        if (!fixed(4)) return kLoadMalformed;
        const std::uint32_t count = getLE(p, 4);
        auto& slot = tag == kTagGroups ? m->groupCount : tag == kTagColumns ? m->columnCount : m->itemCount;
        // Items may reach kMaxStateItems, while groups and columns share the kMaxColumns limit.
        const std::uint32_t most = tag == kTagItems ? kMaxStateItems : static_cast<std::uint32_t>(kMaxColumns);
        if (slot || count > most) return kLoadMalformed;  // once each, within the list's limits
        slot = count;
        break;
      }
      case kTagGroup:
        // A group record needs the group count before it.
        if (!fixed(4) || !m->groupCount) return kLoadMalformed;
        if (getLE(p, 4) == kDefaultIndex) {
          group = kDefaultIndex;
          break;
        }
        if (getLE(p, 4) >= *m->groupCount) return kLoadMalformed;
        group = getLE(p, 4);
        // Creates the group's model entry, so a group named without an entry record is still
        // visited by applyModel.
        m->groups[*group];
        break;
      case kTagColumn:
        if (!fixed(4) || !m->columnCount) return kLoadMalformed;
        // Inside an item, kDefaultIndex is refused and a column record only picks a cell. It
        // defines a column only outside items.
        if (getLE(p, 4) == kDefaultIndex && !item) {
          column = kDefaultIndex;
          break;
        }
        if (getLE(p, 4) >= *m->columnCount) return kLoadMalformed;
        column = getLE(p, 4);
        if (!item) m->columns[*column];
        break;
      case kTagItem:
        if (!fixed(4) || !m->itemCount || getLE(p, 4) >= *m->itemCount) return kLoadMalformed;
        item = getLE(p, 4);
        // A new item drops the current column, so each cell must name its column again.
        column.reset();
        break;
      case kTagGroupEntry:
        if (!fixed(18) || !group) return kLoadMalformed;
        // The default group entry keeps only its look slot; the other 16 bytes are not used.
        if (*group == kDefaultIndex) m->defaultGroupLook = static_cast<std::uint16_t>(getLE(p, 2));
        else std::memcpy(m->groups[*group].entry, p, 18);
        break;
      case kTagGroupHeader:
      case kTagGroupName:
        // Header and name need a real group and must not contain a NUL.
        if (!group || *group == kDefaultIndex || hasNul(data)) return kLoadMalformed;
        (tag == kTagGroupHeader ? m->groups[*group].header : m->groups[*group].name) = std::string(data);
        break;
      case kTagColumnEntry:
        if (!fixed(30) || !column || item) return kLoadMalformed;
        if (*column == kDefaultIndex) m->defaultColumnLook = static_cast<std::uint16_t>(getLE(p, 2));
        else std::memcpy(m->columns[*column].entry, p, 30);
        break;
      case kTagColumnHeader:
      case kTagColumnField:
      case kTagColumnFormat:
      case kTagColumnName: {
        if (!column || *column == kDefaultIndex || item || hasNul(data)) return kLoadMalformed;
        const int t = static_cast<int>(std::find(kColumnTextTags, kColumnTextTags + 4, tag) - kColumnTextTags);
        m->columns[*column].texts[t] = std::string(data);
        break;
      }
      case kTagItemEntry:
        if (!fixed(13) || !item) return kLoadMalformed;
        // Only the look slot is noted here, for slotsValid. The entry itself is applied later from
        // the stream.
        m->itemLooks.set(getLE(p, 2));
        break;
      case kTagCellText:
        if (!item || hasNul(data)) return kLoadMalformed;
        // When the list has columns, a cell text must follow a column record inside its item.
        // Without columns, it is the item's own text.
        if (m->columnCount && *m->columnCount && !column) return kLoadMalformed;
        break;
      case kTagTip:
        if (!fixed(15)) return kLoadMalformed;
        m->hasTip = true;
        std::memcpy(m->tip, p, 15);
        break;
      case kTagCellLook:
        if (!fixed(2) || !item || !column || !m->columnCount || !*m->columnCount) return kLoadMalformed;
        m->itemLooks.set(getLE(p, 2));
        break;
      case kTagLooks: {
        // u16 slots, u16 used, then the entries by their slot numbers.
        if (n < 4 || (n - 4) % kLookEntry != 0 || !m->looks.empty()) return kLoadMalformed;
        const std::uint32_t slots = getLE(p, 2), used = getLE(p + 2, 2);
        // Used must equal the number of entries and must not exceed slots. For example, n = 78
        // holds two entries, so used must be 2 and slots at least 2.
        if (used != (n - 4) / kLookEntry || used > slots) return kLoadMalformed;
        for (std::uint32_t k = 0; k < used; ++k) {
          const std::uint8_t* e = p + 4 + k * kLookEntry;
          const std::uint32_t slot = getLE(e, 4);
          // Each entry's slot must lie in 1..slots and must not repeat; the slots need not be
          // contiguous.
          if (slot == 0 || slot > slots || m->looks.count(slot)) return kLoadMalformed;
          m->looks[slot] = recordFromEntry(e);
        }
        break;
      }
      case kTagColours: {
        // The first u16 must equal the number of colours; the second is not read.
        if (n < 4 || (n - 4) % 4 != 0 || !m->colours.empty() || getLE(p, 2) != (n - 4) / 4) return kLoadMalformed;
        for (std::uint32_t k = 0; k < (n - 4) / 4; ++k) m->colours.push_back(getLE(p + 4 + 4 * k, 4));
        break;
      }
      case kTagFonts: {
        if (n < 4 || (n - 4) % kFontEntry != 0 || !m->fonts.empty() || getLE(p, 2) != (n - 4) / kFontEntry)
          return kLoadMalformed;
        for (std::uint32_t k = 0; k < (n - 4) / kFontEntry; ++k) {
          const std::uint8_t* e = p + 4 + k * kFontEntry;
          pw::LOGFONT lf;
          lf.lfHeight = signedLE(e, 4);  // hundredths of a point until applied
          lf.lfWidth = signedLE(e + 4, 4);
          // The entry carries no orientation, so it is set equal to the escapement.
          lf.lfEscapement = lf.lfOrientation = signedLE(e + 8, 4);
          lf.lfWeight = signedLE(e + 12, 4);
          lf.lfItalic = e[16];
          lf.lfUnderline = e[17];
          lf.lfStrikeOut = e[18];
          lf.lfCharSet = e[19];
          lf.lfOutPrecision = e[20];
          lf.lfClipPrecision = e[21];
          lf.lfQuality = e[22];
          lf.lfPitchAndFamily = e[23];
          std::memcpy(lf.lfFaceName, e + 24, 31);
          // A face name that fills all 31 bytes is terminated here.
          lf.lfFaceName[31] = '\0';
          m->fonts.push_back(lf);
        }
        break;
      }
      case kTagPictures:
        // The picture count may come only once. The picture records are matched against it in
        // slotsValid.
        if (!fixed(4) || m->pictureCount || getLE(p, 2) > 0xFFFF) return kLoadMalformed;
        m->pictureCount = getLE(p, 2);
        break;
      case kTagPicture: {
        // More picture records than announced are refused.
        if (!m->pictureCount || m->pictures.size() >= *m->pictureCount) return kLoadMalformed;
        StateModel::Picture pic;
        if (!parsePicture(p, n, &pic)) return kLoadMalformed;
        m->pictures.push_back(std::move(pic));
        break;
      }
      case kTagLookSet: case kTagLookSet + 1: case kTagLookSet + 2: case kTagLookSet + 3: case kTagLookSet + 4:
        if (!fixed(kLookEntry)) return kLoadMalformed;
        // A repeated look-set tag replaces the earlier one.
        m->lookSets[tag - kTagLookSet] = recordFromEntry(p);
        break;
      case kTagPlaces:
        if (n % kPlaceEntry != 0) return kLoadMalformed;
        for (std::uint32_t k = 0; k < n / kPlaceEntry; ++k) {
          const std::uint8_t* e = p + k * kPlaceEntry;
          // Only kinds 0-3 are accepted here. Indexes and slots are checked in slotsValid, once
          // all tables and counts are known.
          if (e[0] > 3) return kLoadMalformed;
          m->places.push_back({e[0], signedLE(e + 1, 4), static_cast<std::uint16_t>(getLE(e + 5, 2))});
        }
        break;
      case kTagSettings:
      case kTagComboSettings: {
        if (n % kSettingEntry != 0) return kLoadMalformed;
        auto& list = tag == kTagSettings ? m->settings : m->comboSettings;
        for (std::uint32_t k = 0; k < n / kSettingEntry; ++k) {
          const auto id = static_cast<std::uint16_t>(getLE(p + k * kSettingEntry, 2));
          // Only ids the writer puts in that tag pass; any other id refuses the whole stream.
          if (!(tag == kTagSettings ? listSettingId(id) : comboSettingId(id))) return kLoadMalformed;
          list.emplace_back(id, getLE(p + k * kSettingEntry + 2, 4));
        }
        break;
      }
      case kTagCombo: {
        if (!fixed(102)) return kLoadMalformed;
        std::array<std::uint8_t, 102> c;
        std::memcpy(c.data(), p, 102);
        m->combo = c;
        break;
      }
      default:
        break;  // tables and settings this reader does not keep, unknown tags
    }
  }
}

// Every slot the stream names must lie in its table.
bool recordValid(const StateModel& m, const StateModel::LookRecord& rec) {
  // Slot 0 means none, so a slot is valid up to the table's size: with 3 colours, slots 0-3 are
  // valid.
  for (std::size_t at : kColourSlots)
    if (getLE(rec.data() + at, 2) > m.colours.size()) return false;
  for (std::size_t at : kPictureSlots)
    if (getLE(rec.data() + at, 2) > m.pictures.size()) return false;
  return getLE(rec.data() + kFontSlot, 2) <= m.fonts.size();
}

bool slotsValid(const StateModel& m) {
  for (const auto& [slot, rec] : m.looks)
    if (!recordValid(m, rec)) return false;
  for (const auto& set : m.lookSets)
    if (set && !recordValid(m, *set)) return false;
  // A look slot is valid when it is 0 or a slot the looks table holds.
  auto look = [&](std::uint32_t slot) { return slot == 0 || m.looks.count(slot) != 0; };
  if (!look(m.defaultGroupLook) || !look(m.defaultColumnLook)) return false;
  for (const auto& [g, rec] : m.groups)
    if (!look(getLE(rec.entry, 2))) return false;
  for (const auto& [c, rec] : m.columns)
    if (!look(getLE(rec.entry, 2))) return false;
  for (std::size_t slot = 1; slot < m.itemLooks.size(); ++slot)
    if (m.itemLooks.test(slot) && !look(static_cast<std::uint32_t>(slot))) return false;
  for (const StateModel::Place& p : m.places) {
    // A font place names a font slot; every other kind names a look slot.
    if (p.kind == 3 ? p.slot > m.fonts.size() : !look(p.slot)) return false;
    if (p.kind == 0 && p.index != 7 && p.index != 8) return false;
    // With no column count, any kind 1 place is refused; the same holds for groups below.
    if (p.kind == 1 && (p.index < 0 || static_cast<std::uint32_t>(p.index) >= m.columnCount.value_or(0))) return false;
    if (p.kind == 2 && (p.index < 0 || static_cast<std::uint32_t>(p.index) >= m.groupCount.value_or(0))) return false;
  }
  // Every announced picture must have arrived.
  return !m.pictureCount || m.pictures.size() == *m.pictureCount;
}

// Version 101: tag 1 carries a u16 column count; tag 2 (an older block form
// this reader does not read) and any other tag end the stream.
int parseVersion101(StateReader& in, StateModel* m) {
  // Each tag 1 replaces the column count. The model gets no recordsAt, so loadState gives
  // applyItems an empty reader.
  for (;;) {
    std::uint8_t tag;
    if (!in.u8(&tag)) return kLoadTruncated;
    if (tag != 1) return kLoadOk;
    std::uint16_t n;
    if (!in.u16(&n)) return kLoadTruncated;
    if (n > kMaxColumns) return kLoadMalformed;
    m->columnCount = n;
  }
}

}  // namespace

// The parse builds a local model. *out is written only when the whole stream parses and all its
// slots check, so a failure leaves *out as it was.
int parseState(StateReader& in, StateModel* out) {
  StateModel m;
  std::uint32_t magic;
  std::uint16_t version;
  if (!in.u32(&magic)) return kLoadTruncated;
  if (magic != kMagic) return kLoadBadMagic;
  if (!in.u16(&version)) return kLoadTruncated;
  int r;
  if (version == 101) {
    r = parseVersion101(in, &m);
  } else {
    std::uint32_t zero;
    if (!in.u32(&zero)) return kLoadTruncated;
    // Where the records start, so applyItems can read them again.
    m.recordsAt = in.position();
    r = parseRecords(in, &m);
  }
  if (r == kLoadOk && !slotsValid(m)) r = kLoadMalformed;
  if (r == kLoadOk) *out = std::move(m);
  return r;
}

// ---- applying

namespace {

// Makes the pool entries of a stream's looks, each slot once, and puts
// them in their places. Every place holds its own reference; the builder's
// references go when it does.
class LookBuilder {
 public:
  // The maps hold the handle made for each slot of this stream. Each keeps the reference its pool
  // call returned, and the destructor releases them.
  LookBuilder(LbxInstance* inst, const StateModel& m) : inst_(inst), m_(m), pool_(designPool(inst)) {}
  ~LookBuilder() {
    for (auto& [slot, h] : looks_) pool_.release(h);
    for (auto& [slot, h] : pictures_) pool_.release(h);
    for (auto& [slot, h] : fonts_) pool_.release(h);
  }
  // Makes a fresh pool look from a record. The caller holds the reference it returns.
  std::uint16_t make(const StateModel::LookRecord& rec) {
    props::CellLook l{};
    std::uint16_t* colours[4] = {&l.back, &l.fore, &l.light3D, &l.dark3D};
    // Colour slot s takes entry s − 1 of the stream's colour table, and slot 0 leaves the colour
    // unset.
    for (int i = 0; i < 4; ++i)
      if (const std::uint32_t s = getLE(rec.data() + kColourSlots[i], 2)) *colours[i] = pool_.colour(m_.colours[s - 1]);
    std::uint8_t* styles[kStyleCount] = {&l.text3D,        &l.offset3D,      &l.multiLine,   &l.alignH,  &l.alignV,
                                         &l.pictureAlignH, &l.pictureAlignV, &l.orientation, &l.ellipsis};
    // Style bytes are copied unchanged from record bytes 8-16.
    for (std::size_t i = 0; i < kStyleCount; ++i) *styles[i] = rec[kStyleBytes + i];
    l.picture = picture(static_cast<std::uint16_t>(getLE(rec.data() + kPictureSlots[0], 2)));
    l.pictureSel = picture(static_cast<std::uint16_t>(getLE(rec.data() + kPictureSlots[1], 2)));
    l.font = font(static_cast<std::uint16_t>(getLE(rec.data() + kFontSlot, 2)));
    const std::uint16_t h = pool_.look(l);
    // The look took its own references to its colours.
    for (std::uint16_t* c : colours) pool_.release(*c);
    return h;
  }
  // The look of `slot` (made at its first use), 0 for none.
  std::uint16_t look(std::uint16_t slot) {
    // Every slot named here passed slotsValid, so at() always finds it.
    if (!slot) return 0;
    if (auto it = looks_.find(slot); it != looks_.end()) return it->second;
    return looks_[slot] = make(m_.looks.at(slot));
  }
  // Puts look `h` in `place`, releasing what was there.
  void put(std::uint16_t* place, std::uint16_t h) {
    // The reference is added before the old one is released. Putting the handle a place already
    // holds then leaves its count unchanged instead of dropping it first. A null place is skipped.
    if (!place) return;
    pool_.addRef(h);
    pool_.release(*place);
    *place = h;
  }
  // For fields reached by byte offset (an item's or a cell's attr): the value is copied out,
  // replaced through put, and copied back.
  void putBytes(void* place, std::uint16_t h) {
    std::uint16_t v;
    std::memcpy(&v, place, sizeof v);
    put(&v, h);
    std::memcpy(place, &v, sizeof v);
  }
  // Undoes the save's conversion with this list's dpi: −1200 at 120 dpi gives MulDiv(−1200, 120,
  // 7200) = −20 px.
  pw::LOGFONT fontDesc(std::uint16_t slot) const {
    pw::LOGFONT lf = m_.fonts[slot - 1u];
    lf.lfHeight = pw::MulDiv(lf.lfHeight, dpiOf(inst_), 7200);
    return lf;
  }

 private:
  std::uint16_t picture(std::uint16_t slot) {
    if (!slot) return 0;
    if (auto it = pictures_.find(slot); it != pictures_.end()) return it->second;
    return pictures_[slot] = makePicture(m_.pictures[slot - 1u]);
  }
  // A picture's pool entry: a bitmap is made again from its pixels and
  // belongs to the entry. 0 for no picture.
  std::uint16_t makePicture(const StateModel::Picture& pic) {
    // Resource pictures go to the pool unchanged. A 12-byte entry of another kind comes back as no
    // picture.
    if (!pic.bitmap) return pic.block.kind == 1 ? pool_.picture(pic.block) : 0;
    pw::HBITMAP bm = pw::CreateBitmap(static_cast<int>(pic.width), static_cast<int>(pic.height), 1,
                                      pic.bitsPerPixel, pic.pixels.data());
    const auto value = reinterpret_cast<std::uintptr_t>(bm);
    if (!bm || value > 0xFFFFFFFFu) {  // a picture names its bitmap in 32 bits
      if (bm) pw::DeleteObject(bm);
      return 0;
    }
    props::PictureBlock block = pic.block;
    block.value = static_cast<std::uint32_t>(value);
    return pool_.picture(block, bm);
  }
  std::uint16_t font(std::uint16_t slot) {
    if (!slot) return 0;
    if (auto it = fonts_.find(slot); it != fonts_.end()) return it->second;
    const pw::LOGFONT lf = fontDesc(slot);
    // Creates a font from the converted description and hands it to the pool together with that
    // description.
    return fonts_[slot] = pool_.font(lf, pw::CreateFontIndirect(&lf));
  }
  LbxInstance* inst_;
  const StateModel& m_;
  props::AttrPool& pool_;
  std::map<std::uint16_t, std::uint16_t> looks_, pictures_, fonts_;
};

bool isEarly(int id) { return std::find(std::begin(kEarlySettings), std::end(kEarlySettings), id) != std::end(kEarlySettings); }

// Applies one stored setting. The two pseudo-ids go to instance fields; every other id goes
// through setField as a signed 4-byte value.
void applySetting(LbxInstance* inst, std::uint16_t id, std::uint32_t value) {
  if (id == kScrollStyleSetting) {
    // Only the two scroll-bar bits are kept.
    inst->scrollStyle = value & (pw::WS_HSCROLL | pw::WS_VSCROLL);
    return;
  }
  if (id == kRowHeightSetting) {
    const auto height = static_cast<std::int32_t>(value);
    // A height outside 0..65534, including the −1 written when it was unset, makes the rows follow
    // the font again.
    lbxSetRowHeight(inst, -1, height >= 0 && height <= 65534 ? height : -1);
    return;
  }
  if (typeOf(id) == props::Colour && value == kUnsetColour) return;
  std::uint8_t b[4];
  putLE(b, value, 4);
  setField(inst, id, b, 4);
}

// Fills item `index` from its 13-byte entry.
void applyItemEntry(LbxInstance* inst, int index, const std::uint8_t* entry, LookBuilder& looks) {
  // Only the low 32 bits of the item data were saved.
  lbxSetItemData(inst, index, getLE(entry + 2, 4));
  const std::int32_t height = fromTwips(signedLE(entry + 6, 4), dpiOf(inst));
  // −1 keeps the default row height.
  if (height >= 0) lbxSetRowHeight(inst, index, height);
  if (entry[10]) {
    lbxSetSelected(inst, index, true);
    // A single-selection list's selection is its current index.
    if (!(inst->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) inst->curSel = index;
  }
  // The builder gives the slot's handle, and putBytes adds the item's own reference to it.
  looks.putBytes(reinterpret_cast<unsigned char*>(lbxItem(inst, index)) + offsetof(LbxItem, attr),
                 looks.look(static_cast<std::uint16_t>(getLE(entry, 2))));
  // Merge values 1 and 2 are set through the properties by making the item the current row.
  // applyModel sets the row back at its end.
  if (entry[11] == 1 || entry[11] == 2) {
    propertySetNumber(inst, 29, index);
    propertySetNumber(inst, 210, entry[11]);
  }
  // Byte 12 is stored back unchanged.
  lbxItem(inst, index)->extra = entry[12];
}

// Reads the item records of a stream that parsed (from `records`, where its
// records start) into the list's items, which exist already: texts, cells,
// cell looks, then each item's entry.
void applyItems(LbxInstance* inst, const StateModel& m, StateReader records, LookBuilder& looks) {
  // Columns decide whether a cell text goes to a cell or to the item itself.
  const bool hasColumns = m.columnCount.value_or(0) > 0;
  int item = -1, column = -1;
  const std::uint8_t* entry = nullptr;
  std::string text;  // a NUL-terminated copy for the store
  // An item's entry is held until the next item record or the end, so it is applied after that
  // item's texts and cell looks.
  auto finishItem = [&] {
    if (item >= 0 && entry) applyItemEntry(inst, item, entry, looks);
    entry = nullptr;
  };
  for (;;) {
    std::uint8_t tag;
    std::uint32_t n;
    // Stops at the end record, at the end of the data or at a short record. The stream has already
    // parsed, so these only end the loop.
    if (!records.u8(&tag) || !records.u32(&n)) break;
    const std::uint8_t* p = records.take(n);
    if (tag == kTagEnd || !p) break;
    switch (tag) {
      case kTagItem:
        finishItem();
        item = static_cast<int>(getLE(p, 4));
        column = -1;
        // An index with no item in the list is skipped, together with its cells.
        if (!lbxItem(inst, item)) item = -1;
        break;
      case kTagColumn:
        // Outside an item, a column record belongs to the column definitions and is ignored here.
        if (item >= 0) column = static_cast<int>(getLE(p, 4));
        break;
      case kTagItemEntry:
        if (item >= 0) entry = p;
        break;
      case kTagCellText:
        if (item < 0) break;
        // Copied into a string so the store gets a NUL-terminated text.
        text.assign(reinterpret_cast<const char*>(p), n);
        if (hasColumns) lbxSetCellText(inst, item, column, text.c_str());
        else lbxSetItemText(inst, item, text.c_str(), false);
        break;
      case kTagCellLook:
        if (item < 0) break;
        // A missing cell is created by setting its own current text, possibly none, so the look
        // has a place to go.
        if (!cellOf(inst, lbxItem(inst, item), column)) lbxSetCellText(inst, item, column, lbxCellTextPtr(inst, item, column));
        if (LbxCell* cell = cellOf(inst, lbxItem(inst, item), column))
          looks.putBytes(reinterpret_cast<unsigned char*>(cell) + offsetof(LbxCell, attr),
                         looks.look(static_cast<std::uint16_t>(getLE(p, 2))));
        break;
      default:
        break;
    }
  }
  finishItem();
}

void applyModel(LbxInstance* inst, const StateModel& m, StateReader records) {
  // The current column, group and row are kept, since the steps below select others; they are set
  // back at the end.
  const std::int32_t col = static_cast<std::int16_t>(getField(inst, 28));
  const std::int32_t grp = static_cast<std::int16_t>(getField(inst, 197));
  const std::int32_t row = static_cast<std::int32_t>(getField(inst, 29));
  // Painting is held while the list is rebuilt.
  const std::uint32_t style = inst->styleWord;
  inst->styleWord |= kStyleNoRedraw;

  // The record pages stay for the items the state brings.
  lbxResetContent(inst, static_cast<int>(std::min<std::uint64_t>(m.itemCount.value_or(0), INT_MAX)));
  // Counts go to 0 first so that every record starts from its defaults.
  propertySet(inst, inst->hwnd, 206, 0);
  propertySet(inst, inst->hwnd, 32, 0);
  // The group count is set before the early settings and the column count after them.
  propertySet(inst, inst->hwnd, 206, static_cast<LPARAM>(m.groupCount.value_or(0)));
  for (const auto& [id, value] : m.settings)
    if (isEarly(id)) applySetting(inst, id, value);
  propertySet(inst, inst->hwnd, 32, static_cast<LPARAM>(m.columnCount.value_or(0)));
  // The builder lives to the end of applyModel, so the looks it made stay referenced until every
  // place holds its own reference.
  LookBuilder looks(inst, m);
  // The window font first: widths in character units are measured with it.
  for (const StateModel::Place& p : m.places)
    if (p.kind == 3 && p.slot) designSetWindowFont(inst, looks.fontDesc(p.slot));

  // Groups, then columns: each is selected, its entry applied field by field and its look put in
  // place. Its texts are set only when the stream carried them.
  for (const auto& [g, rec] : m.groups) {
    propertySet(inst, inst->hwnd, 197, static_cast<LPARAM>(g));
    applyEntry(inst, kGroupFields, rec.entry);
    looks.put(designGroupLook(inst, static_cast<int>(g), false), looks.look(static_cast<std::uint16_t>(getLE(rec.entry, 2))));
    if (rec.header) propertySetText(inst, kGroupTextIds[0], *rec.header);
    if (rec.name) propertySetText(inst, kGroupTextIds[1], *rec.name);
  }
  for (const auto& [c, rec] : m.columns) {
    propertySet(inst, inst->hwnd, 28, static_cast<LPARAM>(c));
    applyEntry(inst, kColumnFields, rec.entry);
    looks.put(designColumnLook(inst, static_cast<int>(c), false), looks.look(static_cast<std::uint16_t>(getLE(rec.entry, 2))));
    for (int t = 0; t < 4; ++t)
      if (rec.texts[t]) propertySetText(inst, kColumnTextIds[t], *rec.texts[t]);
  }

  // The items are appended empty and filled only when the append succeeds.
  if (m.itemCount.value_or(0) > 0 && lbxAppendEmpty(inst, static_cast<int>(*m.itemCount)))
    applyItems(inst, m, records, looks);
  if (m.hasTip) applyEntry(inst, kTipFields, m.tip);

  // The list-wide looks and the places of tag 32.
  for (int k = 0; k < 5; ++k)
    if (m.lookSets[k]) {
      // make returns a new reference and put takes its own for the level, so the release here
      // drops make's.
      const std::uint16_t h = looks.make(*m.lookSets[k]);
      looks.put(designLevel(inst, kLookSetLevels[k]), h);
      designPool(inst).release(h);
    }
  // Levels 2 and 3 get the default column and group looks. Slot 0 puts no look.
  looks.put(designLevel(inst, 2), looks.look(m.defaultColumnLook));
  looks.put(designLevel(inst, 3), looks.look(m.defaultGroupLook));
  for (const StateModel::Place& p : m.places) {
    switch (p.kind) {
      case 0: looks.put(designLevel(inst, p.index), looks.look(p.slot)); break;
      case 1: looks.put(designColumnLook(inst, p.index, true), looks.look(p.slot)); break;
      case 2: looks.put(designGroupLook(inst, p.index, true), looks.look(p.slot)); break;
      default: break;  // the window font, set above
    }
  }
  // The remaining settings apply in stream order. That order routes each line field to the line
  // record named by the LineApplyTo value before it.
  for (const auto& [id, value] : m.settings)
    if (!isEarly(id)) applySetting(inst, id, value);

  // The combo's own settings, when the list belongs to one.
  CbxInstance* combo = inst->comboOwner ? comboOf(inst->comboOwner) : nullptr;
  if (combo && m.combo) {
    // The frame entries go back to the combo (at 0) and to the list (at 44).
    const std::uint8_t* e = m.combo->data();
    frameFromEntry(e, combo->frame);
    frameFromEntry(e + 44, inst->frame);
    HWND ch = combo->hwnd;
    // The saved style, maxDrop, list width and edit height go back through the combo's own
    // properties.
    pw::SendMessage(ch, props::kSetMessage, 172, e[98]);
    pw::SendMessage(ch, props::kSetMessage, 173, signedLE(e + 96, 2));
    pw::SendMessage(ch, props::kSetMessage, 174, signedLE(e + 88, 4));
    pw::SendMessage(ch, props::kSetMessage, 178, signedLE(e + 92, 4));
    // Bytes 100-101 go back to the list through the same two properties they were read from.
    propertySet(inst, inst->hwnd, 156, e[100]);
    propertySet(inst, inst->hwnd, 157, e[101]);
    pw::SendMessage(ch, props::kSetMessage, 181, 2);  // the colours go to the combo's own part only
    for (const auto& [id, value] : m.comboSettings)
      if (!propertyTakesPointer(id))  // the parser let only numbers through; a number is all that goes
        pw::SendMessage(ch, props::kSetMessage, id, static_cast<LPARAM>(static_cast<std::int32_t>(value)));
    // ApplyTo is set back to the saved value once the combo's own settings are in.
    pw::SendMessage(ch, props::kSetMessage, 181, e[99]);
    // The frame is redrawn only while the window still belongs to this combo.
    if (comboOf(ch) == combo)
      pw::SetWindowPos(ch, nullptr, 0, 0, 0, 0,
                       pw::SWP_NOMOVE | pw::SWP_NOSIZE | pw::SWP_NOZORDER | pw::SWP_NOACTIVATE | pw::SWP_FRAMECHANGED);
  }

  // The current column, group and row come back when they still exist.
  propertySet(inst, inst->hwnd, 28, col);
  propertySet(inst, inst->hwnd, 197, grp);
  propertySet(inst, inst->hwnd, 29, row);
  // Only the no-redraw bit is put back as it was; other style bits that the load changed stay.
  inst->styleWord = (inst->styleWord & ~kStyleNoRedraw) | (style & kStyleNoRedraw);
  view::updateLookRoom(inst);  // the rows' room for the edges and lines loaded
  // Follow-up work is posted only when the list has a window.
  if (inst->hwnd) {
    postPending(inst, 0x606);
    postPending(inst, 0x607);  // the rows' height from the font the state brought
    if (!(inst->styleWord & kStyleNoRedraw)) pw::InvalidateRect(inst->hwnd, nullptr, pw::TRUE);
  }
}

}  // namespace

namespace {

// Applies an entry field by field, each through its property; false at the
// first value a property refuses (the fields before it are set).
template <std::size_t N>
bool applyEntryChecked(LbxInstance* inst, const EntryField (&fields)[N], const std::uint8_t* in) {
  for (const EntryField& f : fields) {
    if (f.id) {
      LRESULT r;
      // A float that is not finite is refused without calling its setter.
      if (typeOf(f.id) == props::Float) {
        const std::uint32_t bits = getLE(in, f.width);
        float v;
        std::memcpy(&v, &bits, 4);
        r = std::isfinite(v) ? propertySetFloat(inst, f.id, v) : LB_ERR;
      } else {
        r = propertySetNumber(inst, f.id, signedLE(in, f.width));
      }
      // Any nonzero setter result counts as a refusal.
      if (r != 0) return false;
    }
    in += f.width;
  }
  return true;
}

template <std::size_t N>
LRESULT setBlockEntry(LbxInstance* inst, const EntryField (&fields)[N], int selector, int position,
                      const std::uint8_t* entry) {
  // The selector's value is kept and set back at the end, refused or not.
  const auto was = static_cast<std::int32_t>(getField(inst, selector));
  propertySetNumber(inst, selector, position);
  // The current entry is read first so a refused block can be undone: the fields set before the
  // refusal go back to their old values.
  std::vector<std::uint8_t> old(entrySize(fields));
  writeEntry(inst, fields, old.data());
  const bool ok = applyEntryChecked(inst, fields, entry);
  if (!ok) applyEntry(inst, fields, old.data());  // refused whole
  propertySetNumber(inst, selector, was);
  return ok ? 0 : LB_ERR;
}

}  // namespace

LRESULT setValueBlock(LbxInstance* inst, WPARAM position, LPARAM block) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(block);
  if (!p) return LB_ERR;
  // A value block is a u16 kind, a u16 length, then the entry at kValueBlockHead, laid out like
  // the stream's group or column entry.
  const std::uint32_t kind = getLE(p, 2), length = getLE(p + 2, 2);
  const std::uint8_t* entry = p + kValueBlockHead;
  const bool column = kind == kValueBlockColumn;
  if (!column && kind != kValueBlockGroup) return LB_ERR;
  if (length != (column ? kValueBlockColumnEntry : kValueBlockGroupEntry)) return LB_ERR;
  // The look slot names a look of a stream: a block has none to name.
  if (getLE(entry, 2) != 0) return LB_ERR;
  // The count of columns or groups is read through its property.
  const auto count = static_cast<std::int32_t>(getField(inst, column ? 32 : 206));
  // The position is taken as a signed 32-bit value, so a WPARAM of 0xFFFFFFFF becomes −1. It is
  // refused, like any position outside 0..count−1.
  const auto at = static_cast<std::int32_t>(static_cast<pw::LONG>(position));
  if (at < 0 || at >= count) return LB_ERR;
  return column ? setBlockEntry(inst, kColumnFields, 28, at, entry) : setBlockEntry(inst, kGroupFields, 197, at, entry);
}

int loadState(LbxInstance* inst, StateReader& in) {
  // This copy still points at the stream's start, while the parse advances `in`.
  StateReader records = in;
  StateModel m;
  const int r = parseState(in, &m);
  if (r != kLoadOk) return r;
  // Version 101 streams have no records to read again.
  if (m.recordsAt) records.take(m.recordsAt - records.position());
  else records = StateReader(nullptr, 0);
  // applyModel runs only once the whole stream has parsed and its slots check, so a stream that
  // fails leaves the list unchanged.
  applyModel(inst, m, records);
  return kLoadOk;
}

pw::HGLOBAL getStateBlob(LbxInstance* inst, int id) {
  if (id != kStateProperty) return nullptr;
  // The writer's block is copied into a new one with a u32 length prefix, and the writer frees its
  // own block when it goes out of scope.
  StateWriter w(1000);
  if (!saveState(inst, w) || w.size() == 0) return nullptr;
  // The new block holds 4 extra bytes for the length prefix.
  pw::HGLOBAL block = pw::GlobalAlloc(pw::GMEM_MOVEABLE | pw::GMEM_ZEROINIT, w.size() + 4);
  if (!block) return nullptr;
  auto* p = static_cast<std::uint8_t*>(pw::GlobalLock(block));
  putLE(p, static_cast<std::uint32_t>(w.size()), 4);
  std::memcpy(p + 4, w.data(), w.size());
  pw::GlobalUnlock(block);
  return block;
}

int setStateBlob(LbxInstance* inst, int id, pw::HGLOBAL block) {
  if (id != kStateProperty || !block) return kLoadMalformed;
  // GlobalSize may be larger than the size asked for, so the length prefix bounds the stream, not
  // the block's size.
  const std::size_t size = pw::GlobalSize(block);
  const auto* p = static_cast<const std::uint8_t*>(pw::GlobalLock(block));
  if (!p) return kLoadMalformed;
  int r = kLoadTruncated;
  if (size >= 4) {
    const std::uint32_t n = getLE(p, 4);
    // A prefix that claims more than the block holds counts as truncated.
    if (n > size - 4) {
      r = kLoadTruncated;
    } else {
      StateReader in(p + 4, n);
      r = loadState(inst, in);
    }
  }
  // The block is unlocked on every path after the lock.
  pw::GlobalUnlock(block);
  return r;
}

}  // namespace lindra::state

// ---- exports

namespace {
// The list instance behind a window handed to an export: a list window (of
// either list class), or a combo's list. Window long 0 of other windows holds
// other records, so the class is checked before it is read.
lindra::LbxInstance* listInstanceOf(plat::win::HWND hwnd) {
  if (!hwnd || !plat::win::IsWindow(hwnd)) return nullptr;
  // A combo's handle is exchanged for its list's.
  if (lindra::CbxInstance* combo = lindra::comboOf(hwnd)) hwnd = combo->list;
  char cls[32];
  if (!hwnd || !plat::win::GetClassName(hwnd, cls, sizeof cls)) return nullptr;
  // Only the two list classes are accepted, before window long 0 is read as a list instance.
  if (std::strcmp(cls, lindra::kListClass) != 0 && std::strcmp(cls, lindra::kComboListClass) != 0) return nullptr;
  return lindra::instanceOf(hwnd);
}
}  // namespace

// Returns −1 when there is no list or no writer, 0 on success.
LINDRA_API int LB_SaveState(plat::win::HWND hwnd, lindra::state::StateWriter* out) {
  lindra::LbxInstance* inst = listInstanceOf(hwnd);
  if (!inst || !out) return -1;
  return lindra::state::saveState(inst, *out) ? 0 : -1;
}

// Returns −1 when there is no list or no reader; otherwise returns loadState's code.
LINDRA_API int LB_LoadState(plat::win::HWND hwnd, lindra::state::StateReader* in) {
  lindra::LbxInstance* inst = listInstanceOf(hwnd);
  if (!inst || !in) return -1;
  return lindra::state::loadState(inst, *in);
}

// Returns null when the window has no list.
LINDRA_API plat::win::HGLOBAL LB_GetStateBlob(plat::win::HWND hwnd, int id) {
  lindra::LbxInstance* inst = listInstanceOf(hwnd);
  return inst ? lindra::state::getStateBlob(inst, id) : nullptr;
}

// Returns −1 when the window has no list; otherwise returns setStateBlob's codes.
LINDRA_API int LB_SetStateBlob(plat::win::HWND hwnd, int id, plat::win::HGLOBAL block) {
  lindra::LbxInstance* inst = listInstanceOf(hwnd);
  return inst ? lindra::state::setStateBlob(inst, id, block) : -1;
}
