#pragma once
// What a paste or a drop puts into an edit: plain text only, whatever the
// clipboard or the drag carries. Every edit of the programs takes its
// pasted and dropped text through here, so that none of them meets
// clipboard data it cannot take:
//  - no owner (nothing copied since the display started, or the program
//    that copied has exited): the data lists no format at all, or formats
//    whose data can no longer be fetched; nothing is inserted;
//  - a list of files, a picture or other data that is not text: nothing;
//  - rich text: its plain text;
//  - line ends of any system become "\n" (a blank in a one-line edit), and
//    other control characters are left out; tabs stay in a text of several
//    lines.
//
// PlainTextPaste<QTextEdit> and PlainTextPaste<QPlainTextEdit> take every
// insertion of data (the paste key, the context menu, the middle button's
// selection paste, a drop) through PastedText; GuardLineEdit does the same
// for a QLineEdit. Read-only edits take nothing.

#include <QClipboard>
#include <QString>

#include <optional>

class QLineEdit;
class QMimeData;

namespace plat::ui {

enum class TextLines {
  Keep,  // an edit of several lines
  Join,  // a one-line edit: each line end becomes a blank
};

// The plain text `data` carries, made fit for an edit; nothing when it
// carries no text (null data included).
std::optional<QString> PastedText(const QMimeData* data, TextLines lines);
// Whether `data` carries text at all (cheaper: nothing is converted).
bool CarriesText(const QMimeData* data);
// The clipboard's text (or the selection's), as PastedText makes it;
// nothing without a running QGuiApplication.
std::optional<QString> ClipboardText(TextLines lines, QClipboard::Mode mode = QClipboard::Clipboard);

// Makes `edit` take pastes and drops through PastedText (line ends joined)
// and keeps control characters out of what is typed or set as well.
void GuardLineEdit(QLineEdit* edit);

// A QTextEdit or QPlainTextEdit that takes pasted and dropped data as
// plain text only.
template <class Edit>
class PlainTextPaste : public Edit {
 public:
  using Edit::Edit;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return !this->isReadOnly() && CarriesText(source);
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (this->isReadOnly()) return;
    const std::optional<QString> text = PastedText(source, TextLines::Keep);
    if (!text) return;
    this->insertPlainText(*text);
    this->ensureCursorVisible();
    TextPasted(*text);
  }
  // After a paste or a drop put `text` in at the caret.
  virtual void TextPasted(const QString& text) { (void)text; }
};

}  // namespace plat::ui
