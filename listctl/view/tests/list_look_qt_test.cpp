// The look properties of a list as they show: its frame (borders in every
// style, width and colour, the drop shadow and its gray corners, the flat,
// 3-D and custom appearances), its header cells' edges, the selection's
// 3-D edge, raised and lowered text, the grid line records of each style
// and width, vertical alignment of text and pictures, and rows tall enough
// for accented capitals. Each case paints a small list into its window's
// own image on an offscreen QApplication and reads the pixels back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "listctl/combo/combo.h"
#include "listctl/core/dispatch.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
#include "listctl/props/exports.h"
#include "listctl/view/list_view.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_qt.h"
#include "platform/win/host_widget.h"
#include "platform/win/window.h"

using namespace plat::win;
namespace lx = lindra;

namespace {

// Only the address of this variable is used. fakeModule hands that address to LibraryEntry as an
// HINSTANCE, so the attach in SetUp and the detach in TearDown name the same module.
int g_anchor;
HINSTANCE fakeModule() { return reinterpret_cast<HINSTANCE>(&g_anchor); }

// Each colour is set on one property at a time, so a pixel read back can be traced to that
// property. kBack is the list's back colour set in makeList, and it is the background that the ink
// scans compare against.
constexpr COLORREF kRed = RGB(0xE0, 0x10, 0x10), kBlue = RGB(0x10, 0x20, 0xD0), kGreen = RGB(0x10, 0xB0, 0x30),
                   kMagenta = RGB(0xC0, 0x20, 0xC0), kYellow = RGB(0xF0, 0xE0, 0x10), kCyan = RGB(0x10, 0xC0, 0xC0),
                   kBack = RGB(0xF8, 0xF8, 0xF0);
// Every list window is 220 by 150 pixels, so its last frame column and row are kWidth - 1 = 219
// and kHeight - 1 = 149. Each column is 100 pixels wide, so column 0 ends at client x 99, which is
// where the column lines are probed.
constexpr int kWidth = 220, kHeight = 150, kColumn = 100;

// TranslateColor first resolves a system colour reference to a real colour. The 0xFFFFFF mask then
// drops the alpha that qRgb adds, so the result compares equal to the masked pixels read from the
// image. For example, kRed gives 0xE01010.
QRgb rgb(COLORREF c) {
  c = TranslateColor(c);
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
}
// ORs the system colour index with SYSCOLOR_REF_BIT to make a colour reference, which rgb then
// resolves to the current system colour.
QRgb sys(int index) { return rgb(SYSCOLOR_REF_BIT | static_cast<COLORREF>(index)); }

// A painted list: its window image and where its client area and rows lie.
struct Shot {
  // The whole window as painted, frame included. The at method reads window coordinates, and
  // client reads coordinates shifted by cx and cy.
  QImage img;
  // These equal the frame's thickness on the left and top. For example, the default two lowered
  // edges give cx = 2.
  int cx = 0, cy = 0;     // client origin in the image
  // Filled only for lists. For a combo, shot returns early and both stay 0.
  int header = 0, row = 0;  // header and row heights
  // Masks off the alpha so the pixel compares equal to rgb() values.
  QRgb at(int x, int y) const { return img.pixel(x, y) & 0xFFFFFF; }
  // Client coordinates.
  QRgb client(int x, int y) const { return at(cx + x, cy + y); }
  // Rows start below the header. With a 20-pixel header and 18-pixel rows, row 2 starts at client
  // y 20 + 2 * 18 = 56.
  int rowTop(int r) const { return header + r * row; }
  // Pixels of colour c in a client rectangle.
  int count(QRgb c, int l, int t, int r, int b) const {
    // Both ranges are half-open: x runs over [l, r) and y over [t, b).
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += client(x, y) == c;
    return n;
  }
  // First and last client row in [t, b) holding a pixel other than `bg`
  // between x0 and x1; -1 when none.
  std::pair<int, int> inkRows(int x0, int x1, int t, int b, QRgb bg) const {
    // Both stay -1 when every scanned pixel equals bg.
    int first = -1, last = -1;
    for (int y = t; y < b; ++y)
      for (int x = x0; x < x1; ++x)
        if (client(x, y) != bg) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return {first, last};
  }
};

// Each test gets a freshly attached library and a fresh test state. windows_ keeps the created
// windows so that a test stopping early by a failed ASSERT still has them destroyed.
class ListLook : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the attach, and SetUp asserts that the attach returns 1 so that no test
    // runs on a library that failed to attach.
    test::reset();
    ASSERT_EQ(lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_ATTACH), 1);
  }
  void TearDown() override {
    // IsWindow skips the handles a test already destroyed itself. The windows go before the
    // library is detached.
    for (HWND h : windows_)
      if (IsWindow(h)) DestroyWindow(h);
    lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_DETACH);
    test::reset();
  }
  // The property id travels in wParam and the value in lParam. Strings and floats are passed by
  // pointer, cast to LPARAM.
  static LRESULT prop(HWND h, int id, LPARAM v) {
    return SendMessage(h, lx::kMsgSetProperty, static_cast<WPARAM>(id), v);
  }
  // Reads a property through the same id scheme; lParam is unused and sent as 0.
  static LRESULT get(HWND h, int id) { return SendMessage(h, lx::kMsgGetProperty, static_cast<WPARAM>(id), 0); }
  // A COLORREF is set like any other property value, cast to LPARAM.
  static void colour(HWND h, int id, COLORREF c) { prop(h, id, static_cast<LPARAM>(c)); }

  // Two columns of 100 pixels under a header, four rows, a light back
  // colour; no scroll bar.
  HWND makeList(const std::vector<std::string>& rows = {"Alpha\tone", "Beta\ttwo", "Gamma\tthree", "Delta\tfour"}) {
    // The window is a visible popup at the screen origin, with the shared size. Its window and
    // client rectangles are read back in shot.
    HWND h = CreateWindow(lx::kListClass, "", WS_POPUP | WS_VISIBLE | lx::LBS_NOTIFY, 0, 0, kWidth, kHeight, nullptr,
                          nullptr, nullptr, nullptr);
    EXPECT_TRUE(h);
    // Recorded so that TearDown destroys it if the test ends before its own DestroyWindow.
    windows_.push_back(h);
    prop(h, 71, 1);  // ColumnWidthScale: pixels
    prop(h, 32, 2);
    // On each pass, 28 is sent with the column index before that column's header text and width
    // are set.
    for (int c = 0; c < 2; ++c) {
      prop(h, 28, c);
      const char* head = c == 0 ? "Name" : "Word";
      prop(h, 65, reinterpret_cast<LPARAM>(head));
      // The width travels as the address of a local float, which must still be alive when the
      // synchronous SendMessage reads it.
      float w = kColumn;
      prop(h, 73, reinterpret_cast<LPARAM>(&w));
    }
    prop(h, 58, 1);  // HeaderShow
    colour(h, 2, kBack);
    // Each string holds a tab between the texts of the two columns. The default four rows fill the
    // window below the header.
    for (const std::string& r : rows) SendMessage(h, lx::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
    return h;
  }
  // Pumps the queue, forces a synchronous repaint of the frame (RDW_FRAME), the background and the
  // client, then pumps again, so the image grabbed is the finished paint.
  static Shot shot(HWND h) {
    pumpMessages();
    RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    pumpMessages();
    Shot s;
    s.img = windowImage(h);
    // The static counter numbers the saved images across the whole run, zero-padded to three
    // digits, as in list_look_001.png. Images are saved only when TV_SHOT_DIR is set.
    static int shots = 0;
    if (const char* dir = std::getenv("TV_SHOT_DIR"))
      s.img.save(QString("%1/list_look_%2.png").arg(dir).arg(++shots, 3, 10, QChar('0')));
    // The client origin inside the image is the screen position of client (0, 0) minus the
    // window's top-left corner on the screen.
    RECT wr;
    GetWindowRect(h, &wr);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    s.cx = o.x - wr.left;
    s.cy = o.y - wr.top;
    // A combo has no list geometry of its own here, so header and row stay 0 and only its pixels
    // are compared.
    if (lx::comboOf(h)) return s;  // a combo: only its pixels
    s.header = lx::view::geometry(lx::instanceOf(h)).headerHeight();
    // The row height is read as the list reports it, so rowTop follows whatever height the test
    // set or the font gave.
    s.row = static_cast<int>(SendMessage(h, lx::LB_GETITEMHEIGHT, 0, 0));
    return s;
  }

  std::vector<HWND> windows_;
};

