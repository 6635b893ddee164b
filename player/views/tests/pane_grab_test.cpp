// The text panes' rebuilds against a plain reference rendering, pixel for
// pixel, offscreen. The so-far control's reference puts the text in one
// character at a time, each with its kind's format (the slow, obviously
// right way); the book text's puts it in line by line, run by run; the
// scratch pad's sets the document's text afresh and formats it. The panes
// must show exactly the reference's pixels, keep the scroll position
// and the caret, and change their document a few times per rebuild
// whatever the length of the text (the clearing, the paragraph format and
// the new text): a rebuild that is laid out once per character or line
// shows up as many changes.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "player/views/frm_rich_view.h"
#include "player/views/frm_sc_pad.h"
#include "player/views/rich_text_layout.h"
#include "player/views/so_far_edit.h"
#include "player/views/tests/pane_test_support.h"
#include "player/views/text_format_qt.h"
#include "shared/language/orv_language.h"

namespace {

using orv::test::MakeState;
using orv::test::RecordingDocument;
using Model = COrv_SoFarModel;

// The document's formats with a paragraph look of their own: an indent, a
// first-line offset and, for the so-far pane, centred lines, so that a
// paragraph that loses its format shows.
class FormattedDocument : public RecordingDocument {
 public:
  COrv_TextFormat GetTextFormat(int record) const override {
    COrv_TextFormat f = RecordingDocument::GetTextFormat(record);
    f.para.mask = COrv_ParaFormat::kStartIndent | COrv_ParaFormat::kOffset | COrv_ParaFormat::kAlignment;
    f.para.startIndent = 200;
    f.para.offset = 300;
    f.para.alignment = record == kSoFarFormat ? COrv_ParaFormat::kAlignCenter : COrv_ParaFormat::kAlignLeft;
    f.chars.mask |= COrv_CharFormat::kSize;
    f.chars.height = record == kSoFarFormat ? 260 : 200;
    return f;
  }
};

// ---------------------------------------------------------------- helpers

// Differing pixels of two grabs (all of them when the sizes differ).
int pixelsApart(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int apart = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) apart += x.pixel(col, row) != y.pixel(col, row);
  return apart;
}

int darkPixels(const QImage& image) {
  int dark = 0;
  for (int row = 0; row < image.height(); ++row)
    for (int col = 0; col < image.width(); ++col) dark += qGray(image.pixel(col, row)) < 128;
  return dark;
}

// Changes of a document while `rebuild` runs.
int changesDuring(QTextDocument* doc, const std::function<void()>& rebuild) {
  int changes = 0;
  const auto connection =
      QObject::connect(doc, &QTextDocument::contentsChange, [&changes](int, int, int) { ++changes; });
  rebuild();
  QObject::disconnect(connection);
  return changes;
}

// ---------------------------------------------------------------- so-far pane

// The reference: the control's text cleared and put in again one character
// at a time, each with its kind's colour and effects (orange for the words
// of grammar links in grammar mode, an orange underline for the plain and
// slot letters of highlighted words), the scroll position put back, then
// the caret placed.
void referenceRebuild(COrv_SoFarEdit& edit, const COrv_TextFormat& format, const std::vector<int>& highlight) {
  const Model& m = edit.Model();
  const int scroll = edit.verticalScrollBar()->value();
  QTextDocument* doc = edit.document();
  doc->clear();
  QTextCursor c(doc);
  c.setBlockFormat(orv::views::ToBlockFormat(format.para));
  const bool grammar = m.GetMode() == Model::kGrammar;
  for (int p = 0; p < m.Size(); ++p) {
    int word = 0;
    for (int n = 1; n <= m.WordCount(); ++n)
      if (p >= m.WordFirst(n) && p < m.WordFirst(n) + m.WordLength(n)) word = n;
    const bool linked = grammar && (m.WordStatus(word) & Model::kHasLinks);
    const bool found = std::find(highlight.begin(), highlight.end(), word) != highlight.end();
    QTextCharFormat f = orv::views::ToCharFormat(format.chars);
    QRgb colour = linked ? COrv_SoFarEdit::kGrammarColour : COrv_SoFarEdit::kPlainColour;
    switch (m.KindAt(p)) {
      case Model::kStruck:
        f.setFontStrikeOut(true);
        colour = COrv_SoFarEdit::kStruckColour;
        break;
      case Model::kSlot: colour = linked ? COrv_SoFarEdit::kGrammarColour : COrv_SoFarEdit::kSlotColour; break;
      case Model::kWrong:
        f.setFontUnderline(true);
        colour = COrv_SoFarEdit::kWrongColour;
        break;
      default: break;
    }
    if (word && found && (m.KindAt(p) == Model::kPlain || m.KindAt(p) == Model::kSlot)) {
      f.setFontUnderline(true);
      colour = COrv_SoFarEdit::kGrammarColour;
    }
    f.setForeground(QColor(colour));
    const char32_t ch = m.Shown()[static_cast<std::size_t>(p)];
    c.insertText(ch == U'\n' ? QString(QChar::ParagraphSeparator) : QString::fromUcs4(&ch, 1), f);
  }
  edit.verticalScrollBar()->setValue(scroll);
  QTextCursor caret(doc);
  caret.setPosition(m.GetMode() == Model::kLetterByLetter ? m.Caret() : 0);
  edit.setTextCursor(caret);
}

