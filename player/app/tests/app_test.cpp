/*
 * Drives the application's start-up and shut-down through fakes handed in as AppServices: each
 * fixture member stands in for one service (data path, load switch and installer, setup,
 * documents, play, log-in prompt, help viewer), and services() wires them into a fresh set for
 * every COrv_App. The tests check where InitInstance stops (EndedAt), which boxes the recording
 * sink caught, whether the data path was marked in use and the frame class held, and that
 * ExitInstance gives both up. Peer runs a separate process that holds or posts to the frame class,
 * so the second-instance paths are seen from outside. Table-driven tests reset the fixture state
 * and the registration before each row, because the rows share one fixture and the environment's
 * stored settings.
 */
#include "player/app/app.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/fault.h"
#include "platform/ipc/atoms.h"
#include "platform/ipc/presence.h"
#include "platform/testing/socket_folder_cleanup.h"
#include "platform/profile/profile.h"
#include "platform/testing/child_process.h"
#include "platform/testing/test_env.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/recording_sink.h"
#include "player/env/environment.h"
#include "player/book/book_info.h"
#include "player/env/file_util.h"
#include "player/install/install_dlg.h"
#include "player/app/auto_install.h"
#include "player/app/load_switch.h"
#include "player/shell/login_dlg.h"
#include "player/app/setup.h"

namespace {

namespace fs = std::filesystem;
using orv::shell::AppServices;
using orv::shell::COrv_App;
using Step = COrv_App::Step;

// Box texts the start-up is expected to show, compared whole, so any change of wording in the
// application fails the tables below.
const char* const kNoAudio = "Audio device not available";
const char* const kNoDefaultPath = "Unable to access the default Data path.";
const char* const kSwitched =
    "Unable to access the current data path.\nThe Talvane Player is switching to the default data path.\nPlease "
    "verify the Preferences for the current data path or contact the Talvane Player Administrator.";
const char* const kCorrupted =
    "There is a Talvane Player installation which was corrupted or never executed.\nPlease re-install the Talvane "
    "Player.";
const char* const kNoDde = "Failed to initialize DDE client";

// The data-path calls with any of them made to fail.
struct FaultyDataPath : orv::shell::StartupDataPath {
  // HasPublicFolder and CheckPublicDataPath answer these fields directly; with the defaults the
  // public-folder branch is not taken.
  bool publicFolder = false;
  bool publicCheck = true;
  std::optional<std::string> stored;  // what the cached data path reads as
  // verify, create and set are unset by default, which falls through to the real StartupDataPath;
  // verify and create decide per path, set is one fixed answer for every call.
  std::function<bool(const std::string&)> verify;
  std::function<bool(const std::string&)> create;
  std::optional<bool> set;
  // Every verify, create and set call in the order made, as "verify <path>" and so on, so a test
  // can check the sequence and not only the outcome.
  std::vector<std::string> calls;