// ---- the frame

struct FrameCase {
  // Shown by SCOPED_TRACE so that a failure names its case.
  const char* name;
  // Runs on the fresh list before focus is given and before the shot.
  std::function<void(HWND)> set;
  // When true, the list gets the focus after set, so looks that depend on focus show their focused
  // state.
  bool focus;
  std::function<void(const Shot&)> check;
};

TEST_F(ListLook, FrameShowsBordersShadowAndEdgesAsTheirPropertiesSay) {
  // The outer and inner lines of the default lowered system edge, read through sys so the test
  // follows the current system colours.
  const QRgb shadow = sys(COLOR_BTNSHADOW), dark = sys(COLOR_3DDKSHADOW);
  const FrameCase cases[] = {
      {"default: two lowered system edges",
       [](HWND) {}, false,
       [&](const Shot& s) {
         // Two one-pixel edges put the client area 2 pixels in.
         EXPECT_EQ(s.cx, 2);
         // The top side from the outside in is the shadow line, then the dark shadow line. The
         // bottom's outermost row is the highlight.
         EXPECT_EQ(s.at(40, 0), shadow);
         EXPECT_EQ(s.at(40, 1), dark);
         EXPECT_EQ(s.at(40, kHeight - 1), sys(COLOR_BTNHIGHLIGHT));
       }},
      {"single line border 3 wide in its colour, outside the edges",
       [](HWND h) {
         prop(h, 114, 1);
         prop(h, 116, 3);
         colour(h, 115, kRed);
       },
       false,
       [&](const Shot& s) {
         // The 3-pixel border plus the two edge lines inside it give 5 on the left and on the top.
         EXPECT_EQ(s.cx, 5);
         EXPECT_EQ(s.cy, 5);
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(s.at(i, 70), rgb(kRed)) << "left " << i;
           EXPECT_EQ(s.at(70, i), rgb(kRed)) << "top " << i;
           EXPECT_EQ(s.at(kWidth - 1 - i, 70), rgb(kRed)) << "right " << i;
           EXPECT_EQ(s.at(70, kHeight - 1 - i), rgb(kRed)) << "bottom " << i;
         }
         // x = 3 is the first pixel after the three border pixels, and there the outer edge line
         // starts.
         EXPECT_EQ(s.at(3, 70), shadow) << "the outside edge follows the border";
       }},
      {"dash border: dashes three widths long, gaps one width, in the gray-area colour",
       [](HWND h) {
         prop(h, 114, 3);
         prop(h, 116, 2);
         colour(h, 115, kBlue);
         colour(h, 242, kYellow);
       },
       false,
       [&](const Shot& s) {
         std::string runs;
         // Marks each of the first 24 pixels of the top row as D (border colour), '.' (gray-area
         // colour) or '?' (anything else), so a stray colour fails the compare.
         for (int x = 0; x < 24; ++x) runs += s.at(x, 0) == rgb(kBlue) ? 'D' : s.at(x, 0) == rgb(kYellow) ? '.' : '?';
         // At width 2, a dash is 3 * 2 = 6 pixels and a gap is 2, so each period is 8 pixels and
         // 24 pixels hold three of them.
         EXPECT_EQ(runs, "DDDDDD..DDDDDD..DDDDDD..");
         // On the band's second row, x = 5 is the last pixel of the first dash and x = 6 the first
         // pixel of its gap.
         EXPECT_EQ(s.at(5, 1), rgb(kBlue)) << "the band is two pixels wide";
         EXPECT_EQ(s.at(6, 1), rgb(kYellow));
       }},
      {"rounded border: its corners cut to the gray area",
       [](HWND h) {
         prop(h, 114, 2);
         prop(h, 116, 2);
         colour(h, 115, kRed);
         colour(h, 242, kYellow);
       },
       false,
       [&](const Shot& s) {
         // The corner pixels (0, 0), (2, 0) and the bottom-right one lie outside the rounded
         // border and keep the gray-area colour.
         EXPECT_EQ(s.at(0, 0), rgb(kYellow));
         EXPECT_EQ(s.at(2, 0), rgb(kYellow));
         EXPECT_EQ(s.at(kWidth - 1, kHeight - 1), rgb(kYellow));
         // The cut narrows by a pixel per row: the top row's border starts at x 3, the second
         // row's at x 2, while (1, 1) is still gray.
         EXPECT_EQ(s.at(3, 0), rgb(kRed));
         EXPECT_EQ(s.at(2, 1), rgb(kRed));
         EXPECT_EQ(s.at(1, 1), rgb(kYellow));
         EXPECT_EQ(s.at(70, 1), rgb(kRed));
       }},
      {"drop shadow always: right and bottom bands, gray corners",
       [](HWND h) {
         prop(h, 124, 1);
         prop(h, 126, 4);
         colour(h, 125, kGreen);
         colour(h, 242, kMagenta);
       },
       false,
       [&](const Shot& s) {
         // The shadow lies only on the right and the bottom, so the client offset stays at the 2
         // pixels of the edges.
         EXPECT_EQ(s.cx, 2);
         // For i from 1 to 4, the last four columns and rows are shadow. Near the top-right and
         // bottom-left, where the shadow is offset, those pixels take the gray-area colour
         // instead.
         for (int i = 1; i <= 4; ++i) {
           EXPECT_EQ(s.at(kWidth - i, 70), rgb(kGreen)) << "right " << i;
           EXPECT_EQ(s.at(70, kHeight - i), rgb(kGreen)) << "bottom " << i;
           EXPECT_EQ(s.at(kWidth - i, 1), rgb(kMagenta)) << "top-right corner";
           EXPECT_EQ(s.at(1, kHeight - i), rgb(kMagenta)) << "bottom-left corner";
         }
         // kWidth - 5 is the first pixel left of the 4-wide shadow, and it carries the right
         // edge's outer line.
         EXPECT_EQ(s.at(kWidth - 5, 70), sys(COLOR_BTNHIGHLIGHT)) << "the edges end where the shadow starts";
         EXPECT_EQ(s.at(0, 70), shadow) << "no shadow on the left";
       }},
      {"drop shadow on focus, unfocused: gray where it would be",
       [](HWND h) {
         prop(h, 124, 2);
         colour(h, 125, kGreen);
         colour(h, 242, kMagenta);
       },
       false,
       [&](const Shot& s) {
         // Without the focus, the right and bottom bands of the shadow show the gray-area colour.
         EXPECT_EQ(s.at(kWidth - 1, 70), rgb(kMagenta));
         EXPECT_EQ(s.at(70, kHeight - 1), rgb(kMagenta));
       }},
      {"drop shadow on focus, focused",
       [](HWND h) {
         prop(h, 124, 2);
         colour(h, 125, kGreen);
       },
       true, [&](const Shot& s) { EXPECT_EQ(s.at(kWidth - 1, 70), rgb(kGreen)); }},
      {"flat: one line of the shadow colour",
       [](HWND h) { prop(h, 123, 1); }, false,
       [&](const Shot& s) {
         // One line of frame puts the client area 1 pixel in, and both the left and the right line
         // use the shadow colour.
         EXPECT_EQ(s.cx, 1);
         EXPECT_EQ(s.at(0, 70), shadow);
         EXPECT_EQ(s.at(kWidth - 1, 70), shadow);
       }},
      {"3-D with border: a dark line around the edges",
       [](HWND h) { prop(h, 123, 3); }, false,
       [&](const Shot& s) {
         // The dark line outside the two edges makes the offset 3, with the shadow line next at x
         // 1.
         EXPECT_EQ(s.cx, 3);
         EXPECT_EQ(s.at(0, 70), dark);
         EXPECT_EQ(s.at(1, 70), shadow);
       }},
      {"custom: edges in their colours and widths with the frame band between",
       [](HWND h) {
         prop(h, 123, 0);
         prop(h, 109, 2);  // outside raised
         prop(h, 112, 2);
         colour(h, 110, kYellow);
         colour(h, 111, kBlue);
         prop(h, 113, 3);
         colour(h, 122, kCyan);
         prop(h, 105, 1);  // inside lowered
         colour(h, 106, kGreen);
         colour(h, 107, kRed);
       },
       false,
       [&](const Shot& s) {
         // 2 pixels of outside edge, 3 of frame band and 1 of inside edge give an offset of 6. On
         // the left, the outside edge shows 110 and the inside edge shows 107. On the right, the
         // outside edge shows 111 (blue) and the inside edge shows 106 (green).
         EXPECT_EQ(s.cx, 6);
         const QRgb expected[] = {rgb(kYellow), rgb(kYellow), rgb(kCyan), rgb(kCyan), rgb(kCyan), rgb(kRed)};
         for (int i = 0; i < 6; ++i) EXPECT_EQ(s.at(i, 70), expected[i]) << "left ring " << i;
         EXPECT_EQ(s.at(kWidth - 1, 70), rgb(kBlue));
         EXPECT_EQ(s.at(kWidth - 6, 70), rgb(kGreen));
       }},
      {"invert on focus: a lowered custom edge shows raised while focused",
       [](HWND h) {
         prop(h, 123, 0);
         prop(h, 105, 0);
         colour(h, 110, kYellow);
         colour(h, 111, kBlue);
         prop(h, 117, 1);
       },
       true,
       [&](const Shot& s) {
         // While the list has the focus, the left side shows 110 (yellow) and the right side 111
         // (blue). The unfocused case below shows blue on the left.
         EXPECT_EQ(s.at(0, 70), rgb(kYellow));
         EXPECT_EQ(s.at(kWidth - 1, 70), rgb(kBlue));
       }},
      {"invert on focus, unfocused: lowered",
       [](HWND h) {
         prop(h, 123, 0);
         prop(h, 105, 0);
         colour(h, 110, kYellow);
         colour(h, 111, kBlue);
         prop(h, 117, 1);
       },
       false, [&](const Shot& s) { EXPECT_EQ(s.at(0, 70), rgb(kBlue)); }},
  };
  // Every case builds its own list and destroys it afterwards, so no setting carries over from one
  // case to the next.
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = makeList();
    c.set(h);
    // Focus is given after the properties are set, so the shot sees the focused state of looks
    // that depend on it.
    if (c.focus) SetFocus(h);
    c.check(shot(h));
    DestroyWindow(h);
  }
}

