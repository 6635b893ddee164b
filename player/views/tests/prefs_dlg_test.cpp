// The preferences dialog over a recording host: what each set of changed
// settings writes and tells the frame, and in which order; the locks of the
// administration and data-path pages; pages made once; page controls that
// change their settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/fault.h"
#include "platform/registry/registry.h"
#include "platform/testing/focus_walk.h"
#include "platform/testing/paste_cases.h"
#include "platform/testing/test_env.h"
#include "platform/ui/message_box.h"
#include "platform/ui/recording_sink.h"
#include "player/env/environment.h"
#include "player/views/prefs_dlg.h"
#include "player/views/prefs_page.h"
#include "shared/language/language_settings.h"
#include "shared/language/orv_language.h"
#include "shared/skin/orv_skin_frame.h"
#include "shared/buttons/button_host.h"
#include "shared/buttons/orv_button.h"

using namespace orv::views;

namespace {

class RecordingHost : public PrefsHost {
 public:
  std::vector<std::string> calls;
  std::string dataPath = "/data/old";
  std::string user = "anna";
  bool admin = false;
  bool open = false;
  bool markWorks = true;

  int InterfaceLanguage() override { return 0; }
  int HelpLanguage() override { return 0; }
  std::uint32_t Value(int n) override { return n == 16 ? 3 : n == 19 ? 1 : 0; }
  std::string Text(int n) override { return n == 33 ? dataPath : n == 36 ? user : std::string(); }
  StoreFault StoreValue(int n, std::uint32_t v) override {
    log("store " + std::to_string(n) + "=" + std::to_string(v));
    return {};
  }
  StoreFault StoreText(int n, const std::string& t) override {
    if (n == 33) dataPath = t;
    log("store " + std::to_string(n) + "=" + t);
    return {};
  }
  StoreFault StoreInterfaceLanguage(int i) override {
    log("store interface " + std::to_string(i));
    return {};
  }
  StoreFault StoreHelpLanguage(int i) override {
    log("store help " + std::to_string(i));
    return {};
  }
  bool MarkDataPathInUse(bool on) override {
    log(std::string("mark ") + (on ? "on " : "off ") + dataPath);
    return !on || markWorks || dataPath == "/data/old";
  }
  bool HasAdminAccount() override { return admin; }
  std::vector<std::string> alternatives{"/media/books"};
  std::vector<std::string> AltSources() override { return alternatives; }
  bool StoreAltSources(const std::vector<std::string>& folders) override {
    std::string all;
    for (const auto& f : folders) all += (all.empty() ? "" : ",") + f;
    log("store 34=" + all + " beside " + dataPath);
    if (!storeWorks) return false;
    alternatives = folders;
    return true;
  }
  bool storeWorks = true;
  void FrameInterfaceLanguage(int i) override { log("frame interface " + std::to_string(i)); }
  void FrameHelpLanguage(int i) override { log("frame help " + std::to_string(i)); }
  void ApplySetting(int n, const void* v) override {
    if (n == 33) {
      log("apply 33 " + std::string(static_cast<const char*>(v)));
      user = "";  // the log-in after a new data path
    } else {
      log("apply " + std::to_string(n) + " " + std::to_string(*static_cast<const std::uint32_t*>(v)));
      if (n == 35) user = "bert";
    }
  }
  std::string CurrentUser() override { return user; }
  bool IsTalvaneOpen() override { return open; }