  bool HasPublicFolder() override { return publicFolder; }
  bool CheckPublicDataPath() override { return publicCheck; }
  // An unset stored leaves the real cached data path in use.
  std::string ReadDataPath() override { return stored ? *stored : StartupDataPath::ReadDataPath(); }
  bool VerifyDataPath(const std::string& p) override {
    calls.push_back("verify " + p);
    return verify ? verify(p) : StartupDataPath::VerifyDataPath(p);
  }
  bool CreateDataPath(const std::string& p) override {
    calls.push_back("create " + p);
    return create ? create(p) : StartupDataPath::CreateDataPath(p);
  }
  bool SetDataPath(const std::string& p) override {
    calls.push_back("set " + p);
    return set ? *set : StartupDataPath::SetDataPath(p);
  }
};

// services() hands this one object in as both the load-switch services and the installer.
// IsInstalled is always false, so a load always installs; InstallFile records the file and
// succeeds; both code readers give `code` and succeed only while readOk holds.
struct FakeLoadSwitch : orv::shell::LoadSwitchServices {
  bool readOk = true;
  std::string code = "BOOKA";
  std::vector<std::string> installed;
  bool IsInstalled(const std::string&) override { return false; }
  int InstallFile(const fs::path& path) override {
    // Only the file name is kept, so tests compare it without the folder it was copied to.
    installed.push_back(path.filename().string());
    return 1;
  }
  bool ReadPacketCode(fs::path&, std::string& c) override {
    c = code;
    return readOk;
  }
  bool ReadLibraryCode(const fs::path&, std::string& c) override {
    c = code;
    return readOk;
  }
  bool CreateShortcuts(const std::string&) override { return true; }
};

// Records CheckInstallation with its flags and Uninstall into a list the fixture owns; calls must
// point to that list before either override runs, which makeSetup in services() does.
struct RecordingSetup : orv::shell::COrv_Setup {
  using COrv_Setup::COrv_Setup;
  std::vector<std::string>* calls = nullptr;
  int CheckInstallation(int flags) override {
    calls->push_back("instal " + std::to_string(flags));
    return 1;
  }
  int Uninstall() override {
    calls->push_back("uninstal");
    return 1;
  }
};

// Every code opened is recorded and never removed, since closing does nothing; HasActiveDocument
// is therefore true from the first open on.
struct FakeDocuments : TalvaneDocuments {
  std::vector<std::string> opened;
  bool OpenDocumentFile(const std::string& code) override {
    opened.push_back(code);
    return true;
  }
  bool HasActiveDocument() const override { return !opened.empty(); }
  void CloseActiveDocument() override {}
};

// Each call becomes a short text, so play.calls shows the order of loop, speed and the kind of
// start.
struct RecordingPlay : StartPlay {
  std::vector<std::string> calls;
  void SetLoopMode(bool on) override { calls.push_back(on ? "loop on" : "loop off"); }
  void SetPlaySpeed(int s) override { calls.push_back("speed " + std::to_string(s)); }
  void PlayAll() override { calls.push_back("play all"); }
  void RestartPlay() override { calls.push_back("restart"); }
};

// Each Run counts itself and returns the same answer.
struct ScriptedPrompt : orv::shell::LoginPrompt {
  std::string answer = "Ann";
  int runs = 0;
  std::string Run() override {
    ++runs;
    return answer;
  }
};

// The help viewer, which also notes at each "close all" whether the frame
// class is still held and the data path still marked.
struct HelpSpy : plat::ui::RecordingHelpViewer {
  // One pair per CloseAll request: whether the frame class could still be found, and whether the
  // data-path mark still existed.
  std::vector<std::pair<bool, bool>> atCloseAll;
  bool display(const plat::ui::HelpRequest& r) override {
    if (r.command == plat::ui::HelpCommand::CloseAll)
      atCloseAll.emplace_back(plat::ipc::findClass("Kestrelle"), fs::exists(activeLog()));
    return RecordingHelpViewer::display(r);
  }
  // The mark file in the data path; tests take its existence as the data path being marked in use,
  // alongside MarkedDataPath.
  static fs::path activeLog() { return fs::path(orv::COrv_Environment().GetDataPath()) / "active.log"; }
};

// A holder of the frame class in a process of its own: the first instance
// as the second one sees it.
struct Peer : tvtest::ChildProcess {
  // The arguments choose what the peer does: "post" sends one message to the class, "hold" keeps
  // the class and prints what reaches it, which the tests read back through line().
  explicit Peer(const QStringList& args) : ChildProcess(TV_IPC_PEER, args) {}
};

struct App : ::testing::Test {
  // The program folder; SetUp fills it and registers it as the installation.
  fs::path prog = tvtest::sandbox().base / "prog";
  plat::ui::RecordingSink sink;
  // The sink is declared before the scope that routes boxes into it, so it is built first and
  // destroyed last; the help viewer and its scope follow the same order.
  plat::ui::ScopedSink scopedSink{sink};
  HelpSpy help;
  plat::ui::ScopedHelpViewer scopedHelp{help};
  FaultyDataPath dataPath;
  FakeLoadSwitch loadSwitch;
  FakeDocuments documents;
  RecordingPlay play;
  ScriptedPrompt prompt;
  std::vector<std::string> setupCalls;
  // Read by waveOutCount at call time; 0 makes the start stop at kAudio.
  uint32_t audioDevices = 1;
  bool ddeOk = true;

  // Empty support files in the program folder and a registration pointing there, so the
  // installation check passes unless a case moves the app path.
  void SetUp() override {
    tvtest::writeFile(prog / "liblindra.so", "");
    tvtest::writeFile(prog / "Orv_HLENG/contents.html", "");
    orv::shell::COrv_Setup(prog).Register();
  }

