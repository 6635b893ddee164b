#include "player/shell/login_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>
#include <QPushButton>

#include "platform/fs/fault.h"
#include "platform/testing/box_driver.h"
#include "platform/testing/paste_cases.h"
#include "platform/ui/qt_message_box.h"

#include "platform/testing/test_env.h"
#include "platform/ui/recording_sink.h"
#include "player/env/users.h"
#include "shared/skin/orv_skin_frame.h"

namespace {

using orv::shell::COrv_LoginDlg;

struct Login : ::testing::Test {
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped{sink};
  void SetUp() override {
    ASSERT_TRUE(orv::COrv_Environment().CreateDataPath());
    ASSERT_TRUE(orv::COrv_Users().AddUser("Ann", "secret"));
  }
};

TEST_F(Login, DialogChecksThePassword) {
  COrv_LoginDlg dlg;
  dlg.m_strUserName = "ann";
  dlg.m_strPassword = "wrong";
  EXPECT_FALSE(dlg.TryLogIn());
  EXPECT_EQ(sink.boxes().size(), 1u);
  dlg.m_strPassword = "secret";
  EXPECT_TRUE(dlg.TryLogIn());
  dlg.m_strUserName = "Nobody";
  EXPECT_FALSE(dlg.TryLogIn());
}

TEST_F(Login, AccountOperationsFollowTheEnablings) {
  orv::COrv_Environment env;
  for (bool on : {false, true}) {
    env.SetEnabled(orv::shell::kEnableCreateUser, on);
    env.SetEnabled(orv::shell::kEnableChangePassword, on);
    env.SetEnabled(orv::shell::kEnableDeleteUser, on);
    COrv_LoginDlg dlg;
    EXPECT_EQ(dlg.newButton()->isEnabled(), on);
    EXPECT_EQ(dlg.changeButton()->isEnabled(), on);
    EXPECT_EQ(dlg.deleteButton()->isEnabled(), on);

    dlg.m_strNewUser = "Dora";
    dlg.m_strNewPassword = dlg.m_strPassword2 = "d1";
    EXPECT_EQ(dlg.CreateUser(), on);
    EXPECT_EQ(orv::COrv_Users().UserExists("Dora"), on);

    dlg.m_strUserName = "Ann";
    dlg.m_strPassword = on ? "secret" : "x";
    dlg.m_strNewPassword = dlg.m_strPassword2 = "fresh";
    EXPECT_EQ(dlg.ChangePassword(), on);

    dlg.m_strUserName = "Dora";
    dlg.m_strPassword = "d1";
    EXPECT_EQ(dlg.DeleteUser(), on);
    EXPECT_FALSE(orv::COrv_Users().UserExists("Dora"));
  }
  EXPECT_TRUE(orv::COrv_Users().CheckPassword("Ann", "fresh"));
}

TEST_F(Login, NewUserNeedsMatchingPasswords) {
  orv::COrv_Environment().SetEnabled(orv::shell::kEnableCreateUser, true);
  COrv_LoginDlg dlg;
  dlg.m_strNewUser = "Eve";
  dlg.m_strNewPassword = "a";
  dlg.m_strPassword2 = "b";
  EXPECT_FALSE(dlg.CreateUser());
  EXPECT_FALSE(orv::COrv_Users().UserExists("Eve"));
  dlg.m_strNewUser = "ann";  // exists already, in another case
  dlg.m_strPassword2 = "a";
  EXPECT_FALSE(dlg.CreateUser());
}

TEST_F(Login, ListsTheUsersAndSelectsTheGivenOne) {
  ASSERT_TRUE(orv::COrv_Users().AddUser("Zed", ""));
  COrv_LoginDlg dlg;
  dlg.m_strUserName = "zed";
  // DoModal fills the list; run it with a cancel queued so it returns.
  QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.reject(); }, Qt::QueuedConnection);
  dlg.DoModal();
  QStringList names;
  for (int i = 0; i < dlg.userList()->count(); ++i) names << dlg.userList()->item(i)->text();
  EXPECT_TRUE(names.contains("Ann"));
  EXPECT_TRUE(names.contains("Zed"));
  EXPECT_TRUE(names.contains("Default"));
  EXPECT_EQ(dlg.userList()->currentItem()->text(), "Zed");
}

