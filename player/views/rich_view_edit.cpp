#include "player/views/rich_view_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

COrv_RichViewEdit::COrv_RichViewEdit(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setCursor(Qt::ArrowCursor);
  // The text control sets the range from the text's height whenever the
  // layout or the size changes; the room past the end is added back.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (m_extending) return;
    m_naturalMax = max;
    extendRange();
  });
}

void COrv_RichViewEdit::extendRange() {
  QScrollBar* bar = verticalScrollBar();
  const int wanted = m_naturalMax + (m_naturalMax > 0 ? m_pastEnd : 0);
  if (bar->maximum() == wanted) return;
  m_extending = true;
  bar->setMaximum(wanted);
  m_extending = false;
}

void COrv_RichViewEdit::keyPressEvent(QKeyEvent* e) { e->ignore(); }

void COrv_RichViewEdit::ScrollToPosition(int pos) {
  QTextDocument* doc = document();
  QTextCursor c(doc);
  c.setPosition(std::clamp(pos, 0, doc->characterCount() - 1));
  const QTextBlock block = c.block();
  const QTextLayout* layout = block.layout();
  const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
  const QTextLine line = layout ? layout->lineForTextPosition(c.positionInBlock()) : QTextLine();
  const int y = static_cast<int>(blockRect.top() + (line.isValid() ? line.y() : 0.0));
  // A line near the end becomes the first one shown all the same: the
  // range reaches past the end of the text as far as that takes. A text
  // that fits the pane does not scroll at all.
  m_pastEnd = std::max(0, y - m_naturalMax);
  extendRange();
  verticalScrollBar()->setValue(y);
}

void COrv_RichViewEdit::resizeEvent(QResizeEvent* e) {
  const bool resized = e->oldSize() != e->size() && e->oldSize().width() > 0;
  const bool scrolled = verticalScrollBar()->value() > 0;
  // The first line shown: the one under the viewport's first row of pixels.
  const int top = resized && scrolled ? cursorForPosition(QPoint(0, 1)).position() : -1;
  QTextEdit::resizeEvent(e);
  if (top >= 0) ScrollToPosition(top);
}