// Words of `letters` letters (0: 2 to 9), with kinds that change inside
// words and between them, as a so-far state.
orv::SoFarState wordsState(int words, int letters, std::uint32_t flags) {
  std::mt19937 rng(static_cast<unsigned>(words * 100 + letters));
  const char* const patterns[] = {".", "_", "s", "w", "x", "._", "_w", ".s", "__."};
  std::u32string shown;
  std::string kinds;
  for (int k = 0; k < words; ++k) {
    const int len = letters ? letters : 2 + static_cast<int>(rng() % 8);
    const std::string pattern = patterns[rng() % std::size(patterns)];
    for (int c = 0; c < len; ++c) {
      shown += static_cast<char32_t>(U'a' + rng() % 26);
      kinds += pattern[static_cast<std::size_t>(c) % pattern.size()];
    }
    if (k + 1 < words) shown += U' ', kinds += '.';
  }
  std::u32string reference;
  for (std::size_t p = 0; p < shown.size(); ++p)
    if (kinds[p] != 's' && kinds[p] != 'x') reference += shown[p];
  return MakeState(shown, kinds, reference, flags);
}

struct SoFarCase {
  const char* name;
  std::function<orv::SoFarState()> state;
  int mode;
  std::vector<int> highlight;
  bool scrolled;  // scrolled half-way down first (long texts)
};

// Words with grammar links (orange in grammar mode): every third one.
orv::SoFarState withLinks(orv::SoFarState s) {
  for (std::size_t n = 1; n < s.status.size(); n += 3) s.status[n] |= Model::kHasLinks;
  return s;
}

const std::vector<SoFarCase>& soFarCases() {
  constexpr std::uint32_t kGrammar = 0x80, kSolved = Model::kFlagSolved;
  static const std::vector<SoFarCase> cases = {
      {"short, dictionary", [] { return MakeState(U"cxat d?Xg fox", ".s.. ._w. ...", U"cat dog fox"); },
       Model::kDictionary, {}, false},
      {"short, grammar", [] { return withLinks(MakeState(U"c?t dog fox", "._. ... ...", U"cat dog fox")); },
       Model::kGrammar, {}, false},
      {"short, highlighted", [] { return MakeState(U"cxat d?Xg fox", ".s.. ._w. ...", U"cat dog fox"); },
       Model::kLazy, {1, 2}, false},
      {"short, letter by letter",
       [] { return MakeState(U"c?t d??g f?x", "._. .__. ._.", U"cat doog fox"); }, Model::kLetterByLetter, {},
       false},
      {"accents and marks",
       [] {
         return MakeState(U"Café crème e\u0301t\u00E9 naïve Ærø \U0001D538bc ßtraße",
                          "...w .s... ..._ ._... ._. ... .x_...", U"Café crème e\u0301té naïve Ærø \U0001D538bc traße");
       },
       Model::kDictionary, {2}, false},
      {"line breaks", [] { return MakeState(U"first line\nsecond\n\nthird", "..._......._...._.......", U"first"); },
       Model::kDictionary, {1}, false},
      {"empty", [] { return MakeState(U"", "", U""); }, Model::kDictionary, {}, false},
      {"255 words, every kind", [] { return wordsState(255, 0, kGrammar); }, Model::kDictionary, {}, true},
      {"255 words, grammar", [] { return withLinks(wordsState(255, 0, kGrammar)); }, Model::kGrammar, {}, true},
      {"255 words, grammar unavailable", [] { return withLinks(wordsState(255, 0, 0)); }, Model::kGrammar, {},
       false},
      {"255 words, lazy, highlighted", [] { return wordsState(255, 0, kGrammar); }, Model::kLazy,
       {1, 2, 17, 100, 254, 255}, true},
      {"255 words, letter by letter", [] { return wordsState(255, 0, kGrammar); }, Model::kLetterByLetter, {},
       true},
      {"255 words, solved", [] { return wordsState(255, 0, kGrammar | kSolved); }, Model::kLetterByLetter, {},
       false},
      {"80 words of 32 letters", [] { return wordsState(80, 32, kGrammar); }, Model::kDictionary, {3, 70}, true},
      {"80 words of 32 letters, letter by letter", [] { return wordsState(80, 32, kGrammar); },
       Model::kLetterByLetter, {}, true},
  };
  return cases;
}

