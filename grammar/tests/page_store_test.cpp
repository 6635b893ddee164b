// The page store: set-up, unpacking of packed pages, the working copies'
// life, and page requests that point outside the working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grammar/page_store.h"
#include "tools/pages/page_fixture.h"
#include "platform/ui/recording_sink.h"

namespace fs = std::filesystem;
using brindletest::PageFolder;

namespace {

// Collects the text of every message box the sink recorded, in order, so that a case can compare
// the whole sequence of messages with a single vector.
std::vector<std::string> texts(const plat::ui::RecordingSink& sink) {
  std::vector<std::string> out;
  for (const auto& box : sink.boxes()) out.push_back(box.request.text);
  return out;
}

// Packs the HTML and passes it through scrambleHead with false. UnpackPageBytes does not accept
// the result as it stands; the cases below run scrambleHead with true on it first, and the last
// check of UnpackingTakesWholeStreamsOnly shows the refusal.
std::string gzipOf(std::string_view html) {
  std::string packed = tvtools::packPage(html);
  tvtools::scrambleHead(packed, false);
  return packed;
}

// A good set-up returns no exit code and shows no message. It leaves the current page at "#",
// unpacks only the index into the working folder and creates an Images folder there.
TEST(PageStoreTest, SetUpMakesTheFoldersAndUnpacksTheIndex) {
  PageFolder f;
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  {
    // The store lives in an inner block so that its destructor has run before the checks that
    // follow the block.
    CBrindlePageStore store(f.work, f.program);
    EXPECT_EQ(store.SetUp(), std::nullopt);
    EXPECT_TRUE(sink.boxes().empty());
    EXPECT_EQ(store.CurrentPage(), "#");
    EXPECT_EQ(store.IndexPage(), f.work / "0000.htm");
    EXPECT_EQ(tvtest::readFile(f.work / "0000.htm"), brindletest::kIndexHtml);
    EXPECT_TRUE(fs::is_directory(f.work / "Images"));

    // A page's pictures come along, whatever their case; other pages' do not.
    ASSERT_TRUE(store.BeforeNavigate((f.work / "0012.htm").string()));
    // Asking for page 0012 unpacks that page together with its pictures. 0012B.PNG shows that the
    // picture match ignores case, and 0013a.png shows that another page's pictures stay packed.
    EXPECT_EQ(tvtest::readFile(f.work / "0012.htm"), brindletest::kVerbsHtml);
    EXPECT_EQ(tvtest::readFile(f.work / "Images" / "0012a.png"), "picture a");
    EXPECT_TRUE(fs::exists(f.work / "Images" / "0012B.PNG"));
    EXPECT_FALSE(fs::exists(f.work / "Images" / "0013a.png"));
  }
  // The store's end removes every page and picture it unpacked.
  EXPECT_FALSE(fs::exists(f.work / "0000.htm"));
  EXPECT_FALSE(fs::exists(f.work / "0012.htm"));
  // The Images folder itself survives the store's end, but nothing is left inside it.
  EXPECT_TRUE(fs::is_empty(f.work / "Images"));
}

// Each case breaks one precondition of SetUp and checks the exit code it returns and the exact
// messages, in order. It also checks that no index is left in the working folder.
TEST(PageStoreTest, FatalSetUpFailuresTellAndGiveTheExitCode) {
  struct Case {
    const char* what;
    bool noProgram;
    bool workIsFile;
    bool imagesIsFile;
    const char* index;  // nullptr: no index file; "" keep the good one
    // The exit code SetUp must return: 0 for the folder problems and 100 when the index cannot be
    // copied or unpacked.
    int code;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"working folder is a file", false, true, false, "", 0,
       {"Fatal Error !\n\nI can't create the working directory ~tmp"}},
      {"images folder is a file", false, false, true, "", 0,
       {"Fatal Error !\n\nI can't create the target directory Images"}},
      {"no program folder", true, false, false, "", 0,
       {"Fatal Error !\n\nI can't find the path of the source directory"}},
      {"no index", false, false, false, nullptr, 100,
       {"I can't copy the file into Temp dir", "An error occured copying the Index"}},
      {"index not a gzip stream", false, false, false, "<html>plain</html>", 100,
       {"I can't decompress a file", "An error occured copying the Index"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageFolder f;
    // The working folder is removed, so SetUp has to create it, unless the case first puts a file
    // in its place.
    fs::remove_all(f.work);
    if (c.workIsFile) tvtest::writeFile(f.work, "x");
    if (c.imagesIsFile) {
      fs::create_directories(f.work);
      tvtest::writeFile(f.work / "Images", "x");
    }
    // A null index removes the packed index, a non-empty string replaces it with plain bytes, and
    // an empty string keeps the fixture's good one.
    if (c.index == nullptr) fs::remove(f.gramm / "0000.cht");
    else if (*c.index != '\0') tvtest::writeFile(f.gramm / "0000.cht", c.index);
    plat::ui::RecordingSink sink;
    plat::ui::ScopedSink scoped(sink);
    // An empty path stands for a program folder that cannot be found.
    CBrindlePageStore store(f.work, c.noProgram ? fs::path() : f.program);
    EXPECT_EQ(store.SetUp(), std::optional<int>(c.code));
    EXPECT_EQ(texts(sink), c.messages);
    EXPECT_FALSE(fs::exists(f.work / "0000.htm"));
    // The working folder is cleared so that the next case starts from nothing.
    fs::remove_all(f.work);
  }
}

// Each case places something in or around the working folder before SetUp. Folders that are links,
// that belong to someone else or that cannot be had are refused. Folders of our own that others
// may enter are narrowed to mode 0700 and used.
TEST(PageStoreTest, OnlyAPrivateWorkingFolderOfOurOwnIsUsed) {
  enum class Place { LinkAsWork, LinkAsImages, ForeignWork, OpenWork, OpenImages, NoWork };
  struct Case {
    const char* what;
    Place place;
    std::optional<int> code;
    std::vector<std::string> messages;
  };
  // The same texts that the fatal set-up table expects for the working folder and for the Images
  // folder.
  const std::string noWork = "Fatal Error !\n\nI can't create the working directory ~tmp";
  const std::string noImages = "Fatal Error !\n\nI can't create the target directory Images";
  const std::vector<Case> cases = {
      {"a link in place of the working folder", Place::LinkAsWork, 0, {noWork}},
      {"a link in place of the images folder", Place::LinkAsImages, 0, {noImages}},
      {"a working folder of another user", Place::ForeignWork, 0, {noWork}},
      {"no private folder to be had", Place::NoWork, 0, {noWork}},
      {"our working folder open to others is narrowed", Place::OpenWork, std::nullopt, {}},
      {"our images folder open to others is narrowed", Place::OpenImages, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can make another user's folder.
    if (c.place == Place::ForeignWork && ::geteuid() != 0) continue;
    PageFolder f;
    // A folder outside the working folder, with keep.htm in it. If it were followed through a
    // link, this would show any write or removal made through it.
    const fs::path elsewhere = tvtest::sandbox().base / "elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    tvtest::writeFile(elsewhere / "keep.htm", "keep");
    fs::remove_all(f.work);
    fs::path work = f.work;
    switch (c.place) {
      case Place::LinkAsWork:
        fs::create_directory_symlink(elsewhere, f.work);
        break;
      case Place::LinkAsImages:
        fs::create_directories(f.work);
        fs::create_directory_symlink(elsewhere, f.work / "Images");
        break;
      case Place::ForeignWork:
        fs::create_directories(f.work);
        // Giving the folder another owner requires root, which is why the case is skipped for
        // other users.
        ASSERT_EQ(::chown(f.work.c_str(), 65534, 65534), 0);
        break;
      case Place::OpenWork:
        fs::create_directories(f.work);
        ::chmod(f.work.c_str(), 0777);
        break;
      case Place::OpenImages:
        fs::create_directories(f.work / "Images");
        ::chmod((f.work / "Images").c_str(), 0755);
        break;
      case Place::NoWork:
        // An empty working path leaves the store with no folder of its own to create.
        work.clear();
        break;
    }
    plat::ui::RecordingSink sink;
    plat::ui::ScopedSink scoped(sink);
    {
      CBrindlePageStore store(work, f.program);
      EXPECT_EQ(store.SetUp(), c.code);
      EXPECT_EQ(texts(sink), c.messages);
      // A case that succeeds must leave both folders at exactly mode 0700. lstat reads the entry
      // itself, so a link would be reported as a link and not as its target.
      if (!c.code) {
        struct stat st {};
        for (const fs::path& folder : {f.work, f.work / "Images"}) {
          ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        }
        EXPECT_TRUE(fs::exists(f.work / "0000.htm"));
      }
    }
    // Nothing was written or removed through someone else's folder.
    EXPECT_EQ(tvtest::readFile(elsewhere / "keep.htm"), "keep");
    EXPECT_FALSE(fs::exists(elsewhere / "0000.htm"));
    // For a folder owned by someone else, the store neither writes the index into it nor creates
    // Images inside it.
    if (c.place == Place::ForeignWork) {
      EXPECT_FALSE(fs::exists(f.work / "0000.htm"));
      EXPECT_FALSE(fs::exists(f.work / "Images"));
    }
    fs::remove_all(f.work);
  }
}

// AfterNavigate deletes the working copy of the page just shown, but never the index. A page with
// no packed file is served as the "missing page" page under the name that was asked for.
TEST(PageStoreTest, WorkingCopiesLiveUntilShownButTheIndexStays) {
  PageFolder f;
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  CBrindlePageStore store(f.work, f.program);
  ASSERT_EQ(store.SetUp(), std::nullopt);

  // The index, asked as a URL with an anchor, is the working copy itself.
  const auto index = store.BeforeNavigate("FILE://" + (f.work / "0000.htm").string() + "#top");
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, f.work / "0000.htm");
  store.AfterNavigate();
  EXPECT_TRUE(fs::exists(f.work / "0000.htm"));

  const auto verbs = store.BeforeNavigate((f.work / "0012.htm").string());
  ASSERT_TRUE(verbs);
  EXPECT_TRUE(fs::exists(*verbs));
  // After navigation ends, the working copy of an ordinary page is deleted.
  store.AfterNavigate();
  EXPECT_FALSE(fs::exists(*verbs));
  EXPECT_TRUE(fs::exists(f.work / "0000.htm"));

  // A page without its packed file is the "missing page" page under the
  // requested name.
  const auto missing = store.BeforeNavigate((f.work / "0099.htm").string());
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, f.work / "0099.htm");
  EXPECT_EQ(tvtest::readFile(*missing), brindletest::kMissingHtml);
  EXPECT_EQ(store.CurrentPage(), (f.work / "0099.htm").string());

  // A deleted index working copy is unpacked again.
  fs::remove(f.work / "0000.htm");
  // A request for the index unpacks it again when its working copy has disappeared.
  ASSERT_TRUE(store.BeforeNavigate((f.work / "0000.htm").string()));
  EXPECT_EQ(tvtest::readFile(f.work / "0000.htm"), brindletest::kIndexHtml);
  // The page shown before (never passed after-navigation) is gone now.
  EXPECT_FALSE(fs::exists(f.work / "0099.htm"));
  // None of these steps showed a message.
  EXPECT_TRUE(sink.boxes().empty());
}

TEST(PageStoreTest, PageErrorsCancelTheNavigation) {
  PageFolder f({{"0000", brindletest::kIndexHtml}});  // no "missing page" page
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  CBrindlePageStore store(f.work, f.program);
  ASSERT_EQ(store.SetUp(), std::nullopt);
  ASSERT_TRUE(store.BeforeNavigate(store.IndexPage().string()));

  // A refused request shows two messages and leaves the current page where it was.
  EXPECT_FALSE(store.BeforeNavigate((f.work / "0012.htm").string()));
  EXPECT_EQ(texts(sink), (std::vector<std::string>{"I can't copy the file into Temp dir", "Error loading a grammar page"}));
  EXPECT_EQ(store.CurrentPage(), store.IndexPage().string());

  sink.clear();
  fs::remove(f.work / "0000.htm");
  fs::remove(f.gramm / "0000.cht");
  // With both the index's working copy and its packed file gone, the failure is reported as
  // loading the Index rather than a grammar page.
  EXPECT_FALSE(store.BeforeNavigate(store.IndexPage().string()));
  EXPECT_EQ(texts(sink), (std::vector<std::string>{"I can't copy the file into Temp dir", "Error loading the Index"}));
}

TEST(PageStoreTest, RequestsOutsideTheWorkingFolderAreRefused) {
  PageFolder f;
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  CBrindlePageStore store(f.work, f.program);
  ASSERT_EQ(store.SetUp(), std::nullopt);

  const fs::path victim = tvtest::sandbox().base / "victim.htm";
  tvtest::writeFile(victim, "mine");
  fs::create_directories(f.work / "sub");
  // Each request is refused for a different reason: an absolute path outside the folder, a file
  // URL for it, a ".." escape, a subfolder, a wrong extension, no extension, an empty stem, a
  // relative name, an empty string and "#".
  const std::vector<std::string> requests = {
      victim.string(),
      "file://" + victim.string(),
      (f.work / ".." / "victim.htm").string(),
      (f.work / "sub" / "0012.htm").string(),
      (f.work / "0012.txt").string(),
      (f.work / "0012").string(),
      (f.work / ".htm").string(),
      "0012.htm",
      "",
      "#",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    sink.clear();
    EXPECT_FALSE(store.BeforeNavigate(request));
    // Each refusal shows exactly one message.
    EXPECT_EQ(texts(sink), std::vector<std::string>{"Error loading a grammar page"});
  }
  EXPECT_EQ(tvtest::readFile(victim), "mine");
  // The subfolder request did not unpack anything into the subfolder.
  EXPECT_FALSE(fs::exists(f.work / "sub" / "0012.htm"));

  // Nor is a page shown before deleted on the way: it was refused first.
  ASSERT_TRUE(store.BeforeNavigate((f.work / "0012.htm").string()));
  // The refused request leaves the page shown before it on disk; only an accepted request replaces
  // it.
  EXPECT_FALSE(store.BeforeNavigate(victim.string()));
  EXPECT_TRUE(fs::exists(f.work / "0012.htm"));
}

// UnpackPageBytes returns the page only for a complete, correct stream within the byte limit. In
// every other case it returns nullopt.
TEST(PageStoreTest, UnpackingTakesWholeStreamsOnly) {
  const std::string block(2048, 'a');
  // Two 2048-byte blocks come to 4096 bytes, exactly the limit passed at the call below. That
  // makes this the largest page accepted, while the 5000-byte page goes over the limit.
  const std::string twoBlocks = block + std::string(2048, 'b');
  std::string truncated = gzipOf(twoBlocks);
  // Removing the last six bytes cuts the stream short inside its trailer.
  truncated.resize(truncated.size() - 6);
  std::string badCrc = gzipOf("<p>x</p>");
  // Flipping the lowest bit of this trailer byte spoils the check sum while leaving the length
  // intact.
  badCrc[badCrc.size() - 6] ^= 0x01;
  struct Case {
    const char* what;
    std::string packed;  // unscrambled
    std::optional<std::string> page;
    bool scramble = true;
  };
  const std::vector<Case> cases = {
      {"exactly two blocks", gzipOf(twoBlocks), twoBlocks},
      {"an empty page", gzipOf(""), std::string()},
      {"a short page", gzipOf("<p>x</p>"), std::string("<p>x</p>")},
      {"not a gzip stream", "<html><body>plain text, not packed</body></html>", std::nullopt},
      {"empty file", "", std::nullopt},
      {"truncated stream", truncated, std::nullopt},
      {"bad check sum", badCrc, std::nullopt},
      {"trailing bytes", gzipOf("<p>x</p>") + "junk", std::nullopt},
      {"too large", gzipOf(std::string(5000, 'z')), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string packed = c.packed;
    // Every case goes through scrambleHead with true before it is unpacked.
    tvtools::scrambleHead(packed, true);
    EXPECT_EQ(UnpackPageBytes(packed, 4096), c.page);
  }
  // Several members make one page.
  const std::string text = "<html><body>" + std::string(3000, 'q') + "</body></html>";
  // A page packed as several members is joined into one page. The limit of 1 << 20 is 1,048,576
  // bytes.
  EXPECT_EQ(UnpackPageBytes(tvtools::packPage(text, 3), 1 << 20), std::optional<std::string>(text));
  // Without unscrambling the head the stream is not readable.
  EXPECT_EQ(UnpackPageBytes(gzipOf(text), 1 << 20), std::nullopt);
}

// PageName keeps the last path part without its final extension. For example, "/tmp/x.tar.gz"
// gives "x.tar", a dot in a folder name ("/a.b/0012") is ignored, and ".htm" or an empty path
// gives "".
TEST(PageStoreTest, PageNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/tmp/~tmp/0012.htm", "0012"}, {"0012.htm", "0012"},   {"/a.b/0012", "0012"},
      {"/tmp/x.tar.gz", "x.tar"},     {"/tmp/~tmp/.htm", ""}, {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(CBrindlePageStore::PageName(path), name) << path;
}

}  // namespace

namespace {

// The pages installed with the program: the course's pages and the browser's
// stand-in for a missing page, in the build's program folder.
TEST(ShippedPagesTest, EveryShippedPageUnpacksAndAMissingPageGetsTheStandIn) {
  // The program folder of the build, whose Gramm folder holds the packed pages.
  const fs::path program = TV_PROGRAM_DIR;
  const fs::path gramm = program / "Gramm";
  std::vector<std::string> names;
  // Every .cht file must unpack within kMaxPageBytes to something that has both an opening and a
  // closing html tag.
  for (const auto& entry : fs::directory_iterator(gramm)) {
    if (entry.path().extension() != ".cht") continue;
    SCOPED_TRACE(entry.path().string());
    names.push_back(entry.path().stem().string());
    const std::optional<std::string> html =
        UnpackPageBytes(tvtest::readFile(entry.path()), CBrindlePageStore::kMaxPageBytes);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<html>"), std::string::npos);
    EXPECT_NE(html->find("</html>"), std::string::npos);
  }
  for (const char* needed : {CBrindlePageStore::kIndexName, CBrindlePageStore::kMissingPage})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;

  // A page the course does not have is the stand-in, under the asked name,
  // without a message.
  PageFolder f;
  plat::ui::RecordingSink sink;
  plat::ui::ScopedSink scoped(sink);
  CBrindlePageStore store(f.work, program);
  ASSERT_EQ(store.SetUp(), std::nullopt);
  const auto page = store.BeforeNavigate((f.work / "0999.htm").string());
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, f.work / "0999.htm");
  EXPECT_NE(tvtest::readFile(*page).find("<title>Page not available</title>"), std::string::npos);
  EXPECT_TRUE(sink.boxes().empty());
}

}  // namespace
