// The saved-state stream of real list windows: round trips, the layout of
// an empty list, refused streams that leave the list as it was, and the
// block wrappers of the messages, the property and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "listctl/combo/combo.h"
#include "listctl/core/dispatch.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "listctl/props/exports.h"
#include "listctl/props/property_table.h"
#include "listctl/state/saved_state.h"
#include "listctl/state/tests/picture_fixture.h"
#include "listctl/store/store.h"
#include "platform/testing/test_env.h"
#include "platform/win/window.h"

using namespace plat::win;
namespace lx = lindra;
namespace st = lindra::state;
namespace props = lindra::props;

namespace {

// Only the address of this int is used: it serves as a unique module handle for the library's
// attach and detach calls, and its value is never read.
int anchor;
HINSTANCE fakeModule() { return reinterpret_cast<HINSTANCE>(&anchor); }
using Bytes = std::vector<std::uint8_t>;

// Each test starts from a reset platform with the library attached, and ends by destroying every
// window it made, then checking that no list instance outlived its window, which catches an
// instance a load or a refused stream left behind.
class SavedStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset();
    // The attach entry must answer 1, or the library is not usable and the test stops here.
    ASSERT_EQ(lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_ATTACH), 1);
  }
  // Windows are destroyed before the instance count is checked; detaching and resetting afterwards
  // keeps one test's windows and classes out of the next.
  void TearDown() override {
    // Some windows are already gone by now, destroyed by a test itself or with their parent
    // window, so each handle is checked before it is destroyed.
    for (HWND w : made_)
      if (IsWindow(w)) DestroyWindow(w);
    EXPECT_EQ(lx::liveInstances(), 0);
    lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_DETACH);
    test::reset();
  }
  // Every window made here is recorded for TearDown; a failed creation returns null and is not
  // recorded.
  HWND make() {
    HWND w = CreateWindow(lx::kListClass, "", WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr, nullptr);
    if (w) made_.push_back(w);
    return w;
  }
  // Property setter: the property id goes in wParam and the value, or a pointer to it, in lParam.
  // Setters answer 0 when the value is taken.
  static LRESULT set(HWND h, int id, LPARAM v) { return SendMessage(h, props::kSetMessage, static_cast<WPARAM>(id), v); }
  static LRESULT setText(HWND h, int id, const char* t) { return set(h, id, reinterpret_cast<LPARAM>(t)); }
  // The float is passed by the address of this parameter, which lives only for the call, so the
  // handler must take the value during the message.
  static LRESULT setFloat(HWND h, int id, float f) { return set(h, id, reinterpret_cast<LPARAM>(&f)); }
  // Getters write the property through the pointer in lParam. The variable starts at 0, so any
  // bytes the handler leaves unwritten read as zero.
  static std::int32_t get32(HWND h, int id) {
    std::int32_t v = 0;
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return v;
  }
  // For properties compared as 16-bit values; a stored 0xFFFF reads here as -1.
  static std::int16_t get16(HWND h, int id) {
    std::int16_t v = 0;
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return v;
  }
  static float getFloat(HWND h, int id) {
    float v = 0;
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return v;
  }
  static std::string getText(HWND h, int id) {
    // The buffer is zeroed so that a getter that writes nothing reads back as an empty string.
    char buf[256] = {};
    props::TextBlock b{buf, sizeof buf};
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&b));
    return buf;
  }
  // The writer is local and holds the bytes in its own block, so they are copied into a vector
  // before it goes. EXPECT rather than ASSERT because this helper returns a value.
  static Bytes save(HWND h) {
    st::StateWriter w;
    EXPECT_EQ(LB_SaveState(h, &w), 0);
    return Bytes(w.data(), w.data() + w.size());
  }
  // The reader borrows the vector's bytes; the raw load result is returned so tests can check
  // refusals.
  static int load(HWND h, const Bytes& b) {
    st::StateReader r(b.data(), b.size());
    return LB_LoadState(h, &r);
  }

  // Two groups, three columns (one in a group, one hidden), four items with
  // cells, own heights, data, selection and a merge mark, and tip settings.
  HWND designed() {
    // Built entirely through property messages and the instance functions, so both the stream
    // writer and the readers see the same state a user would set.
    HWND h = make();
    // Two groups; property 197 then picks group 1, and the header text, name, width and id below
    // go to that group.
    EXPECT_EQ(set(h, 206, 2), 0);  // Groups
    set(h, 197, 1);
    setText(h, 199, "Totals");
    setText(h, 236, "grpTotals");
    setFloat(h, 200, 150);
    set(h, 234, 77);               // GrpID
    EXPECT_EQ(set(h, 32, 3), 0);   // Columns
    const char* headers[] = {"Name", "Price", "Notes"};
    // Each column is picked with property 28 before its own values are set: headers Name, Price
    // and Notes, names colName, colPrice and colNotes, widths 40, 55 and 70, ids 100 to 102.
    for (int c = 0; c < 3; ++c) {
      set(h, 28, c);
      setText(h, 65, headers[c]);
      setText(h, 235, (std::string("col") + headers[c]).c_str());
      setFloat(h, 73, 40.0f + static_cast<float>(c) * 15);
      set(h, 233, 100 + c);        // ColID
    }
    set(h, 28, 1);
    set(h, 203, 1);                // ColParentGroup
    setText(h, 64, "0.00");        // ColFormat
    set(h, 28, 2);
    set(h, 72, 1);                 // ColHide
    // Items are added through the instance directly rather than by messages; four empty items come
    // first so cells can be filled by position.
    lx::LbxInstance* inst = lx::instanceOf(h);
    EXPECT_TRUE(lx::lbxAppendEmpty(inst, 4));
    const char* cells[4][3] = {{"pear", "1.20", ""}, {"fig", "", "dried"}, {"", "", ""}, {"plum", "0.80", "ripe"}};
    // Only non-empty texts are set, so item 2 has no cell text at all, which the round trip checks
    // as a null cell pointer.
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c)
        if (*cells[i][c]) lx::lbxSetCellText(inst, i, c, cells[i][c]);
    // Only row 1 gets its own height; the others keep -1, the default height, which a loaded list
    // must reproduce.
    lx::lbxSetRowHeight(inst, 1, 30);
    lx::lbxSetItemData(inst, 3, 0xBEEF);
    // Item 3 is selected; after this, Row (29) is set to 0 so the RowMerge value below lands on
    // item 0.
    SendMessage(h, lx::LB_SETCURSEL, 3, 0);
    set(h, 29, 0);
    set(h, 210, 2);                // RowMerge restricted on item 0
    set(h, 263, 2);                // TextTip floating
    set(h, 266, 0x00112233);       // TextTipBackColor
    set(h, 28, 0);
    // The current column is left at 0.
    return h;
  }

  // designed() with looks at several levels, a window font, a header font
  // and a picture.
  HWND looked() {
    // Starts from designed() so the same groups, columns and items carry looks at the
    // Default(All), All Rows, header, column, row and single-item levels, which fills the
    // attribute, colour, font and picture tables.
    HWND h = designed();
    set(h, 2, 0x00E0F0D0);             // BackColor, Default(All)
    set(h, 196, 1);                    // ListApplyTo All Rows
    set(h, 3, 0x00203040);             // ForeColor
    set(h, 196, 0);
    set(h, 43, 0x00800000);            // SelBackColor
    set(h, 49, 0x00C0C0FF);            // HeaderBackColor
    set(h, 50, 1);                     // HeaderFontBold
    set(h, 28, 1);
    set(h, 133, 0x000000AA);           // ColBackColor of column 1
    set(h, 29, 2);
    set(h, 135, 0x0000AA00);           // RowBackColor of row 2
    set(h, 196, 12);                   // Single Item: row 3, column 0
    set(h, 29, 3);
    set(h, 28, 0);
    set(h, 3, 0x000000FF);
    set(h, 212, 2);                    // AlignH centre
    set(h, 196, 0);
    // A resource-number picture (storage kind 1) with value 42; a resource number loads as that
    // number, which the round trip reads back.
    props::PictureBlock pic{1, 1, 42, 7, 0};
    set(h, 139, reinterpret_cast<LPARAM>(&pic));  // ColPicture of column 0
    // A window font and size, so the font table and a window-font look place are written.
    setText(h, 503, "DejaVu Serif");   // FontName
    setFloat(h, 504, 11.0f);           // FontSize
    set(h, 58, 1);                     // HeaderShow
    set(h, 39, 1);                     // LineStyleH solid
    set(h, 195, 2);                    // LineApplyTo Cols
    set(h, 194, 3);                    // LineStyle lowered
    set(h, 195, 0);
    set(h, 86, 2);                     // AutoSearch multiple characters
    return h;
  }

  // Records after the header: tag and length.
  static std::vector<std::pair<int, std::uint32_t>> records(const Bytes& b) {
    // Walks the records from offset 10, just past the header. A record takes 5 + length bytes: a
    // first record of tag 19 with length 37 starts the next at offset 52. The walk stops once
    // fewer than 5 bytes remain.
    std::vector<std::pair<int, std::uint32_t>> recs;
    for (std::size_t p = 10; p + 5 <= b.size();) {
      std::uint32_t n;
      // The length sits one byte after the tag, so it is copied out rather than read through a
      // cast.
      std::memcpy(&n, &b[p + 1], 4);
      recs.push_back({b[p], n});
      p += 5 + n;
    }
    return recs;
  }
  // The offset of the first record with `tag`.
  static std::size_t recordAt(const Bytes& b, int tag) {
    // Same walk as records(); the stream's size comes back when no record carries the tag, which
    // callers compare against.
    for (std::size_t p = 10; p + 5 <= b.size();) {
      if (b[p] == tag) return p;
      std::uint32_t n;
      std::memcpy(&n, &b[p + 1], 4);
      p += 5 + n;
    }
    return b.size();
  }

  std::vector<HWND> made_;
};

