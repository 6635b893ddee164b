#pragma once
// The state the window core keeps for the whole process, shared by the
// files of the core (window.cpp, global_memory.cpp, rect.cpp) and no one
// else.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/handle_table.h"
#include "platform/win/window.h"

namespace plat::win::core {

struct WindowClass {
  std::string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0, wndExtra = 0;
  HINSTANCE inst = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::vector<std::uint8_t> extra;
  ATOM atom = 0;
  int windows = 0;
  bool system = false;
};

struct Window {
  HWND self = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  HWND parent = nullptr;  // WS_CHILD windows only
  HWND owner = nullptr;   // top-level windows created with a parent
  std::vector<HWND> children;  // bottom to top
  LONG_PTR id = 0;
  HINSTANCE inst = nullptr;
  LONG_PTR userData = 0;
  std::vector<std::uint8_t> extra;
  std::string text;
  RECT rect;    // parent client coordinates (children) or screen coordinates
  RECT client;  // client area in window coordinates
  bool destroying = false;
  bool hasUpdate = false, erasePending = false, ncPending = true;
  RECT update;  // client coordinates
  std::shared_ptr<detail::WindowSurface> surface;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  std::int64_t due;
  TIMERPROC proc;
  std::uint64_t seq;
};

struct Hook {
  HOOKPROC proc;
};

struct FreeBytes {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

struct GlobalBlock {
  std::unique_ptr<std::uint8_t, FreeBytes> data;
  std::size_t size = 0;
  UINT flags = 0;
  int locks = 0;
};

class SteadyClock : public Clock {
 public:
  std::int64_t nowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

struct Click {
  HWND hwnd = nullptr;
  int button = 0;
  std::int64_t time = 0;
  POINT pt;
};

inline const COLORREF kClassicColors[COLOR_COUNT] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
    RGB(192, 192, 192), RGB(49, 106, 197),  RGB(236, 233, 216)};

constexpr ATOM kFirstClassAtom = 0xC000;
constexpr std::size_t kClassAtomCount = 0x10000 - kFirstClassAtom;

struct State {
  detail::HandleTable<Window> windows;
  std::vector<HWND> topLevels;  // bottom to top
  std::vector<std::shared_ptr<WindowClass>> classes;
  // Class atoms come from 0xC000..0xFFFF, as on Windows. A number is given
  // again once its class is unregistered, the search going on from the last
  // one given, so that a freed number is not handed out again at once.
  std::bitset<kClassAtomCount> atomsInUse;
  std::size_t nextAtom = 0;
  std::mutex queueMutex;
  std::deque<MSG> queue;
  bool quitPosted = false;
  std::vector<Timer> timers;
  std::uint64_t timerSeq = 0;
  UINT_PTR nextThreadTimerId = 0x7FF0;
  detail::HandleTable<Hook> hooks;
  std::vector<HHOOK> hookChain;  // newest first
  detail::HandleTable<GlobalBlock> globals;
  HWND focus = nullptr, capture = nullptr, active = nullptr;
  SteadyClock steady;
  Clock* clock = &steady;
  Backend* backend = nullptr;
  bool backendTried = false;
  int failDC = 0, failGlobal = 0;
  bool screenRead = false;
  int screenW = 1024, screenH = 768, dpi = 96;
  BYTE keys[256] = {};
  POINT cursorPos;
  HCURSOR cursor = nullptr;
  Click lastClick;
  bool altAlone = false;  // Alt is down and no other key came since
  DWORD messageTime = 0;
  int sendDepth = 0;
  COLORREF sysColors[COLOR_COUNT];
  std::thread::id uiThread = std::this_thread::get_id();
  State() { std::copy(std::begin(kClassicColors), std::end(kClassicColors), sysColors); }
};

// Never destroyed: windows may outlive static destructors of other modules.
inline State& S() {
  static State* s = new State;
  return *s;
}

}  // namespace plat::win::core