// Three patterns, each checked along the top band from x 0 and along the left band from y 1.
TEST_F(ListLook, BorderPatternsRunAlongEachSide) {
  const struct {
    int style;
    const char* runs;  // the top band from the left: D the border colour, . the gray area
  } cases[] = {{4, "D.D.D.D."}, {5, "DDD.D.DDD.D."}, {6, "DDD.D.D.DDD.D.D."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    HWND h = makeList();
    prop(h, 114, c.style);
    colour(h, 115, kBlue);
    const Shot s = shot(h);
    // Only as many pixels as the expected string has are read, so each pattern sets its own
    // length.
    const int n = static_cast<int>(std::strlen(c.runs));
    std::string top, left;
    for (int i = 0; i < n; ++i) {
      top += s.at(i, 0) == rgb(kBlue) ? 'D' : '.';
      left += s.at(0, 1 + i) == rgb(kBlue) ? 'D' : '.';  // the left band starts below the top one
    }
    EXPECT_EQ(top, c.runs);
    EXPECT_EQ(left, c.runs);
    DestroyWindow(h);
  }
}

// ---- header, selection and text

TEST_F(ListLook, HeaderCellsTakeTheirThreeDStyleAndWidth) {
  // The system colours that the non-default header styles are expected to use.
  const QRgb face = sys(COLOR_BTNFACE), light = sys(COLOR_BTNHIGHLIGHT), shadow = sys(COLOR_BTNSHADOW);
  // The inside check is one pixel inside the edge on the cell's right side
  // (the system's header: its inner ring).
  struct Case {
    int style, width;  // style -1: never set
    QRgb topLeft, bottomRight, inside;  // at the first pixel, the last pixel, one width in
  } cases[] = {
      {-1, 1, sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW), shadow},  // the system's raised header
      {0, 1, face, face, face},
      {1, 2, shadow, shadow, face},
      {2, 1, shadow, light, face},
      {3, 3, light, shadow, face},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Header3DStyle " << c.style << " width " << c.width);
    HWND h = makeList();
    // Style -1 leaves the property unset, so the list's default header look is what gets painted.
    if (c.style >= 0) prop(h, 59, c.style);
    prop(h, 60, c.width);
    const Shot s = shot(h);
    const int mid = 50;  // inside the first header cell, clear of its text
    // The first and last pixel rows of the header cell, at x 50 in the first cell.
    EXPECT_EQ(s.client(mid, 0), c.topLeft);
    EXPECT_EQ(s.client(mid, s.header - 1), c.bottomRight);
    // The cell's left side takes the same colour as its top.
    EXPECT_EQ(s.client(0, s.header / 2), c.topLeft);
    // Only styles above 0 are checked at their full width. Style 0 paints the face everywhere, and
    // the default case is 1 wide.
    if (c.style > 0) {
      EXPECT_EQ(s.client(mid, c.width - 1), c.topLeft) << "the edge is as wide as asked";
      EXPECT_EQ(s.client(mid, s.header - c.width), c.bottomRight);
    }
    // Probes the inner ring on the cell's right side, at x = 99 - width for styles above 0 and at
    // 98 otherwise. With width 3, for example, the probe is at x 96.
    EXPECT_EQ(s.client(kColumn - 1 - (c.style > 0 ? c.width : 1), s.header / 2), c.inside);
    DestroyWindow(h);
  }
}