 private:
  void log(std::string s) { calls.push_back(std::move(s)); }
};

using V = COrv_PrefsDlg::Value;

// A host whose stored interface language is the one the language object
// reads, as the program's store is.
class LanguageHost : public RecordingHost {
 public:
  StoreFault StoreInterfaceLanguage(int i) override {
    tv::language::languageSettings().setLastInterfaceLanguage(i);
    return {};
  }
};

// A new interface language applied from the dialog renames the open
// dialog at once: its caption, its buttons and its frame's close button.
TEST(PrefsDlg, ANewInterfaceLanguageRenamesTheOpenDialog) {
  const auto module = tvtest::sandbox().base / "Orv_MLFRE.res";
  tvtest::writeFile(module, "TVRES 1\nstring 20400 Préférences\nstring 20449 Annuler\nstring 20402 Appliquer\n"
                            "string 1 Fermer\n");
  tv::language::setModuleLocator([module](std::string_view name) {
    return name == "Orv_MLFRE.DLL" ? module : std::filesystem::path();
  });
  tv::language::languageSettings().setLastInterfaceLanguage(0);
  LanguageHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.show();
  EXPECT_EQ(dlg.CancelButton()->text().toStdString(), "Cancel");
  EXPECT_EQ(dlg.Skin().CloseButton().ToolTipText(), "Close");
  ASSERT_TRUE(dlg.SetSetting(1, V{std::uint32_t{1}}, true));
  dlg.OnApply();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Préférences");
  EXPECT_EQ(dlg.Skin().Caption().toStdString(), "Préférences");
  EXPECT_EQ(dlg.CancelButton()->text().toStdString(), "Annuler");
  EXPECT_EQ(dlg.ApplyButton()->ToolTipText(), "Appliquer");
  EXPECT_EQ(dlg.Skin().CloseButton().ToolTipText(), "Fermer");
  tv::language::languageSettings().setLastInterfaceLanguage(0);
  tv::language::setModuleLocator({});
}

TEST(PrefsDlg, EachMarkedSetWritesAndTellsTheFrameInKeyOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, V>> changes;
    bool cancel;
    std::vector<std::string> calls;
  } cases[] = {
      {"data path and user: the path only, in order",
       {{35, V{std::uint32_t{4}}}, {33, V{std::string("/data/new")}}},
       false,
       {"mark off /data/old", "store 33=/data/new", "mark on /data/new", "apply 33 /data/new"}},
      {"user", {{35, V{std::uint32_t{4}}}}, false, {"apply 35 4"}},
      {"user ticked, then unticked: no log-in", {{35, V{std::uint32_t{0}}}}, false, {}},
      {"interface language",
       {{1, V{std::uint32_t{2}}}},
       false,
       {"store interface 2", "frame interface 2"}},
      {"jingle file: the store only", {{5, V{std::string("/s/j.wav")}}}, false, {"store 5=/s/j.wav"}},
      {"32: nothing", {{32, V{std::uint32_t{1}}}}, false, {}},
      {"a numbered setting", {{7, V{std::uint32_t{1}}}}, false, {"store 7=1", "apply 7 1"}},
      {"two numbered settings: ascending", {{25, V{std::uint32_t{0}}}, {3, V{std::uint32_t{1}}}}, false,
       {"store 3=1", "apply 3 1", "store 25=0", "apply 25 0"}},
      {"nothing", {}, false, {}},
      {"cancel", {{7, V{std::uint32_t{1}}}, {33, V{std::string("/x")}}}, true, {}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    COrv_PrefsDlg dlg(nullptr, &host);
    for (const auto& [n, v] : c.changes) ASSERT_TRUE(dlg.SetSetting(n, v, true)) << c.name << " " << n;
    if (c.cancel) dlg.reject();
    else dlg.accept();
    EXPECT_EQ(host.calls, c.calls) << c.name;
  }
}

TEST(PrefsDlg, TheUserNameFollowsTheFrameAfterASave) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  EXPECT_EQ(dlg.GetText(36), "anna");
  dlg.SetSetting(35, V{std::uint32_t{4}}, true);
  dlg.OnApply();
  EXPECT_EQ(dlg.GetText(36), "bert");
  EXPECT_FALSE(dlg.ApplyButton()->IsEnabled());
  host.calls.clear();
  dlg.OnApply();
  EXPECT_TRUE(host.calls.empty()) << "each handled entry is unmarked";
  EXPECT_TRUE(dlg.SetSetting(36, V{std::string("x")}, true));
  dlg.OnApply();
  EXPECT_TRUE(host.calls.empty()) << "36 is never saved";
}

TEST(PrefsDlg, ADataPathThatCannotBeUsedKeepsTheOldOne) {
  RecordingHost host;
  host.markWorks = false;
  plat::ui::RecordingSink boxes{std::vector<int>{}};
  plat::ui::ScopedSink sink(boxes);
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.SetSetting(33, V{std::string("/data/new")}, true);
  dlg.OnApply();
  EXPECT_EQ(host.dataPath, "/data/old");
  EXPECT_EQ(dlg.GetText(33), "/data/old");
  EXPECT_EQ(boxes.boxes().size(), 1u);
  for (const auto& call : host.calls) EXPECT_EQ(call.find("apply 33"), std::string::npos) << call;
}

TEST(PrefsDlg, SettingsOutsideTheMapOrOfTheWrongKindAreRefused) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  EXPECT_FALSE(dlg.SetSetting(0, V{std::uint32_t{1}}, true));
  EXPECT_FALSE(dlg.SetSetting(37, V{std::uint32_t{1}}, true));
  EXPECT_FALSE(dlg.SetSetting(33, V{std::uint32_t{1}}, true));
  EXPECT_FALSE(dlg.SetSetting(7, V{std::string("1")}, true));
  EXPECT_FALSE(dlg.ApplyButton()->IsEnabled());
  // A setting the store never held is loaded with its default and kept.
  ASSERT_NE(dlg.GetSetting(30), nullptr);
  EXPECT_TRUE(dlg.SetSetting(30, V{std::uint32_t{1}}, true));
  EXPECT_TRUE(dlg.ApplyButton()->IsEnabled());
}

