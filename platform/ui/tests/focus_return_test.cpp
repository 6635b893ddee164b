#include "platform/ui/focus_return.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A window with two fields; the second one has the focus.
struct Window {
  explicit Window(QWidget* parent = nullptr, Qt::WindowFlags flags = {}) : widget(parent, flags) {
    auto* layout = new QVBoxLayout(&widget);
    first = new QLineEdit(&widget);
    second = new QLineEdit(&widget);
    layout->addWidget(first);
    layout->addWidget(second);
    widget.resize(200, 100);
  }
  void showActive() {
    widget.show();
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    second->setFocus();
    settle();
  }
  QWidget widget;
  QLineEdit* first;
  QLineEdit* second;
};

class FocusReturn : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::installFocusReturn();
    main.showActive();
  }
  Window main;
};

// Each closed window gives the keys back to the one before it, and to the
// field that had them there.
TEST_F(FocusReturn, NestedWindowsGiveTheFocusBackInTurn) {
  Window a(&main.widget, Qt::Dialog);
  a.showActive();
  Window b(&a.widget, Qt::Dialog);
  b.showActive();
  b.widget.hide();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &a.widget);
  EXPECT_EQ(QApplication::focusWidget(), a.second);
  a.widget.hide();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &main.widget);
  EXPECT_EQ(QApplication::focusWidget(), main.second);
}

// A window deleted as it closes (help windows are) gives them back too,
// and so does a window closed after the one before it: the focus goes to
// the latest window still open.
TEST_F(FocusReturn, DeletedAndOrphanedWindowsGiveTheFocusToTheLatestOpenOne) {
  // Qt deletes the window itself: a widget of its own on the heap.
  auto* help = new QWidget(nullptr, Qt::Window);
  help->setAttribute(Qt::WA_DeleteOnClose);
  (new QLineEdit(help))->setFocus();
  help->resize(200, 100);
  help->show();
  help->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  help->close();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &main.widget);

  auto a = std::make_unique<Window>(&main.widget, Qt::Dialog);
  a->showActive();
  Window b(nullptr, Qt::Dialog);
  b.showActive();
  a.reset();  // the window before b is gone
  b.widget.hide();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &main.widget);
  EXPECT_EQ(QApplication::focusWidget(), main.second);
}

// A window that is not active when it closes takes nothing from the one
// that is; nor does one whose closing opens another window.
TEST_F(FocusReturn, AWindowThatHasTheFocusKeepsIt) {
  Window a(&main.widget, Qt::Dialog);
  a.showActive();
  Window other(nullptr, Qt::Window);
  other.showActive();
  a.widget.hide();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &other.widget);

  Window c(&main.widget, Qt::Dialog);
  c.showActive();
  Window next(&main.widget, Qt::Dialog);
  c.widget.hide();
  next.widget.show();
  next.widget.activateWindow();
  settle();
  EXPECT_EQ(QApplication::activeWindow(), &next.widget);
}

}  // namespace
