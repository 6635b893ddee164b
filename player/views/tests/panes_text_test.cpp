// The book-text pane, the scratch pad, the text dialog and the routing of
// typed characters, offscreen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "platform/testing/paste_cases.h"
#include "player/views/dlg_show_text.h"
#include "shared/skin/orv_skin_frame.h"
#include "player/views/frm_rich_view.h"
#include "player/views/frm_sc_pad.h"
#include "player/views/frm_so_far.h"
#include "player/views/rich_text_layout.h"
#include "player/views/show_text.h"
#include "player/views/tests/pane_test_support.h"
#include "player/views/typed_char_router.h"

namespace {

using orv::test::MakeState;
using orv::test::RecordingDocument;
using orv::test::Utf8;
using orv::views::BuildRichText;

// ---------------------------------------------------------------- book text

// Two Echomarks: "Prolog:\nI1\n" "Text one. " "C1\n" and "Prolog:\nI2\n"
// "Text two." "C2\n".
orv::BookTextState twoEchomarks(std::uint32_t first, std::uint32_t second) {
  orv::BookTextState b;
  b.text = U"I1\nText one. C1\nI2\nText two.C2\n";
  b.lengths = {{0, 0, 0}, {3, 10, 3}, {3, 9, 3}};
  b.status = {0, first, second};
  return b;
}

struct BookCase {
  std::uint32_t status;
  bool comments, intros;
  const char* first;  // what the first Echomark shows
};

TEST(BookText, StatusAndOptionsTable) {
  const std::string placeholder = "Quote %d\n[...]\n";
  const BookCase cases[] = {
      {0, true, true, "Quote 1\n[...]\n"},
      {1, true, true, "I1\nQuote 1\n[...]\n"},
      {2, true, true, "I1\nText one. C1\n"},
      {3, true, true, "I1\nText one. C1\n"},
      {3, false, true, "I1\nText one. "},
      {3, true, false, "Text one. C1\n"},
      {3, false, false, "Text one. "},
      {1, false, false, "Quote 1\n[...]\n"},
      {0, false, false, "Quote 1\n[...]\n"},
  };
  for (const BookCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.comments ? " comments" : "") + (c.intros ? " intros" : ""));
    const auto layout = BuildRichText(twoEchomarks(c.status, 3), c.comments, c.intros, placeholder);
    const std::string first = Utf8(layout.text.substr(0, static_cast<std::size_t>(layout.starts[2][0])));
    EXPECT_EQ(first, c.first);
    // The second Echomark's parts start where the first one's shown parts end.
    const int shift = static_cast<int>(layout.starts[2][0]);
    const int introLen = c.intros ? 3 : 0;
    EXPECT_EQ(layout.starts[2][1], shift + introLen);
    EXPECT_EQ(layout.starts[2][2], shift + introLen + 9);
    EXPECT_EQ(layout.starts[1][0], 0);
    // Every run lies inside the text and carries the part's format.
    for (const auto& run : layout.runs) {
      EXPECT_GE(run.start, 0);
      EXPECT_LE(run.start + run.length, static_cast<int>(layout.text.size()));
      EXPECT_TRUE(run.record >= 1 && run.record <= 3);
    }
  }
}

TEST(BookText, HostileLengthsStayInsideTheText) {
  orv::BookTextState b;
  b.text = U"short";
  b.lengths = {{0, 0, 0}, {-4, 99, 7}, {2, 2, 2}};
  b.status = {0, 3, 3};
  const auto layout = BuildRichText(b, true, true, "Quote %d %s %n");
  EXPECT_EQ(Utf8(layout.text), "short");
  // A placeholder with other conversions is only text.
  b.status = {0, 0, 0};
  EXPECT_EQ(Utf8(BuildRichText(b, true, true, "Q%d %s%n").text), "Q1 %s%nQ2 %s%n");
}

class BookTextPane : public ::testing::Test {
 protected:
  void SetUp() override {
    pane_.SetDocument(&doc_);
    pane_.resize(300, 120);
  }
  RecordingDocument doc_;
  COrv_FrmRichView pane_;
};

