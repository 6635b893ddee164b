#pragma once
// The keyboard focus handed back when a window closes.
//
// When a dialog, a box, a text or help window closes, the window that was
// active before it was shown gets the focus back (and, inside it, the
// control that had it). A window manager does this on its own; without one
// the X server gives the focus to the root window, where every further key
// is lost. One watcher on the application does it for every top-level
// window of the program, whoever shows it:
//
// - The windows are remembered in the order they were last active.
// - When it is hidden while it was the active window, and once the hide is
//   done no other window holds the focus, the focus goes to a window shown
//   meanwhile (what the closing led to), else to a modal window still open,
//   else to the latest active window still open (the one before it, or the
//   one before that when it has closed too), else to its owner. So too
//   when no window of the program is active while the X server still gives
//   the keys to one of them.
// - Without a window manager the focus is asked of the X server at its
//   current time, and a window that already has it there but is not active
//   in Qt is made to hear of it again.
// - When the focus is put on a window that a modal window blocks (by
//   another program, without a window manager), the modal window takes it
//   back, so that its keys still work.
//
// A window that another program asked to activate (through
// plat::ipc::activateTopLevel) gives the focus back to that program's
// window when it closes without a window manager running.

class QWidget;

namespace plat::ui {

// Installs the watcher on the QApplication (once; later calls do nothing).
void installFocusReturn();

// Remembers the window of another program that holds the keyboard focus
// now, to give it back when `window` (about to be activated) is hidden.
// Does nothing off X11 or while the focus is on a window of this program.
void rememberFocusOfOtherProgram(QWidget* window);

}  // namespace plat::ui
