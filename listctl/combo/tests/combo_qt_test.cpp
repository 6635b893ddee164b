// One drop-down and pick with real Qt input on an offscreen QApplication:
// a click on the combo's button opens the list in a window of its own, and
// a click on a row of that window picks the row. The combo's edit takes
// the clipboard's plain text by Ctrl+V and Shift+Insert, and text dropped
// on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <string>

#include <string>

#include "listctl/combo/combo.h"
#include "listctl/core/library.h"
#include "platform/testing/paste_cases.h"
#include "platform/win/edit.h"
#include "platform/win/qt_backend.h"
#include "platform/win/window.h"

using namespace plat::win;
namespace lx = lindra;

namespace {

int g_selChanges = 0;

LRESULT parentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && HIWORD(w) == lx::CBN_SELCHANGE) ++g_selChanges;
  return DefWindowProc(h, m, w, l);
}

HINSTANCE fakeModule() { return reinterpret_cast<HINSTANCE>(&g_selChanges); }

TEST(ComboQt, ClickingTheButtonAndARowPicksTheRow) {
  test::reset();
  ASSERT_EQ(lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_ATTACH), 1);
  WNDCLASS wc;
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = "ComboQtParent";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND top = CreateWindow("ComboQtParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
  HWND combo = CreateWindow(lx::kComboClass, "", WS_CHILD | WS_VISIBLE | lx::CBS_DROPDOWN, 10, 10, 160, 24, top,
                            reinterpret_cast<HMENU>(3), nullptr, nullptr);
  ASSERT_TRUE(top && combo);
  for (const char* s : {"north", "south", "east", "west"})
    SendMessage(combo, lx::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  QWidget* view = widgetForWindow(top);
  ASSERT_TRUE(view);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  QApplication::processEvents();

  // The button is at the combo's right end.
  RECT cr;
  GetWindowRect(combo, &cr);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(cr.right - 40 - 5, cr.top - 40 + 12));
  QApplication::processEvents();
  ASSERT_EQ(SendMessage(combo, lx::CB_GETDROPPEDSTATE, 0, 0), 1);
  HWND list = reinterpret_cast<HWND>(SendMessage(combo, lx::kCbxGetList, 0, 0));
  QWidget* listView = widgetForWindow(list);
  ASSERT_TRUE(listView);
  EXPECT_TRUE(listView->isVisible());
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(listView->geometry().top(), lr.top);

  const int row = static_cast<int>(SendMessage(combo, lx::CB_GETITEMHEIGHT, 0, 0));
  POINT pt{5, 2 * row + row / 2};  // "east", in list client coordinates
  ClientToScreen(list, &pt);
  QTest::mouseClick(listView, Qt::LeftButton, {}, QPoint(pt.x - lr.left, pt.y - lr.top));
  QApplication::processEvents();

  EXPECT_EQ(SendMessage(combo, lx::CB_GETDROPPEDSTATE, 0, 0), 0);
  char buf[32];
  GetWindowText(combo, buf, sizeof buf);
  EXPECT_STREQ(buf, "east");
  EXPECT_EQ(g_selChanges, 1);
  EXPECT_FALSE(listView->isVisible());

  DestroyWindow(top);
  EXPECT_EQ(lx::liveCombos(), 0);
  lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_DETACH);
  test::reset();
}

TEST(ComboQt, TheEditPastesTheClipboardsPlainTextOnOneLine) {
  test::reset();
  ASSERT_EQ(lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_ATTACH), 1);
  WNDCLASS wc;
  wc.lpfnWndProc = parentProc;
  wc.lpszClassName = "ComboPasteParent";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND top = CreateWindow("ComboPasteParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
  HWND combo = CreateWindow(lx::kComboClass, "", WS_CHILD | WS_VISIBLE | lx::CBS_DROPDOWN, 10, 10, 160, 24, top,
                            reinterpret_cast<HMENU>(3), nullptr, nullptr);
  ASSERT_TRUE(top && combo);
  QWidget* view = widgetForWindow(top);
  ASSERT_TRUE(view);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

  // After a paste or drop of `c` behind "x": the case's text joined on,
  // as much of it as the edit's limit leaves room for, or "x" alone.
  const auto expectTaken = [combo](HWND edit, const tvtest::PasteCase& c) {
    const int length = GetWindowTextLength(combo);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(combo, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    const auto limit = static_cast<qsizetype>(SendMessage(edit, EM_GETLIMITTEXT, 0, 0));
    const QString want = c.joined.isNull() ? QString("x") : ("x" + c.joined).left(limit);
    EXPECT_TRUE(QString::fromStdString(text) == want) << text.substr(0, 60);
  };

  // The keys as the display sends them: Ctrl+V types the character 0x16.
  const struct {
    const char* name;
    QKeyEvent press;
  } keys[] = {
      {"Ctrl+V", QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)))},
      {"Shift+Insert", QKeyEvent(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier)},
  };
  for (const auto& k : keys) {
    for (const tvtest::PasteCase& c : tvtest::pasteCases()) {
      SCOPED_TRACE(std::string(k.name) + " / " + c.name);
      SetWindowText(combo, "x");
      SetFocus(combo);
      HWND edit = GetFocus();
      ASSERT_NE(edit, combo);
      SendMessage(edit, EM_SETSEL, 1, 1);
      QGuiApplication::clipboard()->setMimeData(c.make());
      QKeyEvent press(k.press.type(), k.press.key(), k.press.modifiers(), k.press.text());
      QApplication::sendEvent(view, &press);
      QKeyEvent release(QEvent::KeyRelease, k.press.key(), k.press.modifiers());
      QApplication::sendEvent(view, &release);
      expectTaken(edit, c);
    }
  }

  // A drop on the edit's right end: the same text, at the end.
  for (const tvtest::PasteCase& c : tvtest::pasteCases()) {
    SCOPED_TRACE(std::string("drop / ") + c.name);
    SetWindowText(combo, "x");
    SetFocus(combo);
    HWND edit = GetFocus();
    RECT er;
    GetWindowRect(edit, &er);
    const QPoint at(er.right - 3 - 40, (er.top + er.bottom) / 2 - 40);  // in the view, at the top window's 40,40
    std::unique_ptr<QMimeData> data(c.make());
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(enter.isAccepted(), !c.joined.isNull());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dropped);
    expectTaken(edit, c);
  }
  // Off the edit (the combo's button, the window around it) nothing drops.
  {
    SetWindowText(combo, "x");
    RECT cr;
    GetWindowRect(combo, &cr);
    std::unique_ptr<QMimeData> data(tvtest::pasteCases()[2].make());
    for (const QPoint at : {QPoint(cr.right - 40 - 5, cr.top - 40 + 12), QPoint(250, 150)}) {
      QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &enter);
      EXPECT_FALSE(enter.isAccepted());
      QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &dropped);
    }
    char buf[8];
    GetWindowText(combo, buf, sizeof buf);
    EXPECT_STREQ(buf, "x");
  }

  DestroyWindow(top);
  EXPECT_EQ(lx::liveCombos(), 0);
  lx::LibraryEntry(fakeModule(), lx::DLL_PROCESS_DETACH);
  test::reset();
}

}  // namespace
