/*
 * Takes a text picture of what the program shows, for test runs: one tab-separated "shown" line
 * per visible top-level window and per visible control in it, then a focus line, appended to the
 * test log at once and followed by a "probe" event. logWidget chooses the line's kind from the
 * widget's class, and lists, trees and menus give one line per entry. InstallShownWidgetsProbe
 * makes SIGUSR1 take a picture: the handler writes one byte to a pipe, and a socket notifier on
 * the event loop drains it and calls LogShownWidgets with a running count as tag.
 */
#include "player/app/shown_widgets_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ui/screen_point.h"
#include "platform/ui/test_mode.h"
#include "shared/buttons/button_host.h"
#include "player/shell/main_frame.h"

namespace orv::shell {
namespace {

// The backslash is doubled first so that the escapes stay unambiguous; a text holding a tab or
// line break thus never splits a field or a line of the log (a tab becomes the two characters \t).
std::string escaped(const QString& text) {
  std::string out;
  for (char c : text.toStdString()) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One log line: kind, window title, screen rectangle, state letters, name, text and an extra field
// whose use depends on the kind.
struct Line {
  const char* kind;
  QString window;
  QRect rect;
  QString state;
  QString name;
  QString text;
  QString extra;
};

// Eleven fields; a rectangle at (10,20) of 30x40 gives "10\t20\t30\t40" between the window and the
// state.
std::string format(const Line& l) {
  return std::string("shown\t") + l.kind + "\t" + escaped(l.window) + "\t" + std::to_string(l.rect.x()) + "\t" +
         std::to_string(l.rect.y()) + "\t" + std::to_string(l.rect.width()) + "\t" +
         std::to_string(l.rect.height()) + "\t" + escaped(l.state) + "\t" + escaped(l.name) + "\t" +
         escaped(l.text) + "\t" + escaped(l.extra) + "\n";
}

using plat::ui::screenPoint;

// The widget's own origin mapped to the screen, with its size.
QRect globalRect(const QWidget* w) { return QRect(screenPoint(w, QPoint(0, 0)), w->size()); }

// "c" ticked, "d" disabled, "cd" both, "-" neither, so the field is never empty.
QString stateOf(const QWidget* w, bool checked) {
  QString s;
  if (checked) s += u'c';
  if (!w->isEnabled()) s += u'd';
  return s.isEmpty() ? QStringLiteral("-") : s;
}

// Falls back to the tooltip, which may be empty too.
QString nameOf(const QWidget* w) { return w->objectName().isEmpty() ? w->toolTip() : w->objectName(); }

// The marks of each character and the screen places of the first ones.
QString characterDetails(const QTextEdit* edit) {
  const QTextDocument* doc = edit->document();
  // An empty document has a count of 1, so the loop does not run and the answer is a single space.
  const int length = doc->characterCount() - 1;  // without the closing paragraph mark
  QString marks;
  QString places;
  for (int i = 0; i < length; ++i) {
    // Anchor at i, position at i+1: charFormat then reports character i, the one before the
    // position.
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(i);
    c.setPosition(i + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    // Underline wins over strike-out when both are set.
    marks += f.fontUnderline() ? u'u' : f.fontStrikeOut() ? u's' : u'.';
    // Every character gets a mark; only the first kProbeCharacterPlaces get a place.
    if (i >= kProbeCharacterPlaces) continue;
    QTextCursor at(const_cast<QTextDocument*>(doc));
    at.setPosition(i);
    const QRect r = edit->cursorRect(at);
    QTextCursor next(const_cast<QTextDocument*>(doc));
    next.setPosition(i + 1);
    const QRect n = edit->cursorRect(next);
    // The middle of the character when the next cursor lies to its right on the same line (left
    // 10, next 18 gives 14); at a wrap or a right-to-left step, 2 pixels past the left edge.
    const int x = n.top() == r.top() && n.left() > r.left() ? (r.left() + n.left()) / 2 : r.left() + 2;
    const QPoint g = screenPoint(edit->viewport(), QPoint(x, r.center().y()));
    places += QString("%1,%2 ").arg(g.x()).arg(g.y());
  }
  // "ab" with b underlined gives ".u" followed by the two places, such as ".u 14,30 22,30".
  return marks + u' ' + places.trimmed();
}

// The first matching class wins, so the order matters; a widget of no listed class gives no line.
void logWidget(const QWidget* w, const QString& window, std::string& out) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    out += format({"label", window, globalRect(w), stateOf(w, false), nameOf(w), label->text(), {}});
  } else if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
    // A password is never written.
    const QString text = line->echoMode() == QLineEdit::Normal ? line->text() : QString(line->text().size(), u'*');
    // The stars keep the length of the entry.
    out += format({"edit", window, globalRect(w), stateOf(w, false), nameOf(w), text, {}});
  } else if (const auto* edit = qobject_cast<const QTextEdit*>(w)) {
    out += format({"text", window, globalRect(w), stateOf(w, false), nameOf(w), edit->toPlainText(),
                   characterDetails(edit)});
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    out += format({"button", window, globalRect(w), stateOf(w, button->isChecked()), nameOf(w), button->text(), {}});
  } else if (const auto* bitmap = dynamic_cast<const tv::buttons::ButtonHost*>(w)) {
    // A dialog's bitmap button, named by its tooltip.
    out += format({"button", window, globalRect(w), stateOf(w, false),
                   QString::fromStdString(bitmap->Button().ToolTipText()), {}, {}});
  } else if (const auto* list = qobject_cast<const QListWidget*>(w)) {
    // Item rectangles are in viewport coordinates and are mapped to the screen; a selected entry
    // is ticked.
    for (int i = 0; i < list->count(); ++i) {
      const QListWidgetItem* item = list->item(i);
      const QRect r = list->visualItemRect(item);
      out += format({"list entry", window, QRect(screenPoint(list->viewport(), r.topLeft()), r.size()),
                     item->isSelected() ? "c" : "-", nameOf(w), item->text(), {}});
    }
  } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
    // The items that show (their parents open), the current one ticked.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree), QTreeWidgetItemIterator::NotHidden); *it; ++it) {
      const QTreeWidgetItem* item = *it;
      bool shows = true;
      // The NotHidden iterator still visits items under a closed parent, so every ancestor must be
      // open.
      for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) shows = shows && p->isExpanded();
      if (!shows) continue;
      const QRect r = tree->visualItemRect(item);
      out += format({"list entry", window, QRect(screenPoint(tree->viewport(), r.topLeft()), r.size()),
                     item == tree->currentItem() ? "c" : "-", nameOf(w), item->text(0), {}});
    }
  } else if (const auto* menu = qobject_cast<const QMenu*>(w)) {
    for (const QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      // Geometry is in the menu's own coordinates.
      const QRect r = menu->actionGeometry(const_cast<QAction*>(a));
      // The entry that the arrows have reached is named "active"; one that
      // opens a submenu says so.
      out += format({"menu entry", window, QRect(screenPoint(menu, r.topLeft()), r.size()),
                     a->isEnabled() ? (a->isChecked() ? "c" : "-") : "d",
                     a == menu->activeAction() ? QStringLiteral("active") : QString(), a->text(),
                     a->menu() != nullptr ? QStringLiteral("submenu") : QString()});
    }
  }
}

