// What a paste or a drop puts into an edit. See pasted_text.h.

#include "platform/ui/pasted_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QValidator>

namespace plat::ui {

namespace {

// A list of files (a file manager's copy or drag) is not text to type,
// even when the owner offers the paths as text beside it.
bool isFileList(const QMimeData& data) {
  if (!data.hasUrls()) return false;
  const QList<QUrl> urls = data.urls();
  if (urls.isEmpty()) return false;
  for (const QUrl& url : urls)
    if (!url.isLocalFile()) return false;
  return true;
}

bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// Line ends become "\n" (or a blank), other control characters go; `pos`,
// when given, is moved with the characters before it.
QString cleaned(const QString& text, TextLines lines, int* pos = nullptr) {
  QString out;
  out.reserve(text.size());
  int newPos = pos ? *pos : 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool before = pos && i < *pos;
    if (isLineEnd(c)) {
      // "\r\n" is one line end.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        if (pos && i + 1 < *pos) --newPos;
        ++i;
      }
      out += lines == TextLines::Join ? u' ' : u'\n';
      continue;
    }
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (c == u'\t' && lines == TextLines::Keep) {
      out += QChar(c);
    } else if (c == u'\t') {
      out += u' ';
    } else if (control) {
      if (before) --newPos;
    } else {
      out += QChar(c);
    }
  }
  if (pos) *pos = newPos;
  return out;
}

// The raw text of the data: its plain text, else the plain text of its
// rich text; a null string when it has neither (or they cannot be
// fetched any more).
QString rawText(const QMimeData& data) {
  if (isFileList(data)) return {};
  if (data.hasText()) {
    QString text = data.text();
    if (!text.isEmpty()) return text;
  }
  if (data.hasHtml()) {
    const QString html = data.html();
    if (!html.isEmpty()) return QTextDocumentFragment::fromHtml(html).toPlainText();
  }
  return {};
}

// Keeps control characters out of a line edit, whatever way they come.
class LineTextValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    input = cleaned(input, TextLines::Join, &pos);
    return Acceptable;
  }
};

// Takes a line edit's pastes (key, context menu, middle button) from
// ClipboardText and refuses drops that carry no text.
class LineEditGuard : public QObject {
 public:
  explicit LineEditGuard(QLineEdit* edit) : QObject(edit), edit_(edit) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != edit_) return false;
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->matches(QKeySequence::Paste)) {
          paste(QClipboard::Clipboard);
          return true;
        }
        return false;
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return false;
        if (!edit_->isReadOnly()) {
          edit_->deselect();
          paste(QClipboard::Selection);
        }
        return true;
      }
      case QEvent::ContextMenu:
        contextMenu(static_cast<QContextMenuEvent*>(e));
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (edit_->isReadOnly() || !CarriesText(d->mimeData())) {
          d->ignore();
          return true;
        }
        const bool plain = d->mimeData()->hasText() && !d->mimeData()->text().isEmpty();
        if (e->type() != QEvent::Drop) {
          // The edit follows a drag of plain text with its caret; rich
          // text alone it would refuse.
          if (plain) return false;
          d->acceptProposedAction();
          return true;
        }
        // Text moved within the edit is the edit's own to move; anything
        // else is put in here, made one line before the length limit cuts
        // it.
        if (d->source() == edit_) return false;
        if (const std::optional<QString> text = PastedText(d->mimeData(), TextLines::Join)) {
          edit_->setCursorPosition(edit_->cursorPositionAt(d->position().toPoint()));
          edit_->insert(*text);
          d->acceptProposedAction();
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  void paste(QClipboard::Mode mode) {
    if (edit_->isReadOnly()) return;
    if (const std::optional<QString> text = ClipboardText(TextLines::Join, mode)) edit_->insert(*text);
  }

  void contextMenu(QContextMenuEvent* e) {
    QPointer<QMenu> menu = edit_->createStandardContextMenu();
    if (!menu) return;
    // The menu's Paste is known by its name or, where the edit gives its
    // actions none, by the paste key written after its text.
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
      const bool isPaste = action->objectName() == QLatin1String("edit-paste") ||
                         (!pasteKey.isEmpty() && action->text().section(u'\t', 1) == pasteKey);
      if (!isPaste) continue;
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      action->setEnabled(!edit_->isReadOnly() && ClipboardText(TextLines::Join).has_value());
      QObject::connect(action, &QAction::triggered, this, [this] { paste(QClipboard::Clipboard); });
    }
    menu->exec(e->globalPos());
    delete menu.data();
  }

  QLineEdit* edit_;
};

}  // namespace

std::optional<QString> PastedText(const QMimeData* data, TextLines lines) {
  if (data == nullptr) return std::nullopt;
  const QString text = cleaned(rawText(*data), lines);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool CarriesText(const QMimeData* data) {
  if (data == nullptr || isFileList(*data)) return false;
  return (data->hasText() && !data->text().isEmpty()) || (data->hasHtml() && !data->html().isEmpty());
}

std::optional<QString> ClipboardText(TextLines lines, QClipboard::Mode mode) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return std::nullopt;
  if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return std::nullopt;
  return PastedText(clipboard->mimeData(mode), lines);
}

void GuardLineEdit(QLineEdit* edit) {
  if (edit == nullptr) return;
  if (edit->validator() == nullptr) edit->setValidator(new LineTextValidator(edit));
  edit->installEventFilter(new LineEditGuard(edit));
}

}  // namespace plat::ui