// A stream loaded into a fresh list and saved again must give the same bytes, and each value set
// in designed() must read back through its property.
TEST_F(SavedStateTest, ADesignedListRoundTripsThroughAFreshList) {
  HWND a = designed();
  const Bytes first = save(a);
  HWND b = make();
  ASSERT_EQ(load(b, first), st::kLoadOk);
  // Byte equality of the second save shows every record came back through the loaded list, not
  // just the values read below.
  EXPECT_EQ(save(b), first);

  EXPECT_EQ(get16(b, 206), 2);
  set(b, 197, 1);
  EXPECT_EQ(getText(b, 199), "Totals");
  EXPECT_EQ(getText(b, 236), "grpTotals");
  EXPECT_EQ(getFloat(b, 200), 150.0f);
  EXPECT_EQ(get32(b, 234), 77);
  EXPECT_EQ(get16(b, 32), 3);
  for (int c = 0; c < 3; ++c) {
    set(a, 28, c);
    set(b, 28, c);
    SCOPED_TRACE(c);
    for (int id : {65, 64, 235}) EXPECT_EQ(getText(b, id), getText(a, id)) << id;
    EXPECT_EQ(getFloat(b, 73), getFloat(a, 73));
    for (int id : {72, 233}) EXPECT_EQ(get32(b, id), get32(a, id)) << id;
    EXPECT_EQ(get16(b, 203), get16(a, 203));
  }
  lx::LbxInstance* ib = lx::instanceOf(b);
  ASSERT_EQ(ib->itemCount, 4);
  std::string text;
  ASSERT_TRUE(lx::lbxItemText(ib, 3, 2, &text));
  EXPECT_EQ(text, "ripe");
  EXPECT_EQ(lx::lbxCellTextPtr(ib, 2, 0), nullptr);
  EXPECT_EQ(lx::lbxRowHeight(ib, 1), 30);
  EXPECT_EQ(lx::lbxRowHeight(ib, 0), -1);
  const std::uintptr_t data = lx::lbxItem(ib, 3)->itemData;  // a packed field: copied, not bound
  EXPECT_EQ(data, 0xBEEFu);
  EXPECT_TRUE(lx::lbxIsSelected(ib, 3));
  set(b, 29, 0);
  EXPECT_EQ(get32(b, 210), 2);
  EXPECT_EQ(get16(b, 263), 2);
  EXPECT_EQ(static_cast<std::uint32_t>(get32(b, 266)), 0x00112233u);
}