// Read end, write end; a read end of 0 or more marks the probe as installed.
int g_probePipe[2] = {-1, -1};

// Only write(), which may be called from a signal handler; a full non-blocking pipe drops the
// byte, and the bytes already waiting still start a picture.
void onProbeSignal(int) {
  const char c = 'p';
  [[maybe_unused]] const ssize_t n = ::write(g_probePipe[1], &c, 1);
}

}  // namespace

// Nothing is done outside test mode or when the log variable is unset or empty.
void LogShownWidgets(const std::string& tag) {
  if (!plat::ui::testMode()) return;
  const char* log = std::getenv(plat::ui::kTestLogVariable);
  if (log == nullptr || *log == '\0') return;
  std::string out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // A child's isVisible is false under a hidden ancestor, so hidden windows add nothing below.
    if (!top->isVisible()) continue;
    const QString window = top->windowTitle();
    out += format({"window", window, top->frameGeometry(), stateOf(top, false), top->objectName(),
                   window, QString::fromLatin1(top->metaObject()->className())});
    // The top-level widget goes through logWidget too, so an open menu window lists its entries.
    logWidget(top, window, out);
    for (const QWidget* w : top->findChildren<QWidget*>()) {
      if (w->isVisible()) logWidget(w, window, out);
    }
  }
  // Where the keys go: the active window and its control with the focus
  // (the window itself when none has it); nothing when no window of the
  // program is active.
  if (const QWidget* active = QApplication::activeWindow()) {
    const QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : active;
    // A bitmap button is named by its tooltip.
    const auto* bitmap = dynamic_cast<const tv::buttons::ButtonHost*>(focus);
    out += format({"focus", active->windowTitle(), globalRect(focus), stateOf(focus, false),
                   bitmap != nullptr ? QString::fromStdString(bitmap->Button().ToolTipText()) : nameOf(focus), {},
                   QString::fromLatin1(focus->metaObject()->className())});
  }
  // One append for the whole picture, so that it is never interleaved.
  plat::ui::appendTestLogLine(log, out);
  // The event comes after the picture, with the tag telling which picture it was.
  LogTestEvent("probe", tag);
}

void InstallShownWidgetsProbe() {
  // Installed once, and only with an application object to own the notifier.
  if (g_probePipe[0] >= 0 || QCoreApplication::instance() == nullptr) return;
  // Non-blocking, so neither the handler nor the drain loop can stall; close-on-exec keeps the
  // pipe from child programs.
  if (::pipe2(g_probePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The handler only writes to the pipe; the picture is taken on the
  // event loop, where the widgets may be read.
  auto* notifier = new QSocketNotifier(g_probePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    // Tags run "1", "2", ... over the run.
    static int pictures = 0;
    char buffer[16];
    // Every waiting byte is read, so signals that arrive before the loop runs give one picture.
    while (::read(g_probePipe[0], buffer, sizeof buffer) > 0) {
    }
    LogShownWidgets(std::to_string(++pictures));
  });
  // SA_RESTART lets system calls interrupted by the signal resume.
  struct sigaction action {};
  action.sa_handler = onProbeSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace orv::shell
