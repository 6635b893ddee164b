#pragma once
// What the files of the property dispatchers share (property_dispatch.cpp
// holds the entries): the property record of a list instance, the
// result codes and the helpers one family calls in another.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "listctl/core/dispatch.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "listctl/props/exports.h"
#include "listctl/props/prop_records.h"
#include "listctl/props/property_table.h"
#include "listctl/props/design.h"
#include "listctl/props/view_model.h"
#include "listctl/state/saved_state.h"
#include "listctl/store/store.h"
#include "listctl/view/list_view.h"
#include "platform/win/gdi.h"
#include "platform/win/window.h"

namespace lindra {

namespace pw = plat::win;
using namespace props;

namespace dispatch_impl {

constexpr LRESULT kOk = 0, kBadColumn = 30500, kBadItem = 30501, kBadGroup = 30502, kRefused = 30503;
constexpr int kMaxGroups = 256;  // columns: kMaxColumns of the store
// The most items a ListCount set may ask for: larger requests are refused
// before any memory is taken, so that they never end in an out-of-memory
// failure part way.
constexpr std::int32_t kMaxListCount = 1 << 22;

struct WindowRow {
  int id;
  Ptype type;
  std::int32_t def;
};
#define LINDRA_WINDOW_ROW(id, Name, type, def, en, ex) WindowRow{id, type, def},
constexpr WindowRow kWindowRows[] = {LINDRA_WINDOW_PROPERTIES(LINDRA_WINDOW_ROW)};
#undef LINDRA_WINDOW_ROW

struct Slot {
  std::int32_t value = 0;
  float real = 0;
  std::string text;
};

struct PropState {
  std::array<Slot, kLastId + 1> slots;
  AttrPool pool;
  std::uint16_t levels[9] = {};  // look records of ListApplyTo 0..8
  LineRec lines[3];              // kind 0 (line colours), 1 LineStyleH, 2 LineStyleV
  LineRec applyLines[4];         // by LineApplyTo
  LineRec sel;                   // Sel3DStyle (kept 1, 3, 4), its colours and width
  LineRec header;                // Header3DStyle and Header3DWidth
  std::vector<ColumnRec> columns;
  std::vector<GroupRec> groups;
  int currentGroup = 0;  // position
  int row = -1;
  int nextSel = -1;      // where the NextSel walk stands
  std::uint16_t windowFont = 0;  // the font made for the window properties
  ~PropState() {
    for (ColumnRec& c : columns) {
      pool.release(c.look);
      pool.release(c.headerLook);
    }
    for (GroupRec& g : groups) {
      pool.release(g.look);
      pool.release(g.headerLook);
    }
  }
};

struct Kind {
  bool known = false;
  Ptype type = Int32;
  std::int32_t def = 0;
  int highest = -1;  // -1: no enumeration
};

// Where a place keeps its record handle. Item and cell records are packed,
// so the handle is read and written by bytes.
struct Place {
  void* handle = nullptr;    // null: nothing there (a get reads "not set")
  std::uint16_t shared = 0;  // the record a private copy starts from
  std::uint16_t load() const {
    std::uint16_t h = 0;
    if (handle) std::memcpy(&h, handle, sizeof h);
    return h;
  }
  void store(std::uint16_t h) const { std::memcpy(handle, &h, sizeof h); }
};

enum class LookField { Back, Fore, Text3D, Light3D, Dark3D, Offset3D, MultiLine, AlignH, AlignV, Picture, PictureSel,
                       PictureAlignH, PictureAlignV, Orientation, Ellipsis, None };

enum class FontField { Bold, Italic, Name, Size, Strike, Under };

// The property record of each list instance, and what every family uses.
std::unordered_map<const LbxInstance*, std::unique_ptr<PropState>>& states();
bool getOnly(int id);
Kind kindOf(int id);
bool inEnum(int id, std::int32_t v);
PropState& stateOf(LbxInstance* inst);
std::int32_t boolValue(const Kind& k, LPARAM v);
LRESULT copyText(const std::string& text, LPARAM lParam);

// Replaces an owned text; a set that equals the stored text changes nothing.
void setOwnedText(std::string* slot, LPARAM value);
void invalidate(LbxInstance* inst);
void relayColumns(LbxInstance* inst);

// Columns and groups.
int columnPos(const LbxInstance* inst, const PropState& st);
ColumnRec* currentColumn(LbxInstance* inst, PropState& st);
GroupRec* currentGroup(PropState& st);
void syncColumns(LbxInstance* inst, const PropState& st);

// Inserts a column at `pos` (-1: at the end), a copy of `from` when given.
LRESULT insertColumn(LbxInstance* inst, PropState& st, int pos, const ColumnRec* from);
void eraseColumn(LbxInstance* inst, PropState& st, int pos);
LRESULT insertGroup(PropState& st, int pos);
void eraseGroup(PropState& st, int pos);
bool isColumnId(int id);
bool isGroupId(int id);
LRESULT columnSet(LbxInstance* inst, PropState& st, int id, LPARAM value);
LRESULT columnGet(LbxInstance* inst, PropState& st, int id, LPARAM out, std::int32_t* v);
LRESULT groupSet(LbxInstance* inst, PropState& st, int id, LPARAM value);
LRESULT groupGet(LbxInstance* inst, PropState& st, int id, LPARAM out, std::int32_t* v);

// The look records and the line records.
LookField lookFieldOf(int id);

// Sets field `id` of the record that (level, row, col) address.
LRESULT lookSet(LbxInstance* inst, PropState& st, int level, int row, int col, int id, LPARAM value);

// Reads field `id` of the addressed record into *v, or the picture block.
LRESULT lookGet(LbxInstance* inst, PropState& st, int level, int row, int col, int id, std::int32_t* v,
                PictureBlock* pic);
LineRec* lineOf(PropState& st, int id);
LRESULT lineSet(LbxInstance* inst, PropState& st, int id, LPARAM value);
std::int32_t lineGet(PropState& st, int id);

// Fonts.
pw::LOGFONT fontDesc(pw::HFONT font);
FontField fontFieldOf(int id);
LRESULT fontGet(HWND hwnd, const pw::LOGFONT& lf, FontField f, LPARAM out, bool direct);
LRESULT headerFontSet(LbxInstance* inst, PropState& st, FontField f, LPARAM value);
pw::LOGFONT headerFontDesc(PropState& st);
LRESULT windowFontSet(LbxInstance* inst, HWND hwnd, PropState& st, FontField f, LPARAM value);

// Items.
int selectedCount(const LbxInstance* inst);
bool multiSel(const LbxInstance* inst);
bool resorts(const PropState& st, const LbxInstance* inst);
LRESULT setListCount(LbxInstance* inst, PropState& st, std::int32_t n);
LRESULT setListIndex(LbxInstance* inst, HWND hwnd, PropState& st, std::int32_t v);

// Text (ListIndex) and List (Row): Row = count appends an empty item first.
LRESULT setItemText(LbxInstance* inst, PropState& st, int index, LPARAM value, bool mayAppend);
LRESULT setCellText(LbxInstance* inst, PropState& st, int index, LPARAM value);
LRESULT action(LbxInstance* inst, HWND hwnd, PropState& st, std::int32_t v);
bool sameName(const std::string& a, const char* b);

}  // namespace dispatch_impl

using namespace dispatch_impl;

}  // namespace lindra