  // A new set per app; the lambdas capture the fixture and read audioDevices and ddeOk when
  // called, not when services() runs.
  AppServices services() {
    AppServices s;
    s.waveOutCount = [this] { return audioDevices; };
    s.loadListLibrary = [] { return nullptr; };
    s.programFolder = prog;
    s.supportFiles = {"LINDRA.DLL", "Orv_HLENG.chm"};
    s.dataPath = &dataPath;
    s.loadSwitch = &loadSwitch;
    s.installer = &loadSwitch;
    s.login = &prompt;
    s.makeSetup = [this](const fs::path& folder) {
      auto setup = std::make_unique<RecordingSetup>(folder, std::vector<std::string>{"LINDRA.DLL", "Orv_HLENG.chm"});
      setup->calls = &setupCalls;
      return setup;
    };
    // With an 800×600 frame on this 1024×768 screen the frame lands at (112, 84), as the log-in
    // test expects.
    s.frame.screen = [] { return QRect(0, 0, 1024, 768); };
    s.frame.createDdeServer = [this] { return ddeOk; };
    s.frame.documents = &documents;
    s.frame.play = &play;
    // The frame stays hidden; only the status-bar test turns this on so the pane can be grabbed.
    s.showFrame = false;
    return s;
  }

  // The texts of all boxes caught so far, in the order shown.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : sink.boxes()) texts.push_back(b.request.text);
    return texts;
  }

  // Writes the packet again on every call; the "load fails" row calls it twice and gets the same
  // path both times.
  static fs::path loadFile() {
    const fs::path f = tvtest::sandbox().tmp / "BOOKA.tpk";
    tvtest::writeFile(f, "packet");
    return f;
  }
};

// Each row arranges one failure and checks the step the start ends at, its boxes, the mark and the
// main frame, then that ExitInstance leaves neither mark nor class behind.
TEST_F(App, StartUpEndsAtTheFailingStepWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> args;
    Step step;
    std::vector<std::string> boxes;
    bool marked;  // the data path was marked in use on the way
  } const cases[] = {
      {"everything in place", [] {}, {}, Step::kRunning, {}, true},
      {"no wave-out device", [this] { audioDevices = 0; }, {}, Step::kAudio, {kNoAudio}, false},
      {"public folder refused", [this] { dataPath.publicFolder = true, dataPath.publicCheck = false; }, {},
       Step::kPublicFolder, {}, false},
      {"public data path cannot be made",
       [this] {
         // With a public folder present and its check passing, a data path that can be neither
         // verified nor created ends at kDataPath with the default-path box.
         dataPath.publicFolder = true;
         dataPath.verify = [](const std::string&) { return false; };
         dataPath.create = [](const std::string&) { return false; };
       },
       {}, Step::kDataPath, {kNoDefaultPath}, false},
      {"data path cannot be made",
       [this] {
         dataPath.verify = [](const std::string&) { return false; };
         dataPath.create = [](const std::string&) { return false; };
       },
       {}, Step::kDataPath, {kNoDefaultPath}, false},
      {"current data path gone: the default takes its place",
       [this] {
         // Verification fails only for the stored path, so the default passes; with set true the
         // default is taken, the switched box is shown and the start runs on. The next row is the
         // same with set false, which ends at kDataPath.
         dataPath.stored = (tvtest::sandbox().base / "gone").string();
         dataPath.verify = [this](const std::string& p) { return p != *dataPath.stored; };
         dataPath.set = true;
       },
       {}, Step::kRunning, {kSwitched}, true},
      {"default data path refused too",
       [this] {
         dataPath.stored = (tvtest::sandbox().base / "gone").string();
         dataPath.verify = [this](const std::string& p) { return p != *dataPath.stored; };
         dataPath.set = false;
       },
       {}, Step::kDataPath, {kNoDefaultPath}, false},
      {"load fails", [this] { loadSwitch.readOk = false; }, {"-load", loadFile().string()}, Step::kLoad,
       {loadFile().string() + "\n\nthe packet is damaged or cannot be read"}, true},
      {"load with nostart", [] {}, {"-load", loadFile().string(), "-nostart"}, Step::kNoStart, {}, true},
      {"uninstal", [] {}, {"-uninstal", "-instal"}, Step::kUninstall, {}, true},
      {"instal", [] {}, {"-instal"}, Step::kInstall, {}, true},
      {"installation corrupted", [] { orv::COrv_Environment().SetAppPath("/opt/elsewhere"); }, {}, Step::kCheckSetup,
       {kCorrupted}, true},
      {"no DDE server: the start goes on", [this] { ddeOk = false; }, {}, Step::kRunning, {kNoDde}, true},
  };
  // Rows change the fixture and the environment, so every row starts from fresh fakes and a new
  // registration; that registration also undoes the app path moved by the corrupted-installation
  // row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.clear();
    // Assigning a fresh FaultyDataPath also clears its recorded calls and lambdas.
    dataPath = FaultyDataPath();
    loadSwitch = FakeLoadSwitch();
    setupCalls.clear();
    audioDevices = 1;
    ddeOk = true;
    orv::shell::COrv_Setup(prog).Register();
    // The row's arrangement runs after the reset and before services() builds the app's services.
    c.arrange();

    COrv_App app(services());
    // InitInstance reports success only for a start that reaches kRunning, so the DDE row counts
    // as a success despite its box.
    EXPECT_EQ(app.InitInstance(c.args), c.step == Step::kRunning);
    EXPECT_EQ(app.EndedAt(), c.step);
    EXPECT_EQ(boxTexts(), c.boxes);
    EXPECT_EQ(app.MarkedDataPath(), c.marked);
    EXPECT_EQ(fs::exists(HelpSpy::activeLog()), c.marked);
    EXPECT_EQ(app.MainFrame() != nullptr, c.step == Step::kRunning);
    // Early stops included, ExitInstance must remove the mark and release the class.
    app.ExitInstance();
    EXPECT_FALSE(fs::exists(HelpSpy::activeLog()));
    EXPECT_FALSE(plat::ipc::findClass("Kestrelle"));
  }
  // The box of a missing device is the error box of no owner.
  audioDevices = 0;
  sink.clear();
  COrv_App app(services());
  app.InitInstance({});
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.last().request.caption, "Talvane Player: Error Window");
  EXPECT_EQ(sink.last().request.icon, plat::ui::Icon::Error);
  EXPECT_FALSE(sink.last().request.applicationBox);
}