TEST(PrefsDlg, LockedGroupsShowWhyAndStayClosed) {
  struct Case {
    bool admin, open;
    int page;
    bool shown;
    std::string message;
  } cases[] = {
      {true, false, 11, false, "This Player is currently under the control"},
      {true, false, 13, false, "This Player is currently under the control"},
      {false, true, 11, false, "This settings group cannot be modified while a Talvane is still open"},
      {false, true, 12, false, "This settings group cannot be modified while a Talvane is still open"},
      {false, true, 13, true, ""},
      {true, true, 5, true, ""},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.admin = c.admin;
    host.open = c.open;
    plat::ui::RecordingSink boxes{std::vector<int>{}};
    plat::ui::ScopedSink sink(boxes);
    COrv_PrefsDlg dlg(nullptr, &host);
    EXPECT_EQ(dlg.SelectPage(c.page), c.shown) << c.page;
    // The reason stands in place of the controls; no box interrupts.
    EXPECT_TRUE(boxes.boxes().empty()) << c.page;
    EXPECT_EQ(dlg.ShownRefusal().toStdString().rfind(c.message, 0), 0u) << dlg.ShownRefusal().toStdString();
    EXPECT_EQ(dlg.ShownRefusal().isEmpty(), c.message.empty());
    EXPECT_EQ(dlg.Page(c.page) != nullptr, c.shown) << "a locked page is not made";
  }
}

TEST(PrefsDlg, APageIsMadeOnceAndItsControlsChangeTheirSettings) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  EXPECT_EQ(dlg.PagesMade(), 0);
  ASSERT_TRUE(dlg.SelectPage(5));
  ASSERT_TRUE(dlg.SelectPage(6));
  ASSERT_TRUE(dlg.SelectPage(5));
  EXPECT_EQ(dlg.PagesMade(), 2);
  EXPECT_FALSE(dlg.SelectPage(0)) << "a group has no page";
  EXPECT_FALSE(dlg.Page(5)->isVisibleTo(&dlg));
  // Back from a group to the page shown before it.
  ASSERT_TRUE(dlg.SelectPage(5));
  EXPECT_TRUE(dlg.Page(5)->isVisibleTo(&dlg));

  COrv_PrefsPage* general = dlg.Page(5);
  auto* pause = qobject_cast<QSpinBox*>(general->ControlOf(16));
  auto* speech = qobject_cast<QCheckBox*>(general->ControlOf(19));
  ASSERT_TRUE(pause && speech);
  EXPECT_EQ(pause->value(), 3);
  EXPECT_TRUE(speech->isChecked());
  pause->setValue(75);  // beyond the range: held at 60
  speech->setChecked(false);
  auto* speed = qobject_cast<QComboBox*>(dlg.Page(6)->ControlOf(8));
  ASSERT_TRUE(speed);
  speed->setCurrentIndex(0);
  emit speed->activated(0);
  dlg.accept();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"store 8=4294967295", "apply 8 4294967295", "store 16=60",
                                                   "apply 16 60", "store 19=0", "apply 19 0"}));
}

// Every control of every page, changed as the learner changes it, reaches
// its own setting: stored and applied by the frame on Apply.
TEST(PrefsDlg, EveryControlOfEveryPageChangesItsOwnSetting) {
  const auto jingle = std::filesystem::temp_directory_path() / "prefs_every_jingle.wav";
  std::fclose(std::fopen(jingle.c_str(), "w"));
  using K = COrv_PrefsPage::Kind;
  int changed = 0;
  for (int page : {5, 6, 7, 8, 9, 4, 3, 11, 12, 13}) {
    for (const COrv_PrefsPage::Control& c : PrefsPageControls(page)) {
      if (c.kind == K::kShowText || c.kind == K::kDataPath) continue;  // read-only; the data-path dialog's own
      SCOPED_TRACE(::testing::Message() << "page " << page << " key " << c.key);
      RecordingHost host;
      COrv_PrefsDlg dlg(nullptr, &host);
      ASSERT_TRUE(dlg.SelectPage(page));
      QWidget* w = dlg.Page(page)->ControlOf(c.key);
      ASSERT_NE(w, nullptr);
      const std::uint32_t before = dlg.GetValue(c.key);
      std::string value;  // the new value as the host logs it
      switch (c.kind) {
        case K::kCheck:
          qobject_cast<QCheckBox*>(w)->click();
          value = before ? "0" : "1";
          break;
        case K::kNumber:
          qobject_cast<QSpinBox*>(w)->stepUp();
          value = std::to_string(before + 1);
          break;
        case K::kSpeed:
        case K::kLanguage: {
          auto* combo = qobject_cast<QComboBox*>(w);
          ASSERT_GE(combo->count(), 2);
          const int i = (combo->currentIndex() + 1) % combo->count();
          combo->setCurrentIndex(i);
          emit combo->activated(i);
          value = std::to_string(static_cast<std::uint32_t>(combo->itemData(i).toInt()));
          break;
        }
        case K::kSoundFile: {
          auto* edit = qobject_cast<QLineEdit*>(w);
          edit->clear();
          QTest::keyClicks(edit, QString::fromStdString(jingle.string()));
          value = jingle.string();
          break;
        }
        case K::kFolderList:
          qobject_cast<QPlainTextEdit*>(w)->setPlainText("/srv/more");
          value = "/srv/more";
          break;
        default:
          break;
      }
      EXPECT_TRUE(dlg.ApplyButton()->IsEnabled());
      dlg.OnApply();
      const std::string n = std::to_string(c.key);
      std::vector<std::string> expected;
      if (c.key == 1) expected = {"store interface " + value, "frame interface " + value};
      else if (c.key == 2) expected = {"store help " + value, "frame help " + value};
      else if (c.key == 5) expected = {"store 5=" + value};
      else if (c.key == 34) expected = {"store 34=" + value + " beside /data/old"};
      else if (c.key == 35) expected = {"apply 35 1"};
      else expected = {"store " + n + "=" + value, "apply " + n + " " + value};
      EXPECT_EQ(host.calls, expected);
      ++changed;
    }
  }
  EXPECT_EQ(changed, 33) << "every editable control was reached";
  std::filesystem::remove(jingle);
}