// Row 1 is selected, and its top and bottom rings are read at x 150 in column 1.
TEST_F(ListLook, SelectedRowShowsItsThreeDEdgeInItsColoursAndWidth) {
  const QRgb high = sys(COLOR_HIGHLIGHT);
  struct Case {
    int style, width;
    QRgb top, bottom;
  } cases[] = {
      {0, 2, high, high},
      {1, 2, rgb(kBlue), rgb(kYellow)},  // lowered: shadow above, highlight below
      {2, 3, rgb(kYellow), rgb(kBlue)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Sel3DStyle " << c.style);
    HWND h = makeList();
    prop(h, 42, c.style);
    prop(h, 47, c.width);
    colour(h, 45, kYellow);
    colour(h, 46, kBlue);
    SendMessage(h, lx::LB_SETCURSEL, 1, 0);
    const Shot s = shot(h);
    // top is the first pixel row of row 1 and bottom its last, which is one row before row 2
    // starts.
    const int top = s.rowTop(1), bottom = s.rowTop(2) - 1;
    // Every ring up to the asked width must show the edge colour, on both the top and the bottom.
    for (int i = 0; i < c.width; ++i) {
      EXPECT_EQ(s.client(150, top + i), c.top) << "ring " << i;
      EXPECT_EQ(s.client(150, bottom - i), c.bottom) << "ring " << i;
    }
    // Just past the last ring, the row shows the plain highlight colour.
    EXPECT_EQ(s.client(150, top + c.width), high) << "inside the edge: the selection colour";
    EXPECT_EQ(s.client(150, s.rowTop(0) + 2), rgb(kBack)) << "an unselected row has no edge";
    DestroyWindow(h);
  }
}

TEST_F(ListLook, ThreeDTextDrawsItsReliefInItsColours) {
  struct Case {
    // The value sent for 92. The expected relief colours for each value are listed in cases.
    int style;
    // light expects 93 (yellow) and dark expects 94 (blue) in row 0 of column 0.
    bool light, dark;  // which relief colour shows
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, true, true}, {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "List3DText " << c.style);
    HWND h = makeList();
    prop(h, 92, c.style);
    colour(h, 93, kYellow);
    colour(h, 94, kBlue);
    prop(h, 95, 2);
    // The header's own 3-D text, raised, with its own shadow colour.
    prop(h, 96, 2);
    colour(h, 98, kRed);
    const Shot s = shot(h);
    const int t = s.rowTop(0), b = s.rowTop(1);
    // A relief colour counts as shown when more than three of its pixels lie in row 0 of column 0.
    EXPECT_EQ(s.count(rgb(kYellow), 0, t, kColumn, b) > 3, c.light);
    EXPECT_EQ(s.count(rgb(kBlue), 0, t, kColumn, b) > 3, c.dark);
    // The header's text relief, set through 96 and 98, must show red inside the first column's
    // header cell for every list text style.
    EXPECT_GT(s.count(rgb(kRed), 0, 0, kColumn, s.header), 3) << "raised header text";
    DestroyWindow(h);
  }
}

// ---- grid lines

TEST_F(ListLook, LineRecordsDrawEachStyleAndWidthWhereTheyApply) {
  struct Band {
    // Offset from the last pixel of the cell or row: 0 is the last pixel, and larger values move
    // inwards.
    int from;  // pixels before the cell's or row's last one
    QRgb colour;
  };
  struct Case {
    const char* name;
    // applyTo is sent as 195 before the other three values are set. The width is sent as 41 and
    // width3D as 193.
    int applyTo, style, width, width3D;
    bool rows, cols, header;  // where the line shows
    std::vector<Band> bands;  // from the last pixel inwards
  };
  const Case cases[] = {
      {"rows flat 3 wide", 1, 2, 3, 1, true, false, false, {{0, rgb(kRed)}, {2, rgb(kRed)}, {3, rgb(kBack)}}},
      {"cols lowered, bands 2 wide", 2, 3, 1, 2, false, true, false,
       {{0, rgb(kYellow)}, {1, rgb(kYellow)}, {2, rgb(kBlue)}, {3, rgb(kBlue)}, {4, rgb(kBack)}}},
      {"cols raised", 2, 4, 1, 1, false, true, false, {{0, rgb(kBlue)}, {1, rgb(kYellow)}}},
      {"cols lowered with a line", 2, 5, 2, 1, false, true, false,
       {{0, rgb(kYellow)}, {1, rgb(kRed)}, {2, rgb(kRed)}, {3, rgb(kBlue)}}},
      {"cols raised with a line", 2, 6, 1, 1, false, true, false, {{0, rgb(kBlue)}, {1, rgb(kRed)}, {2, rgb(kYellow)}}},
      {"the default record reaches rows, columns and the header", 0, 2, 1, 1, true, true, true, {{0, rgb(kRed)}}},
      {"header columns only", 3, 2, 2, 1, false, false, true, {{0, rgb(kRed)}, {1, rgb(kRed)}}},
  };
  // Colours are the same for every case: 190 red, 191 yellow, 192 blue. The bands name the colour
  // expected at each offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = makeList();
    // 195 is sent first with the case's value and set back to 0 after the style, widths and
    // colours.
    prop(h, 195, c.applyTo);
    prop(h, 194, c.style);
    prop(h, 41, c.width);
    prop(h, 193, c.width3D);
    colour(h, 190, kRed);
    colour(h, 191, kYellow);
    colour(h, 192, kBlue);
    prop(h, 195, 0);
    const Shot s = shot(h);
    // The last pixel row of row 0, where a row line ends.
    const int rowEnd = s.rowTop(1) - 1;
    const int x = 150;  // inside column 1, clear of its text
    for (const Band& b : c.bands) {
      if (c.rows) {
        EXPECT_EQ(s.client(x, rowEnd - b.from), b.colour) << "row line, " << b.from;
      }
      if (c.cols) {
        // Column lines are read at x 99 - from, on the second pixel row of row 0.
        EXPECT_EQ(s.client(kColumn - 1 - b.from, s.rowTop(0) + 1), b.colour) << "column line, " << b.from;
      }
      if (c.header) {
        // Header lines are read at the same x values, halfway down the header.
        EXPECT_EQ(s.client(kColumn - 1 - b.from, s.header / 2), b.colour) << "header line, " << b.from;
      }
    }
    // Where a case expects no line, the last pixel of the row or column must keep the back colour.
    if (!c.rows) {
      EXPECT_EQ(s.client(x, rowEnd), rgb(kBack)) << "no row line";
    }
    if (!c.cols) {
      EXPECT_EQ(s.client(kColumn - 1, s.rowTop(0) + 1), rgb(kBack)) << "no column line";
    }
    DestroyWindow(h);
  }
}

// The order matters. The legacy horizontal line is drawn first, then a line record replaces it,
// and then the rows' own record set to none hides both.
TEST_F(ListLook, LineStyleNoneForRowsHidesTheDefaultAndTheOldHorizontalLines) {
  HWND h = makeList();
  prop(h, 39, 1);  // LineStyleH solid
  colour(h, 38, kGreen);
  Shot s = shot(h);
  EXPECT_EQ(s.client(150, s.rowTop(1) - 1), rgb(kGreen)) << "LineStyleH alone still draws";
  // Record 0 is the default record, which reaches rows and columns.
  prop(h, 195, 0);
  prop(h, 194, 2);  // Default: flat
  colour(h, 190, kRed);
  s = shot(h);
  EXPECT_EQ(s.client(150, s.rowTop(1) - 1), rgb(kRed)) << "a line record wins over LineStyleH";
  // Record 1 is the rows' record. Setting it to style 1 removes the row line, but record 0 still
  // draws the columns.
  prop(h, 195, 1);
  prop(h, 194, 1);  // Rows: none
  s = shot(h);
  EXPECT_EQ(s.client(150, s.rowTop(1) - 1), rgb(kBack));
  EXPECT_EQ(s.client(kColumn - 1, s.rowTop(0) + 1), rgb(kRed)) << "columns keep the default record";
}

// ---- text beside the edges and lines

// One row "Ölkanne" (its dots are the first pixels an edge takes), selected,
// its text green on cyan; the header's text green as well.
struct TextPixels {
  // Counts of pixels in the ink colour. The selected row's text is green on cyan, so the edges and
  // lines, in other colours, never add to the count.
  int header = 0, rows = 0;  // green pixels in the header and in the rows area
  // The heights that shot read for the painted list.
  int headerHeight = 0, rowHeight = 0;
};

