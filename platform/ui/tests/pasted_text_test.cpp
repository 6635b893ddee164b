// Pastes and drops into every kind of edit: what the clipboard or the drag
// carries (no owner, an owner gone, plain text, rich text, a list of
// files, a megabyte, control characters) against what each edit ends up
// holding, by the paste key, the middle button, the context menu's Paste
// and a drop.

#include "platform/ui/pasted_text.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

#include "platform/testing/paste_cases.h"

namespace {

using plat::ui::GuardLineEdit;
using plat::ui::PastedText;
using plat::ui::PlainTextPaste;
using plat::ui::TextLines;

using tvtest::PasteCase;
using tvtest::pasteCases;

TEST(PastedText, TakesPlainTextOnly) {
  EXPECT_FALSE(PastedText(nullptr, TextLines::Keep));
  for (const PasteCase& c : pasteCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QMimeData> data(c.make());
    const auto lines = PastedText(data.get(), TextLines::Keep);
    const auto joined = PastedText(data.get(), TextLines::Join);
    EXPECT_EQ(lines.has_value(), !c.lines.isNull());
    EXPECT_EQ(plat::ui::CarriesText(data.get()), !c.lines.isNull());
    if (lines) {
      EXPECT_TRUE(*lines == c.lines);
    }
    if (joined) {
      EXPECT_TRUE(*joined == c.joined);
    }
  }
}

// The edits under test, each starting with "x" and the caret after it.
struct Edit {
  const char* name;
  std::function<QWidget*()> make;
  bool oneLine;
  bool readOnly;
};

QString textOf(QWidget* w) {
  if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text();
  if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
  return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
}

std::vector<Edit> editCases() {
  return {
      {"text edit",
       [] {
         auto* e = new PlainTextPaste<QTextEdit>;
         e->setPlainText("x");
         e->moveCursor(QTextCursor::End);
         return e;
       },
       false, false},
      {"plain text edit",
       [] {
         auto* e = new PlainTextPaste<QPlainTextEdit>;
         e->setPlainText("x");
         e->moveCursor(QTextCursor::End);
         return e;
       },
       false, false},
      {"line edit",
       [] {
         auto* e = new QLineEdit("x");
         e->setMaxLength(1 << 21);
         GuardLineEdit(e);
         return e;
       },
       true, false},
      {"read-only text edit",
       [] {
         auto* e = new PlainTextPaste<QTextEdit>;
         e->setPlainText("x");
         e->setReadOnly(true);
         return e;
       },
       false, true},
      {"read-only line edit",
       [] {
         auto* e = new QLineEdit("x");
         e->setReadOnly(true);
         GuardLineEdit(e);
         return e;
       },
       true, true},
  };
}

QString expected(const Edit& e, const PasteCase& c) {
  const QString& took = e.oneLine ? c.joined : c.lines;
  return e.readOnly || took.isNull() ? QString("x") : "x" + took;
}

struct Route {
  const char* name;
  // False when the route does not exist here (no selection to paste).
  std::function<bool(QWidget*, const PasteCase&)> run;
};

std::vector<Route> routes() {
  return {
      {"paste key",
       [](QWidget* w, const PasteCase& c) {
         QGuiApplication::clipboard()->setMimeData(c.make());
         QTest::keySequence(w, QKeySequence::Paste);
         return true;
       }},
      {"Shift+Insert",
       [](QWidget* w, const PasteCase& c) {
         QGuiApplication::clipboard()->setMimeData(c.make());
         QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
         return true;
       }},
      {"middle button",
       [](QWidget* w, const PasteCase& c) {
         if (!QGuiApplication::clipboard()->supportsSelection()) return false;
         QGuiApplication::clipboard()->setMimeData(c.make(), QClipboard::Selection);
         QTest::mouseClick(tvtest::inputWidgetOf(w), Qt::MiddleButton, {}, QPoint(tvtest::inputWidgetOf(w)->width() - 2, 4));
         return true;
       }},
      {"drop",
       [](QWidget* w, const PasteCase& c) {
         std::unique_ptr<QMimeData> data(c.make());
         tvtest::dropOnto(w, data.get());
         return true;
       }},
  };
}

TEST(PastedTextEdits, EveryEditTakesPlainTextByEveryRoute) {
  for (const Edit& e : editCases()) {
    for (const Route& r : routes()) {
      for (const PasteCase& c : pasteCases()) {
        SCOPED_TRACE(std::string(e.name) + " / " + r.name + " / " + c.name);
        std::unique_ptr<QWidget> w(e.make());
        w->show();
        w->setFocus();
        if (!r.run(w.get(), c)) continue;
        const QString got = textOf(w.get());
        const QString want = expected(e, c);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << got.left(80).toStdString();
      }
    }
  }
}

// The context menu's Paste of a line edit takes the same text; with nothing
// to paste it is disabled.
TEST(PastedTextEdits, TheContextMenuPasteOfALineEditTakesPlainTextOnly) {
  for (const PasteCase& c : pasteCases()) {
    SCOPED_TRACE(c.name);
    QLineEdit edit("x");
    edit.setMaxLength(1 << 21);
    GuardLineEdit(&edit);
    edit.show();
    QGuiApplication::clipboard()->setMimeData(c.make());
    bool enabled = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* a : menu->actions())
        if (a->text().remove(u'&').startsWith("Paste")) {
          enabled = a->isEnabled();
          if (enabled) a->trigger();
        }
      menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&edit, &menuEvent);
    EXPECT_EQ(enabled, !c.joined.isNull());
    EXPECT_TRUE(edit.text() == (c.joined.isNull() ? QString("x") : "x" + c.joined));
  }
}

// Typing and setting text keep control characters out of a line edit too,
// and the caret stays after what was put in.
TEST(PastedTextEdits, ALineEditHoldsOneLine) {
  QLineEdit edit;
  GuardLineEdit(&edit);
  edit.setText("a\r\nb\tc");
  EXPECT_EQ(edit.text(), "a b c");
  edit.setCursorPosition(1);
  edit.insert("\n\x02z");
  EXPECT_EQ(edit.text(), "a z b c");
  EXPECT_EQ(edit.cursorPosition(), 3);
}

}  // namespace