// Page 11's request to log in as another user is served once: the frame
// logs in, the page shows the new user and the box is clear again.
TEST(PrefsDlg, LoggingInAgainFromTheDataPathPage) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  ASSERT_TRUE(dlg.SelectPage(11));
  auto* again = qobject_cast<QCheckBox*>(dlg.Page(11)->ControlOf(35));
  auto* user = qobject_cast<QLabel*>(dlg.Page(11)->ControlOf(36));
  ASSERT_TRUE(again && user);
  EXPECT_EQ(user->text(), "anna");
  again->click();
  dlg.OnApply();
  EXPECT_EQ(host.calls, std::vector<std::string>{"apply 35 1"});
  EXPECT_EQ(user->text(), "bert");
  EXPECT_FALSE(again->isChecked());
  host.calls.clear();
  dlg.OnApply();
  EXPECT_TRUE(host.calls.empty());
}

// The jingle file is taken as it is typed, so that Apply and OK, which
// leave the focus in the field, save what the learner sees: a file that
// exists, or none (the program's own jingle). A name that is no file is
// marked, not taken, and the field goes back to the stored name when left.
TEST(PrefsDlg, TheJingleFileIsTakenAsTypedWhenItExistsOrIsCleared) {
  const auto file = std::filesystem::temp_directory_path() / "prefs_jingle.wav";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.show();
  ASSERT_TRUE(dlg.SelectPage(7));
  auto* edit = qobject_cast<QLineEdit*>(dlg.Page(7)->ControlOf(5));
  ASSERT_TRUE(edit);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("/no/such/file.wav"));
  EXPECT_EQ(dlg.GetText(5), "");
  EXPECT_FALSE(dlg.ApplyButton()->IsEnabled());
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red)) << "the name is marked";
  emit edit->editingFinished();
  EXPECT_EQ(edit->text().toStdString(), "");

  QTest::keyClicks(edit, QString::fromStdString(file.string()));
  EXPECT_NE(edit->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_TRUE(dlg.ApplyButton()->IsEnabled());
  dlg.OnApply();
  EXPECT_EQ(host.calls, std::vector<std::string>{"store 5=" + file.string()});

  // Cleared: the program's own jingle again.
  host.calls.clear();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  dlg.accept();
  EXPECT_EQ(host.calls, std::vector<std::string>{"store 5="});
  std::filesystem::remove(file);
}

TEST(PrefsDlg, TheAlternativePathsPageSavesItsListAfterTheNewDataPath) {
  const std::string real = tvtest::sandbox().base.string();
  struct Case {
    const char* name;
    std::string typed;
    bool storeWorks;
    std::string stored;
    std::string box;  // empty: none
  };
  const Case cases[] = {
      {"folders that exist; empty lines dropped", real + "\n\n" + real + "\n", true,
       "store 34=" + real + "," + real + " beside /data/new", ""},
      {"a folder that does not exist is kept and named", real + "\n  /no/such/folder\n", true,
       "store 34=" + real + ",  /no/such/folder beside /data/new",
       "These alternative Talvane paths are not folders that exist; they are kept as typed:\n\n  /no/such/folder"},
      {"a list that cannot be stored is told", real + "\n", false, "store 34=" + real + " beside /data/new",
       "The alternative Talvane paths could not be saved: an entry is too long or holds characters a setting "
       "cannot keep."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ui::RecordingSink boxes;
    plat::ui::ScopedSink scope(boxes);
    RecordingHost host;
    host.storeWorks = c.storeWorks;
    COrv_PrefsDlg dlg(nullptr, &host);
    ASSERT_TRUE(dlg.SelectPage(12));
    auto* list = qobject_cast<QPlainTextEdit*>(dlg.Page(12)->ControlOf(34));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->toPlainText(), "/media/books");
    list->setPlainText(QString::fromStdString(c.typed));
    dlg.SetSetting(33, V{std::string("/data/new")}, true);
    dlg.accept();
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back(), c.stored);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes().empty());
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.last().request.text, c.box);
    }
  }
}

}  // namespace

