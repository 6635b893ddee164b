// The menus of an open book's window worked by keys alone, with the
// application's typed-character routing in place: Alt and a title's letter
// open a menu, the arrows and Return or an entry's letter choose, Escape
// closes, and nothing of it reaches the scratch pad. Keys go in through the
// window, as the platform delivers them, so an open popup gets them first.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "player/shell/main_frame.h"
#include "player/testing/document_fixture.h"
#include "player/views/sc_pad_edit.h"
#include "player/views/typed_char_router.h"

namespace {

using namespace tvtools::book;

Book twoSentences() {
  Book b;
  b.code = "DEMO";
  b.title = "Demo book";
  for (int i = 1; i <= 2; ++i) {
    Echomark e;
    e.wordText = "sentence number " + std::to_string(i) + ".";
    e.normalWav = makeWav(100, {});
    b.echomarks.push_back(e);
  }
  return b;
}

// The letter that an "&" marks in a caption, upper case; 0 when none.
QChar mnemonicOf(const QString& caption) {
  const int key = QKeySequence::mnemonic(caption)[0].toCombined() & 0xFFFF;
  return key == 0 ? QChar() : QChar(key).toUpper();
}

Qt::Key keyOf(QChar letter) { return static_cast<Qt::Key>(Qt::Key_A + (letter.toUpper().unicode() - 'A')); }

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class MenuKeys : public doctest::DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    qApp->installEventFilter(&router_);
    doctest::installBook(twoSentences());
    FrameServices s;
    s.screen = [] { return QRect(0, 0, 1600, 1200); };
    s.createDdeServer = [] { return true; };
    frame_ = std::make_unique<CMainFrame>(s);
    ASSERT_TRUE(frame_->OnCreate());
    frame_->FrameState().SetLoggedIn(1);
    frame_->resize(1024, 768);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
    ASSERT_TRUE(frame_->OpenTalvane("DEMO"));
    settle();
    pad_ = frame_->findChild<COrv_ScPadEdit*>();
    ASSERT_NE(pad_, nullptr);
  }
  void TearDown() override {
    qApp->removeEventFilter(&router_);
    frame_.reset();
  }

  // A key as the window system hands it to the program.
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(frame_->windowHandle(), key, mods);
    settle();
  }
  std::string padText() const { return pad_->toPlainText().toStdString(); }

  orv::views::TypedCharRouter router_;
  std::unique_ptr<CMainFrame> frame_;
  COrv_ScPadEdit* pad_ = nullptr;
};

TEST_F(MenuKeys, EveryMenuChoosesByReturnAndByLetterAndThePadKeepsItsText) {
  // The learner's words, typed into the pad from the book window.
  pad_->setFocus();
  for (Qt::Key k : {Qt::Key_O, Qt::Key_N, Qt::Key_E}) press(k);
  ASSERT_EQ(padText(), "one");

  const QList<QAction*> titles = frame_->menuBar()->actions();
  ASSERT_GE(titles.size(), 5);  // File, Text, Tools, Audio, Help
  for (QAction* title : titles) {
    QMenu* menu = title->menu();
    if (menu == nullptr) continue;
    SCOPED_TRACE(title->text().toStdString());
    const QChar opener = mnemonicOf(title->text());
    ASSERT_FALSE(opener.isNull()) << "a menu title without a letter";

    // The entries that run a command: each is recorded instead, and
    // enabled, so that the keys alone decide what runs.
    std::vector<int> chosen;
    QAction* byReturn = nullptr;
    QAction* byLetter = nullptr;
    QString letters;
    for (QAction* a : menu->actions()) letters += mnemonicOf(a->text());
    for (QAction* a : menu->actions()) {
      const int id = frame_->Commands().IdOf(a);
      if (id == 0 || a->menu() != nullptr) continue;
      frame_->Commands().Add(id, [&chosen, id] { chosen.push_back(id); },
                             [] { return COrv_CommandTable::State{true, false}; });
      // The last entry is reached by the arrows, the first with a letter
      // of its own by that letter.
      byReturn = a;
      const QChar m = mnemonicOf(a->text());
      if (byLetter == nullptr && !m.isNull() && letters.count(m) == 1) byLetter = a;
    }
    ASSERT_NE(byReturn, nullptr);

    // Open, walk down to the entry, Return.
    press(keyOf(opener), Qt::AltModifier);
    ASSERT_EQ(QApplication::activePopupWidget(), menu) << "Alt+" << opener.toLatin1() << " opened no menu";
    // A letter that marks no entry, and Backspace: the menu stays and
    // the pad keeps its text.
    QChar stray;
    for (char c = 'Z'; c >= 'A' && stray.isNull(); --c)
      if (!letters.contains(QChar(c))) stray = QChar(c);
    press(keyOf(stray));
    press(Qt::Key_Backspace);
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(padText(), "one") << "a key typed in the open menu reached the pad";
    for (int i = 0; i < menu->actions().size() && menu->activeAction() != byReturn; ++i) press(Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), byReturn);
    press(Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<int>{frame_->Commands().IdOf(byReturn)});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(padText(), "one") << "Return in the menu reached the pad";

    // Open again and choose by the entry's letter.
    if (byLetter != nullptr) {
      chosen.clear();
      press(keyOf(opener), Qt::AltModifier);
      ASSERT_EQ(QApplication::activePopupWidget(), menu);
      press(keyOf(mnemonicOf(byLetter->text())));
      EXPECT_EQ(chosen, std::vector<int>{frame_->Commands().IdOf(byLetter)}) << byLetter->text().toStdString();
      EXPECT_EQ(padText(), "one");
    }

    // Open, then Escape twice: the menu closes, then the bar lets go;
    // a letter typed while the bar is still walked by keys goes nowhere.
    press(keyOf(opener), Qt::AltModifier);
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    press(keyOf(stray));
    EXPECT_EQ(padText(), "one") << "a key typed while the menu bar was walked reached the pad";
    press(Qt::Key_Escape);
    pad_->setFocus();
    settle();
  }

  // The pad still takes what is typed in the book window.
  press(Qt::Key_S);
  EXPECT_EQ(padText(), "ones");
}

}  // namespace
