/*
 * Shows the so-far text that a COrv_SoFarModel loads from the document, and routes the learner's
 * input to it by mode. Recolour rebuilds the whole QTextDocument from the model's shown text,
 * giving each position a look from its kind, its word's links and the search highlight. Keys act
 * only in letter-by-letter mode: they go to the model, which answers whether the text changed, and
 * then the text is redrawn or only the caret is moved. Clicks in the other modes lead to the
 * document's dictionary, grammar and go-to calls. Menus run through m_menu. SetDocument has to
 * come first, since Refresh and clicks do nothing without a document.
 */
#include "player/views/so_far_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/screen_point.h"
#include "player/views/pane_pictures.h"
#include "player/views/text_format_qt.h"
#include "shared/language/orv_language.h"

namespace {

using Model = COrv_SoFarModel;

// Answers the chosen entry's number counted from 1, or 0 when the menu is dismissed. For example,
// choosing the second of two entries gives 2.
int runMenu(const std::vector<std::string>& entries, QPoint global) {
  QMenu menu;
  for (std::size_t i = 0; i < entries.size(); ++i)
    menu.addAction(QString::fromStdString(entries[i]))->setData(static_cast<int>(i) + 1);
  QAction* chosen = menu.exec(global);
  return chosen ? chosen->data().toInt() : 0;
}

}  // namespace