namespace {

// OK and Apply are the program's bitmap buttons: their faces and tooltips,
// Apply disabled until a change and again after it is applied, clicks by
// the mouse; the first page of the tree is shown selected when the dialog
// opens; Enter is OK.
TEST(PrefsDlg, BitmapButtonsAndTheFirstPageAtOpening) {
  using tv::buttons::COrv_ButtonEx;
  RecordingHost host;
  auto* dlg = new COrv_PrefsDlg(nullptr, &host);
  struct Button {
    const char* name;
    COrv_ButtonEx* button;
    int id;
    const int* faces;
    const char* tip;
  };
  const Button buttons[] = {
      {"OK", dlg->OkButton(), COrv_PrefsDlg::kOkId, COrv_PrefsDlg::kOkFaces, "Apply changes and close window"},
      {"Apply", dlg->ApplyButton(), COrv_PrefsDlg::kApplyId, COrv_PrefsDlg::kApplyFaces, "Apply changes"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.name);
    ASSERT_NE(b.button, nullptr);
    ASSERT_NE(dlg->ButtonWidget(b.id), nullptr);
    EXPECT_EQ(b.button->ToolTipText(), b.tip);
    // Faces in the button's slot order: up, down, hover up, hover down,
    // disabled; every one of them is a picture the program has.
    const int slotsOf[5] = {b.faces[0], b.faces[2], b.faces[1], b.faces[3], b.faces[4]};
    for (int slot = 0; slot < 5; ++slot) {
      EXPECT_EQ(b.button->BitmapId(slot), slotsOf[slot]);
      EXPECT_FALSE(tv::buttons::LoadResourceImage(slotsOf[slot], true).isNull()) << slotsOf[slot];
    }
    int w = 0, h = 0;
    EXPECT_TRUE(b.button->GetBitmapSize(&w, &h));
    EXPECT_EQ(QSize(w, h), QSize(30, 30));
  }
  EXPECT_TRUE(dlg->OkButton()->IsEnabled());
  EXPECT_FALSE(dlg->ApplyButton()->IsEnabled());

  EXPECT_EQ(dlg->CurrentPage(), -1);
  dlg->show();
  QApplication::processEvents();
  EXPECT_EQ(dlg->CurrentPage(), 5);
  auto* tree = dlg->findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_TRUE(tree->currentItem()->isSelected());
  EXPECT_TRUE(dlg->Page(5)->isVisible());
  // TV_TEST_SHOTS names a folder for a picture of the dialog, to look at.
  if (const char* shots = std::getenv("TV_TEST_SHOTS")) dlg->grab().save(QString(shots) + "/preferences.png");

  // A disabled Apply ignores its click; a change enables it, its click
  // applies and disables it again.
  dlg->ButtonWidget(COrv_PrefsDlg::kApplyId)->Click();
  EXPECT_TRUE(host.calls.empty());
  ASSERT_TRUE(dlg->SetSetting(7, COrv_PrefsDlg::Value{std::uint32_t{1}}, true));
  EXPECT_TRUE(dlg->ApplyButton()->IsEnabled());
  dlg->ButtonWidget(COrv_PrefsDlg::kApplyId)->Click();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"store 7=1", "apply 7 1"}));
  EXPECT_FALSE(dlg->ApplyButton()->IsEnabled());
  EXPECT_TRUE(dlg->isVisible());

  // OK by the mouse saves and closes.
  ASSERT_TRUE(dlg->SetSetting(7, COrv_PrefsDlg::Value{std::uint32_t{0}}, true));
  dlg->ButtonWidget(COrv_PrefsDlg::kOkId)->Click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(host.calls.back(), "apply 7 0");
  delete dlg;

  // Enter is OK too.
  RecordingHost again;
  COrv_PrefsDlg keyed(nullptr, &again);
  keyed.show();
  QApplication::processEvents();
  ASSERT_TRUE(keyed.SetSetting(7, COrv_PrefsDlg::Value{std::uint32_t{1}}, true));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&keyed, &enter);
  EXPECT_EQ(keyed.result(), QDialog::Accepted);
  EXPECT_EQ(again.calls, (std::vector<std::string>{"store 7=1", "apply 7 1"}));
}

// The preferences' edits (the jingle file, the data path shown, the list
// of other folders) take pasted and dropped text as plain text only: an
// empty clipboard or one whose owner has gone is no crash.
TEST(PrefsDlg, EveryEditTakesPastesAndDropsAsPlainText) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.show();
  tvtest::ExpectEveryEditTakesPlainText(&dlg);
}

// The tree has the focus at opening; the Down key walks every item of it
// with a Talvane open, and the data-path groups say why they cannot change
// where their controls would be, with no box at any step.
TEST(PrefsDlg, ArrowingDownTheTreeWithATalvaneOpenShowsEveryItemWithoutABox) {
  RecordingHost host;
  host.open = true;
  plat::ui::RecordingSink boxes{std::vector<int>{}};
  plat::ui::ScopedSink sink(boxes);
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  tvtest::settleEvents();
  auto* tree = dlg.findChild<QTreeWidget*>();
  ASSERT_TRUE(tree->hasFocus());
  std::vector<int> walked{dlg.CurrentPage()};
  std::vector<int> refused;
  for (int step = 0; step < 13; ++step) {
    tvtest::pressKey(&dlg, Qt::Key_Down);
    ASSERT_TRUE(tree->hasFocus());
    const int page = tree->currentItem()->data(0, Qt::UserRole).toInt();
    walked.push_back(page);
    if (!dlg.ShownRefusal().isEmpty()) {
      refused.push_back(page);
      EXPECT_EQ(dlg.ShownRefusal().toStdString().rfind("This settings group cannot be modified while a Talvane", 0), 0u);
    } else if (page != 0 && page != 1 && page != 2 && page != 10) {
      EXPECT_EQ(dlg.CurrentPage(), page);
    }
  }
  EXPECT_EQ(walked, (std::vector<int>{5, 0, 6, 7, 1, 8, 9, 2, 4, 3, 10, 11, 12, 13}));
  EXPECT_EQ(refused, (std::vector<int>{11, 12}));
  EXPECT_TRUE(boxes.boxes().empty());
  // TV_TEST_SHOTS names a folder for a picture of the refusal, to look at.
  tvtest::pressKey(&dlg, Qt::Key_Up);
  if (const char* shots = std::getenv("TV_TEST_SHOTS")) dlg.grab().save(QString(shots) + "/preferences_refused.png");
}