// The same round trip for a list with looks, fonts and a picture, plus a check that every plain
// numeric property reads the same at every look level.
TEST_F(SavedStateTest, LooksFontsPicturesAndTheSelectionRoundTripByteForByte) {
  HWND a = looked();
  const Bytes first = save(a);
  // The tables are there: looks, colours, fonts, pictures and look places.
  const auto recs = records(first);
  // Attribute, colour, font and picture tables, the picture records and the look places must all
  // be present, or the loop below would compare defaults only.
  for (int tag : {4, 2, 1, 5, 29, 32})
    EXPECT_NE(std::find_if(recs.begin(), recs.end(), [tag](const auto& r) { return r.first == tag; }), recs.end())
        << "tag " << tag;
  HWND b = make();
  ASSERT_EQ(load(b, first), st::kLoadOk);
  EXPECT_EQ(save(b), first);
  EXPECT_EQ(SendMessage(b, lx::LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessage(b, lx::LB_GETCURSEL, 0, 0), SendMessage(a, lx::LB_GETCURSEL, 0, 0));

  // Every numeric property reads back the same at every look level, for
  // the current column and row of each.
  for (int level : {0, 1, 2, 4, 7, 12}) {
    for (int row : {-1, 2, 3}) {
      for (int col : {-1, 0, 1}) {
        SCOPED_TRACE(testing::Message() << "level " << level << " row " << row << " col " << col);
        for (HWND h : {a, b}) {
          set(h, 197, 1);
          set(h, 196, level);
          set(h, 29, row);
          set(h, 28, col);
        }
        // Ids with no property row are skipped by rowOf; the ids left out by hand either act or
        // move the current row and level, which would change what the following ids read.
        for (int id = 2; id <= 276; ++id) {
          if (id == 246 || id == 166 || id == 85) continue;  // NextSel walks; the state itself; Action
          if (id == 61 || id == 66 || id == 132 || id == 141) continue;  // these move Row and the level
          const props::PropertyRow* r = props::rowOf(id);
          if (!r) continue;
          // The property type is the low byte of the row's flags. Text and picture properties take
          // a block rather than an int, and floats are compared by value below, so only plain
          // numbers are read with get32 here.
          const auto type = static_cast<props::Ptype>(r->flags & 0xFF);
          if (type == props::Text || type == props::Picture || type == props::Float) continue;
          EXPECT_EQ(get32(b, id), get32(a, id)) << "property " << id;
        }
      }
    }
  }
  for (HWND h : {a, b}) {
    set(h, 28, 1);
    set(h, 197, 1);
  }
  // The window font name, column 1's header and group 1's header text, with column 1 and group 1
  // current on both windows.
  for (int id : {503, 65, 199}) EXPECT_EQ(getText(b, id), getText(a, id)) << id;
  for (int id : {73, 200}) EXPECT_FLOAT_EQ(getFloat(b, id), getFloat(a, id)) << id;
  EXPECT_FLOAT_EQ(getFloat(b, 504), getFloat(a, 504));
  props::PictureBlock pa{}, pb{};
  set(a, 28, 0);
  set(b, 28, 0);
  SendMessage(a, props::kGetMessage, 139, reinterpret_cast<LPARAM>(&pa));
  SendMessage(b, props::kGetMessage, 139, reinterpret_cast<LPARAM>(&pb));
  // A kind-1 picture keeps its value, 42, across the load; its attribute must match the saved
  // list's.
  EXPECT_EQ(pb.value, 42u);
  EXPECT_EQ(pb.attribute, pa.attribute);
}

// The caret (ListIndex) and the selection come back in every selection
// mode, the caret also where it stands on an unselected item.
TEST_F(SavedStateTest, TheCaretAndSelectionComeBackInEverySelectionMode) {
  // Selected items are set through Row and Selected; the caret is set separately, and -1 means no
  // caret.
  struct Case {
    const char* what;
    int multiSelect;  // MultiSelect: 0 none, 1 simple, 2 extended
    std::vector<int> selected;
    int caret;
  } cases[] = {
      {"single", 0, {4}, 4},
      {"simple", 1, {1, 3}, 5},
      {"extended", 2, {0, 2, 3}, 2},
      {"extended, caret on an unselected item", 2, {1, 2}, 6},
      {"extended, no caret", 2, {1}, -1},
  };
  // Each case uses two fresh windows; TearDown destroys them all at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND a = make();
    set(a, 80, c.multiSelect);
    for (const char* t : {"a", "b", "c", "d", "e", "f", "g"}) lx::lbxAddString(lx::instanceOf(a), t);
    // The comma expression sets Row and then Selected for each index in turn.
    for (int i : c.selected) set(a, 29, i), set(a, 83, 1);  // Row, Selected
    // Setting the caret must succeed, including -1 and an index that is not selected.
    ASSERT_EQ(set(a, 77, c.caret), 0);
    HWND b = make();
    ASSERT_EQ(load(b, save(a)), st::kLoadOk);
    EXPECT_EQ(get32(b, 77), c.caret);
    EXPECT_EQ(SendMessage(b, lx::LB_GETCARETINDEX, 0, 0), SendMessage(a, lx::LB_GETCARETINDEX, 0, 0));
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(lx::lbxIsSelected(lx::instanceOf(b), i), lx::lbxIsSelected(lx::instanceOf(a), i)) << i;
    // The two saves must also match byte for byte, not only through the properties read above.
    EXPECT_EQ(save(b), save(a));
  }
}

// Loading a one-item list over the designed one must leave none of its groups or columns: the
// saved bytes match the small stream exactly.
TEST_F(SavedStateTest, LoadingReplacesWhatTheListHeld) {
  HWND a = make();
  lx::lbxAddString(lx::instanceOf(a), "only");
  const Bytes small = save(a);
  HWND b = designed();
  ASSERT_EQ(load(b, small), st::kLoadOk);
  EXPECT_EQ(save(b), small);
  EXPECT_EQ(get16(b, 32), 0);
  EXPECT_EQ(get16(b, 206), 0);
}

// A list that held more or fewer rows (spread over several record pages,
// with heights and data of their own) becomes the saved list
// exactly, as a fresh list does.
TEST_F(SavedStateTest, LoadingOverLongerAndShorterListsGivesTheSavedRows) {
  // Rows are added after the four items looked() already has, each with a tab in its text. Every
  // (5 + salt)th row gets its own height and data: with salt 1 that is rows 0, 6, 12 and so on, at
  // height 31 with data equal to the row number.
  auto filled = [&](int rows, int salt) {
    HWND h = looked();
    lx::LbxInstance* inst = lx::instanceOf(h);
    for (int i = 0; i < rows; ++i) {
      const std::string t = "row " + std::to_string(i * salt) + "\tb" + std::to_string(i % 3);
      lx::lbxAddString(inst, t.c_str());
      if (i % (5 + salt) == 0) {
        lx::lbxSetRowHeight(inst, i, 30 + salt);
        lx::lbxSetItemData(inst, i, static_cast<std::uintptr_t>(i * salt));
      }
    }
    return h;
  };
  const struct {
    int saved, before;
  } kCases[] = {{10, 8000}, {4000, 8000}, {9000, 3000}, {7200, 7200}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.saved << " rows over " << c.before);
    // The source window stays in made_ and is destroyed in TearDown.
    const Bytes state = save(filled(c.saved, 1));
    HWND target = filled(c.before, 2);
    ASSERT_EQ(load(target, state), st::kLoadOk);
    // The target and a fresh list must both save as the stream: anything left over from the
    // target's earlier rows would show up as different bytes.
    EXPECT_EQ(save(target), state);
    HWND fresh = make();
    ASSERT_EQ(load(fresh, state), st::kLoadOk);
    EXPECT_EQ(save(fresh), state);
  }
}

TEST_F(SavedStateTest, AnEmptyListWritesItsCountsTipsAndEnd) {
  HWND h = make();
  const Bytes b = save(h);
  // The magic's four bytes low first, version 103 as a u16, then a u32 of 0.
  const Bytes head = {0x2B, 0x45, 0x39, 0x31, 103, 0, 0, 0, 0, 0};
  ASSERT_GE(b.size(), head.size());
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), head);
  // No tables (nothing uses them); the five look sets; the counts, each with
  // its default record; the tip and list settings; the end.
  auto recs = records(b);
  // Five look sets, the group, column and item counts with the default group and column records,
  // tip and list settings, and the end record: 15 records.
  ASSERT_EQ(recs.size(), 15u);
  EXPECT_EQ(recs[13].first, 33);
  // Each list setting is a u16 id and a u32 value, so the length is a multiple of 6; it is zeroed
  // before the comparison because the number of settings is not fixed here.
  EXPECT_EQ(recs[13].second % 6, 0u);
  recs[13].second = 0;
  // No table records, since nothing uses them; each look set is 37 bytes, a 4-byte slot and the
  // 33-byte look record; the default group and column have no text records.
  const std::vector<std::pair<int, std::uint32_t>> want = {
      {19, 37}, {20, 37}, {21, 37}, {22, 37}, {23, 37}, {7, 4},  {10, 4},  {11, 18},
      {6, 4},   {8, 4},   {13, 30}, {28, 4},  {31, 15}, {33, 0}, {255, 0}};
  EXPECT_EQ(recs, want);
  // The default group and column are index -1.
  const std::size_t g = recordAt(b, 10);
  // The index record's data is FF FF FF FF, -1 as a u32, marking the default group.
  EXPECT_EQ(Bytes(b.begin() + static_cast<long>(g) + 5, b.begin() + static_cast<long>(g) + 9), Bytes(4, 0xFF));
}