// m_menu starts as runMenu. Every caller checks it before calling, and an empty one counts as a
// dismissed menu.
COrv_SoFarEdit::COrv_SoFarEdit(QWidget* parent) : QTextEdit(parent), m_menu(runMenu) {
  setUndoRedoEnabled(false);
  setAcceptDrops(false);
  setTabChangesFocus(false);
  setReadOnly(true);
  setCursorWidth(0);
  // Tracking on both the widget and its viewport lets mouseMoveEvent arrive with no button held,
  // so the cursor shape can follow the pointer.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  // The input method stays enabled even while the control is read-only, so that composed
  // characters reach inputMethodEvent.
  setAttribute(Qt::WA_InputMethodEnabled, true);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

// The control and its model both use this document.
void COrv_SoFarEdit::SetDocument(orv::TextPaneDocument* doc) {
  m_doc = doc;
  m_model.SetDocument(doc);
}

// ---------------------------------------------------------------- showing

void COrv_SoFarEdit::Refresh() {
  if (!m_doc) return;
  m_format = m_doc->GetTextFormat(orv::TextPaneDocument::kSoFarFormat);
  // The order matters: the state is loaded, then the mode is restored and its look applied, and
  // only then is the text redrawn, because Recolour reads the mode for the grammar colours and the
  // caret.
  m_model.Load(m_doc->GetSoFarState());
  m_model.RestoreMode();
  applyModeLook();
  Recolour();
}

// Only the look changes here; the text's colours change at the next Recolour.
int COrv_SoFarEdit::SetMode(int mode) {
  const int previous = m_model.SetMode(mode);
  applyModeLook();
  return previous;
}

void COrv_SoFarEdit::RestoreMode() {
  m_model.RestoreMode();
  applyModeLook();
}

void COrv_SoFarEdit::applyModeLook() {
  const bool typing = GetMode() == Model::kLetterByLetter;
  // Letter by letter shows a caret; the text is still only changed here.
  setReadOnly(!typing);
  setTextInteractionFlags(typing ? Qt::TextEditable : Qt::NoTextInteraction);
  setCursorWidth(typing ? 2 : 0);
}

void COrv_SoFarEdit::Recolour() {
  // Clearing the document resets the scroll position, so it is kept here and put back once the
  // text is rebuilt.
  const int scroll = verticalScrollBar()->value();
  const int size = m_model.Size();
  const int words = m_model.WordCount();
  const bool grammar = GetMode() == Model::kGrammar;

  // The word of each position and whether each word is highlighted, in
  // one pass each.
  std::vector<int> wordOf(static_cast<std::size_t>(size), 0);
  for (int n = 1; n <= words; ++n)
    for (int p = m_model.WordFirst(n), e = std::min(p + m_model.WordLength(n), size); p >= 0 && p < e; ++p)
      wordOf[static_cast<std::size_t>(p)] = n;
  // Indexed by word number. Highlight numbers outside 1..words are ignored.
  std::vector<bool> highlighted(static_cast<std::size_t>(words) + 1, false);
  for (int n : m_highlight)
    if (n >= 1 && n <= words) highlighted[static_cast<std::size_t>(n)] = true;

  // How a position looks: its kind's colour and effects, the search
  // highlight on top.
  struct Look {
    QRgb colour = kPlainColour;
    bool strike = false;
    bool underline = false;
    // Comparing looks lets the loop below merge neighbouring positions into one run.
    bool operator==(const Look&) const = default;
  };
  auto lookAt = [&](int p) {
    Look look;
    const int kind = m_model.KindAt(p);
    const int word = wordOf[static_cast<std::size_t>(p)];
    const bool linked = grammar && (m_model.WordStatus(word) & Model::kHasLinks);
    switch (kind) {
      case Model::kStruck: look = {kStruckColour, true, false}; break;
      case Model::kSlot: look.colour = linked ? kGrammarColour : kSlotColour; break;
      case Model::kWrong: look = {kWrongColour, false, true}; break;
      default: look.colour = linked ? kGrammarColour : kPlainColour; break;
    }
    // The search highlight goes only over plain and slot positions, so struck and wrong ones keep
    // their own look.
    if (word && highlighted[static_cast<std::size_t>(word)] && (kind == Model::kPlain || kind == Model::kSlot)) {
      look.underline = true;
      look.colour = kGrammarColour;
    }
    return look;
  };

  // The whole text in one edit, each run of positions that look alike
  // inserted as one string: the document is laid out once, when the edit
  // ends, instead of once per character.
  QTextDocument* doc = document();
  doc->clear();
  QTextCursor c(doc);
  c.beginEditBlock();
  c.setBlockFormat(orv::views::ToBlockFormat(m_format.para));
  const QTextCharFormat base = orv::views::ToCharFormat(m_format.chars);
  const std::u32string& text = m_model.Shown();
  // Each run is as long as its look stays the same. For example, if positions 0-4 look plain and
  // 5-7 look wrong, the text is inserted with two calls.
  for (int start = 0; start < size;) {
    const Look look = lookAt(start);
    int end = start + 1;
    while (end < size && lookAt(end) == look) ++end;
    QTextCharFormat f = base;
    f.setForeground(QColor(look.colour));
    if (look.strike) f.setFontStrikeOut(true);
    if (look.underline) f.setFontUnderline(true);
    QString run = QString::fromUcs4(text.data() + start, end - start);
    // A line break becomes a paragraph separator, so each line of the model starts a new block of
    // the document.
    run.replace(u'\n', QChar::ParagraphSeparator);
    c.insertText(run, f);
    start = end;
  }
  c.endEditBlock();
  verticalScrollBar()->setValue(scroll);
  // The caret is placed last, in the text as rebuilt.
  placeCaret();
}

void COrv_SoFarEdit::placeCaret() {
  QTextCursor c(document());
  // Outside letter-by-letter mode the caret rests at the text's start.
  c.setPosition(GetMode() == Model::kLetterByLetter ? m_model.Caret() : 0);
  setTextCursor(c);
}

void COrv_SoFarEdit::MoveCaretToLastSlot() {
  m_model.MoveToLastSlot();
  placeCaret();
}

void COrv_SoFarEdit::HighlightWords(const std::vector<int>& words) {
  m_highlight = words;
  Recolour();
}

// ---------------------------------------------------------------- geometry

QRect COrv_SoFarEdit::CharRect(int pos) const {
  // A position outside the model's text gives an empty rectangle.
  if (pos < 0 || pos >= m_model.Size()) return {};
  QTextCursor a(document());
  a.setPosition(pos);
  QTextCursor b(document());
  b.setPosition(pos + 1);
  // The width is the distance to the next character's left edge when that character is on the same
  // line. For example, lefts at 10 and 17 on one line give a width of 7.
  const QRect ra = cursorRect(a), rb = cursorRect(b);
  // A character at the end of a line: as wide as the font's average.
  const int width = rb.top() == ra.top() && rb.left() > ra.left() ? rb.left() - ra.left()
                                                                   : fontMetrics().averageCharWidth();
  return QRect(ra.left(), ra.top(), width, ra.height());
}

QRect COrv_SoFarEdit::WordRect(int n) const {
  const int first = m_model.WordFirst(n), len = m_model.WordLength(n);
  if (first < 0 || len <= 0) return {};
  QRect r;
  // Uniting starts from an empty rectangle, which adds nothing. A word broken over two lines gives
  // a rectangle covering both lines.
  for (int p = first; p < first + len; ++p) r = r.united(CharRect(p));
  return r;
}

// This is the bounding box of all the characters, so a point in the gap after a short line also
// counts as inside. Each call measures every character.
bool COrv_SoFarEdit::PointInText(QPoint p) const {
  QRect r;
  for (int pos = 0; pos < m_model.Size(); ++pos) r = r.united(CharRect(pos));
  return r.contains(p);
}

int COrv_SoFarEdit::WordAtPoint(QPoint p) const {
  // Points outside the viewport hit no word, and where rectangles overlap the lowest word number
  // wins.
  if (!viewport()->rect().contains(p)) return -1;
  for (int n = 1; n <= m_model.WordCount(); ++n)
    if (WordRect(n).contains(p)) return n;
  return -1;
}

int COrv_SoFarEdit::CharAtPoint(QPoint p) const {
  int best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  for (int pos = 0; pos < m_model.Size(); ++pos) {
    const QRect r = CharRect(pos);
    // A point inside a character's rectangle picks that character. Otherwise the character whose
    // centre is nearest is picked, and -1 comes back only when the model's text is empty.
    if (r.contains(p)) return pos;
    const QPointF d = QPointF(r.center()) - QPointF(p);
    const double distance = std::hypot(d.x(), d.y());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = pos;
    }
  }
  return best;
}