TEST_F(BookTextPane, FormatsEachPartAndTogglesTheOptions) {
  doc_.book = twoEchomarks(3, 0);
  pane_.BuildText();
  const QString text = pane_.Edit()->toPlainText();
  EXPECT_EQ(text.toStdString(), "I1\nText one. C1\nQuote 2\n[...]\n");
  auto colourAt = [&](int pos) {
    QTextCursor c(pane_.Edit()->document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color().rgb() & 0xFFFFFF;
  };
  auto italicAt = [&](int pos) {
    QTextCursor c(pane_.Edit()->document());
    c.setPosition(pos + 1);
    return c.charFormat().fontItalic();
  };
  EXPECT_EQ(colourAt(0), 0x0000FFu);  // introduction
  EXPECT_TRUE(italicAt(4));           // text
  EXPECT_EQ(colourAt(13), 0xFF0000u); // comment
  // Both options off: introductions and comments are gone.
  pane_.Button(COrv_FrmRichView::kToggleComments)->click();
  pane_.Button(COrv_FrmRichView::kToggleIntroductions)->click();
  EXPECT_FALSE(pane_.ShowComments());
  EXPECT_FALSE(pane_.Button(COrv_FrmRichView::kToggleIntroductions)->isChecked());
  EXPECT_EQ(pane_.Edit()->toPlainText().toStdString(), "Text one. Quote 2\n[...]\n");
}

TEST_F(BookTextPane, ScrollToQuotePutsTheEchomarksFirstLineAtTheTop) {
  // Forty solved Echomarks of one line each.
  doc_.book.lengths.push_back({0, 0, 0});
  doc_.book.status.push_back(0);
  for (int n = 1; n <= 40; ++n) {
    const std::u32string line = QString("Line %1.\n").arg(n).toStdU32String();
    doc_.book.text += line;
    doc_.book.lengths.push_back({0, static_cast<int>(line.size()), 0});
    doc_.book.status.push_back(3);
  }
  pane_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
  pane_.BuildText();
  // The last ones too, though the text ends below them.
  for (unsigned n : {25u, 3u, 1u, 40u, 38u, 2u}) {
    const int pos = pane_.ScrollToQuote(n);
    EXPECT_EQ(pos, pane_.Layout().starts[n][0]);
    QTextCursor c(pane_.Edit()->document());
    c.setPosition(pos);
    const int top = pane_.Edit()->cursorRect(c).top();
    EXPECT_GE(top, 0) << n;
    EXPECT_LT(top, pane_.Edit()->fontMetrics().height()) << n;
  }
  EXPECT_EQ(pane_.ScrollToQuote(0), -1);
  EXPECT_EQ(pane_.ScrollToQuote(41), -1);
}

// A new size (a splitter dragged, the window restored) lays the lines out
// anew or gives them more room below; the Echomark the learner was reading
// stays at the top, its first line whole.
TEST_F(BookTextPane, ANewSizeKeepsTheTextAtTheTop) {
  doc_.book.lengths.push_back({0, 0, 0});
  doc_.book.status.push_back(0);
  for (int n = 1; n <= 30; ++n) {
    const std::u32string line =
        QString("Echomark %1 says a few words that wrap at a narrow width.\n").arg(n).toStdU32String();
    doc_.book.text += line;
    doc_.book.lengths.push_back({0, static_cast<int>(line.size()), 0});
    doc_.book.status.push_back(3);
  }
  pane_.resize(600, 120);
  pane_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
  pane_.BuildText();
  const int start = pane_.ScrollToQuote(20);
  const auto topBlock = [&] { return pane_.Edit()->cursorForPosition(QPoint(0, 1)).block().blockNumber(); };
  const int block = QTextCursor(pane_.Edit()->document()).document()->findBlock(start).blockNumber();
  ASSERT_EQ(topBlock(), block);
  // The first line shown starts at the pane's top edge.
  const auto topLineCut = [&] {
    QTextCursor c(pane_.Edit()->document());
    c.setPosition(pane_.Edit()->cursorForPosition(QPoint(0, 1)).position());
    c.movePosition(QTextCursor::StartOfLine);
    return pane_.Edit()->cursorRect(c).top() < 0;
  };
  const QSize sizes[] = {{200, 120}, {450, 120}, {150, 120}, {600, 120}, {600, 400}, {600, 90}, {300, 500}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    pane_.resize(size);
    QApplication::processEvents();
    EXPECT_EQ(topBlock(), block);
    EXPECT_FALSE(topLineCut());
  }
}

// ---------------------------------------------------------------- scratch pad

class ScratchPad : public ::testing::Test {
 protected:
  void SetUp() override {
    pane_.SetDocument(&doc_);
    pane_.Edit()->SetIdleDelay(40);
    pane_.resize(300, 100);
    pane_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
    pane_.Edit()->setFocus();
  }
  int checks() const {
    int n = 0;
    for (const auto& c : doc_.calls) n += c.rfind("Check(", 0) == 0;
    return n;
  }
  // Waits (at most 5 s, for a loaded machine) until the pad has asked for a
  // check since the calls were last cleared.
  void waitForCheck() {
    for (int i = 0; i < 250 && checks() == 0; ++i) QTest::qWait(20);
  }
  RecordingDocument doc_;
  COrv_Frm_ScPad pane_;
};

TEST_F(ScratchPad, ABlankChecksAtOnceLettersAfterTheIdleDelay) {
  QTest::keyClicks(pane_.Edit(), QStringLiteral("the"));
  EXPECT_EQ(checks(), 0);
  EXPECT_TRUE(pane_.Edit()->IdleTimerActive());
  QTest::keyClick(pane_.Edit(), Qt::Key_Space);
  EXPECT_EQ(doc_.calls, std::vector<std::string>{"Check(the ,1)"});
  EXPECT_FALSE(pane_.Edit()->IdleTimerActive());
  QTest::keyClicks(pane_.Edit(), QStringLiteral("cat"));
  EXPECT_EQ(checks(), 1);
  // One check once the learner pauses, not one per letter.
  QTest::qWait(150);
  EXPECT_EQ(checks(), 2);
  EXPECT_EQ(doc_.calls.back(), "Check(the cat,1)");
  QTest::keyClick(pane_.Edit(), Qt::Key_Return);
  EXPECT_EQ(checks(), 3);
  // An accented letter from an input method counts as typed.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9"));
  QApplication::sendEvent(pane_.Edit(), &commit);
  QTest::qWait(150);
  EXPECT_EQ(doc_.calls.back(), "Check(the cat\n\u00e9,1)");
}

// Edits by shortcut type no character, yet change the learner's text: each
// is checked once the learner pauses, as typed letters are, and text not
// yet checked can be taken once by the document before it moves on.
TEST_F(ScratchPad, EditsByShortcutAreCheckedAfterTheIdleDelay) {
  const struct {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    const char* left;
  } cases[] = {
      {"Ctrl+Backspace", {{Qt::Key_Backspace, Qt::ControlModifier}}, "Heute regnet "},
      {"Ctrl+A, Ctrl+X", {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}}, ""},
      {"Ctrl+Home, Ctrl+Delete", {{Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ControlModifier}},
       "regnet es"},
      {"Ctrl+Z", {{Qt::Key_Z, Qt::ControlModifier}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pane_.Edit()->clear();
    QTest::keyClicks(pane_.Edit(), QStringLiteral("Heute regnet es"));
    QTest::qWait(120);
    const QString typed = pane_.Edit()->toPlainText();
    ASSERT_EQ(typed.toStdString(), "Heute regnet es");
    ASSERT_EQ(doc_.calls.back(), "Check(Heute regnet es,1)");
    doc_.calls.clear();
    for (const auto& [key, modifiers] : c.keys) QTest::keyClick(pane_.Edit(), key, modifiers);
    const QString left = pane_.Edit()->toPlainText();
    if (c.left) {
      EXPECT_EQ(left.toStdString(), c.left);
    }
    EXPECT_NE(left, typed);
    EXPECT_TRUE(pane_.Edit()->IdleTimerActive());
    EXPECT_FALSE(pane_.Edit()->IsFormatted());
    QTest::qWait(120);
    EXPECT_EQ(doc_.calls, std::vector<std::string>{"Check(" + left.toStdString() + ",1)"});
  }
  // Text not yet checked is handed over once; after a check there is none.
  doc_.calls.clear();
  QTest::keyClicks(pane_.Edit(), QStringLiteral("ab"));
  std::string text;
  ASSERT_TRUE(pane_.Edit()->TakeUncheckedText(text));
  EXPECT_EQ(text, pane_.Edit()->toPlainText().toStdString());
  EXPECT_FALSE(pane_.Edit()->IdleTimerActive());
  EXPECT_FALSE(pane_.Edit()->TakeUncheckedText(text));
  QTest::qWait(120);
  EXPECT_TRUE(doc_.calls.empty()) << "taken text is not checked again";
  QTest::keyClick(pane_.Edit(), Qt::Key_Space);
  EXPECT_FALSE(pane_.Edit()->TakeUncheckedText(text));
}

TEST_F(ScratchPad, PastedTextIsCheckedAfterTheDelay) {
  QApplication::clipboard()->setText(QStringLiteral("a dog"));
  pane_.Edit()->paste();
  EXPECT_EQ(checks(), 0);
  QTest::qWait(150);
  EXPECT_EQ(doc_.calls, std::vector<std::string>{"Check(a dog,1)"});
}

// Ctrl+V and a drop in the scratch pad: whatever the clipboard holds (no
// owner at all was a crash), the pad takes its plain text after the caret,
// checked once the learner pauses, and nothing else.
TEST_F(ScratchPad, PastesAndDropsTakePlainTextOnlyAndAreChecked) {
  for (const bool byDrop : {false, true}) {
    for (const tvtest::PasteCase& c : tvtest::pasteCases()) {
      SCOPED_TRACE(std::string(byDrop ? "drop / " : "Ctrl+V / ") + c.name);
      doc_.calls.clear();
      pane_.Edit()->setPlainText(QStringLiteral("the "));
      pane_.Edit()->moveCursor(QTextCursor::End);
      // The text there before is checked first, as the learner's typing is.
      waitForCheck();
      doc_.calls.clear();
      if (byDrop) {
        std::unique_ptr<QMimeData> data(c.make());
        QWidget* port = pane_.Edit()->viewport();
        const QPoint end = pane_.Edit()->cursorRect().center();
        QDragEnterEvent enter(end, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent move(end, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        EXPECT_EQ(move.isAccepted(), !c.lines.isNull());
        QDropEvent dropped(QPointF(end), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &dropped);
      } else {
        QApplication::clipboard()->setMimeData(c.make());
        QTest::keyClick(pane_.Edit(), Qt::Key_V, Qt::ControlModifier);
      }
      const QString want = "the " + (c.lines.isNull() ? QString() : c.lines);
      EXPECT_TRUE(pane_.Edit()->toPlainText() == want) << pane_.Edit()->toPlainText().left(40).toStdString();
      if (c.lines.isNull())
        QTest::qWait(120);
      else
        waitForCheck();
      if (c.lines.isNull()) {
        EXPECT_EQ(checks(), 0);
      } else {
        ASSERT_EQ(checks(), 1);
        EXPECT_TRUE(doc_.calls.back() == "Check(" + want.toStdString() + ",1)");
      }
    }
  }
}

TEST_F(ScratchPad, ApplyFormatWithReloadSelectsWhatTheDocumentAdded) {
  pane_.Edit()->setPlainText(QStringLiteral("the"));
  doc_.userText = "the cat ";
  pane_.ApplyFormat(true);
  const QTextCursor c = pane_.Edit()->textCursor();
  EXPECT_EQ(pane_.Edit()->toPlainText().toStdString(), "the cat ");
  EXPECT_EQ(c.selectionStart(), 3);
  EXPECT_EQ(c.selectionEnd(), 8);
  EXPECT_TRUE(pane_.Edit()->IsFormatted());
  // The text takes the scratch pad's format.
  QTextCursor at(pane_.Edit()->document());
  at.setPosition(1);
  EXPECT_FALSE(at.charFormat().fontItalic());
}

// The selection a reload makes shows what the document added (a word
// corrected, the text of the Echomark moved to); the learner's next key
// goes after it, as typing on does, and never replaces the text.
TEST_F(ScratchPad, TypingAfterAReloadAddsToTheTextShown) {
  const struct {
    const char* name;
    const char* before;
    const char* reloaded;
    std::function<void(QWidget*)> type;
    const char* after;
  } cases[] = {
      {"a word corrected, then typing on", "im bus lest ", "im bus liest ",
       [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("die")); }, "im bus liest die"},
      {"another Echomark's text, then a letter", "x", "Jeden Morgen trinkt sie einen Kaffee.",
       [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("Q")); }, "Jeden Morgen trinkt sie einen Kaffee.Q"},
      {"a text restored into an empty pad, then Backspace", "", "Anna wohnt in Berlin.",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, "Anna wohnt in Berlin"},
      {"then Ctrl+V", "the", "the cat ",
       [](QWidget* w) {
         QApplication::clipboard()->setText(QStringLiteral("sat"));
         QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
       },
       "the cat sat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pane_.Edit()->setPlainText(QString::fromUtf8(c.before));
    doc_.userText = c.reloaded;
    pane_.ApplyFormat(true);
    ASSERT_EQ(pane_.Edit()->toPlainText().toStdString(), c.reloaded);
    EXPECT_TRUE(pane_.Edit()->textCursor().hasSelection()) << "what the document added is shown";
    c.type(pane_.Edit());
    EXPECT_EQ(pane_.Edit()->toPlainText().toStdString(), c.after);
  }
  // A selection of the learner's own is replaced as in any text.
  pane_.Edit()->setPlainText(QStringLiteral("the"));
  doc_.userText = "the cat ";
  pane_.ApplyFormat(true);
  QTest::keyClick(pane_.Edit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(pane_.Edit(), QStringLiteral("dog"));
  EXPECT_EQ(pane_.Edit()->toPlainText().toStdString(), "dog");
}

TEST_F(ScratchPad, ACheckThatReloadsThePadPutsTheCaretBackInsideTheText) {
  // The check rewrites the pad from inside the key handler, shorter than
  // the caret's place.
  doc_.onChange = [&] {
    doc_.userText = "ab";
    pane_.ApplyFormat(true);
  };
  QTest::keyClicks(pane_.Edit(), QStringLiteral("abcdef"));
  QTest::keyClick(pane_.Edit(), Qt::Key_Space);
  EXPECT_EQ(pane_.Edit()->toPlainText().toStdString(), "ab");
  EXPECT_EQ(pane_.Edit()->textCursor().position(), 2);
  // With a longer text the caret stays where the learner was typing.
  doc_.onChange = [&] {
    doc_.userText = "xy abc ";
    pane_.ApplyFormat(true);
  };
  pane_.Edit()->setPlainText(QStringLiteral("abc"));
  QTextCursor c(pane_.Edit()->document());
  c.setPosition(3);
  pane_.Edit()->setTextCursor(c);
  QTest::keyClick(pane_.Edit(), Qt::Key_Space);
  EXPECT_EQ(pane_.Edit()->textCursor().position(), 4);
}

// ---------------------------------------------------------------- text dialog

// The text dialog wears the program's frame: its caption is the text's
// caption, the frame's close button closes it, and a drag of its corner
// stops at 100 x 80.
TEST(TextDialog, TheSkinnedFrameCarriesTheCaptionAndKeepsTheMinimumSize) {
  COrv_DlgShowText dlg;
  dlg.m_caption = "Dictionary definition";
  dlg.m_text = "to be: [verb] exist";
  dlg.Populate();
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dlg.Skin().Caption().toStdString(), "Dictionary definition");
  // The text lies below the caption band.
  EXPECT_GE(dlg.TextControl()->geometry().top(), COrv_SkinFrame::kCaptionHeight);
  const QImage shot = dlg.grab().toImage();
  if (const char* dir = std::getenv("TV_SHOT_DIR")) shot.save(QString(dir) + "/text_dialog.png");
  // The bottom-right corner dragged far up and left.
  const QRect start = dlg.geometry();
  dlg.Skin().OnLButtonDown(0, start.width() - 1, start.height() - 1);
  ASSERT_EQ(dlg.Skin().DragCode(), COrv_SkinFrame::kBottomRight);
  dlg.Skin().OnMouseMove(0, -500, -500);
  dlg.Skin().OnLButtonUp(0, -500, -500);
  EXPECT_EQ(dlg.geometry().size(), QSize(COrv_DlgShowText::kMinWidth, COrv_DlgShowText::kMinHeight));
  // The frame's close button ends the dialog.
  QTest::mouseClick(dlg.Skin().CloseButtonWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(dlg.isVisible());
}

TEST(TextDialog, MarkupShowsBracketSpansBoldRedAndAngleSpansBoldGreen) {
  QTextDocument doc;
  COrv_TextFormat format;
  format.chars.mask = COrv_CharFormat::kColour;
  format.chars.colour = COrv_CharFormat::Rgb(0, 0, 255);
  const QString text = QStringLiteral("go [verb] <irr.> on [open");
  COrv_DlgShowText::FillDocument(doc, text, format, true);
  EXPECT_EQ(doc.toPlainText(), text);
  auto at = [&](int pos) {
    QTextCursor c(&doc);
    c.setPosition(pos + 1);
    return c.charFormat();
  };
  struct Want {
    int pos;
    QRgb colour;
    bool bold;
  };
  const Want wants[] = {
      {0, 0x0000FF, false},  // plain text keeps the dialog's format
      {3, 0xFF0000, true},   // "["
      {5, 0xFF0000, true},   // inside the square span
      {8, 0xFF0000, true},   // "]"
      {10, 0x008000, true},  // "<"
      {14, 0x008000, true},  // ">"
      {16, 0x0000FF, false},
      {20, 0x0000FF, false},  // a bracket left open is plain
  };
  for (const Want& w : wants) {
    EXPECT_EQ(at(w.pos).foreground().color().rgb() & 0xFFFFFF, w.colour) << w.pos;
    EXPECT_EQ(at(w.pos).fontWeight() == QFont::Bold, w.bold) << w.pos;
  }
  // Without mark-up the brackets are only text.
  COrv_DlgShowText::FillDocument(doc, text, format, false);
  EXPECT_EQ(at(5).fontWeight() == QFont::Bold, false);
}

// The text dialog's control is read-only: no paste or drop changes the
// text, whatever the clipboard holds.
TEST(TextDialog, PastesAndDropsLeaveTheTextAsItIs) {
  COrv_DlgShowText dlg;
  dlg.m_text = "A comment [in red].";
  dlg.Populate();
  dlg.show();
  tvtest::ExpectEveryEditTakesPlainText(&dlg);
  EXPECT_EQ(dlg.TextControl()->toPlainText().toStdString(), "A comment [in red].");
}

TEST(TextDialog, ATypedCharacterClosesIt) {
  orv::views::TypedCharRouter router;
  router.SetPaneFinder([] { return orv::views::TypedCharRouter::Panes{}; });
  qApp->installEventFilter(&router);
  COrv_DlgShowText dlg;
  std::int64_t now = 0;
  dlg.SetClock([&now] { return now; });
  dlg.m_caption = "Comment";
  dlg.m_text = "A comment.";
  bool typed = false;
  QTimer::singleShot(50, &dlg, [&] {
    now += COrv_DlgShowText::kTypeAheadMs;  // after the learner has seen it
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Comment");
    EXPECT_EQ(dlg.TextControl()->toPlainText().toStdString(), "A comment.");
    dlg.activateWindow();
    dlg.TextControl()->setFocus();
    QTest::keyClick(dlg.TextControl(), Qt::Key_X);
    typed = true;
  });
  // Closed by the character, not by this safety net.
  QTimer::singleShot(3000, &dlg, [&] { dlg.done(99); });
  const int result = dlg.DoModal();
  qApp->removeEventFilter(&router);
  EXPECT_TRUE(typed);
  EXPECT_NE(result, 99);
}

// The keys on the Close button and in the text: Return, Enter and Space
// press the focused button; a Return in the text is a typed character,
// kept while typed ahead and closing the dialog after a pause.
TEST(TextDialog, KeysOnTheCloseButtonAndInTheText) {
  orv::views::TypedCharRouter router;
  router.SetPaneFinder([] { return orv::views::TypedCharRouter::Panes{}; });
  qApp->installEventFilter(&router);
  const struct {
    const char* name;
    bool onButton;  // else in the text
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::int64_t after;  // ms after the dialog showed
    bool closes;
  } cases[] = {
      {"Return on Close", true, Qt::Key_Return, Qt::NoModifier, 2000, true},
      {"keypad Enter on Close", true, Qt::Key_Enter, Qt::KeypadModifier, 2000, true},
      {"Space on Close", true, Qt::Key_Space, Qt::NoModifier, 2000, true},
      {"Return typed ahead in the text", false, Qt::Key_Return, Qt::NoModifier, 100, false},
      {"Return in the text after a pause", false, Qt::Key_Return, Qt::NoModifier, 2000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    COrv_DlgShowText dlg;
    std::int64_t now = 0;
    dlg.SetClock([&now] { return now; });
    dlg.m_caption = "Introduction";
    dlg.m_text = "Anna lives in Berlin.";
    auto* close = dlg.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    bool pressed = false;
    QTimer::singleShot(50, &dlg, [&] {
      now += c.after;
      dlg.activateWindow();
      QWidget* target = c.onButton ? static_cast<QWidget*>(close) : dlg.TextControl();
      target->setFocus(Qt::TabFocusReason);
      if (QApplication::focusWidget() != target) {
        ADD_FAILURE() << "no focus on the target";
        dlg.done(99);
        return;
      }
      QTest::keyClick(target, c.key, c.modifiers);
      pressed = true;
    });
    // What is still open a moment later stays open by design.
    QTimer::singleShot(400, &dlg, [&] { dlg.done(99); });
    const int result = dlg.DoModal();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(result != 99, c.closes) << "result " << result;
    if (!c.onButton && !c.closes) {
      EXPECT_EQ(dlg.TypedAhead().toStdString(), "\n");
    }
  }
  qApp->removeEventFilter(&router);
}

// ---------------------------------------------------------------- routing

class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    router_.SetPaneFinder([this] { return orv::views::TypedCharRouter::Panes{soFar_.Edit(), pad_.Edit()}; });
    qApp->installEventFilter(&router_);
    soFar_.SetDocument(&doc_);
    pad_.SetDocument(&doc_);
    pad_.Edit()->SetIdleDelay(10000);
    rich_.SetDocument(&doc_);
    doc_.soFar = MakeState(U"c\u2022t", "._.", U"cat");
    soFar_.Refresh();
    window_.resize(600, 400);
    soFar_.setParent(&window_);
    pad_.setParent(&window_);
    rich_.setParent(&window_);
    soFar_.setGeometry(0, 0, 300, 150);
    pad_.setGeometry(0, 150, 300, 150);
    rich_.setGeometry(300, 0, 300, 300);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { qApp->removeEventFilter(&router_); }
  RecordingDocument doc_;
  orv::views::TypedCharRouter router_;
  QWidget window_;
  COrv_Frm_SoFar soFar_;
  COrv_Frm_ScPad pad_;
  COrv_FrmRichView rich_;
};

TEST_F(Routing, ALetterTypedElsewhereLandsInTheScratchPad) {
  soFar_.Edit()->setFocus();  // dictionary mode
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_K);
  EXPECT_EQ(pad_.Edit()->toPlainText().toStdString(), "k");
  EXPECT_EQ(QApplication::focusWidget(), pad_.Edit());
  // An input-method letter goes the same way.
  soFar_.Edit()->setFocus();
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9"));
  QApplication::sendEvent(soFar_.Edit(), &commit);
  EXPECT_EQ(pad_.Edit()->toPlainText().toStdString(), "k\u00e9");
  // Navigation keys are no characters and stay where they are.
  soFar_.Edit()->setFocus();
  QTest::keyClick(soFar_.Edit(), Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), soFar_.Edit());
}

TEST_F(Routing, LetterByLetterModeKeepsItsCharacters) {
  soFar_.OnCommand(COrv_Frm_SoFar::kLetterMode);
  ASSERT_EQ(QApplication::focusWidget(), soFar_.Edit());
  QTest::keyClick(soFar_.Edit(), Qt::Key_A);
  EXPECT_EQ(soFar_.Edit()->toPlainText().toStdString(), "cat");
  EXPECT_TRUE(pad_.Edit()->toPlainText().isEmpty());
}

TEST_F(Routing, AnotherActiveWindowKeepsItsKeys) {
  // A window over the book window (a tool window, a dialog shown without
  // blocking) with a field of its own: what is typed there stays there.
  QWidget other;
  auto* field = new QLineEdit(&other);
  other.resize(200, 60);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  field->setFocus();
  QTest::keyClicks(field, "ok");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->text().toStdString(), "ok");
  EXPECT_TRUE(pad_.Edit()->toPlainText().isEmpty());
}

TEST(RoutingInTheMainWindow, TheActiveBookWindowsScratchPadTakesTheCharacter) {
  // As the program wires it: the application's router with its own way of
  // finding the active book window's panes.
  orv::views::TypedCharRouter router;
  qApp->installEventFilter(&router);
  RecordingDocument doc;
  QMainWindow frame;
  auto* area = new QMdiArea(&frame);
  frame.setCentralWidget(area);
  // Two book windows; the second one is active.
  COrv_Frm_ScPad* pads[2] = {};
  COrv_Frm_SoFar* soFars[2] = {};
  for (int i = 0; i < 2; ++i) {
    auto* child = new QWidget;
    auto* layout = new QVBoxLayout(child);
    soFars[i] = new COrv_Frm_SoFar(child);
    pads[i] = new COrv_Frm_ScPad(child);
    soFars[i]->SetDocument(&doc);
    pads[i]->SetDocument(&doc);
    pads[i]->Edit()->SetIdleDelay(10000);
    layout->addWidget(soFars[i]);
    layout->addWidget(pads[i]);
    area->addSubWindow(child)->show();
  }
  frame.resize(700, 500);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  area->setActiveSubWindow(area->subWindowList().at(1));
  soFars[1]->Edit()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
  qApp->removeEventFilter(&router);
  EXPECT_EQ(pads[1]->Edit()->toPlainText().toStdString(), "q");
  EXPECT_TRUE(pads[0]->Edit()->toPlainText().isEmpty());
}

// A solve in the middle of the learner's sentence opens the comment while
// the rest of the sentence is still being typed ("Anna wohnt in " solves an
// Echomark whose "Berlin." is given). Those letters were lost and the
// first of them closed the comment before it could be read: now they are
// kept for the scratch pad and the comment stays until a character comes
// after a pause, and Escape closes it at any time.
TEST(RoutingInTheMainWindow, ACommentOpenedWhileTypingStaysAndTheLettersTypedAheadReachThePad) {
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by a character after a pause");
    orv::views::TypedCharRouter router;
    qApp->installEventFilter(&router);
    RecordingDocument doc;
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    auto* child = new QWidget;
    auto* layout = new QVBoxLayout(child);
    auto* pad = new COrv_Frm_ScPad(child);
    pad->SetDocument(&doc);
    pad->Edit()->SetIdleDelay(10000);
    layout->addWidget(pad);
    area->addSubWindow(child)->show();
    frame.resize(700, 500);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    pad->Edit()->setFocus();

    std::int64_t now = 0;
    orv::views::ModalTextDialog comments([&now] { return now; });
    TvTextDialogRequest request;
    request.caption = "Comment";
    request.text = "The verb stands in second place.";
    int opened = 0;
    doc.onChange = [&] {
      if (doc.calls.back() != "Check(Anna wohnt in ,1)") return;
      ++opened;
      comments.ShowText(request);
    };
    bool stayedWhileTyped = false, closedByAnswer = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = dynamic_cast<COrv_DlgShowText*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
      dlg->TextControl()->setFocus();
      QApplication::processEvents();
      if (QApplication::focusWidget() != dlg->TextControl()) {
        ADD_FAILURE() << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        dlg->reject();
        return;
      }
      // The rest of the sentence, a letter every 150 ms from the showing.
      for (const QChar c : QString("Berlin.")) {
        now += 150;
        QTest::keyClick(dlg->TextControl(), c.toLatin1());
      }
      QApplication::processEvents();
      stayedWhileTyped = dlg->isVisible();
      now += 2000;  // the learner reads
      if (byEscape) {
        QTest::keyClick(dlg, Qt::Key_Escape);
      } else {
        QTest::keyClick(dlg->TextControl(), Qt::Key_Space);
      }
      QApplication::processEvents();
      closedByAnswer = !dlg->isVisible();
      if (!closedByAnswer) dlg->reject();
    });
    QTest::keyClicks(pad->Edit(), QStringLiteral("Anna wohnt in"));
    QTest::keyClick(pad->Edit(), Qt::Key_Space);
    QApplication::processEvents();
    QApplication::processEvents();
    qApp->removeEventFilter(&router);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(stayedWhileTyped) << "a letter typed ahead closed the comment";
    EXPECT_TRUE(closedByAnswer);
    EXPECT_EQ(pad->Edit()->toPlainText().toStdString(), "Anna wohnt in Berlin.");
  }
}

// Characters typed ahead are kept as typed: a Backspace takes the last one
// back, a Return is a line end; once the learner has paused, the next
// character is an answer and nothing more is kept.
TEST(TextDialog, TypedAheadKeepsItsTextUntilAPause) {
  std::int64_t now = 0;
  COrv_DlgShowText dlg;
  dlg.SetClock([&now] { return now; });
  EXPECT_FALSE(dlg.KeepTypedAhead("a"));  // not shown yet
  dlg.show();
  const struct {
    std::int64_t after;
    const char* typed;
    bool kept;
    const char* ahead;
  } steps[] = {
      {100, "ab", true, "ab"}, {600, "\b", true, "a"}, {699, "\r", true, "a\n"},
      {699, "c", true, "a\nc"}, {700, "d", false, "a\nc"}, {10, "e", false, "a\nc"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.typed);
    now += s.after;
    EXPECT_EQ(dlg.KeepTypedAhead(QString::fromLatin1(s.typed)), s.kept);
    EXPECT_EQ(dlg.TypedAhead().toStdString(), s.ahead);
  }
}

}  // namespace