// A frame class that cannot be taken because its folder cannot be made is
// no second instance: the start ends with a box and a line naming the
// folder and the reason, before anything is installed or marked.
TEST_F(App, AnUnusableSocketFolderEndsTheStartWithItsReason) {
  plat::fs::FaultScope faults;
  // Making any folder that matches /talvane- fails with EROFS while faults lives; the socket
  // folder of the frame class is such a folder, as the box text checked below shows.
  plat::fs::injectFault(plat::fs::FaultOp::MakeFolder, "/talvane-", EROFS, 100);
  // The box text is also written to stderr with the prefix "orvex: ", compared at the end.
  testing::internal::CaptureStderr();
  COrv_App app(services());
  // -load is given so the test can see that the start ends before anything is installed.
  EXPECT_FALSE(app.InitInstance({"-load", loadFile().string()}));
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.EndedAt(), Step::kSocketFolder);
  ASSERT_EQ(sink.boxes().size(), 1u);
  const plat::ui::MessageBoxRequest& box = sink.last().request;
  const std::string prefix = "The Talvane Player cannot start: the folder /";
  EXPECT_EQ(box.text.substr(0, prefix.size()), prefix);
  EXPECT_NE(box.text.find("/talvane-"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(std::string(" cannot be used: ") + std::strerror(EROFS) + "."), std::string::npos)
      << box.text;
  EXPECT_EQ(box.caption, "Talvane Player: Error Window");
  EXPECT_EQ(box.icon, plat::ui::Icon::Error);
  EXPECT_EQ(error, "orvex: " + box.text + "\n");
  EXPECT_TRUE(loadSwitch.installed.empty());
  EXPECT_FALSE(app.MarkedDataPath());
  EXPECT_FALSE(fs::exists(HelpSpy::activeLog()));
}