TEST_F(ListLook, EdgesAndLinesOfEveryStyleAndWidthLeaveTheTextWhole) {
  struct Look {
    std::string name;
    std::vector<std::pair<int, int>> props;  // id, value, in order
  };
  std::vector<Look> looks;
  // -1 and 0 test the low end of the width range, and 6 tests a wide edge.
  const int edgeWidths[] = {-1, 0, 1, 2, 3, 6};
  for (int style : {1, 2})  // Sel3DStyle lowered, raised
    for (int w : edgeWidths)
      looks.push_back({"selection edge style " + std::to_string(style) + " width " + std::to_string(w),
                       {{42, style}, {47, w}}});
  // Header styles 0 to 3, each at every edge width.
  for (int style : {0, 1, 2, 3})  // Header3DStyle
    for (int w : edgeWidths)
      looks.push_back({"header edge style " + std::to_string(style) + " width " + std::to_string(w),
                       {{59, style}, {60, w}}});
  // Line records for rows, columns, the default and the header columns, in
  // every style with a line, with flat and 3-D widths from none to wide.
  for (int applyTo : {0, 1, 2, 3})
    for (int style = 2; style <= 6; ++style)
      for (int w : {-1, 0, 1, 3})
        for (int w3D : {0, 1, 2})
          looks.push_back({"lines " + std::to_string(applyTo) + " style " + std::to_string(style) + " widths " +
                               std::to_string(w) + "/" + std::to_string(w3D),
                           {{195, applyTo}, {194, style}, {41, w}, {193, w3D}, {195, 0}}});
  // The legacy row and column lines.
  for (int id : {39, 40})
    for (int style = 1; style <= 3; ++style)
      looks.push_back({"legacy line " + std::to_string(id) + " style " + std::to_string(style), {{id, style}}});

  const QRgb ink = rgb(kGreen);
  // A rowHeight of 0 leaves the height automatic. Otherwise the sequence 29 = -1 then 78 sets it.
  // The look's properties go in last, in their listed order, after the colours and the selection.
  auto paintOne = [&](const Look* look, int rowHeight) {
    // A single row with the same text in both columns, so any edge or line of the selected row
    // passes next to the text.
    HWND h = makeList({"Ölkanne\tÖlkanne"});
    colour(h, 3, kGreen);
    colour(h, 44, kGreen);  // SelForeColor
    colour(h, 43, kCyan);   // SelBackColor
    colour(h, 56, kGreen);  // HeaderForeColor
    colour(h, 45, kYellow);
    colour(h, 46, kBlue);
    colour(h, 190, kRed);
    colour(h, 191, kYellow);
    colour(h, 192, kBlue);
    // Row 0 is selected so that selection edges apply to the only row.
    SendMessage(h, lx::LB_SETCURSEL, 0, 0);
    if (rowHeight) {
      prop(h, 29, -1);
      prop(h, 78, rowHeight);
    }
    if (look)
      for (const auto& [id, v] : look->props) prop(h, id, v);
    const Shot s = shot(h);
    TextPixels t;
    t.headerHeight = s.header;
    t.rowHeight = s.row;
    // The header count covers both columns. The rows count covers three row heights below the
    // header, so ink pushed down past the single row is still counted.
    t.header = s.count(ink, 0, 0, 2 * kColumn, s.header);
    t.rows = s.count(ink, 0, s.header, 2 * kColumn, s.header + 3 * s.row);
    DestroyWindow(h);
    return t;
  };
  // The baseline list with no look, at automatic height.
  const TextPixels plain = paintOne(nullptr, 0);
  // Guards that the baseline really has text, with more than 40 pixels in the rows and 20 in the
  // header, so the equal counts below are not trivial.
  ASSERT_GT(plain.rows, 40);
  ASSERT_GT(plain.header, 20);
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    // Automatic heights grow: every pixel of the text shows.
    const TextPixels t = paintOne(&look, 0);
    // With an automatic height, each look must show exactly the baseline's text pixels. The row
    // may grow to make room.
    EXPECT_EQ(t.rows, plain.rows);
    EXPECT_EQ(t.header, plain.header);
    EXPECT_GE(t.rowHeight, plain.rowHeight);
    // A height that was set stays; the text is cut inside the edges, and
    // what shows of it shows nowhere else.
    const TextPixels fixed = paintOne(&look, plain.rowHeight);
    // With a set height, the row keeps the baseline height and can show at most the baseline's
    // text pixels.
    EXPECT_EQ(fixed.rowHeight, plain.rowHeight);
    EXPECT_LE(fixed.rows, plain.rows);
  }
}

// A height set by the program stays through font and look changes; -1 gives
// the rows back to the font, with the room the looks need.
TEST_F(ListLook, ASetRowHeightStaysUntilMinusOneGivesTheRowsBackToTheFont) {
  HWND h = makeList();
  // The automatic height taken before any height is set.
  const int automatic = shot(h).row;
  auto rowHeight = [&] {
    // Messages are pumped first, so any pending height recalculation happens before the read.
    pumpMessages();
    return static_cast<int>(SendMessage(h, lx::LB_GETITEMHEIGHT, 0, 0));
  };
  // The same two-step sequence the other tests use to set a row height: 29 = -1, then 78.
  prop(h, 29, -1);
  prop(h, 78, 30);
  EXPECT_EQ(rowHeight(), 30);
  // A font of 20 pixels, which is taller than the default one.
  HFONT big = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
  prop(h, 42, 2);
  prop(h, 47, 3);
  // Neither the larger font nor a selection edge 3 wide changes a set height.
  EXPECT_EQ(rowHeight(), 30) << "a set height stays";
  // Setting 78 to -1 hands the rows back to the font.
  prop(h, 78, -1);
  const int measured = rowHeight();
  // The measured height exceeds the automatic one by more than 6: the larger font, plus 3 pixels
  // of edge above and below.
  EXPECT_GT(measured, automatic + 6) << "the larger font and the selection edge";
  prop(h, 42, 0);
  // Turning the edge off removes exactly those 2 * 3 = 6 pixels.
  EXPECT_EQ(rowHeight(), measured - 6) << "without the edge";
  DestroyWindow(h);
  // The font is deleted only after the window that used it is gone.
  DeleteObject(big);
}

// ---- vertical alignment

