/*
 * Runs one open book of Echomarks for one learner. OnOpenDocument opens the book by code, builds
 * the running book text with the length of each piece, restores or keeps stored progress, and
 * loads the first Echomark that can be read. While the book is open, GoToQuote reads one Echomark
 * at a time into a spare bundle that is then swapped with the current one. CheckUserText compares
 * what the learner typed and sets the Echomark's status flags in m_states, and RefreshViews tells
 * the attached panes to redraw. OnCloseDocument takes any pending typing, may save progress, and
 * clears everything so another book can be opened.
 */
#include "player/document/tv_document.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <QString>

#include "platform/audio/audio.h"
#include "platform/ui/message_box.h"
#include "player/book/book_info.h"
#include "player/book/tvl_reader.h"
#include "player/env/msg_box.h"
#include "player/env/users.h"
#include "shared/language/english_module.h"
#include "shared/language/orv_language.h"

namespace fs = std::filesystem;

namespace {

// Ids handed to loadString for the texts of messages and captions.
constexpr int kStrIntroduction = 44;
constexpr int kStrComment = 45;
constexpr int kStrDictionary = 46;
constexpr int kStrRestoreSession = 55;
constexpr int kStrSelectError = 20027;
constexpr int kStrProlog = 20041;
constexpr int kStrFormatError = 20045;
constexpr int kStrQuoteError = 20047;
constexpr int kStrInsertMedium = 20068;
constexpr int kStrNotFoundInPath = 20261;
constexpr int kStrAddAlternativePath = 20262;
constexpr int kStrBookUnreadable = 20290;
constexpr int kStrTextUnreadable = 20291;
constexpr int kStrDamagedQuotes = 20292;
constexpr int kStrProgressNotSaved = 20571;
constexpr int kStrProgressNotRead = 20670;
constexpr int kStrProgressLeftAlone = 20671;
constexpr int kStrTempFolderUnusable = 20660;
constexpr int kStrBookCannotBeRead = 20663;
constexpr int kStrQuoteNotLoaded = 20664;
constexpr int kStrNoQuoteLoaded = 20665;

// Dialog numbers put into each TvTextDialogRequest by showText.
constexpr int kDialogIntroduction = 133;
constexpr int kDialogComment = 132;
constexpr int kDialogDictionary = 147;

// Limit on the code points of the alternative jingle's file name accepted by playJingle.
constexpr std::size_t kMaxJingleNameChars = 260;
constexpr char32_t kDefaultMaskChar = U'\u2022';
constexpr const char* kJingleResource = "WAVE_TADA";

// Kinds that a check needs: everything but the audio, whose files need not
// be unpacked to compare texts.
constexpr int kCheckKinds = COrv_Talvane::kAllKinds & ~COrv_InfoBundle::kWaves;
// Only these three kinds are loaded per Echomark when BuildViewTexts assembles the running book
// text.
constexpr int kBookTextKinds = COrv_InfoBundle::kWordText | COrv_InfoBundle::kComment | COrv_InfoBundle::kIntroduction;

// A default-constructed language object supplies these strings, whereas LoadDocumentMenu passes
// m_displayLanguage explicitly.
std::string loadString(int id) { return COrv_Language().LoadString(id); }

// Returns the button the platform reports, so callers can compare it with IDYES or IDRETRY.
int messageBox(const std::string& text, int captionId, std::uint32_t flags) {
  return plat::ui::MessageBox(text, loadString(captionId), flags);
}

// Only the bytes 'a' to 'z' change, so the bytes of UTF-8 multibyte characters (all 0x80 or above)
// pass through untouched; "abc-é" becomes "ABC-é".
std::string asciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The number of code points of UTF-8 text.
std::int32_t codePoints(const std::string& s) {
  // Counts every byte that is not a continuation byte (10xxxxxx). For "é", stored as C3 A9, only
  // C3 counts, because A9 & 0xC0 is 0x80, so the result is 1.
  std::int32_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// When every character is in the set, find_first_not_of gives npos and the whole string is erased.
void trimLeft(std::string& s, const char* set) { s.erase(0, s.find_first_not_of(set)); }

// Replaces the first "%s" of a text.
std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// Begins the wait cursor on construction and ends it on destruction, so every return path of
// OnOpenDocument and GoToQuote ends it. Copying is deleted so the end runs once, and a null host
// skips both calls.
class WaitCursor {
 public:
  explicit WaitCursor(TvDocumentHost* host) : host_(host) {
    if (host_) host_->BeginWaitCursor();
  }
  ~WaitCursor() {
    if (host_) host_->EndWaitCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  TvDocumentHost* host_;
};

}  // namespace

// Plays asynchronously; a false return makes playJingle fall back to Beep.
bool PlatformDocumentSound::PlayFile(const std::string& path) {
  return plat::audio::PlaySound(path, plat::audio::SND_FILENAME | plat::audio::SND_ASYNC);
}

bool PlatformDocumentSound::PlayResource(const std::string& name) {
  return plat::audio::PlaySound(name, plat::audio::SND_RESOURCE | plat::audio::SND_ASYNC);
}

void PlatformDocumentSound::Beep() { plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION); }

COrv_TvDocument::COrv_TvDocument(TvDocumentServices services)
    : m_services(services),
      m_bundle(std::make_unique<COrv_InfoBundle>()),
      m_spare(std::make_unique<COrv_InfoBundle>()) {
  // A negative display language in the services means the current language is used.
  m_displayLanguage = services.displayLanguage >= 0 ? services.displayLanguage : COrv_Language().GetLanguage();
  // From here on m_services.sound is never null, so playJingle and CheckUserText dereference it
  // without a check.
  if (m_services.sound == nullptr) m_services.sound = &m_platformSound;
  // All three error sinks point at m_error, so whichever object fails last leaves its record
  // there.
  m_quoteInfo.SetErrorSink(&m_error);
  m_bundle->SetErrorSink(&m_error);
  m_spare->SetErrorSink(&m_error);
  InitTextFormats();
}

COrv_TvDocument::~COrv_TvDocument() {
  // The player's wave and the recordings go before the bundles whose files
  // they came from.
  m_player.DetachNotify();
  m_player.Stop();
  m_voice.DeleteAllSlotFiles();
}

// Without a host every setting reads as 0, so each test against 1 counts as off.
int COrv_TvDocument::setting(int n) const { return m_services.host ? m_services.host->GetSetting(n) : 0; }

// --- Formats -------------------------------------------------------------------

bool COrv_TvDocument::InitTextFormats() {
  const COrv_CharFormat base = m_services.host ? m_services.host->GetDefaultCharFormat() : DefaultCharFormat();
  const std::uint32_t paraMask =
      COrv_ParaFormat::kAlignment | COrv_ParaFormat::kOffset | COrv_ParaFormat::kStartIndent | COrv_ParaFormat::kRightIndent;
  for (int i = 0; i < kFormatCount; ++i) {
    COrv_TextFormat& f = m_formats[i];
    const int record = i + 1;
    f.para = COrv_ParaFormat{};
    f.para.mask = paraMask;
    f.para.alignment = COrv_ParaFormat::kAlignLeft;
    f.para.startIndent = record == kFormatItalic ? 256 : 64;
    f.para.rightIndent = record == kFormatItalic ? 256 : 64;
    f.para.offset = 0;
    f.chars = base;
    f.chars.effects = 0;
    f.chars.colour = COrv_CharFormat::Rgb(0, 0, 0);
    switch (record) {
      case kFormatIntroduction:
        f.chars.colour = COrv_CharFormat::Rgb(0, 0, 255);
        break;
      case kFormatItalic:
        f.chars.mask |= COrv_CharFormat::kItalic;
        f.chars.effects |= COrv_CharFormat::kEffectItalic;
        break;
      case kFormatComment:
        f.chars.colour = COrv_CharFormat::Rgb(255, 0, 0);
        break;
      case kFormatDictionary:
        f.para.mask = COrv_ParaFormat::kAlignment | COrv_ParaFormat::kOffset | COrv_ParaFormat::kRightIndent |
                      COrv_ParaFormat::kOffsetIndent;
        break;
      default:
        break;
    }
  }
  return true;
}

const COrv_TextFormat& COrv_TvDocument::GetTextFormat(int record) const {
  // Out-of-range records fall back to record 1: both 0 and kFormatCount + 1 give m_formats[0].
  if (record < 1 || record > kFormatCount) record = 1;
  return m_formats[record - 1];
}

char32_t COrv_TvDocument::GetMaskChar() const {
  // Without a host the mask character is the bullet U+2022.
  return m_services.host ? m_services.host->GetMaskChar() : kDefaultMaskChar;
}

// --- Open and close ------------------------------------------------------------

void COrv_TvDocument::clearBook() {
  m_player.DetachNotify();
  m_player.Stop();
  m_voice.DeleteAllSlotFiles();
  m_voice.SetSlotCount(0);
  m_quoteInfo.Attach(nullptr, 0);
  m_player.SetBook(nullptr);
  m_bundle->ClearAll();
  m_spare->ClearAll();
  m_book.Close();
  m_states.Init(0);
  m_bookText.clear();
  m_introLengths.clear();
  m_textLengths.clear();
  m_commentLengths.clear();
  m_damaged.clear();
  m_keptSolved.clear();
  m_progressUnread.clear();
  m_unloadable.clear();
  m_count = 0;
  m_current = 0;
  m_open = false;
}

// Prefers the text the failing reader recorded, and formats one from the error record only when
// there is none.
std::string COrv_TvDocument::faultText() const {
  return m_error.m_strText.empty() ? m_error.FormatText() : m_error.m_strText;
}

// A temporary-folder fault takes the place of this message. Otherwise "%d" becomes the Echomark
// number, followed by the book's source file and the fault text.
void COrv_TvDocument::TellQuoteLoadFault(unsigned n) {
  if (TellTempFolderFault()) return;
  const std::string text = replaceFirst(loadString(kStrQuoteNotLoaded), "%d", std::to_string(n));
  messageBox(text + "\n\n" + m_book.GetSourceFile(-1) + "\n\n" + faultText(), orv::kStrErrorCaption,
             plat::ui::MB_ICONEXCLAMATION);
}

bool COrv_TvDocument::TellTempFolderFault() {
  // Speaks only for the temporary-file error that carries a text. A true return means the message
  // was shown and the caller must not show its own.
  if (m_error.m_nCode != COrv_TvlReader::kErrTempFile || m_error.m_strText.empty()) return false;
  messageBox(loadString(kStrTempFolderUnusable) + "\n\n" + m_error.m_strText, orv::kStrErrorCaption,
             plat::ui::MB_ICONEXCLAMATION);
  return true;
}

// Tries to open the book until it works or the learner gives up. Each pass resets m_error and
// reopens. On failure the book information decides the outcome: an empty medium title means one of
// three fault messages and false, while a named medium gives a Retry/Cancel question.
bool COrv_TvDocument::openBook(const std::string& code) {
  for (;;) {
    m_error = COrv_ErrorInfo();
    m_book.SetErrorSink(&m_error);
    // Only a result of 1 counts as opened.
    if (m_book.Open(code, 0) == 1) return true;
    if (TellTempFolderFault()) return false;

    orv::COrv_BookInfo info;
    if (!info.SelectBook(code)) {
      messageBox(loadString(kStrSelectError), orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
      return false;
    }
    const std::string medium = info.GetCDROMTitle();
    // With no medium title the file should be on disk. source is where it was meant to be, and
    // found is where it really was, or empty.
    if (medium.empty()) {
      const std::string source = info.GetSourceFile(-1, false);
      const std::string found = info.GetSourceFile(-1, true);
      std::string text;
      if (found.empty()) {
        // The file is in none of the places searched: named by its path,
        // or, when the information has lost that, by the folders where
        // the installation puts content files, all of which were searched.
        std::string where;
        // Example: with an empty source and two content folders, both are listed, each on its own
        // indented line.
        for (const std::string& folder : source.empty() ? info.ContentFolders() : std::vector<std::string>{source})
          where += "\n           " + folder;
        text = loadString(kStrNotFoundInPath) + where + "\n" + loadString(kStrAddAlternativePath);
      } else if (m_error.m_nCode == COrv_TvlReader::kErrOpen) {
        // The system would not open or read the file: its reason is told,
        // the book is not called damaged.
        text = loadString(kStrBookCannotBeRead) + "\n           " + found + "\n\n" + faultText();
      } else {
        // The file is there but its content cannot be read: say so, with
        // what the reader recorded.
        text = loadString(kStrBookUnreadable) + "\n           " + found + "\n\n" + faultText();
      }
      messageBox(text, orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
      return false;
    }
    const std::string ask = loadString(kStrInsertMedium) + ":\n\n" + medium;
    // Any answer but Retry, including closing the box, ends the attempt.
    if (messageBox(ask, orv::kStrWarningCaption, plat::ui::MB_RETRYCANCEL | plat::ui::MB_ICONEXCLAMATION) !=
        plat::ui::IDRETRY)
      return false;
    // The failed open is closed before the next pass tries again.
    m_book.Close();
  }
}

namespace {
// The code a name stands for: its file name without extension.
std::string codeBase(const std::string& path) { return fs::path(asciiLower(path)).filename().stem().string(); }
}  // namespace

bool COrv_TvDocument::NamesInstalledBook(const std::string& path) {
  const std::string base = codeBase(path);
  // An empty base is refused without asking the book information.
  return !base.empty() && orv::COrv_BookInfo().IsInstalled(base);
}

bool COrv_TvDocument::OnOpenDocument(const std::string& path) {
  // A second open while one book is open, or an open without a host, is refused; restoreSession
  // relies on the host being there.
  if (m_open || m_services.host == nullptr) return false;
  WaitCursor wait(m_services.host);

  if (!InitTextFormats()) {
    messageBox(loadString(kStrFormatError), orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  m_book.SetErrorSink(&m_error);
  const std::string base = codeBase(path);
  if (base.empty()) return false;
  // A name without an extension is accepted only when it names an installed book.
  if (!fs::path(path).filename().has_extension() && !NamesInstalledBook(path)) return false;
  const std::string code = asciiUpper(base);
  // Whatever openBook left half set is cleared before failing.
  if (!openBook(code)) {
    clearBook();
    return false;
  }

  m_code = code;
  m_title = m_book.GetTitle(-1);
  // A negative count from the book is taken as 0.
  m_count = static_cast<unsigned>(std::max(0, m_book.GetNumQuotes()));
  m_origLanguage = m_book.GetOrigLanguage();
  m_difficulty = m_book.GetDifficulty();
  m_category = m_book.GetCategory();
  m_current = 0;

  m_book.Spots().StartByTrigger(0);
  // From here m_quoteInfo, m_player and m_voice are sized and pointed at the current bundle.
  // GoToQuote later swaps and re-points them.
  m_quoteInfo.Attach(m_bundle.get(), static_cast<std::uint32_t>(m_origLanguage));
  m_states.Init(static_cast<int>(m_count));
  m_player.SetBook(m_bundle.get());
  m_voice.SetSlotCount(static_cast<int>(m_count));

  std::vector<unsigned> unreadable;
  // Fails only when the book has Echomarks and none of them could be read; the ones that could not
  // be read are recorded as damaged.
  if (!BuildViewTexts(m_count, m_origLanguage, true, m_bookText, &unreadable)) {
    messageBox(loadString(kStrTextUnreadable) + "\n\n" + m_error.FormatText(), orv::kStrErrorCaption,
               plat::ui::MB_ICONEXCLAMATION);
    clearBook();
    return false;
  }
  m_damaged = unreadable;

  for (unsigned i = 1; i <= m_count; ++i) {
    m_states.SetFlags(static_cast<int>(i), 0);
    m_states.SetText(static_cast<int>(i), {});
  }

  unsigned start = 1;
  // Indexed by Echomark number 1..m_count, so slot 0 is unused.
  m_keptSolved.assign(m_count + 1, false);
  bool restored = false;
  checkStoredProgress();
  // A session is restored only when the stored progress was readable and a last Echomark was
  // stored. A nonzero kSetLoadTvStatusQuery restores without asking; otherwise only Yes restores.
  if (!m_progressUnread && !HasNoSavedSession(code)) {
    restored = setting(kSetLoadTvStatusQuery) != 0 ||
               messageBox(loadString(kStrRestoreSession), orv::kStrQuestionCaption,
                          plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES;
    if (restored) restoreSession(start);
  }
  // Without a restore, earlier solved Echomarks are still remembered so that saveProgress does not
  // wipe them.
  if (!restored) keepStoredSolved();

  // Each Echomark starts with fixed words shown; GoToQuote clears the bit when the Echomark has
  // none or the setting is off.
  for (unsigned i = 1; i <= m_count; ++i)
    m_states.SetFlags(static_cast<int>(i), m_states.GetFlags(static_cast<int>(i)) | kFixedWordsShown);

  // The wanted number is kept before firstLoadableQuote can move start, so the message below names
  // the Echomark that was tried first.
  const unsigned wanted = validQuote(start) ? start : 1;
  start = firstLoadableQuote(start);
  if (start == 0) {
    if (m_count == 0) {
      messageBox(loadString(kStrQuoteError), orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
    } else if (!TellTempFolderFault()) {
      // Named by the first Echomark tried: what keeps that one from loading
      // (firstLoadableQuote keeps its record) most often keeps them all.
      messageBox(loadString(kStrNoQuoteLoaded) + "\n\n" + m_book.GetSourceFile(-1) + "\n\nEchomark " +
                     std::to_string(wanted) + ": " + faultText(),
                 orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
    }
    clearBook();
    return false;
  }
  // The same Echomark can be recorded by BuildViewTexts, restoreSession and firstLoadableQuote.
  // Example: [5, 2, 5] becomes [2, 5], listed as "2, 5".
  std::sort(m_damaged.begin(), m_damaged.end());
  m_damaged.erase(std::unique(m_damaged.begin(), m_damaged.end()), m_damaged.end());
  if (!m_damaged.empty()) {
    std::string list;
    for (unsigned n : m_damaged) list += (list.empty() ? "" : ", ") + std::to_string(n);
    std::string text = replaceFirst(loadString(kStrDamagedQuotes), "%s", list);
    // "%s" takes the damaged list and "%d" the Echomark that was opened instead.
    text = replaceFirst(text, "%d", std::to_string(start));
    messageBox(text, orv::kStrWarningCaption, plat::ui::MB_ICONEXCLAMATION);
  }
  // The document counts as open only once an Echomark has loaded.
  m_open = true;
  LoadDocumentMenu();

  if (setting(kSetShowProlog) == 1) ShowIntroduction();
  // Fills the Echomark index and selects start; without a frame this does nothing.
  UpdateQuoteIndex(start, true);
  return true;
}

const plat::ui::Menu* COrv_TvDocument::GetDefaultMenu() const {
  return m_services.host != nullptr ? m_services.host->GetDefaultMenu() : nullptr;
}

bool COrv_TvDocument::LoadDocumentMenu() {
  // Emptied first, so a failed load leaves no menu behind.
  m_documentMenu = {};
  return COrv_Language(m_displayLanguage).LoadMenu(tv::language::kMenuBook, m_documentMenu, m_displayLanguage);
}

// Reads the stored list, where entry i-1 belongs to Echomark i and missing entries count as 0.
// Each stored solved Echomark is confirmed by loading its word text, which becomes its learner
// text. lo tracks the lowest unsolved Echomark. Example: with 5 Echomarks and stored values
// [solved, solved], Echomarks 3 to 5 stay unsolved and lo is 3. A stored last Echomark of 7 is
// beyond the book, so start becomes 3. Dereferences the host without a check and always returns
// true.
bool COrv_TvDocument::restoreSession(unsigned& start) {
  orv::COrv_Users users;
  users.SetCurrentUser(m_services.host->GetUserName());
  std::vector<int> stored;
  users.ReadQuoteStatusList(m_code, stored);
  // Starting at m_count, lo stays there when everything is solved.
  unsigned lo = m_count;
  COrv_InfoBundle texts;
  texts.SetErrorSink(&m_error);
  for (unsigned i = 1; i <= m_count; ++i) {
    const int value = i - 1 < stored.size() ? stored[i - 1] : 0;
    const int n = static_cast<int>(i);
    bool solved = false;
    if (value == kStoredSolved) {
      texts.ClearAll();
      if (loadInto(texts, i, COrv_InfoBundle::kWordText)) {
        m_states.SetFlags(n, kSolved | kSomeWordCorrect);
        m_states.SetText(n, texts.Words().GetText(static_cast<std::uint32_t>(m_origLanguage)));
        solved = true;
      } else {
        // Its text cannot be read: it starts again unsolved rather than
        // keeping the whole book from opening, and its stored value stays.
        m_damaged.push_back(i);
        m_keptSolved[i] = true;
      }
    }
    if (!solved) {
      m_states.SetFlags(n, 0);
      lo = std::min(lo, i);
    }
  }
  // Releases what the last loaded Echomark left in the local bundle.
  texts.ClearAll();
  // A last Echomark beyond the book (a shorter book installed under the
  // same code since) starts at the first unsolved one.
  const int last = users.ReadLastQuote(m_code);
  start = last > 0 && static_cast<unsigned>(last) <= m_count ? static_cast<unsigned>(last) : lo;
  // start is 0 only in an empty book.
  if (start == 0) start = 1;
  return true;
}

// Reads the list only to learn whether reading fails. The error is kept in m_progressUnread for
// the whole session, where it blocks both restoring and saving.
void COrv_TvDocument::checkStoredProgress() {
  orv::COrv_Users users;
  users.SetCurrentUser(m_services.host ? m_services.host->GetUserName() : std::string());
  std::vector<int> stored;
  users.ReadQuoteStatusList(m_code, stored);
  m_progressUnread = users.LastReadError();
  if (!m_progressUnread) return;
  messageBox(loadString(kStrProgressNotRead) + "\n\n" + users.GetUserFilePath(m_code, 3) + "\n\n" +
                 m_progressUnread.message() + "\n\n" + loadString(kStrProgressLeftAlone),
             orv::kStrErrorCaption, plat::ui::MB_ICONEXCLAMATION);
}

void COrv_TvDocument::keepStoredSolved() {
  // The session starts with nothing solved, but what the learner solved
  // before is theirs: it is written back at close unless this session
  // resets it.
  orv::COrv_Users users;
  users.SetCurrentUser(m_services.host ? m_services.host->GetUserName() : std::string());
  std::vector<int> stored;
  // If the list cannot be read, nothing is kept.
  if (!users.ReadQuoteStatusList(m_code, stored)) return;
  // Stops at the shorter of the book and the stored list.
  for (unsigned i = 1; i <= m_count && i - 1 < stored.size(); ++i)
    if (stored[i - 1] == kStoredSolved) m_keptSolved[i] = true;
}

// Returns the first Echomark that loads, or 0. Example: with 4 Echomarks and from = 3, the tries
// go 3, 4, 1, 2. Each failure is recorded as damaged.
unsigned COrv_TvDocument::firstLoadableQuote(unsigned from) {
  if (m_count == 0) return 0;
  if (!validQuote(from)) from = 1;
  // From the wanted Echomark to the end, then from the first one up to it.
  COrv_ErrorInfo first;
  for (unsigned k = 0; k < m_count; ++k) {
    // For k = 2 in the example: (3 - 1 + 2) % 4 + 1 = 1.
    const unsigned n = (from - 1 + k) % m_count + 1;
    if (GoToQuote(n, false, false)) return n;
    // No Echomark can be loaded while the temporary folder cannot take its
    // speech: that is no damage of this one.
    if (m_error.m_nCode == COrv_TvlReader::kErrTempFile) return 0;
    if (k == 0) first = m_error;
    m_damaged.push_back(n);
  }
  // None loads: the record of the wanted one tells why.
  m_error = first;
  return 0;
}

// Counts as no session when the stored last Echomark is 0 or below.
bool COrv_TvDocument::HasNoSavedSession(const std::string& code) const {
  orv::COrv_Users users;
  users.SetCurrentUser(m_services.host ? m_services.host->GetUserName() : std::string());
  return users.ReadLastQuote(asciiUpper(code)) <= 0;
}

// Order matters. Pending typing is checked into m_states before the progress is written, and the
// player's wave and the recording files go before clearBook empties the bundles.
void COrv_TvDocument::OnCloseDocument() {
  if (!m_open) return;
  if (TvDocumentHost* host = m_services.host) {
    host->StopAll();
    host->HideViewWindows();
    host->ResetSpeedButton();
  }
  takeUncheckedText();
  m_player.DetachNotify();
  m_player.Stop();
  m_voice.DeleteAllSlotFiles();
  // Progress is written only when kSetSaveTvStatus is 1.
  if (setting(kSetSaveTvStatus) == 1) saveProgress();
  clearBook();
}

// Stores one value per Echomark, marked solved when its flags say so or when it was kept from
// before. Example: with 3 Echomarks, 2 solved now and 3 kept, the list is [0, solved, solved].
void COrv_TvDocument::saveProgress() {
  orv::COrv_Users users;
  users.SetCurrentUser(m_services.host ? m_services.host->GetUserName() : std::string());
  std::vector<int> values(m_count, 0);
  for (unsigned i = 1; i <= m_count; ++i)
    if ((m_states.GetFlags(static_cast<int>(i)) & kSolved) || keptSolved(i)) values[i - 1] = kStoredSolved;
  std::error_code error = m_progressUnread;
  // A stored progress that could not be read at open is left as it is,
  // even when the file can be written now: this session started without it.
  if (!error && !users.WriteQuoteStatusList(m_code, values)) error = users.LastWriteError();
  // The last Echomark is written even when the list was not: it may live
  // elsewhere than the cause of the first failure.
  if (!m_progressUnread && !users.WriteLastQuote(m_code, static_cast<int>(m_current)) && !error)
    error = users.LastWriteError();
  if (!error) return;
  // The document still closes; the learner is told what was not kept.
  const std::string file = users.GetUserFilePath(m_code, 3);
  messageBox(loadString(kStrProgressNotSaved) + "\n\n" + file + "\n\n" + error.message(), orv::kStrErrorCaption,
             plat::ui::MB_ICONEXCLAMATION);
}

// Numbers outside the vector give false.
bool COrv_TvDocument::keptSolved(unsigned n) const { return n < m_keptSolved.size() && m_keptSolved[n]; }

// Unlike codeBase, the path is not lowercased before its stem is taken, and the book only has to
// be selectable, not installed. Gives an empty string when there is no code or the book cannot be
// selected.
std::string COrv_TvDocument::GetBookSourceFile(const std::string& path) {
  const std::string code = asciiUpper(fs::path(path).filename().stem().string());
  orv::COrv_BookInfo info;
  if (code.empty() || !info.SelectBook(code)) return {};
  return info.GetSourceFile(-1, false);
}

// --- Echomarks ---------------------------------------------------------------------

bool COrv_TvDocument::loadInto(COrv_InfoBundle& bundle, unsigned n, int kinds) {
  // Only a result of 1 counts as loaded.
  return m_book.LoadQuoteInfo(bundle, static_cast<int>(n), m_origLanguage, kinds) == 1;
}

// Each scratch pad that hands over text has it checked without feedback. When there are several,
// the last one's text is what the Echomark keeps.
void COrv_TvDocument::takeUncheckedText() {
  // A copy: a pane may detach itself meanwhile.
  const std::vector<TvDocumentView*> views = m_views;
  std::string text;
  for (TvDocumentView* view : views)
    if (view->ViewKind() == TvDocumentView::kScratchPad &&
        static_cast<TvScratchPadView*>(view)->TakeUncheckedText(text))
      CheckUserText(text, false);
}

void COrv_TvDocument::saveCurrentQuote() {
  if (!validQuote(m_current)) return;
  const int n = static_cast<int>(m_current);
  // m_quoteInfo still holds the Echomark being left, so this must run before the bundles are
  // swapped.
  m_states.SetText(n, m_quoteInfo.GetUserText());
  // Word flags are stored only when the Echomark has words.
  if (m_quoteInfo.GetWordCount() > 0) m_states.SetWordFlags(n, m_quoteInfo.GetWordFlags());
}

std::string COrv_TvDocument::textIn(const COrv_TextInfo& texts) const {
  // Falls back to the book's original language when the display language has no text.
  std::string s = texts.GetText(static_cast<std::uint32_t>(m_displayLanguage));
  if (s.empty()) s = texts.GetText(static_cast<std::uint32_t>(m_origLanguage));
  return s;
}

std::uint32_t COrv_TvDocument::firstVisitBits(const COrv_QuoteInfo& info, const COrv_InfoBundle& bundle) const {
  // kVisited is always set, which is how GoToQuote tells a first visit from a later one.
  // kHasSpeeds reads m_player, so the Echomark's wave must already be loaded.
  std::uint32_t bits = kVisited;
  if (info.HasFixedWords()) bits |= kHasFixedWords;
  if (info.HasNonKeywords()) bits |= kHasNonKeywords;
  if (info.HasWordsWithoutLinks()) bits |= kWordsWithoutLinks;
  if (m_player.HasSpeeds()) bits |= kHasSpeeds;
  if (!textIn(bundle.Comments()).empty()) bits |= kHasComment;
  if (!textIn(bundle.Introductions()).empty()) bits |= kHasIntroduction;
  return bits;
}

// Moves to Echomark n. With full false, as firstLoadableQuote uses it, the text of the Echomark
// being left is not saved and nothing is refreshed, introduced or played. Fails, with nothing
// changed but m_unloadable, when n is out of range or cannot be read.
bool COrv_TvDocument::GoToQuote(unsigned n, bool showIntroduction, bool full) {
  if (!validQuote(n)) return false;
  // What the learner typed last belongs to the Echomark being left.
  takeUncheckedText();
  WaitCursor wait(m_services.host);

  // The Echomark is read into the spare bundle first: when that fails the
  // current Echomark, its information and its words stay as they were, and
  // the error record holds this failure alone.
  m_error = COrv_ErrorInfo();
  m_spare->ClearAll();
  if (!loadInto(*m_spare, n, COrv_Talvane::kAllKinds)) {
    m_spare->ClearAll();
    m_unloadable.insert(n);
    return false;
  }

  if (full) {
    saveCurrentQuote();
    // Trigger 2 is tried first, and trigger 1 only when it reports failure.
    if (!m_book.Spots().StartByTrigger(2)) m_book.Spots().StartByTrigger(1);
  } else {
    m_book.Spots().StartByTrigger(1);
  }

  // The loaded bundle becomes current. The old one becomes the spare, and it is cleared only after
  // m_quoteInfo and m_player point at the new one.
  std::swap(m_bundle, m_spare);
  m_current = n;
  const int q = static_cast<int>(n);
  m_quoteInfo.Attach(m_bundle.get(), static_cast<std::uint32_t>(m_origLanguage));
  m_quoteInfo.SetQuoteText();
  m_player.SetBook(m_bundle.get());
  m_player.LoadWave();
  // The files of the Echomark left go once nothing reads them any more.
  m_spare->ClearAll();
  // Selecting the slot tells whether this Echomark has a recording, and the host enables or
  // disables accordingly.
  const bool recorded = m_voice.SelectSlot(q);
  if (m_services.host) m_services.host->SetRecordingAvailable(recorded);

  const std::uint32_t old = GetQuoteStatus(n);
  std::uint32_t status = old;
  // On the first visit the Echomark's features are added and its initial word flags are stored. On
  // later visits the stored word flags are put back and the lazy and typed marks are applied
  // again.
  if (!(status & kVisited)) {
    status |= firstVisitBits(m_quoteInfo, *m_bundle);
    m_states.SetWordFlags(q, m_quoteInfo.GetWordFlags());
  } else {
    std::vector<std::uint32_t> flags;
    if (m_states.GetWordFlags(q, flags)) {
      m_quoteInfo.SetWordFlags(flags);
      m_quoteInfo.ApplyLazyMarks(true);
      m_quoteInfo.ApplyTypedMarks(true);
    }
  }

  // The shown bits are worked out again on each visit: they are set only when the Echomark has
  // such words and the setting is 1.
  const bool nonKeywords = (status & kHasNonKeywords) && setting(kSetShowNonKey) == 1;
  m_quoteInfo.ShowNonKeywords(nonKeywords);
  status = nonKeywords ? status | kNonKeywordsShown : status & ~std::uint32_t{kNonKeywordsShown};
  const bool fixedWords = (status & kHasFixedWords) && setting(kSetShowFixed) == 1;
  m_quoteInfo.ShowFixedWords(fixedWords);
  status = fixedWords ? status | kFixedWordsShown : status & ~std::uint32_t{kFixedWordsShown};

  // The stored text is compared again under the current display, so the solved and correct bits
  // match what the learner sees now.
  m_quoteInfo.CompareUserText(m_states.GetText(q), true);
  status &= ~std::uint32_t{kSolved | kSomeWordCorrect};
  if (m_quoteInfo.IsSolved()) status |= kSolved;
  if (m_quoteInfo.HasCorrectWords()) status |= kSomeWordCorrect;
  m_states.SetFlags(q, status);

  // Each visit starts with the whole Echomark, 0 to 100, as its fragment.
  SetQuoteFragment(0.0f, 100.0f);
  if (TvDocumentHost* host = m_services.host) {
    host->ShowFragmentSelector(setting(kSetShowFrgmtSelector) == 1, 0.0f, 100.0f);
    host->ShowSpeechView(setting(kSetShowSpvu) == 1, m_player.GetWaveFileName(), m_bundle->Waves().GetSegmentShares(),
                         0.0f, 100.0f);
    host->ShowVolumeWindow(setting(kSetShowVolume) == 1);
  }

  if (!full) return true;
  // The refresh depends on which bits changed. Each mask holds all bits of the one after it, so a
  // change in kSolved refreshes the most.
  const std::uint32_t changed = old ^ status;
  if (changed & kSolved)
    RefreshViews(0x3F);
  else if (changed & kSomeWordCorrect)
    RefreshViews(0x36);
  else
    RefreshViews(0x16);
  if (showIntroduction && (status & kHasIntroduction)) {
    RefreshViews(0x18);
    if (setting(kSetShowProlog) == 1) ShowIntroduction();
  }
  if (TvDocumentHost* host = m_services.host) {
    const int speed = setting(kSetInitSpeed);
    // Only -1 and 1 pass through; any other setting, such as 2, selects 0.
    host->SelectPlaySpeed(speed == -1 || speed == 1 ? speed : 0);
    if (setting(kSetInitEMPlay) == 1) host->PlayCurrentQuote();
  }
  return true;
}

bool COrv_TvDocument::SetQuoteStatus(std::uint32_t status, unsigned n) {
  // 0 stands for the current Echomark. All flags are replaced, not merged.
  if (n == 0) n = m_current;
  if (!validQuote(n)) return false;
  m_states.SetFlags(static_cast<int>(n), status);
  return true;
}

std::uint32_t COrv_TvDocument::GetQuoteStatus(unsigned n) const {
  if (n == 0) n = m_current;
  // Gives 0 for numbers out of range, including when there is no current Echomark.
  if (!validQuote(n)) return 0;
  return m_states.GetFlags(static_cast<int>(n));
}

std::vector<std::uint32_t> COrv_TvDocument::GetStatusArray() const {
  // Entry 0 is a zero placeholder so the index matches the Echomark numbers.
  std::vector<std::uint32_t> status(m_count + 1, 0);
  for (unsigned i = 1; i <= m_count; ++i) status[i] = m_states.GetFlags(static_cast<int>(i));
  return status;
}

// Sets or clears the bits on every Echomark, or on the current one only. The word display changes
// only when bits is exactly one of the two shown bits and the current Echomark has such words. A
// combined mask such as kNonKeywordsShown | kFixedWordsShown changes the flags alone. Always
// returns true.
bool COrv_TvDocument::setStatusBits(std::uint32_t bits, bool all, bool set) {
  auto apply = [&](unsigned n) {
    const std::uint32_t f = m_states.GetFlags(static_cast<int>(n));
    m_states.SetFlags(static_cast<int>(n), set ? f | bits : f & ~bits);
  };
  if (all) {
    for (unsigned i = 1; i <= m_count; ++i) apply(i);
  } else if (validQuote(m_current)) {
    apply(m_current);
  }
  // The display follows the current Echomark's own words, also when every
  // Echomark was changed.
  const std::uint32_t word = GetQuoteStatus(0);
  if (bits == kNonKeywordsShown && (word & kHasNonKeywords)) {
    m_quoteInfo.ShowNonKeywords(set);
    RecheckUserText(true);
  } else if (bits == kFixedWordsShown && (word & kHasFixedWords)) {
    m_quoteInfo.ShowFixedWords(set);
    RecheckUserText(true);
  }
  return true;
}

bool COrv_TvDocument::SetQuoteStatusBits(std::uint32_t bits, bool all) { return setStatusBits(bits, all, true); }

bool COrv_TvDocument::ClearQuoteStatusBits(std::uint32_t bits, bool all) { return setStatusBits(bits, all, false); }

bool COrv_TvDocument::ResetQuote(bool all) {
  if (!validQuote(m_current)) return false;
  const std::uint32_t old = GetQuoteStatus(0);
  m_states.ResetQuote(static_cast<int>(m_current));
  // Dropping the kept flag means saveProgress no longer writes this Echomark as solved.
  if (m_current < m_keptSolved.size()) m_keptSolved[m_current] = false;
  if (old & kHasFixedWords) m_quoteInfo.ShowFixedWords(false);
  m_quoteInfo.ShowFixedWords(true);
  if (old & kHasNonKeywords) m_quoteInfo.ShowNonKeywords(false);
  m_quoteInfo.ApplyLazyMarks(false);
  m_quoteInfo.ApplyTypedMarks(false);
  // Comparing an empty text sets the Echomark's result as if nothing had been typed.
  m_quoteInfo.CompareUserText({}, true);
  // A full reset clears every Echomark and every kept flag, refreshes the index, then moves to
  // Echomark 1 and selects it.
  if (all) {
    m_states.ResetAll();
    m_keptSolved.assign(m_keptSolved.size(), false);
    UpdateQuoteIndex(0, false);
    GoToQuote(1, true, true);
    UpdateQuoteIndex(1, false);
  } else {
    RefreshViews(0x0F);
    RefreshViews(0x30);
  }
  return true;
}

void COrv_TvDocument::applyWordDisplay(COrv_QuoteInfo& info, std::uint32_t status) const {
  // Both display switches are set from status, with each switch on only while its shown bit is
  // set.
  info.ShowNonKeywords((status & kNonKeywordsShown) != 0);
  info.ShowFixedWords((status & kFixedWordsShown) != 0);
}

// Checks every Echomark's stored text again, using its own bundle and information object so the
// current Echomark stays loaded. The audio is not loaded. Stops with false at the first Echomark
// that cannot be read, and Echomarks checked before it keep their new flags.
bool COrv_TvDocument::CheckAllQuotes() {
  COrv_InfoBundle bundle;
  bundle.SetErrorSink(&m_error);
  COrv_QuoteInfo info;
  info.SetErrorSink(&m_error);
  const auto language = static_cast<std::uint32_t>(m_origLanguage);
  for (unsigned i = 1; i <= m_count; ++i) {
    const int n = static_cast<int>(i);
    bundle.ClearAll();
    if (!loadInto(bundle, i, kCheckKinds)) return false;
    info.Attach(&bundle, language);
    info.SetQuoteText();
    std::uint32_t status = m_states.GetFlags(n);
    // The current Echomark's text lives in its information object until it
    // is left.
    const std::string text = i == m_current ? m_quoteInfo.GetUserText() : m_states.GetText(n);
    std::uint32_t shown = status;
    // For an unvisited Echomark, the shown bits are masked to the words it has only for this
    // check, and status keeps its original shown bits.
    if (!(status & kVisited)) {
      // Not visited yet: what it has is worked out here and not stored.
      if (!info.HasFixedWords()) shown &= ~std::uint32_t{kFixedWordsShown};
      if (!info.HasNonKeywords()) shown &= ~std::uint32_t{kNonKeywordsShown};
    } else {
      std::vector<std::uint32_t> flags;
      if (m_states.GetWordFlags(n, flags)) {
        info.SetWordFlags(flags);
        info.ApplyLazyMarks(true);
        info.ApplyTypedMarks(true);
      }
    }
    applyWordDisplay(info, shown);
    info.CompareUserText(text, true);
    status &= ~std::uint32_t{kSolved | kSomeWordCorrect};
    if (info.IsSolved()) status |= kSolved;
    if (info.HasCorrectWords()) status |= kSomeWordCorrect;
    m_states.SetFlags(n, status);
  }
  // Detached before the local bundle goes out of scope.
  info.Attach(nullptr, 0);
  return true;
}

// --- The learner's text ----------------------------------------------------------

std::string COrv_TvDocument::GetUserText() const { return m_quoteInfo.GetUserText(); }

// The alternative file is used only when kSetAltJingle is 1, a host gives a non-empty name of at
// most 260 code points, and that name is a regular file. The error_code form of is_regular_file
// does not throw. When the chosen file or the resource fails to play, the sound is a beep and
// there is no second try.
void COrv_TvDocument::playJingle() {
  TvDocumentSound& sound = *m_services.sound;
  if (setting(kSetAltJingle) == 1 && m_services.host) {
    const std::string name = m_services.host->GetSettingText(kSetAltJingleName);
    std::error_code ec;
    if (!name.empty() && static_cast<std::size_t>(codePoints(name)) <= kMaxJingleNameChars &&
        fs::is_regular_file(fs::path(name), ec)) {
      if (!sound.PlayFile(name)) sound.Beep();
      return;
    }
  }
  if (!sound.PlayResource(kJingleResource)) sound.Beep();
}

// Stores the text and recomputes only kSolved and kSomeWordCorrect, keeping the other bits.
// Without feedback it stops there. Otherwise the change decides the response: losing solved
// refreshes and beeps, becoming solved refreshes, stops playback, plays the jingle and may show
// the comment, and staying unsolved only refreshes. A text that stays solved gets no refresh.
bool COrv_TvDocument::CheckUserText(const std::string& text, bool feedback) {
  if (!validQuote(m_current)) return false;
  const int q = static_cast<int>(m_current);
  m_states.SetText(q, text);
  m_quoteInfo.CompareUserText(text, true);
  const std::uint32_t old = m_states.GetFlags(q);
  std::uint32_t status = old & ~std::uint32_t{kSolved | kSomeWordCorrect};
  if (m_quoteInfo.IsSolved()) status |= kSolved;
  if (m_quoteInfo.HasCorrectWords()) status |= kSomeWordCorrect;
  m_states.SetFlags(q, status);
  if (!feedback) return true;

  const bool solved = (status & kSolved) != 0;
  const bool wasSolved = (old & kSolved) != 0;
  if (!solved) {
    if (wasSolved) {
      RefreshViews(0x3A);
      m_services.sound->Beep();
    } else {
      RefreshViews(0x22);
    }
  } else if (!wasSolved) {
    RefreshViews(0x3A);
    if (m_services.host) m_services.host->StopAll();
    playJingle();
    if (setting(kSetShowComment) == 1) ShowComment();
  }
  return true;
}

bool COrv_TvDocument::RecheckUserText(bool feedback) {
  // A copy: the check replaces the text it is given.
  const std::string text = m_quoteInfo.GetUserText();
  return CheckUserText(text, feedback);
}

bool COrv_TvDocument::CorrectWord(int n) {
  // Pending typing is taken first so the correction works on the latest text. The result is
  // m_quoteInfo's own, even though the refresh and recheck run anyway.
  takeUncheckedText();
  const bool done = m_quoteInfo.CorrectWord(n);
  RefreshViews(kRefreshScratchPad);
  RecheckUserText(true);
  return done;
}

bool COrv_TvDocument::AppendWord(int n) {
  // Same order as CorrectWord: pending typing, then the change, then the pad refresh and the
  // recheck.
  takeUncheckedText();
  const bool done = m_quoteInfo.AppendWord(n);
  RefreshViews(kRefreshScratchPad);
  RecheckUserText(true);
  return done;
}

int COrv_TvDocument::SetWordMark(int n, std::uint32_t mark, unsigned flags) {
  // Words are numbered from 1 to the word count, and anything else returns 0 at once.
  if (n < 1 || n > m_quoteInfo.GetWordCount()) return 0;
  // The word changes the learner's text: what was typed last comes first.
  if (flags & kWordMarkRefreshPad) takeUncheckedText();
  // Lazy and typed marks remove the learner's word before the mark is set. Any other mark than
  // these and kMarkCorrect returns 0, after pending typing may already have been taken.
  if (mark == kMarkLazy || mark == kMarkTyped) {
    m_quoteInfo.RemoveUserWord(n);
    m_quoteInfo.SetWordFlag(n, mark, true);
  } else if (mark == kMarkCorrect) {
    m_quoteInfo.CorrectWord(n);
  } else {
    return 0;
  }
  if (flags & kWordMarkRefreshPad) RefreshViews(kRefreshScratchPad);
  if (flags & kWordMarkRecheck) RecheckUserText(true);
  return 1;
}

bool COrv_TvDocument::CorrectWrongWords() {
  takeUncheckedText();
  if (!m_quoteInfo.HasWrongWords()) return false;
  std::vector<int> wrong;
  // The wrong words are listed before any is corrected, so the recheck after each correction
  // cannot change which words the loop visits.
  for (int i = 1; i <= m_quoteInfo.GetWordCount(); ++i)
    if (m_quoteInfo.IsWordWrong(i)) wrong.push_back(i);
  for (int i : wrong) SetWordMark(i, kMarkCorrect, kWordMarkRefreshPad | kWordMarkRecheck);
  RecheckUserText(true);
  return true;
}

// --- Texts in the dialog -----------------------------------------------------------

bool COrv_TvDocument::showText(const std::string& text, int record, int captionId, int dialogNumber, bool markup) {
  // Nothing is shown for an empty text or when no text dialog was supplied.
  if (text.empty() || m_services.textDialog == nullptr) return false;
  TvTextDialogRequest request;
  request.format = GetTextFormat(record);
  request.markup = markup;
  request.caption = loadString(captionId);
  request.text = text;
  request.dialogNumber = dialogNumber;
  m_services.textDialog->ShowText(request);
  return true;
}

bool COrv_TvDocument::ShowIntroduction() {
  if (!validQuote(m_current)) return false;
  // Uses the display language, with the original language as fallback; no markup.
  return showText(textIn(m_bundle->Introductions()), kFormatIntroduction, kStrIntroduction, kDialogIntroduction, false);
}

bool COrv_TvDocument::ShowQuoteComment() {
  if (!validQuote(m_current)) return false;
  return showText(textIn(m_bundle->Comments()), kFormatComment, kStrComment, kDialogComment, false);
}

bool COrv_TvDocument::ShowDictionaryDefinition(int n) {
  // Definitions are numbered from 1. Only the dictionary text is shown with markup.
  if (!validQuote(m_current) || n < 1) return false;
  const COrv_DictionaryInfo& dictionary = m_bundle->Dictionary();
  const auto word = static_cast<std::uint32_t>(n);
  std::string text = dictionary.GetDefinition(word, static_cast<std::uint32_t>(m_displayLanguage));
  if (text.empty()) text = dictionary.GetDefinition(word, static_cast<std::uint32_t>(m_origLanguage));
  return showText(text, kFormatDictionary, kStrDictionary, kDialogDictionary, true);
}

// --- Fragments ---------------------------------------------------------------------

namespace {
// Fragments are percentages of the whole: 20 to 20 is valid, 30 to 10 and -1 to 50 are not.
bool validFragment(float start, float end) { return start >= 0.0f && start <= end && end <= 100.0f; }
}  // namespace

bool COrv_TvDocument::SetQuoteFragment(float start, float end) {
  if (!validFragment(start, end)) return false;
  m_player.SetFragment(start, end);
  return true;
}

bool COrv_TvDocument::SetRecordFragment(float start, float end) {
  // Must be in range and also accepted by the recorder.
  return validFragment(start, end) && m_voice.SetFragment(start, end);
}

void COrv_TvDocument::GetQuoteFragment(float& start, float& end) const {
  start = m_player.GetFragmentStart();
  end = m_player.GetFragmentEnd();
}

void COrv_TvDocument::GetRecordFragment(float& start, float& end) const {
  start = m_voice.GetFragmentStart();
  end = m_voice.GetFragmentEnd();
}

bool COrv_TvDocument::SelectQuoteAudio(int speed) { return m_player.SelectSpeed(speed); }

// --- Views -------------------------------------------------------------------------

void COrv_TvDocument::AddView(TvDocumentView* view) {
  // Null and already attached views are ignored, so each pane is listed once.
  if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void COrv_TvDocument::RemoveView(TvDocumentView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

// ViewKind is tested as a bit mask here, and the first view sharing any bit with flags is
// returned.
TvDocumentView* COrv_TvDocument::GetTextView(unsigned flags) const {
  for (TvDocumentView* view : m_views)
    if (view->ViewKind() & flags) return view;
  return nullptr;
}

bool COrv_TvDocument::RefreshViews(unsigned flags) {
  // A copy: a pane may detach itself while it refreshes.
  const std::vector<TvDocumentView*> views = m_views;
  for (TvDocumentView* view : views) {
    // A pane removed by an earlier pane's refresh is skipped.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) continue;
    switch (view->ViewKind()) {
      case TvDocumentView::kRichText: {
        auto* rich = static_cast<TvRichTextView*>(view);
        if (flags & kRefreshBookText) {
          rich->BuildText();
          rich->LoadButtonTexts();
        }
        if (flags & kRefreshScroll) rich->ScrollToQuote(m_current);
        break;
      }
      case TvDocumentView::kScratchPad: {
        auto* pad = static_cast<TvScratchPadView*>(view);
        if (flags & kRefreshScratchPad) {
          pad->LoadButtonTexts();
          pad->ApplyFormat(true);
        }
        break;
      }
      case TvDocumentView::kSoFar: {
        auto* soFar = static_cast<TvSoFarView*>(view);
        if (flags & kRefreshSoFar) {
          soFar->UpdateButtonStates();
          soFar->Refresh();
          soFar->LoadButtonTexts();
        }
        break;
      }
      default:
        break;
    }
  }
  // The index is updated after the panes, and without selecting any Echomark.
  if (flags & kRefreshQuoteIndex) UpdateQuoteIndex(0, false);
  return true;
}

bool COrv_TvDocument::UpdateQuoteIndex(unsigned n, bool fill) {
  // n = 0 updates the index without a selection. A number beyond the book, or no frame, does
  // nothing and returns false.
  if (n > m_count || m_frame == nullptr) return false;
  m_frame->SetQuoteIndex(GetStatusArray(), m_current, fill);
  if (n != 0) m_frame->SelectQuote(n);
  return true;
}

// --- Book text ---------------------------------------------------------------------

void COrv_TvDocument::AddTrailingBreak(std::string& text, bool add) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty() && add) text += '\n';
}

void COrv_TvDocument::AddLeadingBreak(std::string& text, bool add) {
  // Strips every leading CR and LF. Only a non-empty result gets the single '\n' in front.
  trimLeft(text, "\r\n");
  if (!text.empty() && add) text.insert(text.begin(), '\n');
}

// Appends the separator that follows an Echomark's words and records it in last. '!' or '?' ends
// the line, a single '.' ends the line, and anything else, including "...", takes a space.
// Examples: "Go." gets '\n', "Wait..." gets ' ', and "He said \"Stop!\"" looks past the quote to
// '!' and gets '\n'.
void COrv_TvDocument::AppendTextJoin(std::string& text, char32_t& last) {
  if (text.empty()) return;  // nothing to join
  // Decoded to code points so multibyte characters at the end compare whole; past the start,
  // fromEnd gives 0.
  const std::u32string chars = QString::fromStdString(text).toStdU32String();
  auto fromEnd = [&](std::size_t k) -> char32_t { return k < chars.size() ? chars[chars.size() - 1 - k] : 0; };
  char32_t c1 = fromEnd(0);
  char32_t c2 = fromEnd(1);
  // A closing double quote after the sentence's end counts as that end.
  if (c1 == U'"') {
    c1 = c2;
    c2 = fromEnd(2);
  }
  if (c1 == U'!' || c1 == U'?') {
    text += '\n';
    last = U'\n';
  } else if (c1 != U'.' || c2 == U'.') {
    text += ' ';
    last = U' ';
  } else {
    text += '\n';
    last = U'\n';
  }
}

// Joins each Echomark's introduction, words and comment into one text. With storeLengths, it keeps
// the code-point length of each piece by Echomark number, counting the breaks and joiner it added.
// last tells whether the text so far ends a line, so the next piece can start on a new one.
// Echomarks that fail are skipped with zero lengths and listed in failed.
bool COrv_TvDocument::BuildViewTexts(unsigned count, int language, bool storeLengths, std::string& text,
                                     std::vector<unsigned>* failed) {
  text.clear();
  char32_t last = U'\n';
  if (storeLengths) {
    m_introLengths.assign(count + 1, 0);
    m_textLengths.assign(count + 1, 0);
    m_commentLengths.assign(count + 1, 0);
  }
  const auto key = static_cast<std::uint32_t>(language);
  const std::string prolog = loadString(kStrProlog);
  COrv_InfoBundle bundle;
  bundle.SetErrorSink(&m_error);
  // An empty book counts as success; otherwise at least one Echomark must load.
  bool any = count == 0;
  for (unsigned i = 1; i <= count; ++i) {
    bundle.ClearAll();
    if (m_book.LoadQuoteInfo(bundle, static_cast<int>(i), language, kBookTextKinds) != 1) {
      if (failed) failed->push_back(i);
      continue;
    }
    any = true;

    std::string introduction = bundle.Introductions().GetText(key);
    trimLeft(introduction, "\t \r\n");
    // The prolog string is put only before a non-empty introduction.
    if (!introduction.empty()) introduction = prolog + introduction;
    // A break goes in front only when the previous piece did not end a line.
    AddLeadingBreak(introduction, last != U'\n');
    AddTrailingBreak(introduction, true);
    if (storeLengths) m_introLengths[i] = codePoints(introduction);
    text += introduction;
    if (!introduction.empty()) last = U'\n';

    std::string quote = bundle.Words().GetText(key);
    AppendTextJoin(quote, last);
    // Includes the joiner that AppendTextJoin appended.
    if (storeLengths) m_textLengths[i] = codePoints(quote);
    text += quote;

    std::string comment = bundle.Comments().GetText(key);
    trimLeft(comment, "\t ");
    AddLeadingBreak(comment, last != U'\n');
    AddTrailingBreak(comment, true);
    if (storeLengths) m_commentLengths[i] = codePoints(comment);
    text += comment;
    if (!comment.empty()) last = U'\n';
  }
  // The last Echomark's contents are released before the function returns.
  bundle.ClearAll();
  return any;
}