// A running player that holds the class but takes nothing (stuck, or
// ending) is told of when a book was handed to it: nobody opens the book.
TEST_F(App, ABookTheRunningPlayerDoesNotTakeIsTold) {
  // The class held by its lock alone, nobody listening.
  const int fd = ::open(plat::ipc::classLockPath("Kestrelle").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  testing::internal::CaptureStderr();
  {
    COrv_App app(services());
    EXPECT_FALSE(app.InitInstance({"-tv", "HAMLET"}));
    EXPECT_EQ(app.EndedAt(), Step::kHandOverFailed);
  }
  const std::string error = testing::internal::GetCapturedStderr();
  ::close(fd);
  const std::string text = "The Talvane Player that is running did not take the request to open HAMLET.";
  EXPECT_EQ(boxTexts(), std::vector<std::string>{text});
  EXPECT_EQ(error, "orvex: " + text + "\n");
}

// Setup switches are matched without regard to case, and uninstal wins over instal; InitInstance
// returns false after either.
TEST_F(App, InstallSwitchesReachTheSetupOnlyAlone) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  } const cases[] = {
      {{"-instal"}, {"instal 15"}},
      {{"-UNINSTAL"}, {"uninstal"}},
      {{"-uninstal", "-instal"}, {"uninstal"}},
  };
  for (const Case& c : cases) {
    setupCalls.clear();
    COrv_App app(services());
    EXPECT_FALSE(app.InitInstance(c.args));
    EXPECT_EQ(setupCalls, c.calls);
  }
}

// The stored path fails verification, so the default is set and then verified; no create call
// appears, so the failing stored path is never created.
TEST_F(App, DataPathFallsBackToTheDefaultOnlyWhenTheCurrentOneFails) {
  const std::string gone = (tvtest::sandbox().base / "gone").string();
  dataPath.stored = gone;
  dataPath.verify = [&](const std::string& p) { return p != gone; };
  dataPath.set = true;
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  const std::string fallback = orv::COrv_Environment().GetDefaultDataPath();
  EXPECT_EQ(dataPath.calls, (std::vector<std::string>{"verify " + gone, "set " + fallback, "verify " + fallback}));
}

TEST_F(App, LogInAndBookOfTheCommandLine) {
  orv::COrv_Environment env;
  const int32_t on = 1, fast = 1;
  env.SetSetting(9, &on, 4);    // InitPlayAll
  env.SetSetting(8, &fast, 4);  // InitSpeed (Play All plays at normal speed)
  env.SetSetting(14, &on, 4);   // InitPlayLoop
  env.SetEnabled(orv::shell::kEnableLoginDialog, true);
  // A 40-character answer; the frame and setting 36 keep only its first 30 characters.
  prompt.answer = std::string(40, 'n');
  COrv_App app(services());
  // -nq 7 becomes the user number, -tv names the book that is opened at start.
  ASSERT_TRUE(app.InitInstance({"-tv", "Book1", "-nq", "7"}));
  CMainFrame& frame = *app.MainFrame();
  EXPECT_EQ(prompt.runs, 1);
  EXPECT_EQ(frame.FrameState().GetUserName(), std::string(30, 'n'));
  EXPECT_EQ(env.GetSettingText(36), std::string(30, 'n'));
  EXPECT_EQ(frame.FrameState().GetLoggedIn(), 1);
  EXPECT_EQ(frame.FrameState().GetUserNumber(), 7);
  // The book of the command line goes through the same open as a hand-over:
  // its start-up settings apply.
  EXPECT_EQ(documents.opened, (std::vector<std::string>{"Book1"}));
  // Play all ignores the fast speed setting and plays at speed 0, after loop is turned on.
  EXPECT_EQ(play.calls, (std::vector<std::string>{"loop on", "speed 0", "play all"}));
  EXPECT_TRUE(frame.BookJustOpened());
  EXPECT_EQ(frame.windowTitle(), "Talvane Player");
  // Centred: (1024 − 800) / 2 = 112 and (768 − 600) / 2 = 84.
  EXPECT_EQ(frame.geometry(), QRect(112, 84, 800, 600));
}

