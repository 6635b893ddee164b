#pragma once
// COrv_ShowText: the read-only text control of the text dialog. A
// character typed while it has the focus closes its dialog; the
// application's character routing does that (TypedCharRouter).

#include <QTextEdit>

#include "platform/ui/pasted_text.h"

// Read-only: a paste or a drop puts nothing in (PlainTextPaste).
class COrv_ShowText : public plat::ui::PlainTextPaste<QTextEdit> {
 public:
  explicit COrv_ShowText(QWidget* parent = nullptr);
};