// From the tree, Tab goes through the shown page's controls top to bottom,
// then OK, Apply while it is enabled, and Cancel, and back round to the
// tree; Shift+Tab the other way. Every stop shows a mark of its own while
// it has the focus.
TEST(PrefsDlg, TabGoesFromTheTreeThroughThePageToTheButtonsEachStopShowingItsFocus) {
  for (int page : {5, 6, 7, 8, 9, 4, 3, 11, 12, 13}) {
    SCOPED_TRACE(::testing::Message() << "page " << page);
    RecordingHost host;
    COrv_PrefsDlg dlg(nullptr, &host);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    tvtest::settleEvents();
    auto* tree = dlg.findChild<QTreeWidget*>();
    ASSERT_TRUE(dlg.SelectPage(page));
    tree->setFocus(Qt::TabFocusReason);
    tvtest::settleEvents();
    // The page's controls in the order of their rows (the data path's
    // field, then its button), read-only texts passed over.
    std::vector<QWidget*> pageStops;
    for (const COrv_PrefsPage::Control& c : PrefsPageControls(page)) {
      if (c.kind == COrv_PrefsPage::Kind::kShowText) continue;
      if (c.kind == COrv_PrefsPage::Kind::kDataPath) {
        pageStops.push_back(dlg.Page(page)->findChild<QLineEdit*>("dataPath"));
        pageStops.push_back(dlg.Page(page)->DataPathButton());
        continue;
      }
      pageStops.push_back(dlg.Page(page)->ControlOf(c.key));
    }
    for (QWidget* w : pageStops) ASSERT_NE(w, nullptr);
    // Top to bottom, as a reader goes.
    for (size_t i = 1; i < pageStops.size(); ++i) {
      const QPoint a = pageStops[i - 1]->mapTo(&dlg, QPoint(0, 0)), b = pageStops[i]->mapTo(&dlg, QPoint(0, 0));
      EXPECT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x())) << i;
    }
    QWidget* ok = dlg.ButtonWidget(COrv_PrefsDlg::kOkId);
    QWidget* apply = dlg.ButtonWidget(COrv_PrefsDlg::kApplyId);
    std::vector<QWidget*> controls{tree};
    controls.insert(controls.end(), pageStops.begin(), pageStops.end());
    controls.insert(controls.end(), {ok, apply, dlg.CancelButton()});

    std::vector<QWidget*> forward(pageStops);
    forward.insert(forward.end(), {ok, dlg.CancelButton(), tree});
    EXPECT_EQ(tvtest::tabStops(&dlg, controls, static_cast<int>(forward.size())), forward) << "Apply disabled";
    ASSERT_TRUE(dlg.SetSetting(7, COrv_PrefsDlg::Value{std::uint32_t{1}}, true));
    std::vector<QWidget*> backward{dlg.CancelButton(), apply, ok};
    backward.insert(backward.end(), pageStops.rbegin(), pageStops.rend());
    backward.push_back(tree);
    EXPECT_EQ(tvtest::tabStops(&dlg, controls, static_cast<int>(backward.size()), true), backward) << "Apply enabled";

    for (size_t i = 0; i < controls.size(); ++i) {
      EXPECT_GT(tvtest::focusMarkPixels(controls[i], controls[(i + 1) % controls.size()]), 15) << i;
      // TV_TEST_SHOTS names a folder for a picture of each stop, to look at.
      if (const char* shots = std::getenv("TV_TEST_SHOTS"); shots && (page == 5 || page == 12))
        dlg.grab().save(QString("%1/preferences_%2_focus_%3.png").arg(shots).arg(page).arg(i));
    }
  }
}

