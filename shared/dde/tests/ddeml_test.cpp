/*
 * Exercises the DDE layer directly, without the server and conversation classes: case-blind string
 * handles and their reference counts, data handles, connects that find nobody, wild connects to a
 * peer process and transaction time-outs. Each test makes its own Instance, which registers with
 * DdeInitializeA when built and calls DdeUninitialize when it leaves scope, so no handle outlives
 * its test. The cross-process tests start a peer first and wait for its "ready" line before they
 * connect, since a connect made before the peer serves its names would find nobody.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dde/ddeml.h"
#include "platform/testing/socket_folder_cleanup.h"
#include "shared/dde/tests/peer_process.h"

using namespace plat::dde;

namespace {

// Declines every transaction by answering null, so a test instance offers no topics of its own and
// acts only as a client.
HDDEDATA quietCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// One registered instance for the length of a test; id stays 0 if DdeInitializeA fails, and the
// constructor's expectation reports that.
struct Instance {
  DWORD id = 0;
  Instance() { EXPECT_EQ(DdeInitializeA(&id, quietCallback, 0, 0), DMLERR_NO_ERROR); }
  ~Instance() { DdeUninitialize(id); }
  HSZ hsz(const char* s) { return DdeCreateStringHandleA(id, s, CP_WINANSI); }
  // Returns an empty text when the query gives 0, as it does for a freed or unknown handle; texts
  // longer than the 300-byte buffer are cut to fit.
  std::string text(HSZ h) {
    char buf[300];
    return DdeQueryStringA(id, h, buf, sizeof buf, CP_WINANSI) > 0 ? buf : "";
  }
};

TEST(DdeStrings, CaseBlindHandlesWithCountedLife) {
  Instance in;
  // Handles are shared without regard to case: every later spelling of this text must give back
  // this same handle.
  const HSZ a = in.hsz("GrammarPage");
  EXPECT_EQ(in.hsz("grammarpage"), a);
  EXPECT_EQ(DdeCmpStringHandles(a, in.hsz("GRAMMARPAGE")), 0);
  EXPECT_NE(DdeCmpStringHandles(a, in.hsz("Other")), 0);
  // The text keeps the spelling it was first made with, not that of the later lookups.
  EXPECT_EQ(in.text(a), "GrammarPage");
  // A null buffer asks for the length alone, without the terminating zero: "GrammarPage" has 11
  // characters.
  EXPECT_EQ(DdeQueryStringA(in.id, a, nullptr, 0, CP_WINANSI), 11u);
  char small[5];
  // A 5-byte buffer holds four characters and the zero, so the count returned is 4 and the text is
  // cut to "Gram".
  EXPECT_EQ(DdeQueryStringA(in.id, a, small, sizeof small, CP_WINANSI), 4u);
  EXPECT_STREQ(small, "Gram");
  // Each hsz call for a spelling of this text took a reference, and each free gives one back while
  // any remain.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DdeFreeStringHandle(in.id, a));
  EXPECT_FALSE(DdeFreeStringHandle(in.id, a));  // all four references gone
  // Once the last reference is gone the handle is unknown, so its length reads 0.
  EXPECT_EQ(DdeQueryStringA(in.id, a, nullptr, 0, CP_WINANSI), 0u);
  // An empty text gets no handle at all.
  EXPECT_EQ(in.hsz(""), 0u);
}

TEST(DdeData, HandlesCopyTheirBytes) {
  Instance in;
  char src[] = "abc";
  // Four bytes ("abc" and its zero) are copied in at offset 2, so the handle holds 2 + 4 bytes and
  // the change to src just after is not seen.
  HDDEDATA h = DdeCreateDataHandle(in.id, reinterpret_cast<uint8_t*>(src), 4, 2, 0, CF_TEXT, 0);
  src[0] = 'X';
  DWORD size = 0;
  const uint8_t* p = DdeAccessData(h, &size);
  ASSERT_EQ(size, 6u);  // offset 2 + 4 bytes
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 2), "abc");
  uint8_t out[3];
  // Three bytes read from offset 2 give "abc" without its zero.
  EXPECT_EQ(DdeGetData(h, out, sizeof out, 2), 3u);
  EXPECT_EQ(DdeGetData(h, nullptr, 0, 7), 0u);  // beyond the end
  EXPECT_TRUE(DdeFreeDataHandle(h));
  // A second free of the same handle fails, and access after the free gives null.
  EXPECT_FALSE(DdeFreeDataHandle(h));
  EXPECT_EQ(DdeAccessData(h, &size), nullptr);
}

TEST(DdeConnect, NobodyThereGivesNoConversation) {
  Instance in;
  EXPECT_EQ(DdeConnect(in.id, in.hsz("Nobody"), in.hsz("System"), nullptr), 0u);
  EXPECT_EQ(DdeGetLastError(in.id), DMLERR_NO_CONV_ESTABLISHED);
  // Reading the last error clears it, so a second read gives no error.
  EXPECT_EQ(DdeGetLastError(in.id), DMLERR_NO_ERROR);  // read once
}

TEST(DdeWildConnect, PairsCrossProcessesAsTexts) {
  PeerProcess peer("TvPeer");
  ASSERT_EQ(peer.line(), "ready");
  Instance in;
  struct Case {
    const char* service;
    const char* topic;
    std::vector<std::string> pairs;  // "service|topic", the closing zero pair apart
  };
  const Case cases[] = {
      {nullptr, nullptr, {"TvPeer|System", "TvPeer|Pages", "TvPeer|Quiet", "TvPeer|Other"}},
      {"tvpeer", nullptr, {"TvPeer|System", "TvPeer|Pages", "TvPeer|Quiet", "TvPeer|Other"}},
      {nullptr, "pages", {"TvPeer|pages"}},
      {nullptr, "Missing", {}},
      {"Elsewhere", nullptr, {}},
  };
  // For each case the list must end with the zero pair, and the pairs before it must match the
  // expected texts once both sides are folded to lower case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.service ? c.service : "-") + " " + (c.topic ? c.topic : "-"));
    // A null service or topic is passed as 0, which leaves that side open to any name.
    std::vector<HSZPAIR> got = DdeWildConnectPairs(in.id, c.service ? in.hsz(c.service) : 0, c.topic ? in.hsz(c.topic) : 0);
    // Even a search that matches nothing, such as topic "Missing", returns at least the closing
    // zero pair.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().hszSvc, 0u);
    EXPECT_EQ(got.back().hszTopic, 0u);
    std::vector<std::string> texts;
    // The bound i + 1 < size leaves out the closing zero pair.
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      // Spelling follows whichever process interned a text first: compare folded.
      std::string t = in.text(got[i].hszSvc) + "|" + in.text(got[i].hszTopic);
      for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      texts.push_back(t);
    }
    // The expected texts are folded in the same way, so only the letters, not their case, are
    // compared.
    std::vector<std::string> want = c.pairs;
    for (std::string& t : want)
      for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(texts, want);
  }
  // A connect without a service name takes the first pair offered.
  const HCONV conv = DdeConnect(in.id, 0, in.hsz("Other"), nullptr);
  ASSERT_NE(conv, 0u);
  CONVINFO info{};
  info.cb = sizeof info;
  ASSERT_NE(DdeQueryConvInfo(conv, QID_SYNC, &info), 0u);
  EXPECT_EQ(in.text(info.hszSvcPartner), "TvPeer");
  EXPECT_EQ(in.text(info.hszTopic), "Other");
  // Of the three flags masked, a connect made by this process to a peer in another process must
  // show client and connected, but not self.
  EXPECT_EQ(info.wStatus & (ST_CLIENT | ST_ISSELF | ST_CONNECTED), ST_CLIENT | ST_CONNECTED);
  EXPECT_TRUE(DdeDisconnect(conv));
  // The second disconnect fails because the conversation is already gone.
  EXPECT_FALSE(DdeDisconnect(conv));
}

TEST(DdeTransaction, TimeOutGivesTheTransactionsErrorAndLateAnswersAreDropped) {
  PeerProcess peer("TvPeer");
  ASSERT_EQ(peer.line(), "ready");
  Instance in;
  const HCONV conv = DdeConnect(in.id, in.hsz("TvPeer"), in.hsz("Pages"), nullptr);
  ASSERT_NE(conv, 0u);
  // sizeof counts the terminating zero, so eleven bytes are sent.
  char slow[] = "sleep 2500";
  // With a 200 ms limit the execute returns null once the limit passes without an answer.
  EXPECT_EQ(DdeClientTransaction(reinterpret_cast<LPBYTE>(slow), sizeof slow, conv, 0, CF_TEXT, XTYP_EXECUTE, 200,
                                 nullptr),
            nullptr);
  EXPECT_EQ(DdeGetLastError(in.id), DMLERR_EXECACKTIMEOUT);
  // A fresh execute on the same conversation must get its own answer: a late answer to the
  // timed-out one is not taken for it.
  char ok[] = "ok";
  DWORD result = 0;
  EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(ok), sizeof ok, conv, 0, CF_TEXT, XTYP_EXECUTE, 5000,
                                 &result),
            nullptr);
  // The result word gets the positive acknowledgement flag.
  EXPECT_EQ(result, DDE_FACK);
  // The request is answered with no data and NOTPROCESSED: the peer has no item of this name.
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, conv, in.hsz("Nothing"), CF_TEXT, XTYP_REQUEST, 5000, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(in.id), DMLERR_NOTPROCESSED);
  DdeDisconnect(conv);
}

}  // namespace
