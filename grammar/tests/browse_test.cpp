// The HTML view offscreen: the index shown first, links followed through
// the page store, and the view's own history.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>
#include <functional>
#include <memory>

#include "grammar/brindle_browse.h"
#include "platform/testing/paste_cases.h"
#include "tools/pages/page_fixture.h"
#include "platform/ui/recording_sink.h"

namespace fs = std::filesystem;
using brindletest::PageFolder;

namespace {

// Members are built in declaration order, so the folder and the recording sink exist before make
// runs in the constructor body. The view is destroyed first, and the view owns the store handed to
// it.
struct ViewFixture {
  // The given pages replace the fixture's own; the default constructor keeps the fixture's pages.
  explicit ViewFixture(const std::map<std::string, std::string>& pages) : folder(pages) { make(); }
  ViewFixture() { make(); }
  void make() {
    auto store = std::make_unique<CBrindlePageStore>(folder.work, folder.program);
    // nullopt means the store was set up. Any value is a failure, which is recorded without
    // stopping, so the view is still built.
    EXPECT_EQ(store->SetUp(), std::nullopt);
    view = std::make_unique<CBrindleBrowse>(std::move(store));
    view->resize(500, 400);
    view->show();
  }
  // Clicks the link whose text is `text`.
  void click(const QString& text) {
    // Clicks the middle of the first match: a match covering positions 10 to 15 gives (10+15)/2 =
    // 12 with integer division. The cursor rectangle there turns that position into a point in the
    // viewport.
    const QTextCursor found = view->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(view->document());
    at.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QPoint point = view->cursorRect(at).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
  }
  bool shows(const char* text) const { return view->toPlainText().contains(QString::fromUtf8(text)); }

  PageFolder folder;
  // Keeps the boxes the view would show so a test can count them and read their texts; scoped
  // installs it for the fixture's lifetime.
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped{sink};
  std::unique_ptr<CBrindleBrowse> view;
};

TEST(BrowseTest, ShowsTheIndexFollowsLinksAndGoesBackAndForward) {
  ViewFixture f;
  f.view->OnInitialUpdate();
  EXPECT_TRUE(f.shows("Grammar index"));
  EXPECT_FALSE(f.view->CanGoBack());

  f.click("Verbs");
  ASSERT_TRUE(f.shows("Verbs")) << f.view->toPlainText().toStdString();
  EXPECT_FALSE(f.shows("Grammar index"));
  // The source is the page's path in the working folder, even though the working copy is deleted
  // once it has been shown.
  EXPECT_EQ(f.view->source().toLocalFile().toStdString(), (f.folder.work / "0012.htm").string());
  // Shown, the page's working copy is gone; the index and the pictures stay.
  EXPECT_FALSE(fs::exists(f.folder.work / "0012.htm"));
  EXPECT_TRUE(fs::exists(f.folder.work / "0000.htm"));
  EXPECT_TRUE(fs::exists(f.folder.work / "Images" / "0012a.png"));

  // OnCommand returns true for commands the view handles. An id it does not handle gives false, as
  // checked below.
  EXPECT_TRUE(f.view->OnCommand(CBrindleBrowse::ID_GO_BACK));
  EXPECT_TRUE(f.shows("Grammar index"));
  EXPECT_TRUE(f.view->CanGoForward());
  EXPECT_TRUE(f.view->OnCommand(CBrindleBrowse::ID_GO_FORWARD));
  EXPECT_TRUE(f.shows("Verbs"));
  EXPECT_FALSE(fs::exists(f.folder.work / "0012.htm"));

  // Refresh unpacks the current page again; home shows the index.
  EXPECT_TRUE(f.view->OnCommand(CBrindleBrowse::ID_REFRESH));
  EXPECT_TRUE(f.shows("Verbs"));
  EXPECT_TRUE(f.view->OnCommand(CBrindleBrowse::ID_GO_HOME));
  EXPECT_TRUE(f.shows("Grammar index"));
  EXPECT_FALSE(f.view->CanGoForward());
  EXPECT_FALSE(f.view->OnCommand(57601));
  EXPECT_TRUE(f.sink.boxes().empty());
}

TEST(BrowseTest, ARefusedNavigationLeavesThePageAndTheHistory) {
  // The first link climbs out of the working folder. The view must refuse it, show one error box
  // and leave both the page and the history unchanged.
  ViewFixture f({{"0000", "<html><body><p><a href=\"../../victim.htm\">Away</a> "
                          "<a href=\"0012.htm\">Verbs</a></p></body></html>"},
                 {"0012", "<html><body><p>Verbs page</p></body></html>"}});
  // The file sits where the link could lead, and its content "mine" must survive the click.
  const fs::path victim = f.folder.temp.parent_path() / "victim.htm";
  tvtest::writeFile(victim, "mine");
  f.view->OnInitialUpdate();
  f.click("Away");
  ASSERT_EQ(f.sink.boxes().size(), 1u);
  EXPECT_EQ(f.sink.last().request.text, "Error loading a grammar page");
  EXPECT_TRUE(f.shows("Away"));
  EXPECT_FALSE(f.view->CanGoBack());
  EXPECT_EQ(tvtest::readFile(victim), "mine");

  // A page that fails to unpack (no page, no "missing page" page) is not
  // entered in the history either.
  f.sink.clear();
  // Without the packed page, unpacking 0012 fails.
  fs::remove(f.folder.gramm / "0012.cht");
  f.click("Verbs");
  EXPECT_EQ(f.sink.last().request.text, "Error loading a grammar page");
  EXPECT_TRUE(f.shows("Away"));
  EXPECT_FALSE(f.view->CanGoBack());
}

TEST(BrowseTest, NavigateTakesPathsAndUrlsWithAnchors) {
  ViewFixture f;
  // A plain path with an anchor keeps the anchor as the source's fragment, and a file URL is taken
  // as well. The second navigation is what makes going back possible.
  f.view->Navigate((f.folder.work / "0012.htm").string() + "#part2");
  EXPECT_TRUE(f.shows("Verbs"));
  EXPECT_EQ(f.view->source().fragment().toStdString(), "part2");
  f.view->Navigate("file://" + (f.folder.work / "0000.htm").string());
  EXPECT_TRUE(f.shows("Grammar index"));
  EXPECT_TRUE(f.view->CanGoBack());
  EXPECT_TRUE(f.sink.boxes().empty());
}

}  // namespace