// Each damaged stream must give its refusal code and leave the target's saved bytes exactly as
// before the attempt.
TEST_F(SavedStateTest, ARefusedStreamLeavesTheListAsItWas) {
  HWND src = designed();
  const Bytes good = save(src);
  HWND target = make();
  lx::lbxAddString(lx::instanceOf(target), "keep me");
  set(target, 32, 0);
  const Bytes before = save(target);

  // Copies the good stream and overwrites bytes in place at `at`, so the stream keeps its size.
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = good;
    std::memcpy(&b[at], bytes.data(), bytes.size());
    return b;
  };
  // Offsets in the good stream from its group count record (tag 7, u32 2).
  const std::size_t at = recordAt(good, 7);
  struct Case {
    const char* what;
    Bytes stream;
    int result;
  };
  Bytes endWithData = good;
  // The last 5 bytes are the end record: size-5 its tag, size-4 the low byte of its length. Length
  // 1 plus one appended byte gives an end record that carries data.
  endWithData[endWithData.size() - 4] = 1;
  endWithData.push_back(0);
  // Changing the byte at at+9 from 10 to 11 makes a group entry arrive before any group index
  // record.
  const std::vector<Case> cases = {
      {"empty", {}, st::kLoadTruncated},
      {"wrong magic", patched(0, {'X'}), st::kLoadBadMagic},
      {"record longer than the data", patched(at + 1, {0xFF, 0xFF, 0xFF, 0x7F}), st::kLoadTruncated},
      {"group count above the limit", patched(at + 5, {0x01, 0x01, 0, 0}), st::kLoadMalformed},
      {"group count record of the wrong size", patched(at + 1, {3, 0, 0, 0}), st::kLoadMalformed},
      {"group index past the count", patched(at + 14, {9, 0, 0, 0}), st::kLoadMalformed},
      {"entry before any group", patched(at + 9, {11}), st::kLoadMalformed},
      {"a look slot past the attribute table", patched(recordAt(good, 11) + 5, {0x7F, 0}), st::kLoadMalformed},
      {"end record with data", endWithData, st::kLoadMalformed},
      {"no end record", Bytes(good.begin(), good.end() - 5), st::kLoadTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(target, c.stream), c.result);
    EXPECT_EQ(save(target), before);
  }
  // Every proper prefix of a good stream is refused as cut short, and
  // leaves the list as it was.
  for (std::size_t n = 0; n < good.size(); ++n) {
    ASSERT_EQ(load(target, Bytes(good.begin(), good.begin() + static_cast<long>(n))), st::kLoadTruncated) << n;
    if (n % 97 == 0) {
      ASSERT_EQ(save(target), before) << n;
    }
  }
  EXPECT_EQ(save(target), before);
}

// Little-endian bytes of `v`.
Bytes le(std::uint32_t v, int width) {
  Bytes b;
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// One record: tag, length, data.
Bytes rec(int tag, const Bytes& data) { return cat({{static_cast<std::uint8_t>(tag)}, le(static_cast<std::uint32_t>(data.size()), 4), data}); }
// A list (33) or combo (34) settings record with one entry.
Bytes settingRec(int tag, int id, std::uint32_t value) { return rec(tag, cat({le(static_cast<std::uint32_t>(id), 2), le(value, 4)})); }
// A bitmap picture record: its head and `pixelBytes` bytes of pixels.
Bytes bitmapRecord(std::uint32_t w, std::uint32_t h, std::uint32_t bpp, std::size_t pixelBytes) {
  return cat({le(1, 2), le(0, 2), le(0, 4), le(w, 4), le(h, 4), le(bpp, 4), Bytes(pixelBytes, 0x5A)});
}
const Bytes kHeader = {0x2B, 0x45, 0x39, 0x31, 103, 0, 0, 0, 0, 0};
const Bytes kEnd = {255, 0, 0, 0, 0};

// Hostile records, each put into a good stream just before its end (after
// every record the list would apply) and into a bare one: every stream is
// refused whole, and neither a list nor a combo changes.
TEST_F(SavedStateTest, HostileRecordsAreRefusedWholeAndTheListIsUnchanged) {
  // The good stream comes from looked(), so it has tables and looks; goodBody is that stream
  // without its end record, so hostile records can go after every real one before a new end.
  const Bytes good = save(looked());
  const Bytes goodBody(good.begin(), good.end() - static_cast<long>(kEnd.size()));
  constexpr std::uint32_t kWild = 0x41414141;
  struct Case {
    const char* what;
    Bytes records;
    int result;
  };
  // Each of these is tried after a full good stream and after a bare header, so the refusal holds
  // whether or not the list's records came first.
  const std::vector<Case> cases = {
      // Pointer-valued ids in the list and combo settings, with wild values.
      {"SearchText as a number", settingRec(33, 89, 1), st::kLoadMalformed},
      {"FontName as a number", settingRec(33, 503, kWild), st::kLoadMalformed},
      {"HeaderFontName as a number", settingRec(33, 52, kWild), st::kLoadMalformed},
      {"ColWidth as a number", settingRec(33, 73, kWild), st::kLoadMalformed},
      {"FontSize as a number", settingRec(33, 504, kWild), st::kLoadMalformed},
      {"ColPicture as a number", settingRec(33, 139, kWild), st::kLoadMalformed},
      {"Text as a number", settingRec(33, 30, kWild), st::kLoadMalformed},
      {"InsertRow as a number", settingRec(33, 138, kWild), st::kLoadMalformed},
      {"the saved state inside itself", settingRec(33, 166, kWild), st::kLoadMalformed},
      {"an action (Clear)", settingRec(33, 85, 3), st::kLoadMalformed},
      {"an id no property has", settingRec(33, 600, 1), st::kLoadMalformed},
      {"combo SelText as a number", settingRec(34, 177, kWild), st::kLoadMalformed},
      {"combo ColWidth as a number", settingRec(34, 73, kWild), st::kLoadMalformed},
      {"a list setting in the combo record", settingRec(34, 86, 2), st::kLoadMalformed},
      {"a good setting beside a bad one", cat({settingRec(33, 86, 2), settingRec(33, 89, 1)}), st::kLoadMalformed},
      // Lengths, counts and offsets.
      {"settings of a broken size", rec(33, Bytes(7, 0)), st::kLoadMalformed},
      {"settings longer than the data", cat({{33}, le(0x7FFFFFF0, 4), Bytes(12, 0)}), st::kLoadTruncated},
      {"two item counts", cat({rec(28, le(1, 4)), rec(28, le(1, 4))}), st::kLoadMalformed},
      {"colour table counting more than it holds", rec(2, cat({le(3, 2), le(3, 2), le(0xFF, 4)})), st::kLoadMalformed},
      {"attribute table using more than its slots", rec(4, cat({le(1, 2), le(2, 2), Bytes(74, 0)})), st::kLoadMalformed},
      {"font table counting more than it holds", rec(1, cat({le(2, 2), le(2, 2), Bytes(56, 0)})), st::kLoadMalformed},
      {"tip record of a broken size", rec(31, Bytes(14, 0)), st::kLoadMalformed},
      {"combo record of a broken size", rec(30, Bytes(101, 0)), st::kLoadMalformed},
  };
  // Records that only make sense at the start of a stream.
  const std::vector<Case> bare = {
      {"item index past the count", cat({rec(28, le(2, 4)), rec(9, le(5, 4))}), st::kLoadMalformed},
      {"item count past the limit", rec(28, le(0xFFFFFFFF, 4)), st::kLoadMalformed},
      {"a cell text before any item", cat({rec(6, le(1, 4)), rec(8, le(0, 4)), rec(27, {'x'})}), st::kLoadMalformed},
      {"a cell of a column past the count",
       cat({rec(6, le(1, 4)), rec(28, le(1, 4)), rec(9, le(0, 4)), rec(8, le(4, 4))}), st::kLoadMalformed},
      // Pictures: the table's count, the two forms and their fields.
      {"a picture without its table", rec(29, Bytes(12, 0)), st::kLoadMalformed},
      {"more pictures than the table counts", cat({rec(5, {1, 0, 1, 0}), rec(29, {}), rec(29, {})}), st::kLoadMalformed},
      {"fewer pictures than the table counts", cat({rec(5, {2, 0, 2, 0}), rec(29, {})}), st::kLoadMalformed},
      {"a picture of neither form", cat({rec(5, {1, 0, 1, 0}), rec(29, Bytes(5, 0))}), st::kLoadMalformed},
      {"a bitmap of width 0", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(0, 1, 32, 0))}), st::kLoadMalformed},
      {"a bitmap wider than any", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(16385, 1, 1, 2050))}),
       st::kLoadMalformed},
      {"a bitmap of 8 bits a pixel", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(2, 2, 8, 4))}), st::kLoadMalformed},
      {"a bitmap short of its rows", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(3, 2, 32, 23))}),
       st::kLoadMalformed},
      {"a bitmap longer than its rows", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(3, 2, 32, 25))}),
       st::kLoadMalformed},
      {"a bitmap far larger than its record", cat({rec(5, {1, 0, 1, 0}), rec(29, bitmapRecord(16384, 16384, 32, 0))}),
       st::kLoadMalformed},
      {"pixels of a storage kind other than a bitmap",
       cat({rec(5, {1, 0, 1, 0}), rec(29, [] { Bytes b = bitmapRecord(1, 1, 32, 4); b[2] = 1; return b; }())}),
       st::kLoadMalformed},
      {"a look naming a colour past its table",
       cat({rec(2, cat({le(1, 2), le(1, 2), le(0xFF, 4)})), rec(19, cat({le(0xFFFFFFFF, 4), le(9, 2), Bytes(31, 0)}))}),
       st::kLoadMalformed},
  };

  // Both a plain list and a combo are targets; the combo needs a parent of a registered class.
  HWND list = looked();
  WNDCLASS wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); };
  wc.lpszClassName = "HostileStateParent";
  RegisterClass(&wc);
  HWND parent = CreateWindow("HostileStateParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  made_.push_back(parent);
  HWND combo = CreateWindow(lx::kComboClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 150, 24, parent, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(combo, nullptr);
  made_.push_back(combo);
  // The combo first gets the good stream so its list holds real state that a refusal could
  // disturb.
  ASSERT_EQ(load(combo, good), st::kLoadOk);
  for (HWND target : {list, combo}) {
    const Bytes before = save(target);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(load(target, cat({goodBody, c.records, kEnd})), c.result);
      EXPECT_EQ(load(target, cat({kHeader, c.records, kEnd})), c.result);
      // ASSERT so that, once one case changes the target, later cases are not judged against a
      // state that no longer holds.
      ASSERT_EQ(save(target), before);
    }
    for (const Case& c : bare) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(load(target, cat({kHeader, c.records, kEnd})), c.result);
      ASSERT_EQ(save(target), before);
    }
  }
}

