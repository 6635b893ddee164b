/*
 * Reads back what the player writes to its test log: its events, and pictures of its windows. The
 * events are read by rereading the whole log each time. A picture is asked for with SIGUSR1 and
 * read only from the part of the log written after the request, up to the first "event\tprobe"
 * line; each "shown" line in it becomes a Shown. probeUntil repeats probe until a caller's test
 * holds, and both kinds of wait poll through waitUntil, which keeps Qt events running.
 */
#include "tools/demo/tests/e2e/player_screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QThread>

#include <fstream>
#include <functional>
#include <sstream>

#include <signal.h>

#include <algorithm>

namespace e2e {
namespace {

// Splits on real tabs and undoes backslash escapes: \t, \n and \r become their characters, any
// other escaped character stands for itself, and a backslash at the very end is kept. There is
// always at least one field, so an empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      out.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      out.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      out.back() += c;
    }
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Checks `done` first, so a condition that already holds returns true at once. Otherwise it polls
// every 20 ms and processes Qt events between checks, returning false once more than timeoutMs has
// passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

}  // namespace

std::string PlayerScreen::read() const {
  std::ifstream in(log_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> PlayerScreen::events() const {
  std::vector<std::string> out;
  for (const std::string& l : lines(read())) {
    // Only lines that start with "event\t" count. The 6 characters of that prefix are cut and the
    // next tab becomes a space, so "event\topened\tDEMO 1/12" reads "opened DEMO 1/12".
    if (l.rfind("event\t", 0) != 0) continue;
    std::string rest = l.substr(6);
    const std::size_t tab = rest.find('\t');
    if (tab != std::string::npos) rest[tab] = ' ';
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    out.push_back(rest);
  }
  return out;
}

bool PlayerScreen::has(const std::string& event) const {
  for (const std::string& e : events())
    if (e == event) return true;
  return false;
}

bool PlayerScreen::hasPrefix(const std::string& prefix) const {
  for (const std::string& e : events())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

bool PlayerScreen::waitFor(const std::string& event, int timeoutMs) const {
  return waitUntil([&] { return has(event); }, timeoutMs);
}

bool PlayerScreen::waitForPrefix(const std::string& prefix, int timeoutMs) const {
  return waitUntil([&] { return hasPrefix(prefix); }, timeoutMs);
}

std::vector<Shown> PlayerScreen::probe(qint64 pid, int timeoutMs, bool* answered) {
  if (answered) *answered = false;
  const auto isEnd = [](const std::string& l) { return l.rfind("event\tprobe\t", 0) == 0; };
  // Only what the log gains after the request is read: the log grows by a
  // picture each time, and a long run asks for thousands.
  std::error_code ec;
  // The size is taken before the signal is sent, so the picture written in answer lies past
  // `from`. If the size cannot be read, the search starts at the top of the log.
  const auto size = std::filesystem::file_size(log_, ec);
  const std::streamoff from = ec ? 0 : static_cast<std::streamoff>(size);
  // With no pid, or a signal that cannot be sent, the result is an empty picture and `answered`
  // stays false.
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGUSR1) != 0) return {};
  std::vector<std::string> fresh;
  const auto pictured = [&] {
    std::ifstream in(log_, std::ios::binary);
    in.seekg(from);
    fresh = lines(std::string(std::istreambuf_iterator<char>(in), {}));
    return std::any_of(fresh.begin(), fresh.end(), isEnd);
  };
  // Each poll rereads the log from `from`, so `fresh` holds the latest tail once the end line
  // appears.
  if (!waitUntil(pictured, timeoutMs)) return {};
  if (answered) *answered = true;
  // The picture is the run of "shown" lines written just before its end.
  const auto end = std::find_if(fresh.begin(), fresh.end(), isEnd);
  std::vector<Shown> out;
  for (auto it = fresh.begin(); it != end; ++it) {
    const std::string& l = *it;
    if (l.rfind("shown\t", 0) != 0) continue;
    const std::vector<std::string> f = split(l);
    // Lines with fewer than 11 fields are skipped. A place field that is not a number makes
    // std::stoi throw.
    if (f.size() < 11) continue;
    Shown s;
    s.kind = f[1];
    s.window = QString::fromStdString(f[2]);
    s.x = std::stoi(f[3]);
    s.y = std::stoi(f[4]);
    s.w = std::stoi(f[5]);
    s.h = std::stoi(f[6]);
    s.state = QString::fromStdString(f[7]);
    s.name = QString::fromStdString(f[8]);
    s.text = QString::fromStdString(f[9]);
    s.extra = QString::fromStdString(f[10]);
    if (s.kind == "text") {
      // For a text control, extra holds the marks and then "x,y" places: "u.s 10,20 18,20" gives
      // marks "u.s" and two places. A part that does not split into exactly two is dropped.
      const QStringList parts = s.extra.split(' ', Qt::SkipEmptyParts);
      if (!parts.isEmpty()) s.marks = parts.front();
      for (int p = 1; p < parts.size(); ++p) {
        const QStringList xy = parts[p].split(',');
        if (xy.size() == 2) s.places.emplace_back(xy[0].toInt(), xy[1].toInt());
      }
    }
    out.push_back(s);
  }
  return out;
}

std::vector<Shown> PlayerScreen::probeUntil(qint64 pid, const std::function<bool(const std::vector<Shown>&)>& ready,
                                            int timeoutMs) {
  QElapsedTimer t;
  t.start();
  std::vector<Shown> shown;
  do {
    shown = probe(pid);
    if (ready(shown)) return shown;
    // Each picture adds to the log: one every 100 ms is enough.
    const qint64 next = t.elapsed() + 100;
    waitUntil([&] { return t.elapsed() >= next; }, 200);
  } while (t.elapsed() < timeoutMs);
  return shown;
}

std::optional<Shown> PlayerScreen::find(const std::vector<Shown>& shown, const std::string& kind,
                                        const QString& window, const QString& name, const QString& text) {
  for (const Shown& s : shown) {
    if (s.kind != kind) continue;
    // A null window matches any window, but an empty non-null one must match exactly. An empty
    // name or text matches any.
    if (!window.isNull() && s.window != window) continue;
    if (!name.isEmpty() && s.name != name) continue;
    if (!text.isEmpty() && s.text != text) continue;
    return s;
  }
  return std::nullopt;
}

std::optional<Shown> scratchPad(const std::vector<Shown>& shown) {
  std::optional<Shown> pad;
  for (const Shown& s : shown)
    if (s.kind == "text" && s.window == kBookWindow && (!pad || s.y > pad->y)) pad = s;
  return pad;
}

}  // namespace e2e