TEST_F(ListLook, TextAndPicturesAlignVertically) {
  // 36 pixels, each 32 bits, for the 6-by-6 bitmap.
  std::uint32_t bits[36];
  for (auto& px : bits) px = 0x00E01010;  // kRed
  HBITMAP red = CreateBitmap(6, 6, 1, 32, bits);
  ASSERT_TRUE(red);
  struct Case {
    // alignV is sent as 213 for the text, and pictureAlignV as 217 for the picture.
    int alignV, pictureAlignV;
    int textAt;     // 0 top, 1 centre, 2 bottom of the 40-pixel row
    // As an example of a positive value, the centred picture's top is 17, which is (40 - 6) / 2.
    int pictureTop; // from the row top; -1: the text's top, -2: the text's bottom less the picture
  } cases[] = {
      {0, 0, 1, 17},  // defaults: centred
      {1, 1, 0, 0},  {2, 2, 1, 17}, {3, 3, 2, 34}, {3, 4, 2, -1}, {1, 5, 0, -2}, {3, 5, 2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AlignV " << c.alignV << " PictureAlignV " << c.pictureAlignV);
    HWND h = makeList();
    // A set height of 40 pixels, so every case's positions are counted within one 40-pixel row.
    prop(h, 29, -1);
    prop(h, 78, 40);  // RowHeight of the list's rows
    // 196 is sent with 0 before the text alignment and again after the picture.
    prop(h, 196, 0);
    prop(h, 213, c.alignV);
    // The picture goes to column 1. Column 0's text is measured separately.
    prop(h, 28, 1);
    // The bitmap handle is narrowed to 32 bits to fit the block's field.
    lindra::props::PictureBlock pic{1, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(red)), 0, 0};
    prop(h, 139, reinterpret_cast<LPARAM>(&pic));  // ColPicture
    prop(h, 196, 0);
    prop(h, 217, c.pictureAlignV);
    const Shot s = shot(h);
    // Confirms that the set height holds before any position inside it is checked.
    ASSERT_EQ(s.row, 40);
    TEXTMETRIC tm;
    HDC dc = GetDC(h);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0)));
    GetTextMetrics(dc, &tm);
    ReleaseDC(h, dc);
    // The font's full line height, taken from the font the list reports.
    const int line = static_cast<int>(tm.tmHeight);
    const int top = s.rowTop(0);
    // Text lines keep the accent room above them.
    const int room = lx::instanceOf(h)->accentRoom;
    const int textTop = c.textAt == 0 ? top + room : c.textAt == 2 ? top + 40 - line : top + room + (40 - room - line) / 2;
    // The ink of column 0's text lies in its line box.
    const auto [first, last] = s.inkRows(2, kColumn - 2, top, top + 40, rgb(kBack));
    ASSERT_GE(first, 0);
    EXPECT_GE(first, textTop);
    EXPECT_LT(last, textTop + line);
    // The picture's top edge in column 1.
    const int pictureTop = c.pictureTop >= 0 ? top + c.pictureTop : c.pictureTop == -1 ? textTop : textTop + line - 6;
    // x 105 is 3 pixels into the picture, which starts 2 pixels into column 1.
    const int px = kColumn + 2 + 3;
    // The picture must cover exactly 6 rows: red at its top and bottom rows, and not red just
    // above or just below them.
    EXPECT_EQ(s.client(px, pictureTop), rgb(kRed));
    EXPECT_EQ(s.client(px, pictureTop + 5), rgb(kRed));
    EXPECT_NE(s.client(px, pictureTop - 1), rgb(kRed));
    EXPECT_NE(s.client(px, pictureTop + 6), rgb(kRed));
    DestroyWindow(h);
  }
  DeleteObject(red);
}

// ---- accents

TEST_F(ListLook, RowsLeaveRoomForAccentedCapitals) {
  // At this size the ring of "Å" and the accents rise above the font's
  // ascent. Each accented row must show its letters whole inside its own
  // row: as tall as in a row far taller than the text.
  const std::vector<std::string> rows = {"ÅÅÅÅ", "AAAA", "ÉÂÅÊ", "AAAA"};
  // A 9-pixel font, so the tight list's automatic rows stay short.
  HFONT font = CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HWND tight = makeList(rows);
  HWND roomy = makeList(rows);
  for (HWND h : {tight, roomy}) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  // The roomy list's rows are set to 30 pixels, far taller than the text, to serve as the uncut
  // reference.
  prop(roomy, 29, -1);
  prop(roomy, 78, 30);
  const Shot a = shot(tight), b = shot(roomy);
  // The automatic row must be under 20 pixels, so that any accent room comes from the list's own
  // height rule.
  ASSERT_LT(a.row, 20);
  // Rows 0 and 2 hold the accented capitals.
  for (int r : {0, 2}) {
    SCOPED_TRACE(rows[static_cast<std::size_t>(r)]);
    const auto inTight = a.inkRows(2, kColumn - 2, a.rowTop(r), a.rowTop(r + 1), rgb(kBack));
    const auto inRoomy = b.inkRows(2, kColumn - 2, b.rowTop(r), b.rowTop(r + 1), rgb(kBack));
    ASSERT_GE(inTight.first, 0);
    ASSERT_GE(inRoomy.first, 0);
    // The height of the ink within the row must match the uncut reference. A cut letter would show
    // a shorter span.
    EXPECT_EQ(inTight.second - inTight.first, inRoomy.second - inRoomy.first) << "letters cut by the row";
  }
  // The plain row below an accented one keeps its own top clear.
  const auto plain = a.inkRows(2, kColumn - 2, a.rowTop(1), a.rowTop(2), rgb(kBack));
  // The plain row's first ink row lies below its top, so nothing from the accented row above
  // reaches into it.
  EXPECT_GT(plain.first, a.rowTop(1));
  DestroyWindow(tight);
  DestroyWindow(roomy);
  DeleteObject(font);
}

// ---- a restored list