// ---------------------------------------------------------------- keys

bool COrv_SoFarEdit::event(QEvent* e) {
  // Tab and Shift+Tab stay in the control while the learner types.
  if (e->type() == QEvent::KeyPress && GetMode() == Model::kLetterByLetter) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // Handled here and reported as used, so the base class never turns the key into a focus
      // change.
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() == QEvent::ShortcutOverride && GetMode() == Model::kLetterByLetter) {
    // Letters typed here are not shortcuts of the main window.
    auto* k = static_cast<QKeyEvent*>(e);
    if (!k->text().isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Accepting the override makes the key arrive here as a key press instead of firing a
      // shortcut. Ctrl and Alt combinations are left to the shortcuts.
      e->accept();
      return true;
    }
  }
  return QTextEdit::event(e);
}

void COrv_SoFarEdit::afterKey(bool changed) {
  // A change rebuilds the whole text, which places the caret too. Otherwise only the caret moves
  // to where the model now has it.
  if (changed) Recolour();
  else placeCaret();
}

void COrv_SoFarEdit::typeText(const QString& text) {
  bool changed = false;
  // Every character goes to the model, and the text is redrawn once if any of them changed it.
  for (char32_t c : text.toUcs4()) changed |= m_model.TypeChar(c);
  afterKey(changed);
}