// The setters the stream reaches take the value itself and refuse every id
// of another kind, whatever the number.
TEST_F(SavedStateTest, TheStreamsSettersNeverTakeANumberForAPointer) {
  // Each id in the list is refused by the number setter with 30503 for both a wild value and 1,
  // and the wrong-kind float and text calls are refused too; the list's saved bytes must not move.
  HWND h = designed();
  lx::LbxInstance* inst = lx::instanceOf(h);
  set(h, 28, 0);
  set(h, 197, 0);
  const Bytes before = save(h);
  for (int id : {30, 31, 52, 53, 62, 65, 67, 73, 89, 138, 139, 147, 166, 199, 200, 214, 239, 503, 504}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(lx::propertySetNumber(inst, id, 0x41414141), 30503);
    EXPECT_EQ(lx::propertySetNumber(inst, id, 1), 30503);
  }
  EXPECT_EQ(lx::propertySetFloat(inst, 89, 1.0f), 30503);  // a text
  EXPECT_EQ(lx::propertySetFloat(inst, 86, 1.0f), 30503);  // a number
  EXPECT_EQ(lx::propertySetText(inst, 73, "12"), 30503);   // a float
  EXPECT_EQ(lx::propertySetText(inst, 166, "+E91"), 30503);
  EXPECT_EQ(save(h), before);
  // Each kind through its own setter.
  EXPECT_EQ(lx::propertySetText(inst, 89, "fig"), 0);
  EXPECT_EQ(getText(h, 89), "fig");
  EXPECT_EQ(lx::propertySetFloat(inst, 73, 33.0f), 0);
  EXPECT_FLOAT_EQ(getFloat(h, 73), 33.0f);
  EXPECT_EQ(lx::propertySetNumber(inst, 86, 3), 0);
  EXPECT_EQ(get16(h, 86), 3);
}

// The stream with the first record of `tag` replaced by one with `data`.
Bytes replaced(const Bytes& stream, int tag, const Bytes& data) {
  for (std::size_t p = 10; p + 5 <= stream.size();) {
    std::uint32_t n;
    std::memcpy(&n, &stream[p + 1], 4);
    if (stream[p] == tag)
      return cat({Bytes(stream.begin(), stream.begin() + static_cast<long>(p)), rec(tag, data),
                  Bytes(stream.begin() + static_cast<long>(p + 5 + n), stream.end())});
    p += 5 + n;
  }
  ADD_FAILURE() << "no record " << tag;
  return stream;
}

// A list with pictures saved by another process and loaded here draws the
// same pixels, and its pictures are the same bitmaps.
TEST_F(SavedStateTest, PicturesSavedInOneProcessDrawTheSameInAnother) {
  // A separate program, TV_STATE_PEER, writes a list's stream and the pixels it paints into two
  // temporary files; the paths are quoted for the shell, and it must exit with 0.
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stateFile = (dir / "pictures.state").string(), pixelFile = (dir / "pictures.pixels").string();
  const std::string command = std::string("'") + TV_STATE_PEER + "' '" + stateFile + "' '" + pixelFile + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string stream = tvtest::readFile(stateFile), theirPixels = tvtest::readFile(pixelFile);
  ASSERT_FALSE(stream.empty());
  // The list is made at the fixture's size, so its painting can be compared with the other
  // process's pixel for pixel.
  HWND h = CreateWindow(lx::kListClass, "", WS_VISIBLE, 0, 0, statefixture::kListW, statefixture::kListH, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  made_.push_back(h);
  ASSERT_EQ(load(h, Bytes(stream.begin(), stream.end())), st::kLoadOk);
  const std::string ourPixels = statefixture::paint(h);
  ASSERT_EQ(ourPixels.size(), theirPixels.size());
  EXPECT_TRUE(ourPixels == theirPixels) << "the loaded list paints differently";
  // The pictures drew: the colour bitmap's first pixel is in the painting.
  const std::uint32_t first = statefixture::colourPixels()[0];
  // Painted pixels are 4 bytes each; the top byte is masked off, as a saved 32-bit pixel holds
  // blue, green, red and 0.
  std::size_t seen = 0;
  for (std::size_t i = 0; i + 4 <= ourPixels.size(); i += 4) {
    std::uint32_t px;
    std::memcpy(&px, &ourPixels[i], 4);
    seen += (px & 0xFFFFFF) == first;
  }
  EXPECT_GT(seen, 0u);
  // Each picture is a bitmap with the pixels it was saved with.
  auto picturePixels = [&](int id) {
    props::PictureBlock pic{};
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&pic));
    // A picture loaded from pixels comes back as a bitmap, kind 0, whose value field holds the
    // bitmap handle.
    EXPECT_EQ(pic.kind, 0);
    const auto bm = reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(pic.value));
    // The first call, with no buffer, sizes the string; the second fills it with the bitmap's
    // bits.
    std::string px(static_cast<std::size_t>(GetBitmapBits(bm, 0, nullptr)), '\0');
    GetBitmapBits(bm, static_cast<LONG>(px.size()), px.data());
    return px;
  };
  set(h, 28, 0);
  const std::vector<std::uint32_t> colour = statefixture::colourPixels();
  EXPECT_EQ(picturePixels(139), std::string(reinterpret_cast<const char*>(colour.data()), colour.size() * 4));
  set(h, 29, 1);
  const std::vector<std::uint8_t> mono = statefixture::monoPixels();
  EXPECT_EQ(picturePixels(147), std::string(mono.begin(), mono.end()));
  // Saved again here, the stream is the one the other process wrote.
  EXPECT_EQ(save(h), Bytes(stream.begin(), stream.end()));
}

