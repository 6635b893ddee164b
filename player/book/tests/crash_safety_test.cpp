// What a learner owns survives a crash at any file operation: the
// installed-book information, the user index with the users' folders, and
// the status files each read back as their old or their new version, and
// the next write leaves no temporary file behind. Two programs writing at
// once lose no count.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/file_io.h"
#include "platform/profile/profile.h"
#include "platform/testing/crash_points.h"
#include "platform/testing/test_env.h"
#include "player/book/book_info.h"
#include "player/testing/env_test_support.h"
#include "player/env/users.h"

namespace {

namespace fs = std::filesystem;
namespace profile = plat::profile;
using orv::COrv_BookInfo;
using orv::COrv_Users;

// Gives each test its own sandboxed data folder and points the settings file's Datapath entry at
// it, so every COrv_ object built in a test reads and writes there.
class CrashSafetyTest : public orvtest::EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    orv::installUsersDefaultUserMaker();
    orv::installBookInfoEchomarkCounts();
    data = (tvtest::sandbox().base / "data").string();
    // The settings file's folder must exist before the profile write can create the file in it.
    fs::create_directories(settingsFile().parent_path());
    ASSERT_FALSE(profile::writeString(settingsFile(), "Datapath", "DataPath", data));
  }
  void TearDown() override {
    // Clears the echomark count source installed in SetUp so the hook does not carry over into
    // later tests.
    orv::setEchomarkCountSource(nullptr);
    EnvTest::TearDown();
  }

  // A new data path with "Default" and nothing else.
  void freshDataPath() {
    // Removing everything first makes every run start from the same state, whatever an earlier
    // crashed run left behind.
    fs::remove_all(data);
    fs::create_directories(data);
    ASSERT_TRUE(orv::COrv_Environment().CreateDataPath(&data));
  }

  // Writes the whole information of book ABC the way an install does.
  static bool writeBook(const std::string& title, int quotes, const std::string& description) {
    COrv_BookInfo info;
    // The && chain stops at the first failing step, so a false result does not say which step
    // failed.
    return info.BeginBook("ABC") && info.Register("ABC", "/srv/books/abc.tvl", 0, true) && info.SetTvlClass(2) &&
           info.SetCategory(3) && info.SetDescription(description, -1) && info.SetTitle(title, -1) &&
           info.SetNumQuotes(quotes) && info.CommitBook();
  }

  // Walks the whole data tree, not just its top level, so a leftover temporary in any subfolder is
  // found; an empty result means nothing was left.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(data))
      if (plat::fs::isWriteTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
    return found;
  }

  std::string data;
};

TEST_F(CrashSafetyTest, BookInformationIsTheOldOrTheNewVersionAfterACrash) {
  // With a 250-character description the new version differs in size from the old "old" text.
  const std::string longText(250, 'd');
  const auto setup = [&] {
    freshDataPath();
    ASSERT_TRUE(writeBook("Old title", 12, "old"));
  };
  const auto work = [&] { writeBook("New title", 30, longText); };
  // At each crash point the old book is rebuilt, the rewrite is cut short, and the check runs with
  // a text naming that point; the return value counts the points visited.
  const int points = tvtest::forEachCrashPoint("Talvanes", setup, work, [&](const std::string& where) {
    COrv_BookInfo book("ABC");
    ASSERT_EQ(book.GetSelectedCode(), "ABC") << where;
    const std::string title = book.GetTitle(-1);
    // The title picks the version, and every other field must then match that same version, so a
    // mix such as the old title with 30 quotes fails.
    if (title == "Old title") {
      EXPECT_EQ(book.GetNumQuotes(), 12) << where;
      EXPECT_EQ(book.GetDescription(-1), "old") << where;
    } else {
      EXPECT_EQ(title, "New title") << where;
      EXPECT_EQ(book.GetNumQuotes(), 30) << where;
      EXPECT_EQ(book.GetDescription(-1), longText) << where;
    }
    EXPECT_EQ(book.GetInstalledCount(), 1) << where;
    // The next writer clears what the dead one left.
    ASSERT_TRUE(writeBook("Again", 5, ""));
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << where;
  });
  // Requires more than five crash points, so the checks cannot pass without ever having run.
  EXPECT_GT(points, 5);
}

TEST_F(CrashSafetyTest, ANewBookIsAbsentOrWholeAfterACrash) {
  const int points = tvtest::forEachCrashPoint("Talvanes", [&] { freshDataPath(); },
                                               [&] { writeBook("Title", 7, "text"); }, [&](const std::string& where) {
    COrv_BookInfo book("ABC");
    // An empty selected code means the book is absent, and then it must not be counted as
    // installed either.
    if (book.GetSelectedCode().empty()) {
      EXPECT_EQ(book.GetInstalledCount(), 0) << where;
    } else {
      EXPECT_EQ(book.GetTitle(-1), "Title") << where;
      EXPECT_EQ(book.GetNumQuotes(), 7) << where;
      EXPECT_EQ(book.GetInstalledCount(), 1) << where;
    }
    ASSERT_TRUE(writeBook("Title", 7, "text"));
    // Whether or not the crashed install was visible, installing again must give a count of
    // exactly 1, never 2.
    EXPECT_EQ(COrv_BookInfo().GetInstalledCount(), 1) << where;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << where;
    // A crash never keeps the book's folder from going.
    COrv_BookInfo gone("ABC");
    ASSERT_TRUE(gone.Unregister());
    // Unregister must remove the book's folder data/Talvanes/ABC even after a crash.
    EXPECT_FALSE(fs::exists(fs::path(data) / "Talvanes" / "ABC")) << where;
  });
  EXPECT_GT(points, 5);
}