// The user pane shows who logged in from the frame's first paint, with and
// without a book of the command line: nothing else has to change first.
TEST_F(App, TheStatusBarShowsTheUserFromTheFirstPaint) {
  struct Case {
    bool loginDialog;
    std::vector<std::string> args;
    const char* shown;
  };
  const Case cases[] = {
      {true, {}, "Ann"},
      {false, {}, "Default"},  // no log-in dialog: the anonymous user
      {true, {"-tv", "Book1"}, "Ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + std::string(c.args.empty() ? " without a book" : " with a book"));
    // The log-in setting persists in the environment, so each row sets it again.
    orv::COrv_Environment().SetEnabled(orv::shell::kEnableLoginDialog, c.loginDialog);
    documents.opened.clear();
    AppServices s = services();
    s.showFrame = true;
    // No facts until a book is opened, so the pane is checked both with and without book facts.
    s.frame.statusFacts = [this]() -> std::optional<COrv_StatusFacts> {
      if (documents.opened.empty()) return std::nullopt;
      return COrv_StatusFacts{"Book", 0, 0, 0, 12, 1};
    };
    COrv_App app(s);
    ASSERT_TRUE(app.InitInstance(c.args));
    QLabel* pane = app.MainFrame()->StatusBar()->PaneLabel(107);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isEnabled());
    EXPECT_EQ(pane->text().toStdString(), c.shown);
    // The pane as it paints: dark text on the bar's light grey.
    const QImage shot = pane->grab().toImage();
    // Counts pixels with a grey level below 100; more than ten of them means the pane's text was
    // drawn and not just the bar's background.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10) << "no text painted in the user pane";
  }
}

TEST_F(App, InstallCommandShowsTheInstallDialogWithTheNormalCursor) {
  orv::COrv_Environment().SetEnabled(0, true);
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  sink.clear();
  bool shown = false;
  const QCursor* cursor = nullptr;
  // Runs in the event loop the modal dialog starts, once Execute has opened it; it records the
  // dialog and cursor, then closes the dialog so Execute returns.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    shown = dynamic_cast<orv::install::COrv_InstallDlg*>(modal) != nullptr;
    cursor = QApplication::overrideCursor();
    if (modal) modal->close();
  });
  EXPECT_TRUE(app.MainFrame()->Commands().Execute(32814));
  EXPECT_TRUE(shown);
  // The command's wait cursor is not left over the dialog, nor after it.
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->shape(), Qt::ArrowCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(boxTexts().empty());
}

// While the frame lives setting 36 and the frame's user name follow each other both ways, and
// "Default" reads as an empty name; after the frame is gone the setting answers "Default" and
// writes are lost.
TEST_F(App, SettingThirtySixIsTheFramesUserForAsLongAsTheFrameLives) {
  orv::COrv_Environment env;
  env.SetEnabled(orv::shell::kEnableLoginDialog, true);
  {
    COrv_App app(services());
    ASSERT_TRUE(app.InitInstance({}));
    COrv_FrameState& state = app.MainFrame()->FrameState();
    EXPECT_EQ(env.GetSettingText(36), "Ann");
    env.SetSettingText(36, "Bob");
    EXPECT_EQ(state.GetUserName(), "Bob");
    env.SetSettingText(36, "Default");
    EXPECT_EQ(state.GetUserName(), "");
    EXPECT_EQ(env.GetSettingText(36), "Default");
    state.SetUserName("Cy");
    EXPECT_EQ(env.GetSettingText(36), "Cy");
  }
  // The frame is gone: the store answers the default and reaches nothing.
  EXPECT_EQ(env.GetSettingText(36), "Default");
  env.SetSettingText(36, "Dan");
  EXPECT_EQ(env.GetSettingText(36), "Default");
}

// Rows read: loop follows the fourth value; speed 7 is given as 0 while −1 and 1 pass through; the
// first value alone adds a restart, and with play all the start is play all at speed 0 instead.
TEST_F(App, OpenTalvaneStartsWhatTheSettingsAsk) {
  struct Case {
    int emPlay, speed, playAll, loop;
    std::vector<std::string> calls;
  } const cases[] = {
      {0, 0, 0, 0, {"loop off", "speed 0"}},
      {1, -1, 0, 0, {"loop off", "speed -1", "restart"}},
      {0, 1, 0, 1, {"loop on", "speed 1"}},
      {0, 7, 0, 0, {"loop off", "speed 0"}},
      {1, 1, 1, 0, {"loop off", "speed 0", "play all"}},
  };
  // One app serves every row; each row's ApplySetting calls overwrite the previous row's values.
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  CMainFrame& frame = *app.MainFrame();
  for (const Case& c : cases) {
    play.calls.clear();
    const int32_t v[] = {c.emPlay, c.speed, c.playAll, c.loop};
    frame.ApplySetting(7, &v[0]);
    frame.ApplySetting(8, &v[1]);
    frame.ApplySetting(9, &v[2]);
    frame.ApplySetting(14, &v[3]);
    EXPECT_TRUE(frame.OpenTalvane("B"));
    EXPECT_EQ(play.calls, c.calls);
  }
}