// The log-in wears the program's frame; its close button is a Cancel: the
// run's user is the anonymous one.
TEST_F(Login, TheSkinnedFrameClosesAsCancel) {
  orv::COrv_Users users;
  ASSERT_TRUE(users.AddUser("ada", ""));
  orv::shell::COrv_LoginDlg dlg;
  dlg.m_strUserName = "ada";
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dlg.Skin().Caption(), dlg.windowTitle());
  EXPECT_GE(dlg.userList()->geometry().top(), COrv_SkinFrame::kCaptionHeight);
  const QImage shot = dlg.grab().toImage();
  if (const char* dir = std::getenv("TV_SHOT_DIR")) shot.save(QString(dir) + "/login_dialog.png");
  QTest::mouseClick(dlg.Skin().CloseButtonWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.m_strUserName, "");
}

namespace fs = std::filesystem;

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The learner's way to Delete user: the user picked in the list, the
// password typed, the button clicked.
void deleteByButton(COrv_LoginDlg& dlg, const QString& user, const QString& password) {
  const auto found = dlg.userList()->findItems(user, Qt::MatchFixedString);
  ASSERT_EQ(found.size(), 1);
  dlg.userList()->setCurrentItem(found.front());
  dlg.passwordEdit()->clear();
  QTest::keyClicks(dlg.passwordEdit(), password);
  QTest::mouseClick(dlg.deleteButton(), Qt::LeftButton);
}

QStringList listed(const COrv_LoginDlg& dlg) {
  QStringList names;
  for (int i = 0; i < dlg.userList()->count(); ++i) names << dlg.userList()->item(i)->text();
  return names;
}

// Delete user through the dialog's button takes the account and its
// General.ini; the status files (the learner's progress) stay in the
// folder, and New user with the same name finds them again. A wrong
// password deletes nothing.
TEST_F(Login, DeleteUserButtonKeepsTheProgressForTheSameNameAgain) {
  orv::COrv_Environment env;
  env.SetEnabled(orv::shell::kEnableCreateUser, true);
  env.SetEnabled(orv::shell::kEnableDeleteUser, true);
  const fs::path folder = fs::path(env.GetUsersPath()) / "Ann";
  const std::string status = "[EMStatus]\r\nEM1=3\r\nEM2=3\r\n[General]\r\nLastEM=2\r\n";
  std::ofstream(folder / "DEMO.ST", std::ios::binary) << status;
  std::ofstream(folder / "General.ini", std::ios::binary) << "[View]\r\nZoom=2\r\n";

  COrv_LoginDlg dlg;
  dlg.m_strUserName = "Ann";
  QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.reject(); }, Qt::QueuedConnection);
  dlg.DoModal();  // fills the list
  dlg.show();

  deleteByButton(dlg, "Ann", "wrong");
  ASSERT_EQ(sink.boxes().size(), 1u);
  EXPECT_EQ(sink.boxes().front().request.text, "Wrong user name or password.");
  EXPECT_TRUE(orv::COrv_Users().UserExists("Ann"));
  EXPECT_EQ(fileText(folder / "General.ini"), "[View]\r\nZoom=2\r\n");

  deleteByButton(dlg, "Ann", "secret");
  EXPECT_EQ(sink.boxes().size(), 1u) << "a delete that worked says nothing";
  EXPECT_FALSE(orv::COrv_Users().UserExists("Ann"));
  EXPECT_FALSE(listed(dlg).contains("Ann"));
  EXPECT_FALSE(fs::exists(folder / "General.ini"));
  EXPECT_EQ(fileText(folder / "DEMO.ST"), status);

  QTest::keyClicks(dlg.newUserEdit(), "Ann");
  QTest::keyClicks(dlg.newPasswordEdit(), "again");
  QTest::keyClicks(dlg.repeatPasswordEdit(), "again");
  QTest::mouseClick(dlg.newButton(), Qt::LeftButton);
  EXPECT_TRUE(orv::COrv_Users().CheckPassword("Ann", "again"));
  EXPECT_TRUE(listed(dlg).contains("Ann"));
  EXPECT_EQ(fileText(folder / "DEMO.ST"), status);
  EXPECT_EQ(fileText(folder / "General.ini"), "");
}