// The keyboard presses the focused button: Space on OK saves and closes,
// Return on Apply applies and stays, Return on Cancel drops the changes.
TEST(PrefsDlg, SpaceAndReturnPressTheFocusedButton) {
  struct Case {
    const char* name;
    int tabs;  // from the tree, on page 9 (one check box): 2 OK, 3 Apply, 4 Cancel
    Qt::Key key;
    int result;  // -1: still open
    std::vector<std::string> calls;
  } cases[] = {
      {"Space on OK", 2, Qt::Key_Space, QDialog::Accepted, {"store 11=1", "apply 11 1"}},
      {"Return on Apply", 3, Qt::Key_Return, -1, {"store 11=1", "apply 11 1"}},
      {"Return on Cancel", 4, Qt::Key_Return, QDialog::Rejected, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    COrv_PrefsDlg dlg(nullptr, &host);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(dlg.SelectPage(9));
    dlg.findChild<QTreeWidget*>()->setFocus(Qt::TabFocusReason);
    tvtest::pressKey(&dlg, Qt::Key_Tab);
    tvtest::pressKey(&dlg, Qt::Key_Space);  // ticks the page's check box
    for (int i = 1; i < c.tabs; ++i) tvtest::pressKey(&dlg, Qt::Key_Tab);
    tvtest::pressKey(&dlg, c.key);
    EXPECT_EQ(host.calls, c.calls);
    if (c.result < 0) {
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_FALSE(dlg.ApplyButton()->IsEnabled());
    } else {
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(dlg.result(), c.result);
    }
  }
}

// Every page's check boxes carry their own texts and stand in one column,
// the same on every page, left of every other control's label.
TEST(PrefsDlg, CheckBoxesStandInOneColumnWithTheirOwnTexts) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  std::vector<int> lefts;
  int boxes = 0;
  for (int page : {5, 6, 7, 8, 9, 11, 13}) {
    ASSERT_TRUE(dlg.SelectPage(page));
    tvtest::settleEvents();
    for (const COrv_PrefsPage::Control& c : PrefsPageControls(page)) {
      QWidget* w = dlg.Page(page)->ControlOf(c.key);
      auto* box = qobject_cast<QCheckBox*>(w);
      if (c.kind != COrv_PrefsPage::Kind::kCheck) {
        EXPECT_EQ(box, nullptr);
        continue;
      }
      ASSERT_NE(box, nullptr) << page << " " << c.key;
      EXPECT_EQ(box->text(), QString::fromStdString(COrv_Language().LoadString(c.labelId))) << c.key;
      lefts.push_back(box->mapTo(&dlg, QPoint(0, 0)).x());
      ++boxes;
    }
    for (QLabel* label : dlg.Page(page)->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      EXPECT_GE(label->mapTo(&dlg, QPoint(0, 0)).x(), lefts.front()) << page;
    }
  }
  EXPECT_EQ(boxes, 27);
  EXPECT_EQ(std::count(lefts.begin(), lefts.end(), lefts.front()), static_cast<long>(lefts.size()));
}

// Setting 10 says what ticking it does: the last session comes back
// without a question. Ticked it is stored as 1, unticked as 0.
TEST(PrefsDlg, SettingTenSaysItRestoresWithoutAsking) {
  RecordingHost host;
  COrv_PrefsDlg dlg(nullptr, &host);
  ASSERT_TRUE(dlg.SelectPage(8));
  auto* box = qobject_cast<QCheckBox*>(dlg.Page(8)->ControlOf(10));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "Restore the last session without asking");
  EXPECT_FALSE(box->isChecked());
  box->setChecked(true);
  dlg.OnApply();
  box->setChecked(false);
  dlg.OnApply();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"store 10=1", "apply 10 1", "store 10=0", "apply 10 0"}));
}

// The dialog takes no more of a screen than the screen leaves to windows,
// so that OK, Apply and Cancel stay on it on a small one, whichever page is
// shown; where there is room it is 800 wide and 460 high. A screen too
// small for its controls gets the dialog at its minimum size.
TEST(PrefsDlg, FitsTheScreenWithItsButtonsOnIt) {
  const QRect screens[] = {
      QRect(0, 0, 640, 480), QRect(0, 0, 640, 450),  // a panel takes a strip
      QRect(0, 0, 1024, 768), QRect(1920, 0, 1024, 768), QRect(0, 0, 320, 240),
  };
  for (const QRect& available : screens) {
    SCOPED_TRACE(available.width() * 10000 + available.height());
    RecordingHost host;
    COrv_PrefsDlg dlg(nullptr, &host);
    dlg.FitTo(available);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (const int page : {5, 6, 7, 8, 9, 4, 3, 11, 12, 13}) {
      SCOPED_TRACE(page);
      ASSERT_TRUE(dlg.SelectPage(page));
      QApplication::processEvents();
      const QSize minimum = dlg.minimumSizeHint();
      EXPECT_LE(dlg.width(), std::max(available.width(), minimum.width()));
      EXPECT_LE(dlg.height(), std::max(available.height(), minimum.height()));
      if (available.width() >= 1024) {
        EXPECT_EQ(dlg.size(), QSize(std::max(800, dlg.sizeHint().width()), 460));
      }
      const QWidget* buttons[] = {dlg.ButtonWidget(COrv_PrefsDlg::kOkId), dlg.ButtonWidget(COrv_PrefsDlg::kApplyId),
                                  dlg.CancelButton()};
      for (const QWidget* b : buttons) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(dlg.rect().contains(QRect(b->mapTo(&dlg, QPoint(0, 0)), b->size())));
      }
    }
    if (available.width() < 400) {
      EXPECT_EQ(dlg.size(), dlg.minimumSizeHint().expandedTo(dlg.minimumSize()));
    }
  }
}