namespace {

TEST(BrowseTest, TextSizeCommandsScaleTheText) {
  ViewFixture f;
  f.view->OnInitialUpdate();
  const qreal normal = f.view->font().pointSizeF();
  // The commands set fixed levels rather than stepping: from smallest (0), larger gives 3, not 1.
  // The order is chosen so every step changes the font size.
  const std::vector<std::pair<int, int>> cases = {
      {CBrindleBrowse::ID_TEXT_LARGEST, 4}, {CBrindleBrowse::ID_TEXT_SMALLEST, 0}, {CBrindleBrowse::ID_TEXT_LARGER, 3},
      {CBrindleBrowse::ID_TEXT_SMALLER, 1}, {CBrindleBrowse::ID_TEXT_MEDIUM, 2},
  };
  qreal previous = normal;
  for (const auto& [command, level] : cases) {
    EXPECT_TRUE(f.view->OnCommand(command));
    EXPECT_EQ(f.view->TextSize(), level);
    EXPECT_NE(f.view->font().pointSizeF(), previous) << command;
    previous = f.view->font().pointSizeF();
  }
  // The sequence ends on medium (2), which matches the size before any command, so the view starts
  // at medium.
  EXPECT_DOUBLE_EQ(f.view->font().pointSizeF(), normal);
  EXPECT_TRUE(f.shows("Grammar index"));
}

// The page view is read-only: no paste (the clipboard empty, its owner
// gone, text) and no drop (text, files) changes the page, moves to
// another, or takes the program down.
TEST(BrowseTest, PastesAndDropsLeaveThePageAsItIs) {
  ViewFixture f;
  f.view->OnInitialUpdate();
  const QString page = f.view->toPlainText();
  const QUrl source = f.view->source();
  for (const tvtest::PasteCase& c : tvtest::pasteCases()) {
    const auto& make = c.make;
    SCOPED_TRACE(c.name);
    // QClipboard takes ownership of the data it is given, so make builds a new object for every
    // use.
    QApplication::clipboard()->setMimeData(make());
    QTest::keyClick(f.view.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f.view.get(), Qt::Key_Insert, Qt::ShiftModifier);
    // Middle-click pastes the selection clipboard, which only some platforms support.
    if (QApplication::clipboard()->supportsSelection()) {
      QApplication::clipboard()->setMimeData(make(), QClipboard::Selection);
      QTest::mouseClick(f.view->viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
    }
    // The drag and drop events do not own their data, so the unique_ptr keeps it alive through
    // both events and frees it afterwards.
    std::unique_ptr<QMimeData> data(make());
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &enter);
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view->viewport(), &dropped);
    // Both the text and the source are compared, so neither a change to the page nor a move to
    // another page goes unnoticed.
    EXPECT_TRUE(f.view->toPlainText() == page);
    EXPECT_EQ(f.view->source(), source);
  }
  EXPECT_TRUE(f.sink.boxes().empty());
}

}  // namespace