// The refusal of a wrong password is a real box that Escape and a close
// request dismiss; the user stays, with every file.
TEST_F(Login, TheRealRefusalOfDeleteUserClosesByEscapeAndCloseRequest) {
  plat::ui::QtMessageSink real;
  plat::ui::ScopedSink shown{real};
  orv::COrv_Environment env;
  env.SetEnabled(orv::shell::kEnableDeleteUser, true);
  const fs::path folder = fs::path(env.GetUsersPath()) / "Ann";
  std::ofstream(folder / "DEMO.ST", std::ios::binary) << "[EMStatus]\r\nEM1=3\r\n";
  COrv_LoginDlg dlg;
  dlg.m_strUserName = "Ann";
  QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.reject(); }, Qt::QueuedConnection);
  dlg.DoModal();
  dlg.show();
  const auto refusal = [](QMessageBox& box) { EXPECT_EQ(box.text(), "Wrong user name or password."); };
  for (const tvtest::BoxStep& dismiss : {tvtest::pressKey(Qt::Key_Escape), tvtest::requestClose()}) {
    tvtest::BoxDriver driver({refusal, dismiss});
    deleteByButton(dlg, "Ann", "wrong");
    EXPECT_EQ(driver.done(), 2u);
    EXPECT_TRUE(orv::COrv_Users().UserExists("Ann"));
    EXPECT_TRUE(fs::exists(folder / "General.ini"));
    EXPECT_TRUE(fs::exists(folder / "DEMO.ST"));
    EXPECT_TRUE(dlg.isVisible());
  }
  EXPECT_TRUE(sink.boxes().empty());
}

