/*
 * Checks the credential block. A name and password encode to 80 hex digits. Decoding returns the
 * name cut to 30 bytes and the password cut to 10, at a character boundary, with trailing blanks
 * dropped. Malformed digit strings are refused and the outputs are left alone, and the stored
 * bytes unscramble to the blank-padded record.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/env/credential_block.h"
#include "shared/scrambler/scrambler.h"
#include "player/testing/env_test_support.h"

namespace {

using orvtest::EnvTest;

using CredentialBlockTest = EnvTest;

TEST_F(CredentialBlockTest, RoundTripsThroughEightyDigits) {
  struct Case {
    std::string name, password, expectedName, expectedPassword;
  };
  // Worked cuts: 29 'N' plus é is 31 bytes, so é goes, while 28 'N' plus é is exactly 30 and
  // stays; "pässwörter" is 12 bytes and its first 10 end after 't'; trailing blanks and tabs are
  // dropped.
  const Case cases[] = {
      {"Bob", "pw", "Bob", "pw"},
      {std::string(30, 'N'), std::string(10, 'p'), std::string(30, 'N'), std::string(10, 'p')},
      {std::string(31, 'N'), std::string(11, 'p'), std::string(30, 'N'), std::string(10, 'p')},
      {std::string(29, 'N') + "é", "pässwörter", std::string(29, 'N'), "pässwört"},  // é would straddle byte 30
      {std::string(28, 'N') + "é", "123456789é", std::string(28, 'N') + "é", "123456789"},  // é ends at byte 30
      {"Ann  ", "pw \t", "Ann", "pw"},
      {"Default", "", "Default", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.password);
    const std::string digits = orv::encodeCredentialBlock(c.name, c.password);
    // The length is fixed: 40 bytes at two digits each, even for an empty name and password.
    EXPECT_EQ(digits.size(), 80u);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string name, password;
    ASSERT_TRUE(orv::decodeCredentialBlock(digits, name, password));
    EXPECT_EQ(name, c.expectedName);
    EXPECT_EQ(password, c.expectedPassword);
    // The single-field helpers give the same cut and trimmed text as a full round trip.
    EXPECT_EQ(orv::credentialName(c.name), c.expectedName);
    EXPECT_EQ(orv::credentialPassword(c.password), c.expectedPassword);
  }
}

TEST_F(CredentialBlockTest, RefusesAnythingButEightyHexDigits) {
  const std::string good = orv::encodeCredentialBlock("Bob", "pw");
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string name, password;
  // Upper-case hex digits decode to the same record as lower-case ones.
  EXPECT_TRUE(orv::decodeCredentialBlock(upper, name, password));
  EXPECT_EQ(name, "Bob");

  // Refused: 78, 79, 81 and 82 digits, no digits at all, a blank in place of the first digit, and
  // a '+' inside a string of the right length.
  for (const std::string& bad : {good.substr(0, 78), good.substr(0, 79), good + "00", good + "0", std::string(),
                                 " " + good.substr(1), good.substr(0, 40) + "+f" + good.substr(42)}) {
    SCOPED_TRACE(bad);
    // The sentinel shows that a refused block leaves the name output unchanged.
    name = "keep";
    EXPECT_FALSE(orv::decodeCredentialBlock(bad, name, password));
    EXPECT_EQ(name, "keep");
  }
}


}  // namespace

namespace {

// The block on disk is the blank-padded record under the shared mod-255
// walk with the default table, so every program that reads user files
// with the data scrambler reads the same names.
TEST(CredentialBlockFormat, IsTheRecordUnderTheSharedScrambler) {
  const std::string digits = orv::encodeCredentialBlock("Bob", "pw");
  std::string bytes;
  // Each pair of digits is one stored byte read in base 16, so 80 digits give 40 bytes.
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  // One pass of the shared scrambler, with zero for both trailing arguments, turns the stored
  // bytes back into the plain record.
  COrv_Scrambler().ScrambleMod255(bytes.data(), bytes.size(), 0, 0);
  // The record is the name padded with blanks to 30 bytes, then the password padded to 10: here 3
  // + 27 and 2 + 8.
  EXPECT_EQ(bytes, "Bob" + std::string(27, ' ') + "pw" + std::string(8, ' '));
}

}  // namespace
