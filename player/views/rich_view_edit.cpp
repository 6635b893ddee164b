#include "player/views/rich_view_edit.h"

#include <QKeyEvent>

COrv_RichViewEdit::COrv_RichViewEdit(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setCursor(Qt::ArrowCursor);
}

void COrv_RichViewEdit::keyPressEvent(QKeyEvent* e) { e->ignore(); }
