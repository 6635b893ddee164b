#include "player/views/dlg_show_text.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>

#include "platform/ui/focus_frame.h"
#include "player/views/sc_pad_edit.h"
#include "player/views/show_text.h"
#include "player/views/text_format_qt.h"
#include "player/views/typed_char_router.h"
#include "shared/language/orv_language.h"
#include "shared/skin/orv_skin_frame.h"

COrv_ShowText::COrv_ShowText(QWidget* parent) : PlainTextPaste<QTextEdit>(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

COrv_DlgShowText::COrv_DlgShowText(QWidget* parent)
    : QDialog(parent), m_skin(std::make_unique<COrv_SkinFrame>()) {
  auto* layout = new QVBoxLayout(this);
  // The text and its button keep clear of the frame's caption band and
  // bottom strip.
  layout->setContentsMargins(8, COrv_SkinFrame::kCaptionHeight + 4, 8, COrv_SkinFrame::kBottomStrip + 4);
  // The frame keeps its own minimum size, smaller than the layout's.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  m_edit = new COrv_ShowText(this);
  plat::ui::showFocusFrame(m_edit);
  layout->addWidget(m_edit);
  // String 1 is the program's "Close".
  QString close = QString::fromStdString(COrv_Language().LoadString(1));
  auto* button = new QPushButton(close.isEmpty() ? QStringLiteral("Close") : close, this);
  // Never the default: a Return typed in the text is a typed character.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(button, 0, Qt::AlignRight);
  resize(420, 300);
  m_skin->Attach(this);
  m_skin->SetMinSize(kMinWidth, kMinHeight);
}

COrv_DlgShowText::~COrv_DlgShowText() = default;

void COrv_DlgShowText::FillDocument(QTextDocument& doc, const QString& text,
                                    const COrv_TextFormat& format, bool markup) {
  doc.clear();
  QTextCursor cursor(&doc);
  const QTextCharFormat base = orv::views::ToCharFormat(format.chars);
  cursor.setBlockFormat(orv::views::ToBlockFormat(format.para));
  cursor.setBlockCharFormat(base);
  auto span = [&](const COrv_CharFormat& look) {
    QTextCharFormat f = base;
    f.setFontWeight(QFont::Bold);
    f.setForeground(orv::views::ColourFromRef(look.colour));
    return f;
  };
  COrv_CharFormat red, green;
  red.colour = kSquareColour;
  green.colour = kAngleColour;
  const QTextCharFormat redFormat = span(red), greenFormat = span(green);

  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    const QChar close = c == u'[' ? u']' : c == u'<' ? u'>' : QChar();
    const qsizetype end = markup && !close.isNull() ? text.indexOf(close, i + 1) : -1;
    if (end >= 0) {
      cursor.insertText(text.mid(i, end - i + 1), c == u'[' ? redFormat : greenFormat);
      i = end + 1;
      continue;
    }
    // Plain text up to the next opening bracket.
    qsizetype next = i + 1;
    if (markup)
      while (next < text.size() && text[next] != u'[' && text[next] != u'<') ++next;
    else next = text.size();
    cursor.insertText(text.mid(i, next - i), base);
    i = next;
  }
  // Every paragraph takes the format's indents.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextCursor bc(b);
    bc.setBlockFormat(orv::views::ToBlockFormat(format.para));
  }
}

void COrv_DlgShowText::Populate() {
  setWindowTitle(QString::fromStdString(m_caption));
  m_skin->SetCaption(windowTitle());
  FillDocument(*m_edit->document(), QString::fromStdString(m_text), m_format, m_markup);
  m_edit->moveCursor(QTextCursor::Start);
}

std::int64_t COrv_DlgShowText::NowMs() const {
  if (m_clock) return m_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void COrv_DlgShowText::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  m_lastTyped = NowMs();
}

void COrv_DlgShowText::keyPressEvent(QKeyEvent* e) {
  // The Close button is never the default (a Return typed in the text is a
  // typed character, which closes the dialog through the typed-character
  // route, or is kept while typed ahead), so a push button lets Return and
  // Enter through to here: on the focused button they press it.
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (enter && mods == Qt::NoModifier) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

bool COrv_DlgShowText::KeepTypedAhead(const QString& text) {
  if (m_lastTyped < 0) return false;
  const std::int64_t now = NowMs();
  if (now - m_lastTyped >= kTypeAheadMs) return false;
  m_lastTyped = now;
  for (const QChar c : text) {
    if (c == u'\b') {
      if (!m_typedAhead.isEmpty()) m_typedAhead.chop(1);
    } else if (c == u'\r' || c == u'\n') {
      m_typedAhead += u'\n';
    } else if (c.isPrint()) {
      m_typedAhead += c;
    }
  }
  return true;
}

int COrv_DlgShowText::DoModal() {
  Populate();
  m_edit->setFocus();
  return exec();
}

namespace orv::views {

void ModalTextDialog::ShowText(const TvTextDialogRequest& request) {
  COrv_DlgShowText dlg(QApplication::activeWindow());
  if (m_clock) dlg.SetClock(m_clock);
  dlg.SetTextFormat(request.format);
  dlg.EnableMarkup(request.markup);
  dlg.m_caption = request.caption;
  dlg.m_text = request.text;
  dlg.m_dialogNumber = request.dialogNumber;
  dlg.DoModal();
  if (dlg.TypedAhead().isEmpty()) return;
  // The characters go to the scratch pad as typed, once the code that
  // opened the dialog (a check of the pad's own text, often) has finished.
  QPointer<COrv_ScPadEdit> pad = TypedCharRouter::PanesOf(dlg.parentWidget()).scratchPad;
  if (!pad) return;
  const QString text = dlg.TypedAhead();
  QTimer::singleShot(0, pad, [pad, text] {
    if (!pad) return;
    pad->setFocus(Qt::OtherFocusReason);
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(pad, &typed);
  });
}

}  // namespace orv::views