// Pixels that differ between two grabs of the same size (all of them when
// the sizes differ).
int differing(const QImage& a, const QImage& b) {
  // A size mismatch counts as every pixel of the first image differing.
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

// Saves `from`'s state and loads it into `into`.
void carryState(HWND from, HWND into) {
  // The saved state comes back as a global memory block. Loading must return 0, and the block is
  // freed once the load is done.
  auto block = reinterpret_cast<HGLOBAL>(SendMessage(from, lx::kMsgSaveState, 0, 0));
  ASSERT_TRUE(block);
  EXPECT_EQ(SendMessage(into, lx::kMsgLoadState, 0, reinterpret_cast<LPARAM>(block)), 0);
  GlobalFree(block);
}

// Each case's settings are saved from one list and loaded into a bare one, and the two must paint
// identically.
TEST_F(ListLook, AListLoadedFromItsSavedStatePaintsAsTheSavedOne) {
  // The same 6-by-6 bitmap as in the alignment test, used by the column picture case.
  std::uint32_t bits[36];
  for (auto& px : bits) px = 0x00E01010;
  HBITMAP red = CreateBitmap(6, 6, 1, 32, bits);
  ASSERT_TRUE(red);
  struct Case {
    const char* name;
    std::function<void(HWND)> set;
  };
  const Case cases[] = {
      {"plain, with the system's raised header", [](HWND) {}},
      {"header edges raised 2 wide", [](HWND h) { prop(h, 59, 3); prop(h, 60, 2); }},
      {"header edges none", [](HWND h) { prop(h, 59, 0); }},
      {"selection edge raised 2 wide in its colours",
       [](HWND h) {
         prop(h, 42, 2);
         prop(h, 47, 2);
         colour(h, 45, kYellow);
         colour(h, 46, kBlue);
         SendMessage(h, lx::LB_SETCURSEL, 1, 0);
       }},
      {"selection edge lowered, default colours", [](HWND h) { prop(h, 42, 1); SendMessage(h, lx::LB_SETCURSEL, 2, 0); }},
      {"row lines lowered with a line, column lines raised",
       [](HWND h) {
         // Two records: the rows' record (195 = 1) is set to style 5 with widths 3 and 2 in red,
         // and the columns' record (195 = 2) to style 4.
         prop(h, 195, 1);
         prop(h, 194, 5);
         prop(h, 41, 3);
         prop(h, 193, 2);
         colour(h, 190, kRed);
         prop(h, 195, 2);
         prop(h, 194, 4);
         prop(h, 195, 0);
       }},
      {"legacy row lines", [](HWND h) { prop(h, 39, 1); colour(h, 38, kGreen); }},
      {"groups over the columns",
       [](HWND h) {
         // 206 is set to 1, 203 to 0 on each column, and 197 to 0 before 199 takes the text
         // "Words".
         prop(h, 206, 1);
         for (int c = 0; c < 2; ++c) {
           prop(h, 28, c);
           prop(h, 203, 0);
         }
         prop(h, 197, 0);
         prop(h, 199, reinterpret_cast<LPARAM>("Words"));
       }},
      {"a column picture, right aligned",
       [&](HWND h) {
         // The picture goes to column 1, with 141 set to 2.
         prop(h, 28, 1);
         lindra::props::PictureBlock pic{1, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(red)), 0, 0};
         prop(h, 139, reinterpret_cast<LPARAM>(&pic));
         prop(h, 141, 2);
       }},
      {"list and header fonts",
       [](HWND h) {
         // A list font by name and size, the size passed as a float pointer. It is followed by
         // three settings of 1.
         prop(h, 503, reinterpret_cast<LPARAM>("DejaVu Serif"));
         float size = 12;
         prop(h, 504, reinterpret_cast<LPARAM>(&size));
         prop(h, 501, 1);
         prop(h, 50, 1);
         prop(h, 51, 1);
       }},
      {"a row height set, text bottom-aligned in colours",
       [](HWND h) {
         // A set height of 24, with 213 = 2, text in magenta, and 92 = 2.
         prop(h, 29, -1);
         prop(h, 78, 24);
         prop(h, 213, 2);
         colour(h, 3, kMagenta);
         prop(h, 92, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND saved = makeList();
    c.set(saved);
    // Built bare rather than through makeList, so its columns, rows and looks can only come from
    // the loaded state.
    HWND loaded = CreateWindow(lx::kListClass, "", WS_POPUP | WS_VISIBLE | lx::LBS_NOTIFY, 0, 0, kWidth, kHeight,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(loaded);
    windows_.push_back(loaded);
    carryState(saved, loaded);
    const Shot a = shot(saved), b = shot(loaded);
    // Equal row and header heights first, so a pixel mismatch points at the paint rather than at
    // the geometry.
    EXPECT_EQ(b.row, a.row);
    EXPECT_EQ(b.header, a.header);
    EXPECT_EQ(differing(a.img, b.img), 0) << c.name;
    DestroyWindow(saved);
    DestroyWindow(loaded);
  }
  DeleteObject(red);
}

TEST_F(ListLook, AComboLoadedFromItsSavedStatePaintsAsTheSavedOne) {
  // A drop-down combo of 180 by 26, recorded in windows_ for TearDown.
  auto makeCombo = [&] {
    HWND h = CreateWindow(lx::kComboClass, "", WS_POPUP | WS_VISIBLE | lx::CBS_DROPDOWNLIST, 0, 0, 180, 26, nullptr,
                          nullptr, nullptr, nullptr);
    EXPECT_TRUE(h);
    windows_.push_back(h);
    return h;
  };
  HWND saved = makeCombo();
  // The same column, width and header settings that makeList gives a list, sent here through the
  // combo.
  prop(saved, 71, 1);
  prop(saved, 32, 2);
  prop(saved, 58, 1);
  for (const char* r : {"Öl\tone", "Brot\ttwo", "Käse\tthree"})
    SendMessage(saved, lx::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  SendMessage(saved, lx::CB_SETCURSEL, 1, 0);
  colour(saved, 2, kBack);
  prop(saved, 42, 2);
  prop(saved, 47, 2);
  prop(saved, 59, 3);
  prop(saved, 181, 2);  // the combo's own frame: a red border
  prop(saved, 114, 1);
  prop(saved, 116, 2);
  colour(saved, 115, kRed);
  // Back to 0 after the frame settings, so the settings that follow go to what 0 selects.
  prop(saved, 181, 0);
  HWND loaded = makeCombo();
  carryState(saved, loaded);
  // The selection is set again on the loaded combo after the load, matching row 1 of the saved
  // one.
  SendMessage(loaded, lx::CB_SETCURSEL, 1, 0);
  EXPECT_EQ(differing(shot(saved).img, shot(loaded).img), 0) << "the combos";
  // Their lists, shown at one size.
  HWND lists[2];
  Shot shots[2];
  for (int i = 0; i < 2; ++i) {
    // kCbxGetList returns each combo's list window.
    lists[i] = reinterpret_cast<HWND>(SendMessage(i ? loaded : saved, lx::kCbxGetList, 0, 0));
    ASSERT_TRUE(lists[i]);
    // Both lists are moved and sized the same way and shown, so their images can be compared pixel
    // for pixel.
    SetWindowPos(lists[i], nullptr, 0, 40, 180, 90, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    shots[i] = shot(lists[i]);
  }
  EXPECT_EQ(shots[1].row, shots[0].row);
  EXPECT_EQ(differing(shots[0].img, shots[1].img), 0) << "their lists";
}

// ---- the combo's own frame

TEST_F(ListLook, ComboFrameFollowsTheFramePropertiesByApplyTo) {
  // The combo's size. The checks read its middle row at kComboH / 2 = 13 and its last column at
  // 179.
  constexpr int kComboW = 180, kComboH = 26;
  const QRgb shadow = sys(COLOR_BTNSHADOW);
  struct Case {
    const char* name;
    int applyTo;
    std::vector<std::pair<int, COLORREF>> props;  // id, value
    // combo expects the value when it is read with ApplyTo 2, and list expects it when read from
    // the list window.
    bool combo, list;  // whose frame takes them
    std::function<void(const Shot&)> check;  // the combo's pixels
  };
  const Case cases[] = {
      {"both: a single line 3 wide in its colour, the parts moved inside it", 0,
       {{114, 1}, {116, 3}, {115, kRed}}, true, true,
       [&](const Shot& s) {
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(s.at(i, kComboH / 2), rgb(kRed)) << i;
           EXPECT_EQ(s.at(kComboW - 1 - i, kComboH / 2), rgb(kRed)) << i;
           EXPECT_EQ(s.at(60, i), rgb(kRed)) << i;
         }
         EXPECT_EQ(s.at(3, kComboH / 2), shadow) << "the flat line inside the border";
         EXPECT_NE(s.at(kComboW - 4, kComboH / 2), rgb(kRed)) << "the button ends at the border";
         EXPECT_EQ(s.at(10, kComboH / 2), rgb(kBack)) << "the text area";
       }},
      {"edit only: dashes on the combo, the list untouched", 2, {{114, 3}, {115, kBlue}, {242, kYellow}}, true, false,
       [&](const Shot& s) {
         std::string runs;
         for (int x = 0; x < 8; ++x) runs += s.at(x, 0) == rgb(kBlue) ? 'D' : s.at(x, 0) == rgb(kYellow) ? '.' : '?';
         EXPECT_EQ(runs, "DDD.DDD.");
       }},
      {"list only: the combo keeps its flat line", 1, {{114, 1}, {115, kGreen}}, false, true,
       [&](const Shot& s) {
         EXPECT_EQ(s.at(0, kComboH / 2), shadow);
         EXPECT_EQ(s.at(1, kComboH / 2), rgb(kBack));
       }},
      {"drop shadow with its gray-area colour (242)", 0, {{124, 1}, {126, 3}, {125, kGreen}, {242, kMagenta}}, true,
       true,
       [&](const Shot& s) {
         EXPECT_EQ(s.at(kComboW - 1, kComboH / 2), rgb(kGreen));
         EXPECT_EQ(s.at(60, kComboH - 1), rgb(kGreen));
         EXPECT_EQ(s.at(kComboW - 1, 1), rgb(kMagenta));
         EXPECT_EQ(s.at(1, kComboH - 1), rgb(kMagenta));
         EXPECT_EQ(s.at(60, kComboH - 4), shadow) << "the flat line ends where the shadow begins";
       }},
      {"default: the flat one-line frame", 0, {}, false, false,
       [&](const Shot& s) {
         EXPECT_EQ(s.at(0, kComboH / 2), shadow);
         EXPECT_EQ(s.at(60, 0), shadow);
         EXPECT_EQ(s.at(1, kComboH / 2), rgb(kBack));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND combo = CreateWindow(lx::kComboClass, "", WS_POPUP | WS_VISIBLE | lx::CBS_DROPDOWNLIST, 0, 0, kComboW, kComboH,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(combo);
    HWND list = reinterpret_cast<HWND>(SendMessage(combo, lx::kCbxGetList, 0, 0));
    ASSERT_TRUE(list);
    // ApplyTo is set to 0 before the back colour, and then to the case's value before its own
    // properties.
    prop(combo, 181, 0);
    colour(combo, 2, kBack);
    prop(combo, 181, c.applyTo);
    // Every set through the combo must return 0.
    for (const auto& [id, v] : c.props) EXPECT_EQ(prop(combo, id, static_cast<LPARAM>(v)), 0) << id;
    for (const auto& [id, v] : c.props) {
      const auto value = static_cast<std::int32_t>(v);
      // A get through the combo reads the part ApplyTo names.
      EXPECT_EQ(static_cast<std::int32_t>(get(combo, id)), value) << id;
      EXPECT_EQ(static_cast<std::int32_t>(get(list, id)) == value, c.list) << "the list's " << id;
    }
    // Switching to 2 reads the combo's own frame, which holds the values only when the case says
    // so.
    prop(combo, 181, 2);
    for (const auto& [id, v] : c.props)
      EXPECT_EQ(static_cast<std::int32_t>(get(combo, id)) == static_cast<std::int32_t>(v), c.combo) << "the combo's " << id;
    // The check runs after the reads, with ApplyTo left at 2.
    c.check(shot(combo));
    DestroyWindow(combo);
  }
  // Every combo the loop created has been destroyed, so none may be counted as live.
  EXPECT_EQ(lx::liveCombos(), 0);
}

// Out-of-range values sent through the combo must be refused, as the list refuses them.
TEST_F(ListLook, ComboFrameSetsAreCheckedAsTheListChecksThem) {
  HWND combo = CreateWindow(lx::kComboClass, "", WS_POPUP | WS_VISIBLE | lx::CBS_DROPDOWNLIST, 0, 0, 120, 24, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_TRUE(combo);
  prop(combo, 181, 2);
  const std::int32_t style = static_cast<std::int32_t>(get(combo, 114));
  prop(combo, 114, 7);          // no such border style
  prop(combo, 116, 40000);      // no such width
  // The style keeps its earlier value. The width reads 1, not 40000.
  EXPECT_EQ(get(combo, 114), style);
  EXPECT_EQ(get(combo, 116), 1);
  EXPECT_EQ(get(combo, 123), 1) << "the combo's own frame is flat";
  DestroyWindow(combo);
}

// ---- all of them at once

TEST_F(ListLook, ListAndComboWithEveryLookTogetherInADialog) {
  // The dialog owns the host widget, and the list and combo are its children at fixed positions.
  QDialog dlg;
  auto* host = new HostWidget(&dlg);
  host->setFillWithFirstChild(false);
  host->setGeometry(0, 0, 420, 260);
  HWND list = CreateWindow(lx::kListClass, "", WS_CHILD | WS_VISIBLE | lx::LBS_NOTIFY, 10, 10, 280, 180,
                           host->hostWindow(), reinterpret_cast<HMENU>(5), nullptr, nullptr);
  HWND combo = CreateWindow(lx::kComboClass, "", WS_CHILD | WS_VISIBLE | lx::CBS_DROPDOWNLIST, 10, 205, 200, 28,
                            host->hostWindow(), reinterpret_cast<HMENU>(6), nullptr, nullptr);
  // Both windows must exist before their properties are set.
  ASSERT_TRUE(list && combo);
  prop(list, 71, 1);
  prop(list, 32, 2);
  for (int c = 0; c < 2; ++c) {
    prop(list, 28, c);
    prop(list, 65, reinterpret_cast<LPARAM>(c == 0 ? "Title" : "Level"));
    float w = c == 0 ? 150.0f : 110.0f;
    prop(list, 73, reinterpret_cast<LPARAM>(&w));
  }
  prop(list, 58, 1);
  colour(list, 2, kBack);
  for (const char* r : {"Ångström\tA1", "Éire\tB2", "Zürich\tC1", "Øresund\tA2", "Mälaren\tB1"})
    SendMessage(list, lx::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  // Frame: dash border in blue, a green drop shadow with magenta corners.
  prop(list, 114, 3);
  prop(list, 116, 2);
  colour(list, 115, kBlue);
  prop(list, 124, 1);
  colour(list, 125, kGreen);
  colour(list, 242, kMagenta);
  // Header: lowered cells with raised red-shadowed text.
  prop(list, 59, 2);
  prop(list, 96, 2);
  colour(list, 98, kRed);
  // Rows: lowered text, cyan flat row lines 2 wide, raised column lines.
  prop(list, 92, 1);
  colour(list, 93, kYellow);
  prop(list, 195, 1);
  prop(list, 194, 2);
  prop(list, 41, 2);
  colour(list, 190, kCyan);
  prop(list, 195, 2);
  prop(list, 194, 4);
  // Selection: raised 2 wide; bottom-aligned text with its picture on top.
  prop(list, 42, 2);
  prop(list, 47, 2);
  colour(list, 45, kYellow);
  prop(list, 29, -1);
  prop(list, 78, 26);
  prop(list, 213, 3);
  SendMessage(list, lx::LB_SETCURSEL, 1, 0);
  // The combo's own frame: a rounded red border with a shadow.
  SendMessage(combo, lx::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Français"));
  SendMessage(combo, lx::CB_SETCURSEL, 0, 0);
  prop(combo, 181, 2);
  prop(combo, 114, 2);
  prop(combo, 116, 2);
  colour(combo, 115, kRed);
  prop(combo, 124, 1);
  colour(combo, 125, kGreen);
  dlg.resize(420, 260);
  dlg.show();
  // Waits for the dialog to be exposed, then alternates the library's message pump and Qt's event
  // processing twice, so both painting paths finish before the grab.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  pumpMessages();
  QApplication::processEvents();
  pumpMessages();
  QApplication::processEvents();
  // Grabs the host widget, whose pixels hold both children at their own offsets.
  const QImage img = host->grab().toImage();
  if (const char* dir = std::getenv("TV_SHOT_DIR")) img.save(QString(dir) + "/lindra_looks.png");
  auto px = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
  // The list's window starts at (10, 10): its border, shadow and a row line.
  int dashes = 0;
  // These 80 pixels run down the list's left border column. With dashes of 6 and gaps of 2, that
  // is 10 periods of 8, or 60 blue pixels.
  for (int y = 20; y < 100; ++y) dashes += px(10, y) == rgb(kBlue);
  EXPECT_EQ(dashes, 60) << "dash border: six of every eight pixels";
  // x 289 is the last column of the 280-wide list placed at 10.
  EXPECT_EQ(px(10 + 280 - 1, 100), rgb(kGreen)) << "drop shadow";
  EXPECT_EQ(px(10 + 280 - 1, 11), rgb(kMagenta)) << "gray corner";
  const Shot s = shot(list);
  // The last pixel row of row 0, where the 2-wide cyan row line lies.
  EXPECT_EQ(s.client(200, s.rowTop(0) + s.row - 1), rgb(kCyan)) << "row line";
  // (Its first pixel row carries the focus rectangle: the list has the focus.)
  EXPECT_EQ(s.client(200, s.rowTop(1) + 1), rgb(kYellow)) << "the selection's raised edge, two pixels";
  EXPECT_GT(s.count(rgb(kRed), 0, 0, 150, s.header), 3) << "header text relief";
  // The combo sits at (10, 205), so x 11 and y 219 fall in its left border band, halfway down.
  EXPECT_EQ(px(10 + 1, 205 + 14), rgb(kRed)) << "the combo's border";
  DestroyWindow(list);
  DestroyWindow(combo);
}

}  // namespace
