#pragma once
// What a clipboard or a drag can hold, for the tests of pastes and drops:
// no owner, an owner that has exited, plain text, rich text, a list of
// files, a picture, control characters and a megabyte of text, each with
// the text an edit of several lines and a one-line edit must take from it.
// ExpectEveryEditTakesPlainText runs them all, by the paste key and by a
// drop, through every edit of a window.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvtest {

// The clipboard of a program that copied and then exited: the formats are
// still listed, their data can no longer be fetched.
class GoneOwner : public QMimeData {
 public:
  QStringList formats() const override { return {"text/plain", "text/html"}; }
  bool hasFormat(const QString& f) const override { return formats().contains(f); }

 protected:
  QVariant retrieveData(const QString&, QMetaType) const override { return {}; }
};

struct PasteCase {
  const char* name;
  std::function<QMimeData*()> make;
  QString lines;   // what an edit of several lines takes (null: nothing)
  QString joined;  // what a one-line edit takes (null: nothing)
};

inline const QString& megabyteOfText() {
  static const QString text = QString("word ").repeated(1 << 18).left(1 << 20);
  return text;
}

inline std::vector<PasteCase> pasteCases() {
  auto text = [](const QString& t) {
    return [t] {
      auto* m = new QMimeData;
      m->setText(t);
      return m;
    };
  };
  return {
      {"no owner", [] { return new QMimeData; }, {}, {}},
      {"owner gone", [] { return new GoneOwner; }, {}, {}},
      {"plain text", text("a dog\r\nbarks\tloud\rnow"), "a dog\nbarks\tloud\nnow", "a dog barks loud now"},
      {"rich text with its plain text",
       [] {
         auto* m = new QMimeData;
         m->setHtml("<b>big</b> <i>dog</i>");
         m->setText("big dog");
         return m;
       },
       "big dog", "big dog"},
      {"rich text alone",
       [] {
         auto* m = new QMimeData;
         m->setHtml("<p><b>big</b> dog</p><p>runs</p>");
         return m;
       },
       "big dog\nruns", "big dog runs"},
      {"list of files",
       [] {
         auto* m = new QMimeData;
         m->setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.wav")});
         m->setText("/tmp/a.txt\n/tmp/b.wav");
         return m;
       },
       {}, {}},
      {"a picture",
       [] {
         auto* m = new QMimeData;
         m->setData("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8));
         return m;
       },
       {}, {}},
      {"control characters", text(QString("a\x01" "b") + QChar(0) + "c\x7f" "d"), "abcd", "abcd"},
      {"a megabyte", text(megabyteOfText()), megabyteOfText(), megabyteOfText()},
  };
}

// Where an edit takes input events: a text edit's viewport.
inline QWidget* inputWidgetOf(QWidget* edit) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(edit)) return area->viewport();
  return edit;
}

// Drags `data` over the edit's right end and drops it there when the edit
// accepts it.
inline void dropOnto(QWidget* edit, const QMimeData* data) {
  QWidget* target = inputWidgetOf(edit);
  const QPoint at(std::max(0, target->width() - 2), target->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return;
  QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropped);
}

// Every line edit, text edit and plain text edit under `root` (the window
// shown): each case pasted by the paste key and dropped. An edit that can
// be written takes the case's text after "x" (a line edit up to its
// length limit); a read-only one keeps its text.
inline void ExpectEveryEditTakesPlainText(QWidget* root) {
  std::vector<QWidget*> edits;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
      edits.push_back(w);
  ASSERT_FALSE(edits.empty());
  for (QWidget* w : edits) {
    // A spin box's number field keeps to numbers by its own rules.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
    auto* line = qobject_cast<QLineEdit*>(w);
    auto* text = qobject_cast<QTextEdit*>(w);
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    const bool readOnly = line ? line->isReadOnly() : text ? text->isReadOnly() : plain->isReadOnly();
    auto get = [&] { return line ? line->text() : text ? text->toPlainText() : plain->toPlainText(); };
    auto reset = [&] {
      if (readOnly) return;
      if (line) {
        line->setText("x");
        line->end(false);
      } else if (text) {
        text->setPlainText("x");
        text->moveCursor(QTextCursor::End);
      } else {
        plain->setPlainText("x");
        plain->moveCursor(QTextCursor::End);
      }
    };
    for (const bool byDrop : {false, true}) {
      for (const PasteCase& c : pasteCases()) {
        SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() +
                     (byDrop ? " / drop / " : " / paste key / ") + c.name);
        reset();
        const QString before = get();
        if (byDrop) {
          std::unique_ptr<QMimeData> data(c.make());
          dropOnto(w, data.get());
        } else {
          QApplication::clipboard()->setMimeData(c.make());
          w->setFocus();
          QTest::keySequence(w, QKeySequence::Paste);
        }
        const QString& took = line ? c.joined : c.lines;
        QString want = readOnly || took.isNull() ? before : before + took;
        if (line && !readOnly) want = want.left(line->maxLength());
        const QString got = get();
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << got.left(60).toStdString();
      }
    }
  }
}

}  // namespace tvtest
