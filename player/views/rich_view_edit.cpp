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
  verticalScrollBar()->setValue(static_cast<int>(blockRect.top() + (line.isValid() ? line.y() : 0.0)));
}

void COrv_RichViewEdit::resizeEvent(QResizeEvent* e) {
  const bool newWidth = e->oldSize().width() != e->size().width() && e->oldSize().width() > 0;
  const bool scrolled = verticalScrollBar()->value() > 0;
  // The first line shown: the one under the viewport's first row of pixels.
  const int top = newWidth && scrolled ? cursorForPosition(QPoint(0, 1)).position() : -1;
  QTextEdit::resizeEvent(e);
  if (top >= 0) ScrollToPosition(top);
}