TEST_F(CrashSafetyTest, AUserIsAbsentOrWholeAfterACrash) {
  const std::string users = data + "/Users";
  const int points = tvtest::forEachCrashPoint("Users", [&] { freshDataPath(); },
                                               [&] { COrv_Users().AddUser("Anna", "pw", false); },
                                               [&](const std::string& where) {
    COrv_Users u;
    // The default of -1 matches neither 1 nor 2, so a missing or unreadable index fails both
    // branches.
    const int count = profile::getInt(users + "/Index.usr", "Default", "Count", -1);
    if (u.UserExists("Anna")) {
      EXPECT_EQ(count, 2) << where;
      EXPECT_TRUE(fs::is_regular_file(users + "/Anna/General.ini")) << where;
      EXPECT_TRUE(u.CheckPassword("Anna", "pw")) << where;
    } else {
      // Only the Default user is counted when Anna was not added.
      EXPECT_EQ(count, 1) << where;
      // Adding the user again works and makes a whole user.
      ASSERT_TRUE(u.AddUser("Anna", "pw", false)) << where;
      EXPECT_TRUE(fs::is_regular_file(users + "/Anna/General.ini")) << where;
    }
    // Both branches must end with the same state: Default plus Anna, a count of 2.
    EXPECT_EQ(profile::getInt(users + "/Index.usr", "Default", "Count", -1), 2) << where;
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << where;
  });
  EXPECT_GT(points, 5);
}

TEST_F(CrashSafetyTest, StatusFilesAreTheOldOrTheNewListAfterACrash) {
  const auto setup = [&] {
    freshDataPath();
    ASSERT_TRUE(writeBook("Book", 6, ""));
    COrv_Users u;
    u.SetCurrentUser("Default");
    // The old list is six 1s and the new one six 2s, so any mixed list fails the check.
    u.WriteQuoteStatusList("ABC", {1, 1, 1, 1, 1, 1});
  };
  const auto work = [] {
    COrv_Users u;
    u.SetCurrentUser("Default");
    u.WriteQuoteStatusList("ABC", {2, 2, 2, 2, 2, 2});
  };
  const int points = tvtest::forEachCrashPoint("ABC.ST", setup, work, [&](const std::string& where) {
    COrv_Users u;
    u.SetCurrentUser("Default");
    std::vector<int> status;
    ASSERT_TRUE(u.ReadQuoteStatusList("ABC", status));
    EXPECT_TRUE(status == std::vector<int>(6, 1) || status == std::vector<int>(6, 2)) << where;
    // This later status write must clear whatever temporary the crashed write left.
    u.WriteLastQuote("ABC", 3);
    EXPECT_EQ(temporaries(), std::vector<std::string>{}) << where;
  });
  // Only more than two crash points are required here, a lower bound than in the book and user
  // tests.
  EXPECT_GT(points, 2);
}

// A user listed without a folder (left by an older program) gets the
// folder back: at the next start and at the next status write.
TEST_F(CrashSafetyTest, AListedUserWithoutAFolderIsRepaired) {
  freshDataPath();
  ASSERT_TRUE(writeBook("Book", 4, ""));
  ASSERT_TRUE(COrv_Users().AddUser("Bob", "", false));
  fs::remove_all(data + "/Users/Bob");
  // VerifyDataPath must recreate the listed user's missing folder along with its General.ini.
  EXPECT_TRUE(orv::COrv_Environment().VerifyDataPath(&data));
  EXPECT_TRUE(fs::is_regular_file(data + "/Users/Bob/General.ini"));

  fs::remove_all(data + "/Users/Bob");
  COrv_Users u;
  u.SetCurrentUser("Bob");
  // The status write must recreate the folder itself; reading back 9 shows the value was stored.
  u.WriteQuoteStatus("ABC", 2, 9);
  EXPECT_EQ(u.ReadQuoteStatus("ABC", 2), 9);
}

// Two programs adding books and users at once: every one is counted.
TEST_F(CrashSafetyTest, TwoWritersAtOnceLoseNoCount) {
  freshDataPath();
  constexpr int kEach = 60;
  std::vector<pid_t> children;
  for (const char prefix : {'A', 'B'}) {
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        // The call comes before && ok, so every add still runs after an earlier one has failed.
        ok = COrv_BookInfo().AddInstalled(std::string(1, prefix) + std::to_string(i)) && ok;
        // For i from 0 to 59, i % 6 == 0 holds for 0, 6, ..., 54, which gives 10 users per child.
        if (i % 6 == 0) ok = COrv_Users().AddUser(std::string(1, prefix) + "user" + std::to_string(i), "", false) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Each child must exit normally with status 0, meaning every one of its adds reported success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  COrv_BookInfo books;
  std::vector<std::string> codes;
  // Two children each add 60 books, so all 120 must be listed and counted, with none lost to the
  // other child's writes.
  EXPECT_EQ(books.GetInstalledBooks(codes), 2 * kEach);
  EXPECT_EQ(books.GetInstalledCount(), 2 * kEach);
  orv::COrv_StringList names;
  // Default plus 10 users from each child gives 1 + 2 * 10 = 21.
  EXPECT_EQ(COrv_Users().GetUserNames(names), 1 + 2 * (kEach / 6));
  EXPECT_EQ(COrv_Users().GetUserCount(), 1 + 2 * (kEach / 6));
}

}  // namespace