TEST_F(App, HandOverOpensTheWholeNameOnceReady) {
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  const std::string longName(100, 'L');
  {
    // The message with wParam 0 must be ignored, so only the 100-character name is opened; the
    // peers end when the block closes.
    Peer ignored({"post", "Kestrelle", "Orvex_PRIVATEMSG_INTERAPP", "0", "Ignored"});
    EXPECT_EQ(ignored.line(), "posted");
    Peer sender({"post", "Kestrelle", "Orvex_PRIVATEMSG_INTERAPP", "1", QString::fromStdString(longName)});
    EXPECT_EQ(sender.line(), "posted");
  }
  QElapsedTimer t;
  t.start();
  while (documents.opened.empty() && t.elapsed() < 20000) QCoreApplication::processEvents();
  EXPECT_EQ(documents.opened, (std::vector<std::string>{longName}));

  // wParam other than 1 is refused and its atom left alone.
  const plat::ipc::ATOM atom = plat::ipc::GlobalAddAtom("Kept");
  // wParam other than 1 returns 0 and leaves the atom; with 1 the atom's text is opened and the
  // atom deleted, so its text then reads empty.
  EXPECT_EQ(app.MainFrame()->OnInterAppMessage(0, atom), 0);
  EXPECT_EQ(plat::ipc::globalAtomText(atom), "Kept");
  EXPECT_EQ(app.MainFrame()->OnInterAppMessage(1, atom), 1);
  EXPECT_EQ(plat::ipc::globalAtomText(atom), "");
  EXPECT_EQ(documents.opened.back(), "Kept");
}

TEST_F(App, SecondInstanceServesLoadAndHandsOverButLeavesTheFirstsFiles) {
  // The holding peer prints "first" and "ready" before it serves the class.
  Peer first({"hold", "Kestrelle", "0", "120000"});
  ASSERT_EQ(first.line(), "first");
  ASSERT_EQ(first.line(), "ready");
  // The peer reports each message as "message <registered id> 1 <text>".
  const std::string message =
      "message " + std::to_string(plat::ipc::RegisterWindowMessage("Orvex_PRIVATEMSG_INTERAPP")) + " 1 ";
  // The first instance's data path, marked in use, and an auto-install list
  // waiting for the first's next start.
  orv::COrv_Environment env;
  ASSERT_TRUE(env.CreateDataPath());
  ASSERT_TRUE(env.MarkDataPathInUse(true));
  const fs::path mark = fs::path(env.GetStandardDataPath()) / "active.log";
  ASSERT_TRUE(fs::exists(mark));
  const std::string list = "[MASTERINDEX]\r\nPath=/src\r\n001=BOOKB\r\n[BOOKB]\r\nSourceFile=book.tvl\r\n";
  tvtest::writeFile(orv::shell::AutoInstallListPath(), list);

  {
    COrv_App app(services());
    // The setup switches are ignored by a second instance; the load is installed, the code handed
    // over, and the class is not registered.
    EXPECT_FALSE(app.InitInstance({"-load", loadFile().string(), "-instal", "-uninstal"}));
    EXPECT_EQ(app.EndedAt(), Step::kHandOver);
    EXPECT_FALSE(app.RegisteredFrameClass());
    app.ExitInstance();
  }
  EXPECT_EQ(first.line(), "activate");
  EXPECT_EQ(first.line(), message + "BOOKA");
  // Installed, then handed over; never the setup switches.
  EXPECT_EQ(loadSwitch.installed, (std::vector<std::string>{"BOOKA.TPK"}));
  EXPECT_TRUE(setupCalls.empty());
  // The first instance's mark and its pending auto-install list are left untouched.
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(tvtest::readFile(orv::shell::AutoInstallListPath()), list);

  // A stored data path that a first instance would replace: the second
  // neither switches nor says anything.
  const fs::path dpl = plat::fs::machineSettingsFolder() / "Qlonwin.dpl";
  // A stored data path that would fail verification; a second instance must not read it, switch it
  // or tell of it.
  plat::profile::writeString(dpl, "Datapath", "DataPath", (tvtest::sandbox().base / "gone").string());
  const std::string dplBefore = tvtest::readFile(dpl);
  {
    COrv_App app(services());
    EXPECT_FALSE(app.InitInstance({"-tv", "Book2"}));
  }
  EXPECT_EQ(first.line(), "activate");
  EXPECT_EQ(first.line(), message + "Book2");
  EXPECT_TRUE(sink.boxes().empty());
  // No data-path call is made at all by a second instance.
  EXPECT_TRUE(dataPath.calls.empty());
  EXPECT_EQ(tvtest::readFile(dpl), dplBefore);
  EXPECT_TRUE(fs::exists(mark));

  // Without -tv the second only brings the first to the front.
  {
    COrv_App app(services());
    EXPECT_FALSE(app.InitInstance({}));
  }
  EXPECT_EQ(first.line(), "activate");
  // No further line arrives, so without -tv nothing is sent beyond the activation.
  EXPECT_EQ(first.line(1000), "");
}