// Opened over the book window on the screen the program runs on, the dialog
// stands on that screen whole.
TEST(PrefsDlg, OpensOnTheScreenOverItsParent) {
  QWidget frame;
  frame.setGeometry(0, 0, 800, 600);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  RecordingHost host;
  COrv_PrefsDlg dlg(&frame, &host);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QRect available = frame.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(dlg.frameGeometry())) << available.width() << "x" << available.height();
}

}  // namespace

// The dialog over the program's own store in the test's world. A write the
// store cannot make (a full disk, a settings file it may not read) is told
// once per OK or Apply, with the file, the system's reason and the full-disk
// text for a full disk; the file stays as it was, and what the dialog
// applied stays applied for this run. A store that works tells nothing and
// keeps the values.
TEST(PrefsDlgOverTheStore, AWriteThatFailsIsToldOncePerSave) {
  namespace fs = std::filesystem;
  const std::string hive = plat::registry::hivePath(plat::registry::HKEY_CURRENT_USER).string();
  const std::string settings = (fs::path(orv::COrv_Environment().GetIndexFilePath(6))).string();
  const std::string newPath = (tvtest::sandbox().base / "new data").string();
  const std::string full = "There isn't enough free space on the disk";
  const std::string cannotOpen = "Can't open file !";
  const auto reason = [](int e) { return std::error_code(e, std::generic_category()).message(); };
  using Op = plat::fs::FaultOp;
  struct Case {
    const char* name;
    Op op;
    const char* pathPart;  // where the fault is; null: none
    int error;
    std::vector<std::pair<int, V>> changes;
    bool ok;                          // OK, else Apply
    std::vector<std::string> told;    // the parts of the one box, in order; empty: no box
    std::vector<int> applied;         // what the frame was told
  } cases[] = {
      {"full disk: three settings, one box", Op::Write, "HKEY_CURRENT_USER.hive", ENOSPC,
       {{20, V{std::uint32_t{1}}}, {19, V{std::uint32_t{1}}}, {2, V{std::uint32_t{1}}}}, true,
       {full, hive, reason(ENOSPC)}, {19, 20}},
      {"settings file that cannot be read", Op::Read, "HKEY_CURRENT_USER.hive", EACCES,
       {{20, V{std::uint32_t{1}}}}, false, {cannotOpen, hive, reason(EACCES)}, {20}},
      {"data path on a full disk", Op::Write, "Qlonwin.dpl", ENOSPC, {{33, V{newPath}}}, false,
       {full, settings, reason(ENOSPC)}, {}},
      {"a store that works", Op::Write, nullptr, 0, {{20, V{std::uint32_t{1}}}, {2, V{std::uint32_t{1}}}}, true, {},
       {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orv::COrv_Environment env;
    const std::string oldPath = env.GetDataPath();
    ASSERT_TRUE(env.CreateDataPath(&oldPath));
    ASSERT_TRUE(env.SetDataPath(oldPath, true));
    env.SetSettingValue(20, 0);
    env.SetSettingValue(19, 0);
    env.SetHelpLanguage(0);
    fs::create_directories(newPath);
    const std::string hiveBefore = tvtest::readFile(hive);
    const std::string settingsBefore = tvtest::readFile(settings);

    plat::ui::RecordingSink boxes{std::vector<int>{}};
    plat::ui::ScopedSink sink{boxes};
    std::vector<int> applied;
    EnvironmentPrefsHost host(PrefsFrame{{}, {}, [&](int n, const void*) { applied.push_back(n); }, {}, {}});
    {
      COrv_PrefsDlg dlg(nullptr, &host);
      plat::fs::FaultScope faults;
      if (c.pathPart != nullptr) plat::fs::injectFault(c.op, c.pathPart, c.error, 100);
      for (const auto& [n, v] : c.changes) ASSERT_TRUE(dlg.SetSetting(n, v, true));
      if (c.ok) {
        dlg.accept();
      } else {
        dlg.OnApply();
        EXPECT_FALSE(dlg.ApplyButton()->IsEnabled());
      }
    }
    EXPECT_EQ(applied, c.applied);
    if (c.told.empty()) {
      EXPECT_TRUE(boxes.boxes().empty()) << boxes.last().request.text;
      EXPECT_EQ(orv::COrv_Environment().GetSettingValue(20), 1u);
      EXPECT_EQ(orv::COrv_Environment().GetHelpLanguage(), 1);
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string shown = boxes.last().request.text;
    size_t at = 0;
    for (const std::string& part : c.told) {
      at = shown.find(part, at);
      ASSERT_NE(at, std::string::npos) << "\"" << part << "\" in:\n" << shown;
    }
    EXPECT_EQ(tvtest::readFile(hive), hiveBefore) << "the settings file stays whole";
    EXPECT_EQ(tvtest::readFile(settings), settingsBefore);
    EXPECT_EQ(orv::COrv_Environment().ReadDataPath(true), oldPath);
  }
}