// A picture written empty, and a 12-byte handle entry (as older streams
// hold them: a handle means nothing in another process, even when it names a
// live bitmap here), load as no picture; a resource number keeps.
TEST_F(SavedStateTest, EmptyPicturesAndHandleEntriesLoadAsNoPicture) {
  // The fixture's bitmaps are the test's to free, which happens at the end.
  HWND a = make();
  const statefixture::Bitmaps bitmaps = statefixture::fillPictureList(a);
  const Bytes good = save(a);
  struct Case {
    const char* what;
    Bytes picture;  // the first picture record's data
    std::uint16_t kind;
    std::uint32_t value;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"handle of a live bitmap", cat({le(1, 2), le(0, 2), le(statefixture::handleValue(bitmaps.mono), 4), le(0, 4)}), 0,
       0},
      {"resource number", cat({le(1, 2), le(1, 2), le(77, 4), le(5, 4)}), 1, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND b = make();
    // Only the first picture record is replaced; the picture table's count is unchanged, so the
    // stream still parses.
    ASSERT_EQ(load(b, replaced(good, 29, c.picture)), st::kLoadOk);
    set(b, 28, 0);
    // Filled with 9s, so a getter that wrote nothing would be noticed.
    props::PictureBlock pic{9, 9, 9, 9, 9};
    SendMessage(b, props::kGetMessage, 139, reinterpret_cast<LPARAM>(&pic));
    EXPECT_EQ(pic.kind, c.kind);
    EXPECT_EQ(pic.value, c.value);
    // The rest of the stream is applied: the row picture is there.
    set(b, 29, 1);
    SendMessage(b, props::kGetMessage, 147, reinterpret_cast<LPARAM>(&pic));
    // The row-1 picture, from another picture record, still loads, so one empty or handle picture
    // does not stop the rest of the stream.
    EXPECT_NE(pic.value, 0u);
  }
  // A picture whose bitmap is gone is written empty.
  DeleteObject(bitmaps.colour);
  const Bytes gone = save(a);
  const std::size_t at = recordAt(gone, 29);
  ASSERT_LT(at, gone.size());
  EXPECT_EQ(Bytes(gone.begin() + static_cast<long>(at) + 1, gone.begin() + static_cast<long>(at) + 5), le(0, 4));
  // The window goes before the last bitmap it shows is deleted.
  DestroyWindow(a);
  DeleteObject(bitmaps.mono);
}

TEST_F(SavedStateTest, UnknownRecordsAreSkippedByTheirLength) {
  HWND a = designed();
  Bytes b = save(a);
  // Tag 200 with three data bytes, then tag 3 with length 0; both are skipped by their lengths.
  const Bytes unknown = {200, 3, 0, 0, 0, 1, 2, 3, 3 /* sub-attribute pool */, 0, 0, 0, 0};
  // Inserted right after the 10-byte header, before any record the list applies.
  b.insert(b.begin() + 10, unknown.begin(), unknown.end());
  HWND c = make();
  ASSERT_EQ(load(c, b), st::kLoadOk);
  EXPECT_EQ(save(c), save(a));
}

// A version-101 stream: after the version, the load reads only until the first tag that form does
// not handle, still succeeds, and leaves three columns.
TEST_F(SavedStateTest, AnOldStreamSetsItsColumnCountAndStopsAtItsFirstOtherTag) {
  HWND h = make();
  const Bytes old = {0x2B, 0x45, 0x39, 0x31, 101, 0, 1, 3, 0, 9, 0xEE};
  EXPECT_EQ(load(h, old), st::kLoadOk);
  EXPECT_EQ(get16(h, 32), 3);
}

TEST_F(SavedStateTest, TheBlockWrappersCarryTheStream) {
  HWND a = designed();
  const Bytes stream = save(a);

  // Only id 166 gives a block; 165 gives null.
  EXPECT_EQ(LB_GetStateBlob(a, 165), nullptr);
  HGLOBAL blob = LB_GetStateBlob(a, st::kStateProperty);
  ASSERT_NE(blob, nullptr);
  {
    // The block is a u32 length followed by exactly the stream.
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(blob));
    std::uint32_t n;
    std::memcpy(&n, p, 4);
    EXPECT_EQ(n, stream.size());
    EXPECT_EQ(Bytes(p + 4, p + 4 + n), stream);
    GlobalUnlock(blob);
  }
  // Through the export, the messages and the property.
  HWND b = make(), c = make(), d = make();
  // The same block loads through the export, the load message and the state property; it stays the
  // test's and is freed afterwards.
  EXPECT_EQ(LB_SetStateBlob(b, st::kStateProperty, blob), st::kLoadOk);
  EXPECT_EQ(SendMessage(c, lx::kMsgLoadState, 0, reinterpret_cast<LPARAM>(blob)), st::kLoadOk);
  // Through the property the answer is the setter's 0, not the load result.
  EXPECT_EQ(set(d, st::kStateProperty, reinterpret_cast<LPARAM>(blob)), 0);
  for (HWND w : {b, c, d}) EXPECT_EQ(save(w), stream);
  GlobalFree(blob);

  // The save message and the property getter each hand over a new block, u32 length plus stream,
  // that the caller frees.
  auto viaMessage = reinterpret_cast<HGLOBAL>(SendMessage(a, lx::kMsgSaveState, 0, 0));
  auto viaProperty = reinterpret_cast<HGLOBAL>(SendMessage(a, props::kGetMessage, st::kStateProperty, 0));
  for (HGLOBAL g : std::vector<HGLOBAL>{viaMessage, viaProperty}) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlobalSize(g), stream.size() + 4);
    GlobalFree(g);
  }

  // A length larger than its block, a wrong id, no block: refused.
  HGLOBAL lying = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(lying));
  const std::uint32_t big = 1000;
  std::memcpy(p, &big, 4);
  GlobalUnlock(lying);
  const Bytes before = save(b);
  EXPECT_NE(LB_SetStateBlob(b, st::kStateProperty, lying), st::kLoadOk);
  EXPECT_NE(LB_SetStateBlob(b, 1, lying), st::kLoadOk);
  EXPECT_NE(LB_SetStateBlob(b, st::kStateProperty, nullptr), st::kLoadOk);
  // The property setter answers its refusal code 30503 rather than a load result.
  EXPECT_EQ(set(b, st::kStateProperty, reinterpret_cast<LPARAM>(lying)), 30503);
  EXPECT_EQ(save(b), before);
  GlobalFree(lying);
}

