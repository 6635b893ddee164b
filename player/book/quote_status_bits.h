#pragma once
// The status word of an Echomark, one per Echomark in the learner's state
// list: the document sets it as the learner works, the text panes, the
// Echomark index and the main window's commands read it. The word marks of
// single words are COrv_QuoteInfo's (quote_info.h).

#include <cstdint>

struct QuoteStatusBits {
  enum Bit : std::uint32_t {
    kVisited = 0x1,           // made current at least once; the first-visit bits are valid
    kSolved = 0x2,            // the last check found no edit in any reference word
    kSomeWordCorrect = 0x4,   // at least one typed word entirely correct
    kHasSpeeds = 0x40,        // more than one speed rendering
    kWordsWithoutLinks = 0x80,
    kHasComment = 0x100,
    kHasIntroduction = 0x200,
    kHasNonKeywords = 0x400,
    kHasFixedWords = 0x800,
    kNonKeywordsShown = 0x1000,
    kFixedWordsShown = 0x2000,
    kLazyChecked = 0x4000,    // cleared with the revealed words
  };
};
