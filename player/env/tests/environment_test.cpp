/*
 * Tests COrv_Environment across numbered settings stored as DWORDs under the player's registry
 * key, text settings from several sources, the AppPath lookup order, raw registry set, query and
 * delete, key removal under an injected write fault, the Enablings string in the settings profile,
 * and the administrator account kept as the PA profile value. The helpers write through the
 * environment's own RegistryValue, or read the hive directly with RegOpenKeyEx and
 * RegQueryValueEx, so each test can check the store against an independent read. The EnvTest
 * fixture supplies settingsFile() and program, and most checks use new COrv_Environment objects.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs/config_root.h"
#include "platform/fs/fault.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "player/env/environment.h"
#include "player/testing/env_test_support.h"

namespace {

using namespace plat::registry;
using orv::COrv_Environment;
using orvtest::EnvTest;

// Writes a DWORD under the player's key in the user's hive, as another writer would. RegistryValue
// answers 1 on a successful set. An ASSERT failure inside a void helper ends only this helper, not
// the calling test.
void putUserDword(std::string_view name, DWORD value) {
  COrv_Environment env;
  ASSERT_EQ(env.RegistryValue(HKEY_CURRENT_USER, orv::kPlayerKey, name, REG_DWORD, &value, sizeof value, orv::kRegSet),
            1);
}

// Passes the text length without a terminator. The store adds the terminator itself, so "hello"
// written with length 5 is later measured as 6.
void putString(HKEY root, std::string_view name, std::string text) {
  COrv_Environment env;
  ASSERT_EQ(env.RegistryValue(root, orv::kPlayerKey, name, REG_SZ, text.data(), static_cast<DWORD>(text.size()),
                              orv::kRegSet),
            1);
}

// Opens the key for reading only to learn whether it exists, and closes the handle at once.
bool keyExists(HKEY root, std::string_view path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// What the user's hive holds under the player's key, read without the store:
// a DWORD (or -1 when there is none of that type), a string (or "<none>").
long long storedDword(std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, orv::kPlayerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // The type check makes a value of any other type read as -1. The wrong-size test relies on this
  // to show that nothing was stored.
  return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(value) : -1;
}

std::string storedString(std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, orv::kPlayerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[256] = {};
  // The size is one less than the buffer, so the zeroed last byte remains a terminator even if the
  // stored text has none.
  DWORD size = sizeof buffer - 1, type = 0;
  const LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : "<none>";
}

// --- Numbered settings -------------------------------------------------------------

using SettingsTest = EnvTest;

// Each 4-byte setting lives in the user's hive under its own name, reads
// its default while missing, and reads what another writer stored there.
TEST_F(SettingsTest, NumberedValuesLiveUnderTheirNamesWithTheirDefaults) {
  // Holds a setting number, the registry name it must map to, and the default it must read while
  // that name is absent.
  struct Case {
    int n;
    const char* name;
    DWORD def;
  };
  const Case cases[] = {
      {3, "ShowProlog", 1},         {4, "AltJingle", 0},           {6, "ShowComment", 1},
      {7, "InitEMPlay", 1},         {8, "InitSpeed", 0},           {9, "InitPlayAll", 0},
      {10, "LoadTvStatusQuery", 0}, {11, "SaveTvStatus", 1},       {12, "ShowNonKey", 0},
      {13, "ShowFixed", 1},         {14, "InitPlayLoop", 0},       {15, "InitPlayRecSequence", 0},
      {16, "PlayWaitSeconds", 2},   {17, "ShowHitsProlog", 1},     {18, "ShowHitsComment", 1},
      {19, "ShowSpvu", 0},          {20, "ShowVolume", 0},         {21, "ShowFrgmtSelector", 0},
      {22, "ShowEMIndex", 1},       {23, "ShowStatusbar", 1},      {24, "ShowAudioPanel", 1},
      {25, "ShowCommandPanel", 1},
  };
  // Number 5 is missing from the cases because it is a text setting. Numbers 30 and 31 are
  // enablings, and 33 and 36 are texts, each tested separately.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(COrv_Environment::GetSettingName(c.n), c.name);
    EXPECT_EQ(COrv_Environment::GetSettingDefault(c.n), static_cast<int>(c.def));
    // Starting at 77 proves that the default is really copied into the buffer.
    DWORD value = 77, size = sizeof value;
    EXPECT_TRUE(COrv_Environment().GetSetting(c.n, &value, &size));
    EXPECT_EQ(value, c.def);
    EXPECT_EQ(size, 4u);
    DWORD measured = 0;
    // A null buffer only measures the value, which is 4 bytes for every numbered DWORD setting.
    EXPECT_TRUE(COrv_Environment().GetSetting(c.n, nullptr, &measured));
    EXPECT_EQ(measured, 4u);

    // Writes 200+n and then 100+n so that each step shows a distinct value. For n = 16 the raw
    // read must be 216, and a new object must then answer 116.
    COrv_Environment().SetSettingValue(c.n, 200 + c.n);
    EXPECT_EQ(storedDword(c.name), 200 + c.n);
    putUserDword(c.name, 100 + c.n);
    EXPECT_EQ(COrv_Environment().GetSettingValue(c.n), static_cast<DWORD>(100 + c.n));
  }
}

TEST_F(SettingsTest, UnstoredNumbersAnswerFalseWithSizeZero) {
  COrv_Environment env;
  // These numbers have no storage. Both a real buffer and a null buffer get false with the size
  // set to 0, whatever size came in.
  for (int n : {-1, 0, 1, 2, 32, 34, 35, 37, 1000}) {
    SCOPED_TRACE(n);
    DWORD value = 0, size = 4;
    EXPECT_FALSE(env.GetSetting(n, &value, &size));
    EXPECT_EQ(size, 0u);
    size = 9;
    EXPECT_FALSE(env.GetSetting(n, nullptr, &size));
    EXPECT_EQ(size, 0u);
  }
  // A number can have a name and still be unstored, as 2 shows. Past the last setting, 26 has an
  // empty name.
  EXPECT_EQ(COrv_Environment::GetSettingName(2), "dummy");
  EXPECT_EQ(COrv_Environment::GetSettingName(16), "PlayWaitSeconds");
  EXPECT_EQ(COrv_Environment::GetSettingName(26), "");
}

TEST_F(SettingsTest, ValuesOfTheWrongSizeAreNeitherStoredNorCopiedIntoShortBuffers) {
  COrv_Environment env;
  std::uint16_t small = 5;
  // A 2-byte value for a 4-byte setting is dropped. The hive stays empty and the getter keeps the
  // default of 2.
  env.SetSetting(16, &small, sizeof small);
  EXPECT_EQ(storedDword("PlayWaitSeconds"), -1);
  EXPECT_EQ(env.GetSettingValue(16), 2u);
  // A 2-byte buffer is too short for the DWORD. The call fails, leaves the buffer as it was, and
  // reports the 4 bytes needed.
  DWORD value = 0, size = 2;
  EXPECT_FALSE(env.GetSetting(16, &value, &size));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(size, 4u);
}

// Setting 5 is text, and its measured size counts the terminator. The empty default measures 1,
// and the 8 characters of "gong.wav" measure 9.
TEST_F(SettingsTest, AlternativeJingleNameMeasuresAndReadsItsText) {
  COrv_Environment env;
  DWORD size = 0;
  EXPECT_TRUE(env.GetSetting(5, nullptr, &size));
  EXPECT_EQ(size, 1u);  // just the terminator
  char buffer[32];
  size = sizeof buffer;
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_TRUE(env.GetSetting(5, buffer, &size));
  EXPECT_STREQ(buffer, "");

  env.SetSettingText(5, "bells.wav");
  EXPECT_EQ(storedString("AltJingleName"), "bells.wav");
  putString(HKEY_CURRENT_USER, "AltJingleName", "gong.wav");
  size = 0;
  EXPECT_TRUE(env.GetSetting(5, nullptr, &size));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(env.GetSettingText(5), "gong.wav");
  // A 4-byte buffer takes 3 characters plus the terminator, so the call still answers true with
  // "gon".
  size = 4;
  EXPECT_TRUE(env.GetSetting(5, buffer, &size));
  EXPECT_STREQ(buffer, "gon");
}

// Texts of 33 and 36 are cut to the caller's buffer, never past it, and
// never inside a character.
TEST_F(SettingsTest, DataPathAndUserNameRespectTheBufferSize) {
  plat::fs::ensureFolder(settingsFile().parent_path());
  // The data path comes from the settings profile, section Datapath, key DataPath. The profile
  // writer answers false when it succeeds.
  ASSERT_FALSE(plat::profile::writeString(settingsFile(), "Datapath", "DataPath", "/data/lé"));
  orvtest::StubUserName user;
  orv::setCurrentUserNameProvider(&user);
  user.name = "Zoë Ann";
  COrv_Environment env;

  struct Case {
    int n;
    DWORD capacity;
    const char* expected;
    DWORD fullLength;
  };
  // Unlike setting 5, sizes here are byte lengths without the terminator. "/data/lé" is 9 bytes
  // because é takes two. A capacity of 9 or 8 leaves room for 7 bytes plus the terminator, so the
  // text is cut before é. For "Zoë Ann", a capacity of 4 cannot hold ë (which needs bytes 3 and 4)
  // plus a terminator, so only "Zo" fits, while a capacity of 5 holds "Zoë".
  const Case cases[] = {
      {33, 64, "/data/lé", 9}, {33, 9, "/data/l", 9},  {33, 8, "/data/l", 9}, {33, 1, "", 9},
      {36, 64, "Zoë Ann", 8},  {36, 4, "Zo", 8},       {36, 5, "Zoë", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " in " << c.capacity);
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    DWORD size = c.capacity;
    EXPECT_TRUE(env.GetSetting(c.n, buffer, &size));
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(size, c.fullLength);
    // The byte at index capacity lies just past what the caller allowed and must still hold the
    // fill byte.
    EXPECT_EQ(buffer[c.capacity], '#') << "written past the buffer";
    DWORD measured = 0;
    EXPECT_TRUE(env.GetSetting(c.n, nullptr, &measured));
    EXPECT_EQ(measured, c.fullLength);
  }
  // A capacity of zero still answers true but writes nothing at all.
  char untouched = '#';
  DWORD zero = 0;
  EXPECT_TRUE(env.GetSetting(36, &untouched, &zero));
  EXPECT_EQ(untouched, '#');
}

TEST_F(SettingsTest, CurrentUserNameGoesThroughTheProviderWithDefaultAsEmpty) {
  COrv_Environment env;
  // With no provider installed, setting 36 reads "Default" and a set has no effect.
  EXPECT_EQ(env.GetSettingText(36), "Default");  // no provider installed
  env.SetSettingText(36, "Ann");                  // and nowhere to store

  orvtest::StubUserName user;
  orv::setCurrentUserNameProvider(&user);
  // An empty name from the provider reads as "Default". Setting "Default" in turn hands the
  // provider an empty name.
  EXPECT_EQ(env.GetSettingText(36), "Default");
  user.name = "Bea";
  EXPECT_EQ(env.GetSettingText(36), "Bea");
  env.SetSettingText(36, "Ann");
  EXPECT_EQ(user.name, "Ann");
  env.SetSettingText(36, "Default");
  EXPECT_EQ(user.name, "");
}

// --- Registry values ------------------------------------------------------------------

TEST_F(SettingsTest, AppPathComesFromTheMachineTheUserOrTheProgram) {
  // The lookup order is the machine's hive, then the user's hive, then the program's own path when
  // neither hive has a value.
  COrv_Environment env;
  EXPECT_EQ(env.GetAppPath(), program.string());  // nowhere

  // Trailing blanks and a trailing separator are removed from the value.
  putString(HKEY_CURRENT_USER, "AppPath", "/opt/talvane/  ");
  EXPECT_EQ(env.GetAppPath(), "/opt/talvane");  // only the user's: cleaned and copied
  char copied[64] = {};
  // The answer is 13, which is the 12 characters of "/opt/talvane" plus the terminator. It shows
  // that GetAppPath copied the cleaned user value into the machine's hive.
  EXPECT_EQ(env.RegistryValue(HKEY_LOCAL_MACHINE, orv::kPlayerKey, "AppPath", REG_SZ, copied, sizeof copied,
                              orv::kRegQuery),
            13);
  EXPECT_STREQ(copied, "/opt/talvane");

  putString(HKEY_LOCAL_MACHINE, "AppPath", "/usr/lib/talvane/");
  EXPECT_EQ(env.GetAppPath(), "/usr/lib/talvane");  // the machine's wins

  // An empty machine value falls through to the user's value. A tab counts as trailing blank like
  // a space.
  putString(HKEY_LOCAL_MACHINE, "AppPath", "");
  EXPECT_EQ(env.GetAppPath(), "/opt/talvane");  // an empty one counts as none
  putString(HKEY_LOCAL_MACHINE, "AppPath", "/usr/lib/talvane \t");
  EXPECT_EQ(env.GetAppPath(), "/usr/lib/talvane");
}

// The languages and folders live under their own names in the user's hive.
TEST_F(SettingsTest, StringValuesAndLanguagesLiveUnderTheirNames) {
  COrv_Environment env;
  // Before anything is stored, both languages read 0 and all three folders read empty.
  EXPECT_EQ(env.GetInterfaceLanguage(), 0);
  EXPECT_EQ(env.GetHelpLanguage(), 0);
  EXPECT_EQ(env.GetStartMenuFolder(), "");
  EXPECT_EQ(env.GetLastInstPath(), "");
  EXPECT_EQ(env.GetInstallMenuFolder(), "");
  env.SetInterfaceLanguage(4);
  env.SetHelpLanguage(7);
  env.SetStartMenuFolder("Talvane");
  env.SetLastInstPath("/media/cd/");
  env.SetInstallMenuFolder("Talvane Books");
  EXPECT_EQ(storedDword("LastInterfaceLanguage"), 4);
  EXPECT_EQ(storedDword("LastHelpLanguage"), 7);
  EXPECT_EQ(storedString("StartMenuFolder"), "Talvane");
  EXPECT_EQ(storedString("LastInstPath"), "/media/cd");  // one trailing separator removed
  EXPECT_EQ(storedString("InstallMenuFolder"), "Talvane Books");

  // And what other writers stored there is what the getters answer.
  putUserDword("LastInterfaceLanguage", 2);
  putUserDword("LastHelpLanguage", 5);
  putString(HKEY_CURRENT_USER, "StartMenuFolder", "Books");
  putString(HKEY_CURRENT_USER, "LastInstPath", "/mnt/usb");
  putString(HKEY_CURRENT_USER, "InstallMenuFolder", "Courses");
  // A new object answers with what the other writers stored.
  COrv_Environment fresh;
  EXPECT_EQ(fresh.GetInterfaceLanguage(), 2);
  EXPECT_EQ(fresh.GetHelpLanguage(), 5);
  EXPECT_EQ(fresh.GetStartMenuFolder(), "Books");
  EXPECT_EQ(fresh.GetLastInstPath(), "/mnt/usb");
  EXPECT_EQ(fresh.GetInstallMenuFolder(), "Courses");

  // Registers the content type under .tpk in the classes root. The query answers 25, which is 24
  // characters plus the terminator.
  EXPECT_TRUE(env.RegisterPacketContentType());
  char type[64] = {};
  EXPECT_EQ(env.RegistryValue(HKEY_CLASSES_ROOT, ".tpk", "Content Type", REG_SZ, type, sizeof type, orv::kRegQuery),
            25);
  EXPECT_STREQ(type, "application/octet-stream");

  // The uninstall command is written under the system Uninstall key named after the first
  // argument. The test checks only that it reads back.
  env.WriteUninstallEntry("Talvane", "Talvane Player", "orvexu -remove");
  char command[64] = {};
  EXPECT_GT(env.RegistryValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Talvane",
                              "UninstallString", REG_SZ, command, sizeof command, orv::kRegQuery),
            0);
  EXPECT_STREQ(command, "orvexu -remove");
}

TEST_F(SettingsTest, RegistryValueSetsQueriesAndDeletesTrees) {
  COrv_Environment env;
  std::string text = "hello";
  // Setting values under nested paths creates every missing key on the way. A zero-length string
  // is still stored as a value.
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", REG_SZ, text.data(), 5, orv::kRegSet), 1);
  DWORD dword = 42;
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A\\B", "d", REG_DWORD, &dword, 4, orv::kRegSet), 1);
  std::uint8_t bytes[3] = {1, 0, 2};
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A\\C", "b", REG_BINARY, bytes, 3, orv::kRegSet), 1);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A\\B\\D", "e", REG_SZ, text.data(), 0, orv::kRegSet), 1);

  // Sizes: strings gain their terminator, other types keep their length.
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", 0, nullptr, 0, orv::kRegQuery), 6);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A\\B", "d", 0, nullptr, 0, orv::kRegQuery), 4);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A\\C", "b", 0, nullptr, 0, orv::kRegQuery), 3);
  char buffer[8] = {};
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", 0, buffer, sizeof buffer, orv::kRegQuery), 6);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", 0, buffer, 3, orv::kRegQuery), 0);  // short
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "none", 0, nullptr, 0, orv::kRegQuery), 0);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\Z", "s", 0, nullptr, 0, orv::kRegQuery), 0);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", 0, nullptr, 0, 4), 0);
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "s", 0, nullptr, 0, 0), 0);

  // Deleting A removes its subkeys B, C and D but leaves the parent T. Deleting it again answers 0
  // because nothing is left to delete.
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "", 0, nullptr, 0, orv::kRegDeleteKey), 1);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\T\\A"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\T"));
  EXPECT_EQ(env.RegistryValue(HKEY_CURRENT_USER, "Software\\T\\A", "", 0, nullptr, 0, orv::kRegDeleteKey), 0);
}

TEST_F(SettingsTest, KeyDeletesAnswerWhetherTheKeyIsGone) {
  COrv_Environment env;
  putUserDword("ShowProlog", 0);
  DWORD one = 1;
  // The player's key gets a nested Sub\Leaf so that deleting the user key has subkeys to remove
  // first.
  env.RegistryValue(HKEY_CURRENT_USER, std::string(orv::kPlayerKey) + "\\Sub\\Leaf", "x", REG_DWORD, &one, 4,
                    orv::kRegSet);
  env.RegistryValue(HKEY_LOCAL_MACHINE, "Software\\M\\N", "x", REG_DWORD, &one, 4, orv::kRegSet);

  // An empty path and a missing key both answer false, so a delete is true only when an existing
  // key is actually gone.
  EXPECT_FALSE(env.DeleteMachineKey(""));
  EXPECT_FALSE(env.DeleteMachineKey("Software\\Missing"));
  EXPECT_TRUE(env.DeleteMachineKey("Software\\M"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Software\\M"));

  {
    // The two subkeys go; the write that would remove the key itself fails.
    plat::fs::FaultScope faults;
    plat::fs::injectFault(plat::fs::FaultOp::Rename, "HKEY_CURRENT_USER.hive", EIO, 1, 2);
    EXPECT_FALSE(env.DeleteUserKey());
  }
  // After the failed delete the player's key remains but Sub is gone, which is why the retry
  // succeeds. The third call finds no key and answers false.
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, orv::kPlayerKey));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, std::string(orv::kPlayerKey) + "\\Sub"));
  EXPECT_TRUE(env.DeleteUserKey());
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, orv::kPlayerKey));
  EXPECT_FALSE(env.DeleteUserKey());
}

// --- Enablings ------------------------------------------------------------------------

using EnablingsTest = EnvTest;

std::string storedEnablings(const std::filesystem::path& file) {
  return plat::profile::getString(file, "Settings", "Enablings", "<none>", 64);
}

TEST_F(EnablingsTest, DefaultsShortStringsAndSettingNumbers) {
  COrv_Environment env;
  // By default indices 0 to 4 are on and 5 is off. Indices outside 0..5 are always off.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(env.IsEnabled(i)) << i;
  EXPECT_FALSE(env.IsEnabled(5));
  EXPECT_FALSE(env.IsEnabled(-1));
  EXPECT_FALSE(env.IsEnabled(6));
  // Setting 30 reads index 4 and setting 31 reads index 5, as 1 and 0 here.
  EXPECT_EQ(env.GetSettingValue(30), 1u);
  EXPECT_EQ(env.GetSettingValue(31), 0u);

  plat::fs::ensureFolder(settingsFile().parent_path());
  // Indices missing from a short string count as on, not as their defaults. With "11", index 5
  // reads on although it is off by default.
  ASSERT_FALSE(plat::profile::writeString(settingsFile(), "Settings", "Enablings", "11"));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(env.IsEnabled(i)) << i;

  // Only '0' turns an index off. Any other character, such as 'x', counts as on.
  ASSERT_FALSE(plat::profile::writeString(settingsFile(), "Settings", "Enablings", "0x0x0x0"));
  const bool expected[6] = {false, true, false, true, false, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(env.IsEnabled(i), expected[i]) << i;
}

TEST_F(EnablingsTest, SetEnabledWritesOnlyChangesAndPadsShortStrings) {
  COrv_Environment env;
  // Nothing is written when the new state equals the current one.
  env.SetEnabled(0, true);  // already on: nothing written
  EXPECT_EQ(storedEnablings(settingsFile()), "<none>");
  // The first write stores the full six-character string, which is the defaults with index 1
  // turned off.
  env.SetEnabled(1, false);
  EXPECT_EQ(storedEnablings(settingsFile()), "101110");
  env.SetSettingValue(31, 1);
  EXPECT_EQ(storedEnablings(settingsFile()), "101111");
  // Only the value 1 counts as on, so 7 turns the setting off. The stored string does not change.
  env.SetSettingValue(27, 7);  // anything but 1 is off
  EXPECT_EQ(storedEnablings(settingsFile()), "101111");

  ASSERT_FALSE(plat::profile::writeString(settingsFile(), "Settings", "Enablings", "11"));
  // A short string is padded with '1' only up to the index being set, giving "11110". Index 5
  // stays beyond the end and still reads on.
  env.SetEnabled(4, false);
  EXPECT_EQ(storedEnablings(settingsFile()), "11110");
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(env.IsEnabled(i));
  EXPECT_FALSE(env.IsEnabled(4));
  EXPECT_TRUE(env.IsEnabled(5));
}

// --- Administrator account ---------------------------------------------------------------

using AdminTest = EnvTest;

// Stores a raw PA value, used to plant values that cannot be decoded.
void storePA(const std::filesystem::path& file, const std::string& value) {
  plat::fs::ensureFolder(file.parent_path());
  ASSERT_FALSE(plat::profile::writeString(file, "Settings", "PA", value));
}

TEST_F(AdminTest, NoAccountUntilOneIsSet) {
  COrv_Environment env;
  std::string name = "x", password = "y";
  // With no PA stored, reading succeeds with empty name and password, and the empty pair passes
  // the check.
  EXPECT_TRUE(env.GetAdminAccount(name, password));
  EXPECT_EQ(name, "");
  EXPECT_EQ(password, "");
  EXPECT_FALSE(env.HasAdminAccount());
  EXPECT_TRUE(env.CheckAdminAccount("", ""));

  EXPECT_TRUE(env.SetAdminAccount("Admin", "Secret"));
  // The stored value is 80 lowercase hexadecimal characters.
  std::string pa = plat::profile::getString(settingsFile(), "Settings", "PA", "", 200);
  EXPECT_EQ(pa.size(), 80u);
  EXPECT_EQ(pa.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(env.HasAdminAccount());
  EXPECT_TRUE(env.GetAdminAccount(name, password));
  EXPECT_EQ(name, "Admin");
  EXPECT_EQ(password, "Secret");
  EXPECT_TRUE(env.CheckAdminAccount("Admin", "Secret"));
  // The check compares both name and password with case taken into account.
  EXPECT_FALSE(env.CheckAdminAccount("admin", "Secret"));
  EXPECT_FALSE(env.CheckAdminAccount("Admin", "secret"));
  EXPECT_FALSE(env.CheckAdminAccount("Admin", ""));
}

TEST_F(AdminTest, LongCredentialsAreCutOnStoringAndStillMatch) {
  COrv_Environment env;
  // The name is cut to 30 characters and the password to 10 on storing. The check cuts its inputs
  // the same way, so "password-11" still matches "password-1".
  const std::string longName(35, 'n');
  EXPECT_TRUE(env.SetAdminAccount(longName, "password-11"));
  std::string name, password;
  EXPECT_TRUE(env.GetAdminAccount(name, password));
  EXPECT_EQ(name, std::string(30, 'n'));
  EXPECT_EQ(password, "password-1");
  EXPECT_TRUE(env.CheckAdminAccount(longName, "password-11"));
  EXPECT_TRUE(env.CheckAdminAccount(std::string(30, 'n'), "password-1"));
}

TEST_F(AdminTest, ValuesThatDoNotDecodeCountAsAnAccount) {
  COrv_Environment env;
  EXPECT_TRUE(env.SetAdminAccount("Admin", "pw"));
  const std::string good = plat::profile::getString(settingsFile(), "Settings", "PA", "", 200);
  // These cases are 79 and 78 characters long, contain a non-hex 'g', or are 81 characters long.
  // None decodes, so reading fails and leaves the outputs untouched. The account still counts as
  // present, and no credentials pass the check, not even the empty pair.
  for (const std::string& bad : {good.substr(0, 79), good.substr(0, 78), good.substr(0, 79) + "g",
                                 std::string(80, ' ') + "x"}) {
    SCOPED_TRACE(bad);
    storePA(settingsFile(), bad);
    std::string name = "keep", password = "keep";
    EXPECT_FALSE(env.GetAdminAccount(name, password));
    EXPECT_EQ(name, "keep");
    EXPECT_TRUE(env.HasAdminAccount());
    EXPECT_FALSE(env.CheckAdminAccount("", ""));
  }
}


}  // namespace