class SoFarGrab : public ::testing::TestWithParam<std::size_t> {
 protected:
  // A control showing the case's state, as far as its own rebuild.
  void prepare(COrv_SoFarEdit& edit, const SoFarCase& c) {
    edit.resize(420, 260);
    edit.SetDocument(&doc_);
    edit.Refresh();
    edit.SetMode(c.mode);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.Recolour();
    if (c.mode == Model::kLetterByLetter && edit.Model().HasEditable()) {
      // The caret on the last editable position: placing it scrolls.
      int last = edit.Model().Size() - 1;
      while (last > 0 && !edit.Model().IsEditable(last)) --last;
      edit.Model().SetCaret(last);
    }
    if (c.scrolled) edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum() / 2);
  }
  QImage grab(COrv_SoFarEdit& edit) {
    QApplication::processEvents();
    return edit.viewport()->grab().toImage();
  }

  FormattedDocument doc_;
};

TEST_P(SoFarGrab, TheRebuildShowsTheReferencesPixels) {
  const SoFarCase& c = soFarCases()[GetParam()];
  SCOPED_TRACE(c.name);
  doc_.soFar = c.state();
  COrv_SoFarEdit pane, reference;
  ASSERT_NO_FATAL_FAILURE(prepare(pane, c));
  ASSERT_NO_FATAL_FAILURE(prepare(reference, c));

  const int changes = changesDuring(pane.document(), [&] { pane.HighlightWords(c.highlight); });
  referenceRebuild(reference, doc_.GetTextFormat(orv::TextPaneDocument::kSoFarFormat), c.highlight);

  EXPECT_LE(changes, 3) << "the text is laid out piece by piece";
  EXPECT_EQ(pane.toPlainText(), reference.toPlainText());
  EXPECT_EQ(pane.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
  EXPECT_EQ(pane.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
  EXPECT_EQ(pane.textCursor().position(), reference.textCursor().position());
  const QImage shown = grab(pane), wanted = grab(reference);
  if (pane.Model().Size() > 0) {
    EXPECT_GT(darkPixels(wanted), 50) << "the grab shows no text";
  }
  EXPECT_EQ(pixelsApart(shown, wanted), 0);
}

INSTANTIATE_TEST_SUITE_P(Echomarks, SoFarGrab, ::testing::Range<std::size_t>(0, soFarCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = soFarCases()[info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The comparison sees one character's colour: a reference with one letter
// drawn otherwise differs from the pane.
TEST(SoFarGrabCheck, OneCharacterOfAnotherColourIsSeen) {
  FormattedDocument doc;
  doc.soFar = MakeState(U"cat dog fox", "... ... ...", U"cat dog fox");
  COrv_SoFarEdit pane, reference;
  for (COrv_SoFarEdit* e : {&pane, &reference}) {
    e->resize(420, 260);
    e->SetDocument(&doc);
    e->Refresh();
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
  }
  QTextCursor c(reference.document());
  c.setPosition(5);
  c.setPosition(6, QTextCursor::KeepAnchor);
  QTextCharFormat blue;
  blue.setForeground(QColor(COrv_SoFarEdit::kSlotColour));
  c.mergeCharFormat(blue);
  QApplication::processEvents();
  EXPECT_GT(pixelsApart(pane.viewport()->grab().toImage(), reference.viewport()->grab().toImage()), 0);
}

// ---------------------------------------------------------------- book text

// The reference: the layout's runs put in line by line, each paragraph a
// run starts taking the run's paragraph format, then the scroll position
// put back.
void referenceBuild(COrv_FrmRichView& pane, const orv::TextPaneDocument& doc) {
  QTextEdit* edit = pane.Edit();
  const int scroll = edit->verticalScrollBar()->value();
  const orv::views::RichTextLayout layout =
      orv::views::BuildRichText(doc.GetBookText(), pane.ShowComments(), pane.ShowIntroductions(),
                                COrv_Language().LoadString(COrv_FrmRichView::kPlaceholderString));
  QTextDocument* d = edit->document();
  d->clear();
  QTextCursor c(d);
  for (const auto& run : layout.runs) {
    const COrv_TextFormat format = doc.GetTextFormat(run.record);
    const QTextCharFormat chars = orv::views::ToCharFormat(format.chars);
    const QTextBlockFormat block = orv::views::ToBlockFormat(format.para);
    const QStringList lines = QString::fromStdU32String(layout.text.substr(static_cast<std::size_t>(run.start),
                                                                            static_cast<std::size_t>(run.length)))
                                  .split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) c.insertBlock(block, chars);
      else if (c.positionInBlock() == 0) c.setBlockFormat(block);
      c.insertText(lines[i], chars);
    }
  }
  edit->verticalScrollBar()->setValue(scroll);
}

// A book of `count` Echomarks of `words` words each, in three states by
// turn (never heard, visited, solved), with introductions of two lines.
orv::BookTextState bookOf(int count, int words, int letters, const std::u32string& extra = {}) {
  orv::BookTextState b;
  b.lengths.push_back({0, 0, 0});
  b.status.push_back(0);
  std::mt19937 rng(static_cast<unsigned>(count * 1000 + words + letters));
  for (int n = 1; n <= count; ++n) {
    const std::u32string intro = U"Introduction " + QString::number(n).toStdU32String() + U"\nof two lines\n";
    std::u32string text = extra;
    for (int k = 0; k < words; ++k) {
      const int len = letters ? letters : 2 + static_cast<int>(rng() % 8);
      for (int c = 0; c < len; ++c) text += static_cast<char32_t>(U'a' + rng() % 26);
      text += k % 12 == 11 ? U'\n' : U' ';
    }
    text += U"\n";
    const std::u32string comment = U"A comment on " + QString::number(n).toStdU32String() + U".\n";
    b.text += intro + text + comment;
    b.lengths.push_back({static_cast<int>(intro.size()), static_cast<int>(text.size()),
                         static_cast<int>(comment.size())});
    b.status.push_back(n % 3 == 0 ? 0u : n % 3 == 1 ? 3u : 1u);
  }
  return b;
}

struct BookCase {
  const char* name;
  std::function<orv::BookTextState()> book;
  bool comments, introductions;
  unsigned scrollTo;  // the Echomark scrolled to after the build (0: none)
};

const std::vector<BookCase>& bookCases() {
  static const std::vector<BookCase> cases = {
      {"short", [] { return bookOf(3, 6, 0); }, true, true, 0},
      {"short, options off", [] { return bookOf(3, 6, 0); }, false, false, 0},
      {"accents", [] { return bookOf(4, 8, 0, U"Café crème e\u0301té Ærø \U0001D538bc "); }, true, false, 2},
      {"255 words", [] { return bookOf(6, 255, 0); }, true, true, 4},
      {"80 words of 32 letters", [] { return bookOf(4, 80, 32); }, false, true, 4},
  };
  return cases;
}

class BookTextGrab : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BookTextGrab, TheBuildShowsTheReferencesPixels) {
  const BookCase& c = bookCases()[GetParam()];
  SCOPED_TRACE(c.name);
  FormattedDocument doc;
  doc.book = c.book();
  COrv_FrmRichView pane, reference;
  for (COrv_FrmRichView* p : {&pane, &reference}) {
    p->SetDocument(&doc);
    p->resize(420, 300);
    if (!c.comments) p->OnCommand(COrv_FrmRichView::kToggleComments);
    if (!c.introductions) p->OnCommand(COrv_FrmRichView::kToggleIntroductions);
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    p->BuildText();
    // Half-way down: the rebuild keeps the place.
    p->Edit()->verticalScrollBar()->setValue(p->Edit()->verticalScrollBar()->maximum() / 2);
  }
  const int changes = changesDuring(pane.Edit()->document(), [&] { pane.BuildText(); });
  referenceBuild(reference, doc);
  EXPECT_LE(changes, 3) << "the text is laid out piece by piece";
  EXPECT_EQ(pane.Edit()->toPlainText(), reference.Edit()->toPlainText());
  EXPECT_EQ(pane.Edit()->verticalScrollBar()->value(), reference.Edit()->verticalScrollBar()->value());
  auto grab = [](COrv_FrmRichView& p) {
    QApplication::processEvents();
    return p.Edit()->viewport()->grab().toImage();
  };
  EXPECT_GT(darkPixels(grab(reference)), 50) << "the grab shows no text";
  EXPECT_EQ(pixelsApart(grab(pane), grab(reference)), 0);
  if (c.scrollTo) {
    EXPECT_EQ(pane.ScrollToQuote(c.scrollTo), reference.ScrollToQuote(c.scrollTo));
    EXPECT_EQ(pane.Edit()->verticalScrollBar()->value(), reference.Edit()->verticalScrollBar()->value());
    EXPECT_EQ(pixelsApart(grab(pane), grab(reference)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Books, BookTextGrab, ::testing::Range<std::size_t>(0, bookCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = bookCases()[info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// ---------------------------------------------------------------- scratch pad

// The reference of a reload: the document's text set afresh, then both
// formats over the whole text and the selection of what the document
// added.
void referenceReload(COrv_ScPadEdit& edit, const orv::TextPaneDocument& doc) {
  const COrv_TextFormat format = doc.GetTextFormat(orv::TextPaneDocument::kScratchPadFormat);
  const int oldLength = static_cast<int>(edit.toPlainText().size());
  const QString text = QString::fromStdString(doc.GetUserText());
  if (text != edit.toPlainText()) edit.setPlainText(text);
  QTextCursor all(edit.document());
  all.select(QTextCursor::Document);
  all.setBlockFormat(orv::views::ToBlockFormat(format.para));
  all.setCharFormat(orv::views::ToCharFormat(format.chars));
  edit.setCurrentCharFormat(orv::views::ToCharFormat(format.chars));
  QTextCursor sel(edit.document());
  sel.setPosition(std::min(oldLength, static_cast<int>(text.size())));
  sel.setPosition(static_cast<int>(text.size()), QTextCursor::KeepAnchor);
  edit.setTextCursor(sel);
}

std::string manyLines(int lines) {
  std::string t;
  for (int k = 0; k < lines; ++k) t += "line " + std::to_string(k) + " with café and ærø\n";
  return t;
}

// A reload shows what setting the text afresh shows: the same pixels, the
// same selection and scroll position, and nothing to undo.
TEST(ScratchPadGrab, AReloadShowsTheReferencesPixels) {
  const struct {
    const char* name;
    std::string before, after;
    bool scrolled;
  } cases[] = {
      {"text added", "cat dog", "cat dog fox", false},
      {"text replaced", "kat dgo", "cat dog", false},
      {"same text", "cat dog", "cat dog", false},
      {"emptied", "cat dog", "", false},
      {"long, scrolled", manyLines(60), manyLines(60) + "fox", true},
      {"long, shorter", manyLines(60), manyLines(5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormattedDocument doc;
    COrv_Frm_ScPad pane, reference;
    for (COrv_Frm_ScPad* p : {&pane, &reference}) {
      p->SetDocument(&doc);
      p->resize(360, 200);
      // Neither shows a caret: only the text is compared.
      p->Edit()->setFocusPolicy(Qt::NoFocus);
      p->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
      doc.userText = c.before;
      p->ApplyFormat(true);
      if (c.scrolled) {
        QScrollBar* bar = p->Edit()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
      }
    }
    doc.userText = c.after;
    const int changes = changesDuring(pane.Edit()->document(), [&] { pane.ApplyFormat(true); });
    referenceReload(*reference.Edit(), doc);
    EXPECT_LE(changes, 2) << "the text is laid out piece by piece";
    EXPECT_EQ(pane.Edit()->toPlainText(), reference.Edit()->toPlainText());
    EXPECT_EQ(pane.Edit()->textCursor().anchor(), reference.Edit()->textCursor().anchor());
    EXPECT_EQ(pane.Edit()->textCursor().position(), reference.Edit()->textCursor().position());
    EXPECT_EQ(pane.Edit()->verticalScrollBar()->value(), reference.Edit()->verticalScrollBar()->value());
    if (c.before != c.after) {
      EXPECT_FALSE(pane.Edit()->document()->isUndoAvailable());
    }
    auto grab = [](COrv_Frm_ScPad& p) {
      QApplication::processEvents();
      return p.Edit()->viewport()->grab().toImage();
    };
    if (!c.after.empty()) {
      EXPECT_GT(darkPixels(grab(reference)), 50) << "the grab shows no text";
    }
    EXPECT_EQ(pixelsApart(grab(pane), grab(reference)), 0);
  }
}

}  // namespace