void COrv_SoFarEdit::keyPressEvent(QKeyEvent* e) {
  if (GetMode() != Model::kLetterByLetter) {
    // Ignored in the other modes, so the key goes on to the parent.
    e->ignore();
    return;
  }
  // Accepted before the modifier test, so modified keys are swallowed here and do not reach the
  // parent.
  e->accept();
  // Undo, paste and cut are no way into the text.
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
  switch (e->key()) {
    case Qt::Key_Tab: afterKey(m_model.PressKey(Model::kTab)); return;
    case Qt::Key_Backtab: afterKey(m_model.PressKey(Model::kDown)); return;
    case Qt::Key_Up: afterKey(m_model.PressKey(Model::kUp)); return;
    case Qt::Key_Down: afterKey(m_model.PressKey(Model::kDown)); return;
    case Qt::Key_Left: afterKey(m_model.PressKey(Model::kLeft)); return;
    case Qt::Key_Right: afterKey(m_model.PressKey(Model::kRight)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: afterKey(m_model.PressKey(Model::kReturn)); return;
    case Qt::Key_Delete: afterKey(m_model.PressKey(Model::kDelete)); return;
    default: break;
  }
  const QString text = e->text();
  if (text.isEmpty()) return;  // a modifier or a function key
  typeText(text);
}

// The event is always accepted. Outside letter-by-letter mode the committed text is dropped.
void COrv_SoFarEdit::inputMethodEvent(QInputMethodEvent* e) {
  // A composed character arrives as a commit; the pre-edit is not text.
  if (GetMode() == Model::kLetterByLetter && !e->commitString().isEmpty())
    typeText(e->commitString());
  e->accept();
}

// ---------------------------------------------------------------- mouse

void COrv_SoFarEdit::mousePressEvent(QMouseEvent* e) {
  // The base class is never called, so a press neither selects nor moves the caret. A press inside
  // the text is acted on at release, in leftClick.
  if (e->button() != Qt::LeftButton) return;  // right clicks are swallowed
  if (GetMode() == Model::kLetterByLetter) {
    setFocus(Qt::MouseFocusReason);
    // A click beside the text puts the caret at the last slot.
    if (!PointInText(e->position().toPoint())) MoveCaretToLastSlot();
  }
}

void COrv_SoFarEdit::mouseDoubleClickEvent(QMouseEvent*) {}
void COrv_SoFarEdit::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }
void COrv_SoFarEdit::dragEnterEvent(QDragEnterEvent* e) { e->ignore(); }
void COrv_SoFarEdit::dropEvent(QDropEvent* e) { e->ignore(); }

void COrv_SoFarEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) leftClick(e->position().toPoint(), e->modifiers());
}

