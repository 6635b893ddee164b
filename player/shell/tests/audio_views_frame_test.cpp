/*
 * Tests the main frame's audio view windows. It checks that the frame makes the two fragment
 * selectors, the two speech views and the Volume window, hidden and parented to the frame. It
 * checks how keys in them reach the frame's shortcuts or an audio view host, and how the document
 * host shows and fills them. It also checks that F1 in each dialog opens its own help page. A
 * RecordingViewHost logs each call it receives as a line of text, which the tests read back
 * through last().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <filesystem>
#include <memory>

#include "listctl/core/library.h"
#include "platform/win/host_widget.h"
#include "platform/win/window.h"

#include "platform/ui/help_viewer.h"
#include "player/env/html_help.h"

#include "player/audio/frag_selector_dlg.h"
#include "player/audio/speech_view_dlg.h"
#include "player/testing/recording_view_host.h"
#include "player/audio/volume_dlg.h"
#include "platform/riff/wav.h"
#include "platform/testing/test_env.h"
#include "player/shell/main_frame.h"
#include "player/shell/tv_document_windows.h"
#include "player/views/open_tv_dlg.h"

namespace {

// Gives a fixed 1024 by 768 screen and DDE server creation that always returns true. A null host
// leaves the frame without play commands.
FrameServices services(COrv_AudioViewHost* host) {
  FrameServices s;
  s.screen = [] { return QRect(0, 0, 1024, 768); };
  s.createDdeServer = [] { return true; };
  s.audioViews = host;
  return s;
}

TEST(FrameAudioViews, TheFrameMakesTheFiveWindowsHiddenWithTheirIdsAndTitles) {
  RecordingViewHost host;
  host.volumeLeft = 0.4;
  host.volumeRight = 0.6;
  CMainFrame frame(services(&host));
  ASSERT_TRUE(frame.OnCreate());
  struct Row {
    QWidget* window;
    const char* title;
  } rows[] = {
      {frame.FragSelector(189), "Fragment selector"}, {frame.FragSelector(202), "Fragment selector (Rec)"},
      {frame.SpeechView(208), "SpeechView"},          {frame.SpeechView(207), "SpeechView (Rec)"},
      {frame.VolumeWindow(), "Volume"},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.window, nullptr) << r.title;
    EXPECT_EQ(r.window->windowTitle(), r.title);
    EXPECT_FALSE(r.window->isVisible()) << r.title << ": shown only on command";
    EXPECT_EQ(r.window->parentWidget(), &frame) << r.title << ": floats above the frame";
  }
  // As in COrv_PlayViews, 189 and 202 are selectors and 208 and 207 are speech views. Asking for
  // one with the other kind's accessor gives null.
  EXPECT_EQ(frame.FragSelector(208), nullptr);
  EXPECT_EQ(frame.SpeechView(189), nullptr);
  EXPECT_EQ(frame.SpeechView(207)->CtrlId(), 207);
  EXPECT_DOUBLE_EQ(frame.VolumeWindow()->Level(), 0.6) << "the volume the player plays at";

  // The recording's selector reports with its own id.
  COrv_FragSelectorBar& bar = frame.FragSelector(202)->Bar();
  // Dragging the end handle to the middle moves the fragment. rfind at position 0 is a prefix
  // test, so only the id and the 0.0 start are fixed, not the end.
  const int y = bar.TrackRect().center().y();
  viewtest::drag(&bar, {bar.EndX(), y}, {bar.width() / 2, y});
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.last().rfind("fragment 202 0.0 ", 0), 0u) << host.last();
}

TEST(FrameAudioViews, WithoutPlayCommandsKeysInAViewStillRunTheFramesShortcuts) {
  CMainFrame frame(services(nullptr));
  ASSERT_TRUE(frame.OnCreate());
  int runs = 0;
  // 213 is bound here to a counter. With no host, F4 in a speech view must reach it through the
  // frame's command table.
  frame.Commands().Add(213, [&runs] { ++runs; });  // F4
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
  QApplication::sendEvent(frame.SpeechView(208), &f4);
  EXPECT_EQ(runs, 1);
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
  QApplication::sendEvent(frame.VolumeWindow(), &x);
  EXPECT_EQ(runs, 1) << "a key without a shortcut runs nothing";

  RecordingViewHost host;
  // Once a host is set, the same key goes to the host instead, and the frame's command stays at
  // one run.
  frame.SetAudioViewHost(&host);
  QApplication::sendEvent(frame.FragSelector(189), &f4);
  EXPECT_EQ(host.last(), "key F4") << "another host takes the keys over";
  EXPECT_EQ(runs, 1);
}

TEST(FrameAudioViews, TheDocumentShowsAndFillsTheFramesWindows) {
  RecordingViewHost host;
  CMainFrame frame(services(&host));
  ASSERT_TRUE(frame.OnCreate());
  const std::filesystem::path wave = tvtest::sandbox().base / "mark.wav";
  ASSERT_FALSE(plat::riff::writeWavFile(wave, plat::riff::WavFormat::pcm(11025, 16, 1), std::string(4000, '\x20')));
  MainFrameDocumentHost doc(frame, nullptr);

  doc.ShowSpeechView(true, wave, {40, 60}, 40, 100);
  COrv_SpeechViewDlg* view = frame.SpeechView(208);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->Path(), wave);
  EXPECT_EQ(view->SegmentCount(), 2);
  // 4000 bytes of 16-bit mono are 2000 samples, and the expected 800 is 40 per cent of them.
  EXPECT_EQ(view->OverviewPane().SelectionStart(), 800);
  doc.ShowFragmentSelector(false, 25, 75);
  EXPECT_FALSE(frame.FragSelector(189)->isVisible());
  float start = 0, end = 0;
  frame.FragSelector(189)->Bar().GetFragmentPercent(&start, &end);
  EXPECT_NEAR(start, 25, 0.5) << "the fragment is taken while hidden";
  EXPECT_NEAR(end, 75, 0.5);
  doc.ShowVolumeWindow(true);
  EXPECT_TRUE(frame.VolumeWindow()->isVisible());

  doc.HideViewWindows();
  // Every one of the five ids must name a window, as the result is dereferenced. An id that is no
  // view, such as 5, gives null.
  for (int id : {189, 202, 207, 208, 218}) EXPECT_FALSE(frame.AudioViewWindow(id)->isVisible()) << id;
  EXPECT_EQ(frame.AudioViewWindow(5), nullptr);
}

// A catalogue with nothing installed, for the help key.
class NoBooks : public orv::views::CatalogueSource {
 public:
  // An empty catalogue lets the dialog open without any installed book.
  std::vector<orv::views::CatalogueBook> ReadBooks() override { return {}; }
  bool RemoveBook(const std::string&) override { return false; }
  bool CanRemove() override { return true; }
};

// F1 in every window that has a page of its own shows that page, wherever
// the focus is in it: in the catalogue the focus is in a list, which takes
// every other key.
TEST(FrameAudioViews, F1InEveryDialogShowsItsPageOfTheEnglishHelp) {
  plat::ui::RecordingHelpViewer viewer;
  plat::ui::ScopedHelpViewer scoped(viewer);
  COrv_HtmlHelp help;
  help.SetHelpFile(TV_TEST_ENGLISH_HELP);
  FrameServices withHelp = services(nullptr);
  withHelp.help = &help;
  CMainFrame frame(withHelp);
  ASSERT_TRUE(frame.OnCreate());
  static int module;
  // LibraryEntry gets a static's address as its handle and must report 1 on attach. The same
  // handle is detached at the end, after the dialog.
  ASSERT_EQ(lindra::LibraryEntry(reinterpret_cast<plat::win::HINSTANCE>(&module), lindra::DLL_PROCESS_ATTACH), 1);
  NoBooks none;
  auto dialog = std::make_unique<orv::views::COrv_OpenTvDlg>(&frame, &none);
  orv::views::COrv_OpenTvDlg& catalogue = *dialog;
  catalogue.SetHelp(&frame.Help());
  // The catalogue's title list, where its focus starts.
  plat::win::HostWidget* titles = nullptr;
  // The title list is a native window inside a HostWidget. The wrapper whose host window is the
  // list's parent is the Qt widget that can take the focus.
  for (QWidget* w : catalogue.findChildren<QWidget*>())
    if (auto* host = dynamic_cast<plat::win::HostWidget*>(w);
        host != nullptr && host->hostWindow() == plat::win::GetParent(catalogue.TitleList()))
      titles = host;
  ASSERT_NE(titles, nullptr);
  struct Row {
    QWidget* window;
    QWidget* focus;  // none: the window's own focus, or the window
    const char* page;
  } rows[] = {{frame.FragSelector(202), nullptr, "fragment.htm"},
              {frame.SpeechView(207), nullptr, "usingspeechview.htm"},
              {frame.VolumeWindow(), nullptr, "volume.htm"},
              {&catalogue, titles, "openremove.htm"}};
  for (const Row& r : rows) {
    viewer.clear();
    r.window->show();
    QApplication::setActiveWindow(r.window);
    ASSERT_EQ(QApplication::activeWindow(), r.window) << r.page;
    if (r.focus != nullptr) r.focus->setFocus(Qt::OtherFocusReason);
    // With no focus widget, the key goes to the window itself.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : r.window;
    EXPECT_EQ(focus->window(), r.window) << r.page;
    if (r.focus != nullptr) {
      EXPECT_EQ(focus, r.focus) << r.page;
      // Both the Qt focus and the native focus must be on the list before F1 is sent.
      EXPECT_EQ(plat::win::GetFocus(), catalogue.TitleList()) << "the list itself has the focus";
    }
    QTest::keyClick(focus, Qt::Key_F1);
    ASSERT_EQ(viewer.requests().size(), 1u) << r.page;
    EXPECT_EQ(viewer.requests()[0].command, plat::ui::HelpCommand::Topic);
    EXPECT_EQ(plat::ui::parseHelpAddress(viewer.requests()[0].target).topic, r.page);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TV_TEST_ENGLISH_HELP) / r.page))
        << r.page << " is missing from the English help";
    r.window->hide();
  }
  dialog.reset();  // its lists go before their window class
  lindra::LibraryEntry(reinterpret_cast<plat::win::HINSTANCE>(&module), lindra::DLL_PROCESS_DETACH);
}

}  // namespace
