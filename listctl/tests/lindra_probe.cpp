// A Lindra control in a dialog for the desktop tests: real input from an X
// server reaches it, and it tells on standard output, one line per change,
// what a learner would see.
//
//   lindra_probe combo-list|combo-edit
//     A Drop-Down List or Drop-Down Combo of five words. Lines: "button X Y"
//     (the drop-down button's centre on the screen) once shown; "rows L T H"
//     (the open list's first row on the screen: left, top, row height) each
//     time the list opens; "state open=0|1 text=TEXT focus=combo|edit|list|
//     other" on every change.
//   lindra_probe tips
//     A list of twenty rows with floating text tips after 100 ms. Lines:
//     "row X Y" (the middle of row 2's text on the screen) once shown;
//     "tip 0|1" and "sel N" (the current row) on every change.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <string>

#include "listctl/combo/combo.h"
#include "listctl/core/library.h"
#include "listctl/core/messages.h"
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

std::string at(const pw::POINT& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// What the combo shows, as a "state" line.
std::string comboState(pw::HWND combo, pw::HWND edit, pw::HWND list) {
  const bool open = pw::SendMessage(combo, lx::CB_GETDROPPEDSTATE, 0, 0) == 1;
  char text[64] = {};
  pw::GetWindowText(combo, text, sizeof text);
  const pw::HWND f = pw::GetFocus();
  const char* focus = f == combo ? "combo" : f && f == edit ? "edit" : f == list ? "list" : "other";
  return std::string("state open=") + (open ? "1" : "0") + " text=" + text + " focus=" + focus;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "combo-list";
  const auto module = reinterpret_cast<pw::HINSTANCE>(&g_anchor);
  lx::LibraryEntry(module, lx::DLL_PROCESS_ATTACH);
  QDialog dlg;
  dlg.setWindowTitle("Lindra probe");
  auto* layout = new QVBoxLayout(&dlg);
  auto* host = new pw::HostWidget(&dlg);
  host->setFillWithFirstChild(false);
  layout->addWidget(host);

  // Each poll: the lines to tell once shown, then the state line.
  std::function<void()> tellPlaces;
  std::function<std::string()> state;
  if (mode == "tips") {
    pw::HWND list = pw::CreateWindow(lx::kListClass, "", pw::WS_CHILD | pw::WS_VISIBLE | lx::LBS_NOTIFY, 10, 10, 200,
                                     160, host->hostWindow(), reinterpret_cast<pw::HMENU>(3), nullptr, nullptr);
    for (int i = 0; i < 20; ++i) {
      const std::string row = "Row " + std::to_string(i);
      pw::SendMessage(list, lx::LB_ADDSTRING, 0, reinterpret_cast<pw::LPARAM>(row.c_str()));
    }
    pw::SendMessage(list, lx::kMsgSetProperty, 263, 2);    // TextTip Floating
    pw::SendMessage(list, lx::kMsgSetProperty, 264, 100);  // TextTipDelay
    host->setHandler([](pw::UINT m, pw::WPARAM, pw::LPARAM l, pw::LRESULT* r) {
      if (m != lx::kNotifyTipText) return false;
      auto* req = reinterpret_cast<lx::LbxTipRequest*>(l);
      std::snprintf(req->text, sizeof req->text, "the tip of row %d", static_cast<int>(req->row));
      req->result = 1;
      *r = 0;
      return true;
    });
    tellPlaces = [list] {
      const auto h = static_cast<int>(pw::SendMessage(list, lx::LB_GETITEMHEIGHT, 0, 0));
      pw::POINT p{20, 2 * h + h / 2};
      pw::ClientToScreen(list, &p);
      say("row " + at(p));
    };
    state = [list, sel = -2]() mutable {
      const auto now = static_cast<int>(pw::SendMessage(list, lx::LB_GETCURSEL, 0, 0));
      if (now != sel) say("sel " + std::to_string(now));
      sel = now;
      return std::string("tip ") + (pw::SendMessage(list, lx::kMsgTipQuery1, 0, 0) ? "1" : "0");
    };
  } else {
    const bool withEdit = mode == "combo-edit";
    pw::HWND combo = pw::CreateWindow(lx::kComboClass, "",
                                      pw::WS_CHILD | pw::WS_VISIBLE | pw::WS_TABSTOP |
                                          (withEdit ? lx::CBS_DROPDOWN : lx::CBS_DROPDOWNLIST),
                                      10, 10, 200, 24, host->hostWindow(), reinterpret_cast<pw::HMENU>(2), nullptr,
                                      nullptr);
    for (const char* s : {"Alder", "Birch", "Cedar", "Maple", "Rowan"})
      pw::SendMessage(combo, lx::CB_ADDSTRING, 0, reinterpret_cast<pw::LPARAM>(s));
    const auto list = reinterpret_cast<pw::HWND>(pw::SendMessage(combo, lx::kCbxGetList, 0, 0));
    const pw::HWND edit = pw::GetDlgItem(combo, lx::kComboEditId);
    pw::SetFocus(combo);
    tellPlaces = [combo] {
      pw::RECT r;
      pw::GetWindowRect(combo, &r);
      say("button " + at(pw::POINT{r.right - 9, (r.top + r.bottom) / 2}));
    };
    bool wasOpen = false;
    state = [combo, edit, list, wasOpen]() mutable {
      const bool open = pw::SendMessage(combo, lx::CB_GETDROPPEDSTATE, 0, 0) == 1;
      if (open && !wasOpen) {
        pw::POINT p{0, 0};
        pw::ClientToScreen(list, &p);
        say("rows " + at(p) + " " + std::to_string(pw::SendMessage(combo, lx::CB_GETITEMHEIGHT, 0, 0)));
      }
      wasOpen = open;
      return comboState(combo, edit, list);
    };
  }
  dlg.resize(320, 240);
  dlg.show();

  std::string last;
  bool told = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!told && dlg.isVisible()) {
      tellPlaces();
      told = true;
    }
    const std::string line = state();
    if (line != last) say(line);
    last = line;
  });
  poll.start(20);
  const int rc = app.exec();
  lx::LibraryEntry(module, lx::DLL_PROCESS_DETACH);
  return rc;
}