void COrv_SoFarEdit::leftClick(QPoint p, Qt::KeyboardModifiers mods) {
  if (!m_doc) return;
  const int word = WordAtPoint(p);
  // A point on no word counts as a word with no status bits.
  const std::uint32_t status = word > 0 ? m_model.WordStatus(word) : 0;
  switch (GetMode()) {
    case Model::kDictionary:
      if (word > 0 && (status & Model::kHasDefinition)) m_doc->ShowDictionaryDefinition(word);
      return;
    case Model::kGrammar:
      if (word > 0 && (status & Model::kHasLinks) && (status & 1)) {
        grammarMenu(word);
        return;
      }
      // The go-to menu opens only when the click misses every word and the text's bounding box.
      if (word < 0 && !PointInText(p)) {
        // The grammar browser's go-to menu.
        const int state = m_doc->GoToMenuState();
        std::vector<std::string> entries;
        std::vector<int> which;
        const COrv_Language language;
        // The entries and their go-to codes are kept side by side, so a chosen number maps back
        // through which. For example, with only the current-page bit set there is one entry, and
        // choosing it gives which[0].
        if (state & orv::TextPaneDocument::kGoToIndex) {
          entries.push_back(language.LoadString(20048));
          which.push_back(orv::TextPaneDocument::kGoToIndex);
        }
        if (state & orv::TextPaneDocument::kGoToCurrentPage) {
          entries.push_back(language.LoadString(20049));
          which.push_back(orv::TextPaneDocument::kGoToCurrentPage);
        }
        if (entries.empty()) return;
        // No menu function counts as no choice.
        const int chosen = m_menu ? m_menu(entries, plat::ui::screenPoint(viewport(), p)) : 0;
        if (chosen >= 1 && chosen <= static_cast<int>(which.size()))
          m_doc->GoToGrammar(which[static_cast<std::size_t>(chosen - 1)]);
      }
      return;
    case Model::kLazy:
    case Model::kLazyAlt:
      // The word may be -1 when the click hit none. Shift and Ctrl go to the model as flags.
      m_model.ClickWordLazy(word, mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
      return;
    case Model::kLetterByLetter:
      if (m_model.HasEditable() && PointInText(p)) {
        // The click goes to the slot nearest the character under the pointer, and a slot of -1
        // leaves the caret where it is.
        const int slot = m_model.NearestSlot(CharAtPoint(p));
        if (slot >= 0) {
          m_model.SetCaret(slot);
          placeCaret();
        }
      }
      return;
    default:
      return;
  }
}

void COrv_SoFarEdit::grammarMenu(int word) {
  std::vector<std::string> titles;
  // No menu when the document reports fewer than one title or gives none.
  if (m_doc->GetGrammarTitles(word, titles) < 1 || titles.empty()) return;
  // One command per title, 1324 to 1424: the rest cannot be chosen.
  if (titles.size() > static_cast<std::size_t>(Model::kMaxGrammarTitles))
    titles.resize(static_cast<std::size_t>(Model::kMaxGrammarTitles));
  // The word is held while the menu is open and cleared once it closes. The page is shown for the
  // value it holds when the menu returns.
  m_grammarWord = word;
  const QRect r = WordRect(word);
  // The menu opens at the word's bottom-left corner, in screen coordinates.
  const int chosen = m_menu ? m_menu(titles, plat::ui::screenPoint(viewport(), r.bottomLeft())) : 0;
  const int remembered = m_grammarWord;
  m_grammarWord = 0;
  // The title's number, counted from 1, goes straight to the document.
  if (chosen >= 1 && chosen <= static_cast<int>(titles.size()))
    m_doc->ShowGrammarPage(remembered, chosen);
}

// Picks the cursor id for PaneCursor from the mode and from whether the word under the point has a
// definition, links or work left.
int COrv_SoFarEdit::CursorAt(QPoint p) const {
  const int word = WordAtPoint(p);
  const std::uint32_t status = word > 0 ? m_model.WordStatus(word) : 0;
  switch (GetMode()) {
    case Model::kDictionary:
      return word > 0 && (status & Model::kHasDefinition) ? 182 : 183;
    case Model::kGrammar:
      return word > 0 && (status & Model::kHasLinks) && (status & 1) ? 184 : 187;
    case Model::kLazy:
    case Model::kLazyAlt:
      if (word > 0 && m_model.HasWork(word)) return m_model.GetRevealFlag() ? 186 : 185;
      return 183;
    case Model::kGrammarUnavailable:
      return 182;
    default:
      return 183;
  }
}

void COrv_SoFarEdit::updateCursorShape(QPoint p) {
  const int id = CursorAt(p);
  // The id is cached, so the cursor is set only when the id changes. In letter-by-letter mode the
  // I-beam is used whatever the id.
  if (id == m_cursorId) return;
  m_cursorId = id;
  if (GetMode() == Model::kLetterByLetter) viewport()->setCursor(Qt::IBeamCursor);
  else viewport()->setCursor(orv::views::PaneCursor(id));
}

// Runs on every move, whether or not a button is held, because tracking is on.
void COrv_SoFarEdit::mouseMoveEvent(QMouseEvent* e) { updateCursorShape(e->position().toPoint()); }