TEST_F(SavedStateTest, AWriterThatCannotGrowReportsTheFailure) {
  HWND a = designed();
  // A writer that grows by 16 bytes at a time; one allocation failure is armed before its first
  // append, so it never gets a block.
  st::StateWriter w(16);
  test::failGlobalAlloc(1);
  EXPECT_FALSE(w.append("abc", 3));
  EXPECT_TRUE(w.failed());
  EXPECT_FALSE(w.append("d", 1));  // nothing is written after a failure
  // Nothing was ever written, so the size stays 0.
  EXPECT_EQ(w.size(), 0u);

  test::failGlobalAlloc(1);
  // A failed allocation while the blob is built gives null.
  EXPECT_EQ(LB_GetStateBlob(a, st::kStateProperty), nullptr);
  // Growth of 4 bytes: the first append fills the first block, so the second append must grow it,
  // and that allocation is made to fail.
  st::StateWriter grown(4);  // many small growths: the second one fails
  ASSERT_TRUE(grown.append("abcd", 4));
  test::failGlobalAlloc(1);
  EXPECT_FALSE(grown.append("efgh", 4));
  // The failed append leaves the four bytes already written in place.
  EXPECT_EQ(grown.size(), 4u);
  EXPECT_EQ(std::memcmp(grown.data(), "abcd", 4), 0);
}

TEST_F(SavedStateTest, TheExportsRefuseWindowsThatAreNoList) {
  st::StateWriter w;
  // A one-byte reader that is never read, since null windows are refused first.
  Bytes none = {1};
  st::StateReader r(none.data(), none.size());
  EXPECT_EQ(LB_SaveState(nullptr, &w), -1);
  EXPECT_EQ(LB_LoadState(nullptr, &r), -1);
  EXPECT_EQ(LB_GetStateBlob(nullptr, st::kStateProperty), nullptr);
  EXPECT_EQ(LB_SetStateBlob(nullptr, st::kStateProperty, nullptr), -1);
}

}  // namespace