// A write of the users' folder that fails is told for what it is, with the
// file and the system's reason, never as a wrong password; a wrong password
// still is. Nothing is changed by a failed write.
TEST_F(Login, AFailedWriteIsToldAsSuchAndAWrongPasswordAsWrong) {
  orv::COrv_Environment env;
  env.SetEnabled(orv::shell::kEnableCreateUser, true);
  env.SetEnabled(orv::shell::kEnableChangePassword, true);
  env.SetEnabled(orv::shell::kEnableDeleteUser, true);
  const std::string index = (fs::path(env.GetUsersPath()) / "Index.usr").string();
  const std::string full = "There isn't enough free space on the disk";
  const std::string locked = "Can't open file !";
  using Op = plat::fs::FaultOp;
  struct Case {
    const char* name;
    int error;  // 0: none
    Op op;
    const char* password;
    bool (COrv_LoginDlg::*button)();
    std::vector<std::string> told;  // the parts of the box's text, in order
  };
  const Case cases[] = {
      {"change, full disk", ENOSPC, Op::Write, "secret", &COrv_LoginDlg::ChangePassword,
       {full, index, std::error_code(ENOSPC, std::generic_category()).message()}},
      {"change, locked folder", EACCES, Op::Rename, "secret", &COrv_LoginDlg::ChangePassword,
       {locked, index, std::error_code(EACCES, std::generic_category()).message()}},
      {"change, wrong password", ENOSPC, Op::Write, "wrong", &COrv_LoginDlg::ChangePassword,
       {"Wrong user name or password."}},
      {"delete, full disk", ENOSPC, Op::Write, "secret", &COrv_LoginDlg::DeleteUser, {full, index}},
      {"delete, wrong password", ENOSPC, Op::Write, "wrong", &COrv_LoginDlg::DeleteUser,
       {"Wrong user name or password."}},
      {"new user, full disk", ENOSPC, Op::Write, "", &COrv_LoginDlg::CreateUser,
       {"This user cannot be created.", full, "General.ini"}},
      {"new user, locked folder", EACCES, Op::MakeFolder, "", &COrv_LoginDlg::CreateUser,
       {"This user cannot be created.", locked, "Bob"}},
  };
  for (const Case& c : cases) {
    sink.clear();
    const std::string before = fileText(index);
    {
      plat::fs::FaultScope faults;
      // Every write below the users' folder fails (a full disk, a folder
      // that is not writable).
      plat::fs::injectFault(c.op, c.op == Op::MakeFolder ? "Bob" : "/Users/", c.error, 100);
      COrv_LoginDlg dlg;
      dlg.m_strUserName = "Ann";
      dlg.m_strPassword = c.password;
      dlg.m_strNewUser = "Bob";
      dlg.m_strNewPassword = dlg.m_strPassword2 = "pw";
      EXPECT_FALSE((dlg.*c.button)()) << c.name;
    }
    ASSERT_EQ(sink.boxes().size(), 1u) << c.name;
    const std::string shown = sink.boxes().front().request.text;
    size_t at = 0;
    for (const std::string& part : c.told) {
      const size_t found = shown.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.name << ": " << part << " in " << shown;
      if (found != std::string::npos) {
        at = found + part.size();
      }
    }
    if (c.told.size() > 1) {
      EXPECT_EQ(shown.find("Wrong user name"), std::string::npos) << c.name;
    }
    EXPECT_EQ(fileText(index), before) << c.name;
    EXPECT_TRUE(orv::COrv_Users().CheckPassword("Ann", "secret")) << c.name;
    EXPECT_FALSE(orv::COrv_Users().UserExists("Bob")) << c.name;
  }
}

// Ink of `image`: the pixels darker than half way.
int inkOf(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
  return ink;
}

// A name with marks above its capitals ("Ünal") shows whole in the list:
// its row is as high as the glyphs drawn in it, and the row shows the ink
// of the name drawn with room to spare.
TEST_F(Login, UserRowsShowMarksAboveCapitals) {
  const QString name = QString::fromUtf8("\xC3\x9Cnal");
  ASSERT_TRUE(orv::COrv_Users().AddUser(name.toStdString(), ""));
  COrv_LoginDlg dlg;
  dlg.m_strUserName = "Ann";  // the row looked at is not the selected one
  QMetaObject::invokeMethod(&dlg, [&dlg] { dlg.reject(); }, Qt::QueuedConnection);
  dlg.DoModal();
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QListWidget* list = dlg.userList();
  const auto found = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  const QRect row = list->visualItemRect(found.front());
  const QFontMetrics fm(list->font());
  const QRect glyphs = fm.tightBoundingRect(name);
  // The delegate centres the line (ascent + descent) in the row.
  const int baseline = (row.height() - fm.height()) / 2 + fm.ascent();
  EXPECT_GE(baseline + glyphs.top(), 0) << "row " << row.height() << ", glyphs " << glyphs.height();
  EXPECT_LE(baseline + glyphs.bottom(), row.height());

  QImage reference(row.width(), row.height() * 3, QImage::Format_RGB32);
  reference.fill(Qt::white);
  {
    QPainter painter(&reference);
    painter.setFont(list->font());
    painter.setPen(Qt::black);
    painter.drawText(QPoint(10, row.height() + fm.ascent()), name);
  }
  const QImage shown = list->viewport()->grab(row).toImage();
  EXPECT_EQ(inkOf(shown), inkOf(reference));
}

// Every field of the log-in takes pasted and dropped text as plain text on
// one line, up to its length; nothing that is not text gets in.
TEST_F(Login, EveryFieldTakesPastesAndDropsAsPlainText) {
  COrv_LoginDlg dlg;
  dlg.show();
  tvtest::ExpectEveryEditTakesPlainText(&dlg);
}

}  // namespace
