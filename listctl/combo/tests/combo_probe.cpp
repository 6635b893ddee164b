// A combo in a dialog for the desktop tests: real input from an X server
// reaches it, and it tells on standard output, one line per change, what a
// learner would see: whether the list is open, the combo's text, where the
// keyboard focus is, and where to click.
//
//   combo_probe list|edit
//
// Lines: "button X Y" (the drop-down button's centre on the screen) once
// the dialog is shown; "rows L T H" (the open list's first row: its left,
// top and the row height, on the screen) each time the list opens;
// "state open=0|1 text=TEXT focus=combo|edit|list|other" on every change.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "listctl/combo/combo.h"
#include "listctl/core/library.h"
#include "platform/win/host_widget.h"
#include "platform/win/window.h"

namespace lx = lindra;
namespace pw = plat::win;

namespace {

int g_anchor;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool withEdit = argc > 1 && std::string(argv[1]) == "edit";
  const auto module = reinterpret_cast<pw::HINSTANCE>(&g_anchor);
  lx::LibraryEntry(module, lx::DLL_PROCESS_ATTACH);
  QDialog dlg;
  dlg.setWindowTitle("Combo probe");
  auto* layout = new QVBoxLayout(&dlg);
  auto* host = new pw::HostWidget(&dlg);
  host->setFillWithFirstChild(false);
  layout->addWidget(host);
  pw::HWND combo = pw::CreateWindow(lx::kComboClass, "",
                                    pw::WS_CHILD | pw::WS_VISIBLE | pw::WS_TABSTOP |
                                        (withEdit ? lx::CBS_DROPDOWN : lx::CBS_DROPDOWNLIST),
                                    10, 10, 200, 24, host->hostWindow(), reinterpret_cast<pw::HMENU>(2), nullptr,
                                    nullptr);
  for (const char* s : {"Alder", "Birch", "Cedar", "Maple", "Rowan"})
    pw::SendMessage(combo, lx::CB_ADDSTRING, 0, reinterpret_cast<pw::LPARAM>(s));
  const auto list = reinterpret_cast<pw::HWND>(pw::SendMessage(combo, lx::kCbxGetList, 0, 0));
  const pw::HWND edit = pw::GetDlgItem(combo, lx::kComboEditId);
  dlg.resize(320, 240);
  dlg.show();
  pw::SetFocus(combo);

  std::string last;
  bool wasOpen = false, toldButton = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!pw::IsWindow(combo)) return;
    if (!toldButton && dlg.isVisible()) {
      pw::RECT r;
      pw::GetWindowRect(combo, &r);
      say("button " + std::to_string(r.right - 9) + " " + std::to_string((r.top + r.bottom) / 2));
      toldButton = true;
    }
    const bool open = pw::SendMessage(combo, lx::CB_GETDROPPEDSTATE, 0, 0) == 1;
    if (open && !wasOpen) {
      pw::POINT at{0, 0};
      pw::ClientToScreen(list, &at);
      const auto h = pw::SendMessage(combo, lx::CB_GETITEMHEIGHT, 0, 0);
      say("rows " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(h));
    }
    wasOpen = open;
    char text[64] = {};
    pw::GetWindowText(combo, text, sizeof text);
    const pw::HWND f = pw::GetFocus();
    const char* focus = f == combo ? "combo" : f && f == edit ? "edit" : f == list ? "list" : "other";
    const std::string line =
        std::string("state open=") + (open ? "1" : "0") + " text=" + text + " focus=" + focus;
    if (line != last) say(line);
    last = line;
  });
  poll.start(20);
  const int rc = app.exec();
  lx::LibraryEntry(module, lx::DLL_PROCESS_DETACH);
  return rc;
}
