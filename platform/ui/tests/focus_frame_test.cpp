// The focus marks the style leaves out, offscreen: a list's selected
// current item and a read-only text area show nothing of the focus by
// themselves; with the marks, a dotted frame in the item's text colour and
// a frame in the highlight colour come with the focus and go with it.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/testing/focus_walk.h"
#include "platform/ui/focus_frame.h"

namespace {

TEST(FocusMarks, AppearWithTheFocusWhereTheStyleDrawsNone) {
  struct Case {
    const char* name;
    bool list;      // else a read-only text area
    bool selected;  // the list's current item is selected
    bool marked;    // the mark is set up
    bool shows;
  };
  const Case cases[] = {
      {"selected current item, plain", true, true, false, false},
      {"selected current item, marked", true, true, true, true},
      {"unselected current item, marked", true, false, true, true},
      {"read-only text, plain", false, false, false, false},
      {"read-only text, marked", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog dlg;
    auto* layout = new QVBoxLayout(&dlg);
    auto* away = new QPushButton("away", &dlg);
    layout->addWidget(away);
    QWidget* view = nullptr;
    if (c.list) {
      auto* list = new QListWidget(&dlg);
      list->addItems({"first", "second", "third"});
      list->setCurrentRow(1, c.selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
      if (c.marked) plat::ui::showCurrentItemFocus(list);
      view = list;
    } else {
      auto* text = new QPlainTextEdit("A description of the book.", &dlg);
      text->setReadOnly(true);
      if (c.marked) plat::ui::showFocusFrame(text);
      view = text;
    }
    layout->addWidget(view);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const int mark = tvtest::focusMarkPixels(view, away);
    if (c.shows)
      EXPECT_GT(mark, 40);
    else
      EXPECT_EQ(mark, 0) << "the style alone shows no focus here";
    // The mark goes with the focus: the view looks as it did before.
    const QImage focused = view->grab().toImage();
    away->setFocus(Qt::TabFocusReason);
    tvtest::settleEvents();
    EXPECT_EQ(tvtest::focusMarkPixels(view, away), mark) << "the same mark each time";
    if (c.shows) {
      away->setFocus(Qt::TabFocusReason);
      tvtest::settleEvents();
      EXPECT_NE(view->grab().toImage(), focused);
    }
  }
}

}  // namespace