TEST_F(App, ExitClosesHelpBeforeGivingUpTheClassAndTheMark) {
  {
    COrv_App app(services());
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(plat::ipc::findClass("Kestrelle"));
    EXPECT_TRUE(fs::exists(HelpSpy::activeLog()));
    help.atCloseAll.clear();
    app.ExitInstance();
    ASSERT_EQ(help.atCloseAll.size(), 1u);
    // Both still held at CloseAll: help is closed before the class is released and the mark
    // removed.
    EXPECT_EQ(help.atCloseAll[0], std::make_pair(true, true));
    EXPECT_FALSE(plat::ipc::findClass("Kestrelle"));
    EXPECT_FALSE(fs::exists(HelpSpy::activeLog()));
    // A second shut-down changes nothing.
    orv::COrv_Environment().MarkDataPathInUse(true);
    app.ExitInstance();
    EXPECT_TRUE(fs::exists(HelpSpy::activeLog()));
  }
  EXPECT_TRUE(fs::exists(HelpSpy::activeLog()));  // nor does the destructor
}

TEST_F(App, FirstStartRemovesTheStartUpEntryAndCarriesOutTheAutoInstallList) {
  const fs::path entry = fs::path(orv::COrv_FileUtil().GetStartupFolder()) / orv::shell::kStartupShortcut;
  tvtest::writeFile(entry, "[Desktop Entry]\n");
  // The list file is removed once carried out, and its book is registered.
  tvtest::writeFile(orv::shell::AutoInstallListPath(),
                    "[MASTERINDEX]\r\nPath=/src\r\n001=BOOKB\r\n[BOOKB]\r\nSourceFile=book.tvl\r\n");
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(orv::shell::AutoInstallListPath()));
  EXPECT_TRUE(orv::COrv_BookInfo().IsInstalled("BOOKB"));
}

// A start finds the list of installed books damaged: it is rebuilt from
// the books' own information, the damaged copy kept, and told in one box.
TEST_F(App, ADamagedListOfInstalledBooksIsRebuiltAndToldAtTheStart) {
  ASSERT_TRUE(orv::COrv_BookInfo().Register("ALPHA", "/srv/books/alpha.tvl", 0, false));
  const fs::path index = orv::COrv_Environment().GetIndexFilePath(5);
  // Overwrites the index file with bytes the reader cannot take as a sound list.
  tvtest::writeFile(index, std::string("\xFF\xFE[\0T\0", 6));
  COrv_App app(services());
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_TRUE(orv::COrv_BookInfo().IsInstalled("ALPHA"));
  const std::string told =
      "The list of installed Talvanes was damaged. It has been rebuilt from the Talvanes' own information; the "
      "damaged list is kept as:\n\n";
  std::vector<std::string> rebuilt;
  // The part after the fixed text is the path of the kept copy; exactly one such box, and the copy
  // holds the overwritten bytes.
  for (const std::string& t : boxTexts())
    if (t.rfind(told, 0) == 0) rebuilt.push_back(t.substr(told.size()));
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_EQ(tvtest::readFile(rebuilt[0]), std::string("\xFF\xFE[\0T\0", 6));
  // Sound from then on: nothing more to tell.
  EXPECT_EQ(orv::COrv_BookInfo().RebuildDamagedIndex(), "");
}

}  // namespace