namespace {

// A parent window procedure that handles nothing itself, so the combo's messages to its parent go
// to the default handling.
LRESULT parentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(SavedStateTest, AComboCarriesTheStateOfItsList) {
  HWND a = designed();
  const Bytes stream = save(a);
  WNDCLASS wc;
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = "StateTestParent";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND parent = CreateWindow("StateTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(parent, nullptr);
  made_.push_back(parent);
  auto makeCombo = [&] {
    HWND c = CreateWindow(lx::kComboClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 150, 24, parent, nullptr, nullptr,
                          nullptr);
    made_.push_back(c);
    return c;
  };
  HWND combo = makeCombo();
  ASSERT_NE(combo, nullptr);

  HGLOBAL blob = LB_GetStateBlob(a, st::kStateProperty);
  ASSERT_NE(blob, nullptr);
  // Loaded through the message into the combo, which loads its list; the block remains the test's.
  EXPECT_EQ(SendMessage(combo, lx::kMsgLoadState, 0, reinterpret_cast<LPARAM>(blob)), st::kLoadOk);
  GlobalFree(blob);
  // The combo's settings travel with its list's: tags 30 and 34.
  const struct {
    int id;
    std::int32_t value;
  } settings[] = {{173, 5}, {174, 300}, {183, 4}, {258, 3}, {252, 1}, {256, -1}, {257, 250}, {185, 40}};
  // Each combo setting must be taken, so that the combo records 30 and 34 carry changed values.
  for (const auto& c : settings) ASSERT_EQ(set(combo, c.id, c.value), 0) << c.id;
  const Bytes comboStream = save(combo);
  const auto recs = records(comboStream);
  for (int tag : {30, 34})
    EXPECT_NE(std::find_if(recs.begin(), recs.end(), [tag](const auto& r) { return r.first == tag; }), recs.end());
  HWND other = makeCombo();
  ASSERT_EQ(load(other, comboStream), st::kLoadOk);
  // Another combo loaded from this stream saves the same bytes, so the combo settings travel along
  // with the list's.
  EXPECT_EQ(save(other), comboStream);
  // Only the low 16 bits are compared, since get32 reads a 32-bit slot and some of these are
  // 16-bit values: -1 and 0xFFFF agree there.
  for (const auto& c : settings) EXPECT_EQ(get32(other, c.id) & 0xFFFF, c.value & 0xFFFF) << c.id;
  // The combo's list holds designed()'s four items.
  EXPECT_EQ(SendMessage(other, lx::CB_GETCOUNT, 0, 0), 4);
  auto back = reinterpret_cast<HGLOBAL>(SendMessage(other, lx::kMsgSaveState, 0, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GlobalSize(back), comboStream.size() + 4);
  GlobalFree(back);
  // A window of another class is refused, whatever its window long holds.
  EXPECT_EQ(LB_SaveState(parent, nullptr), -1);
  st::StateWriter w;
  EXPECT_EQ(LB_SaveState(parent, &w), -1);
  EXPECT_EQ(LB_GetStateBlob(parent, st::kStateProperty), nullptr);
}

}  // namespace

namespace {

// A value block of message 0x60E: the kind, the entry length, the entry.
struct ValueBlock {
  // The 4-byte head plus the entry, all zeroed, so any field not set, the look slot included, is
  // 0.
  Bytes bytes;
  ValueBlock(std::uint16_t kind, std::size_t entry) : bytes(st::kValueBlockHead + entry, 0) {
    put(0, 2, kind);
    put(2, 2, static_cast<std::uint32_t>(entry));
  }
  // A field of the entry: its offset and width.
  ValueBlock& field(std::size_t at, std::size_t width, std::uint32_t v) {
    put(st::kValueBlockHead + at, width, v);
    return *this;
  }
  // The width is a float whose bits sit at entry offset 2, right after the u16 look slot.
  ValueBlock& width(float w) {
    std::uint32_t bits;
    std::memcpy(&bits, &w, 4);
    return field(2, 4, bits);
  }
  void put(std::size_t at, std::size_t width, std::uint32_t v) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  // Points into the vector, so it holds only while this block lives and keeps its size.
  LPARAM ptr() { return reinterpret_cast<LPARAM>(bytes.data()); }
};
ValueBlock columnBlock() { return ValueBlock(st::kValueBlockColumn, st::kValueBlockColumnEntry); }
ValueBlock groupBlock() { return ValueBlock(st::kValueBlockGroup, st::kValueBlockGroupEntry); }

// The values of column or group `pos` as their properties read them.
std::vector<std::int32_t> valuesOf(HWND h, bool column, int pos) {
  auto get = [h](int id) {
    std::int32_t v = 0;
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return v;
  };
  auto get16 = [h](int id) {
    std::int16_t v = 0;
    SendMessage(h, props::kGetMessage, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&v));
    return static_cast<std::int32_t>(v);
  };
  // Column (28) or group (197) selection; this is also why the bad cases restore the current
  // column and group afterwards.
  SendMessage(h, props::kSetMessage, column ? 28 : 197, pos);
  float w = 0;
  SendMessage(h, props::kGetMessage, column ? 73 : 200, reinterpret_cast<LPARAM>(&w));
  std::vector<std::int32_t> v{static_cast<std::int32_t>(w * 100)};
  if (column)
    for (int id : {203, 204, 205, 72, 146, 145, 209, 233, 74, 75, 163, 63})
      v.push_back(id == 233 || id == 72 || id == 146 || id == 145 ? get(id) : get16(id));
  else
    for (int id : {201, 198, 202, 234}) v.push_back(id == 201 ? get16(id) : get(id));
  return v;
}

TEST_F(SavedStateTest, ValueBlocksSetAColumnOrAGroupAndBadBlocksAreRefusedWhole) {
  HWND h = make();
  // Widths in pixels, three column levels, three groups and four columns set the bounds the blocks
  // are checked against: parent groups 0 to 2, level 2 taken and 3 refused, level height 3 taken
  // and 4 refused.
  ASSERT_EQ(set(h, 71, 1), 0);   // widths in pixels
  ASSERT_EQ(set(h, 207, 3), 0);  // ColumnLevels
  ASSERT_EQ(set(h, 206, 3), 0);
  ASSERT_EQ(set(h, 32, 4), 0);
  struct Good {
    const char* name;
    bool column;
    int position;
    ValueBlock block;
    std::vector<std::int32_t> values;  // as valuesOf reads them (widths x 100)
  };
  // Applied in order. 0xFFFF as a parent group reads back as -1, outside every group, and
  // 0xFFFFFFFF as an id reads back as -1.
  const Good goods[] = {
      {"a column with every field", true, 2,
       columnBlock().width(72.5f).field(6, 2, 1).field(8, 2, 2).field(10, 2, 3).field(12, 1, 1).field(13, 1, 1)
           .field(14, 1, 1).field(15, 1, 2).field(16, 4, 0x12345678).field(20, 2, 2).field(22, 2, 5)
           .field(24, 2, 1).field(26, 2, 3),
       {7250, 1, 2, 3, 1, 1, 1, 2, 0x12345678, 2, 5, 1, 3}},
      {"a column back to its defaults, outside every group", true, 2, columnBlock().field(6, 2, 0xFFFF),
       {0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the first column, a negative id", true, 0, columnBlock().width(10).field(6, 2, 2).field(16, 4, 0xFFFFFFFF),
       {1000, 2, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0}},
      {"a group in another", false, 1, groupBlock().width(150).field(6, 2, 2).field(8, 1, 1).field(9, 1, 1)
           .field(10, 4, 4242).field(14, 4, 0xFFFFFFFF),  // reserved bytes are ignored
       {15000, 2, 1, 1, 4242}},
      {"the last group, at the top", false, 2, groupBlock().field(6, 2, 0xFFFF), {0, -1, 0, 0, 0}},
  };
  for (Good g : goods) {
    SCOPED_TRACE(g.name);
    EXPECT_EQ(SendMessage(h, lx::kMsgSetValueBlock, static_cast<WPARAM>(g.position), g.block.ptr()), 0);
    EXPECT_EQ(valuesOf(h, g.column, g.position), g.values);
  }

  struct Bad {
    const char* name;
    bool column;
    int position;
    std::function<LPARAM(ValueBlock&)> block;
  };
  // Each bad block starts from a fresh zeroed block of the kind its case names, and the lambda
  // spoils one thing: the head, a field, or the position through wParam.
  const Bad bads[] = {
      {"no block", true, 1, [](ValueBlock&) { return LPARAM{0}; }},
      {"another kind", true, 1, [](ValueBlock& b) { b.put(0, 2, 2); return b.ptr(); }},
      {"a group entry's length for a column", true, 1,
       [](ValueBlock& b) { b.put(2, 2, st::kValueBlockGroupEntry); return b.ptr(); }},
      {"a look slot", true, 1, [](ValueBlock& b) { return b.field(0, 2, 1).ptr(); }},
      {"a column past the last", true, 4, [](ValueBlock& b) { return b.ptr(); }},
      {"a negative position", true, -1, [](ValueBlock& b) { return b.ptr(); }},
      {"a parent group past the last", true, 1, [](ValueBlock& b) { return b.width(5).field(6, 2, 3).ptr(); }},
      {"a level past ColumnLevels", true, 1, [](ValueBlock& b) { return b.width(5).field(8, 2, 3).ptr(); }},
      {"a level height past ColumnLevels", true, 1, [](ValueBlock& b) { return b.width(5).field(10, 2, 4).ptr(); }},
      {"no such merge", true, 1, [](ValueBlock& b) { return b.width(5).field(15, 1, 9).ptr(); }},
      {"a negative width", true, 1, [](ValueBlock& b) { return b.width(-1).ptr(); }},
      {"a width that is no number", true, 1, [](ValueBlock& b) { return b.width(std::nanf("")).ptr(); }},
      {"an endless width", true, 1, [](ValueBlock& b) { return b.width(INFINITY).ptr(); }},
      {"a group its own parent", false, 0, [](ValueBlock& b) { return b.field(6, 2, 0).ptr(); }},
      {"a group past the last", false, 3, [](ValueBlock& b) { return b.ptr(); }},
  };
  // What the bad blocks must leave: a column and a group with values.
  ValueBlock col = columnBlock().width(33).field(6, 2, 1).field(12, 1, 1).field(16, 4, 9);
  ASSERT_EQ(SendMessage(h, lx::kMsgSetValueBlock, 1, col.ptr()), 0);
  ValueBlock grp = groupBlock().width(44).field(6, 2, 1).field(10, 4, 8);
  ASSERT_EQ(SendMessage(h, lx::kMsgSetValueBlock, 0, grp.ptr()), 0);
  set(h, 28, 3);
  set(h, 197, 2);
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    // Read before each attempt, so a partly applied refusal would show as a difference.
    const auto before = valuesOf(h, b.column, b.column ? 1 : 0);
    ValueBlock block = b.column ? columnBlock() : groupBlock();
    EXPECT_EQ(SendMessage(h, lx::kMsgSetValueBlock, static_cast<WPARAM>(b.position), b.block(block)), lx::LB_ERR);
    EXPECT_EQ(valuesOf(h, b.column, b.column ? 1 : 0), before);
  }
  set(h, 28, 3);
  set(h, 197, 2);
  // The block leaves the current column and group as they were.
  ValueBlock again = columnBlock().width(20);
  ASSERT_EQ(SendMessage(h, lx::kMsgSetValueBlock, 0, again.ptr()), 0);
  EXPECT_EQ(get16(h, 28), 3);
  EXPECT_EQ(get16(h, 197), 2);

  // A combo hands the message to its list unchanged.
  HWND combo = CreateWindow(lx::kComboClass, "", WS_VISIBLE, 0, 0, 150, 24, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  made_.push_back(combo);
  ASSERT_EQ(set(combo, 32, 2), 0);
  // Parent 0xFFFF because the combo's list has no groups; id 5 marks the column that was set.
  ValueBlock forCombo = columnBlock().width(61).field(6, 2, 0xFFFF).field(16, 4, 5);  // no groups there
  EXPECT_EQ(SendMessage(combo, lx::kMsgSetValueBlock, 1, forCombo.ptr()), 0);
  // Position 2 is past the last of two columns, so the list refuses it through the combo as well.
  EXPECT_EQ(SendMessage(combo, lx::kMsgSetValueBlock, 2, forCombo.ptr()), lx::LB_ERR);
  HWND list = reinterpret_cast<HWND>(SendMessage(combo, lx::kCbxGetList, 0, 0));
  // Index 8 of valuesOf is the column's id, read straight from the combo's list.
  EXPECT_EQ(valuesOf(list, true, 1)[8], 5);
}

}  // namespace
