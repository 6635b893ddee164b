/*
 * Shows help folders in QTextBrowser windows, one per window type, kept in a map of guarded
 * pointers. A request is checked first (a QApplication, an existing folder, a page for a topic)
 * and only then finds or creates its window, points it at the folder and has it show the contents,
 * index, search or topic page. A window lists the pages itself when its folder has no contents or
 * index page, and runs searches from its own search box. Its accessors report what it shows, by
 * file or text, and what its search box holds.
 */
#include "platform/ui/help_viewer_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/fs/file_io.h"
#include "platform/ui/pasted_text.h"

namespace stdfs = std::filesystem;

namespace plat::ui {

namespace {

// The length is passed, so the bytes are read as UTF-8 up to the string's size, embedded NULs
// included.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A heading and the pages as links; `none` stands in for an empty list.
QString listPage(const QString& heading, const stdfs::path& folder, const std::vector<HelpPage>& pages,
                 const QString& none = QStringLiteral("-")) {
  // Heading and titles are HTML-escaped, so a page title holding markup shows as text; each link
  // is the page's file URL, fully encoded, then escaped for the attribute.
  QString html = QStringLiteral("<html><body><h2>") + heading.toHtmlEscaped() + QStringLiteral("</h2>");
  // An empty list gives one paragraph of `none`, not an empty list.
  if (pages.empty()) return html + QStringLiteral("<p>") + none.toHtmlEscaped() + QStringLiteral("</p></body></html>");
  html += QStringLiteral("<ul>");
  for (const HelpPage& p : pages) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((folder / stdfs::path(p.path)).string()));
    html += QStringLiteral("<li><a href=\"") + url.toString(QUrl::FullyEncoded).toHtmlEscaped() +
            QStringLiteral("\">") + qs(p.title).toHtmlEscaped() + QStringLiteral("</a></li>");
  }
  return html + QStringLiteral("</ul></body></html>");
}

// Declared here because askingWindow needs it before QtHelpWindow is defined.
bool isHelpWindow(const QWidget* w);

// The program's window that help is asked from: the active one, else a
// main window that is shown.
const QWidget* askingWindow() {
  const QWidget* active = QApplication::activeWindow();
  // A help window is skipped, so a new help window is never placed over another one.
  if (active != nullptr && !isHelpWindow(active)) return active;
  // Only plain top-level windows count; dialogs and popups have other window types.
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowType() == Qt::Window && !isHelpWindow(top)) return top;
  return nullptr;
}

// Centres `window` over `over`, or on the screen without one, and keeps it
// whole inside the screen's free area: a window manager's title bar never
// ends above the screen. Before the first show the frame is not known yet;
// room is kept for a usual one.
void placeOver(QWidget* window, const QWidget* over) {
  QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QSize frame(16, 40);
  // Each side is shrunk on its own: a 2000x1200 window on a 1920x1040 free area becomes 1904x1000.
  window->resize(window->size().boundedTo(free.size() - frame));
  // move() places the frame's corner.
  QRect r(QPoint(0, 0), window->size() + frame);
  r.moveCenter(over != nullptr ? over->frameGeometry().center() : free.center());
  if (r.right() > free.right()) r.moveRight(free.right());
  if (r.bottom() > free.bottom()) r.moveBottom(free.bottom());
  // Left and top are pulled in last, so if the rectangle were still too large, its top-left
  // corner, and with it the title bar, would stay on screen.
  if (r.left() < free.left()) r.moveLeft(free.left());
  if (r.top() < free.top()) r.moveTop(free.top());
  window->move(r.topLeft());
}

}  // namespace

class QtHelpWindow : public QWidget {
 public:
  QtHelpWindow() {
    // Closing deletes the window; the viewer's QPointer then reads null and the next request
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    // A help window never keeps the program running: when the program's
    // own windows close, the main loop ends and the program closes its help
    // windows on the way out.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* contents = new QPushButton(QStringLiteral("Contents"), this);
    auto* index = new QPushButton(QStringLiteral("Index"), this);
    search_ = new QLineEdit(this);
    // Text pasted or dropped into the search box is made one line.
    GuardLineEdit(search_);
    auto* go = new QPushButton(QStringLiteral("Search"), this);
    bar->addWidget(contents);
    bar->addWidget(index);
    bar->addWidget(search_, 1);
    bar->addWidget(go);
    layout->addLayout(bar);
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(true);
    layout->addWidget(browser_, 1);
    // Links followed inside the window change what it shows.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
      // A followed link to a non-local URL leaves no file to report.
      file_ = url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
    });
    connect(contents, &QPushButton::clicked, this, [this] { showContents(); });
    connect(index, &QPushButton::clicked, this, [this] { showIndex(); });
    // The window's own search looks in page text; only a request can ask for titles only.
    connect(go, &QPushButton::clicked, this, [this] { runSearch(false); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { runSearch(false); });
    // Escape and Ctrl+W close the window from anywhere in it; without a
    // window manager nothing else does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
      auto* shortcut = new QShortcut(key, this);
      connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
  }

  void setFolder(const stdfs::path& folder) {
    // The same folder keeps the window's title, and the contents page is not read again.
    if (folder_.folder() == folder) return;
    folder_ = HelpFolder(folder);
    std::string title = folder.filename().string();
    // The window is named after the contents page.
    const stdfs::path contents = folder_.contentsPage();
    std::error_code ec;
    std::string bytes;
    // The contents page is read only under HelpFolder's size limit; when it is not read or has no
    // title, the folder's name stays the title.
    if (!contents.empty() && stdfs::file_size(contents, ec) <= HelpFolder::kMaxPageBytes && !ec &&
        !plat::fs::readFile(contents, bytes)) {
      if (std::string t = extractPageText(bytes).title; !t.empty()) title = t;
    }
    setWindowTitle(qs(title));
  }

  void showContents() {
    const stdfs::path page = folder_.contentsPage();
    if (!page.empty()) return showFile(page, {});
    // Without a contents page, every page is listed, sorted by path.
    showGenerated(listPage(QStringLiteral("Contents"), folder_.folder(), folder_.pages()));
  }
  void showIndex() {
    const stdfs::path page = folder_.indexPage();
    if (!page.empty()) return showFile(page, {});
    showGenerated(listPage(QStringLiteral("Index"), folder_.folder(), folder_.pages()));
  }
  void showSearch(const std::string& query, bool titlesOnly, bool execute) {
    search_->setText(qs(query));
    // Asking to execute an empty query only opens the search page.
    if (execute && !query.empty()) return runSearch(titlesOnly);
    showGenerated(QStringLiteral("<html><body><h2>Search</h2></body></html>"));
    search_->setFocus();
  }
  void runSearch(bool titlesOnly) {
    const std::string query = utf8(search_->text());
    // The no-matches line comes from helpTexts, so it is in the interface language.
    showGenerated(listPage(QStringLiteral("Search: ") + search_->text(), folder_.folder(),
                           folder_.search(query, titlesOnly), qs(helpTexts().noMatches)));
  }
  void showFile(const stdfs::path& file, const std::string& anchor) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    // The anchor becomes the URL fragment, which the browser scrolls to.
    if (!anchor.empty()) url.setFragment(qs(anchor));
    browser_->setSource(url);
    file_ = file.string();
  }
  void showGenerated(const QString& html) {
    browser_->setHtml(html);
    // A generated page has no file, so shownFile answers empty.
    file_.clear();
  }

  std::string file() const { return file_; }
  std::string text() const { return utf8(browser_->toPlainText()); }
  std::string searchText() const { return utf8(search_->text()); }

 private:
  // Empty until setFolder, so the first setFolder with a real folder always reads its title.
  HelpFolder folder_{stdfs::path()};
  QTextBrowser* browser_ = nullptr;
  QLineEdit* search_ = nullptr;
  std::string file_;
};

namespace {
bool isHelpWindow(const QWidget* w) { return dynamic_cast<const QtHelpWindow*>(w) != nullptr; }
}  // namespace

struct QtHelpViewer::Windows {
  // Entries turn null once their window has closed and deleted itself, so each use checks them.
  std::map<std::string, QPointer<QtHelpWindow>> byType;
};

QtHelpViewer::QtHelpViewer() : windows_(std::make_unique<Windows>()) {}

QtHelpViewer::~QtHelpViewer() {
  // Only windows still alive are deleted.
  for (auto& [type, w] : windows_->byType)
    if (w) delete w.data();
}

QtHelpWindow* QtHelpViewer::window(const std::string& windowType) const {
  const auto it = windows_->byType.find(windowType);
  // Null both for a type never asked for and for a window already closed.
  return it == windows_->byType.end() ? nullptr : it->second.data();
}

bool QtHelpViewer::display(const HelpRequest& request) {
  if (request.command == HelpCommand::CloseAll) {
    // CloseAll needs no QApplication and answers true even when no window is open.
    for (auto& [type, w] : windows_->byType)
      if (w) w->close();
    windows_->byType.clear();
    return true;
  }
  if (!qtHelpUsable()) return false;
  const HelpAddress address = parseHelpAddress(request.target);
  const HelpFolder folder(address.folder);
  if (!folder.exists()) return false;
  std::optional<stdfs::path> topic;
  if (request.command == HelpCommand::Topic) {
    topic = folder.topicFile(address.topic);
    // A missing topic, or one leading outside the folder, answers false before any window is made.
    if (!topic) return false;
  }
  QtHelpWindow* w = window(address.windowType);
  if (!w) {
    w = new QtHelpWindow;
    // Replaces an entry whose window has already been deleted.
    windows_->byType[address.windowType] = w;
    // Only a new window is placed; a reused one stays where the user left it.
    placeOver(w, askingWindow());
  }
  w->setFolder(address.folder);
  switch (request.command) {
    case HelpCommand::Contents: w->showContents(); break;
    case HelpCommand::Index: w->showIndex(); break;
    case HelpCommand::Search: w->showSearch(request.query, request.titlesOnly, request.execute); break;
    case HelpCommand::Topic: w->showFile(*topic, topicAnchor(address.topic)); break;
    // Handled above; listed so the switch names every command.
    case HelpCommand::CloseAll: break;
  }
  // Show, raise and activate bring a reused window to the front as well.
  w->show();
  w->raise();
  w->activateWindow();
  return true;
}

bool QtHelpViewer::isOpen(const std::string& windowType) const {
  const QtHelpWindow* w = window(windowType);
  // False for a window never made, closed, or hidden.
  return w && w->isVisible();
}
std::string QtHelpViewer::shownFile(const std::string& windowType) const {
  const QtHelpWindow* w = window(windowType);
  return w ? w->file() : std::string();
}
std::string QtHelpViewer::shownText(const std::string& windowType) const {
  const QtHelpWindow* w = window(windowType);
  return w ? w->text() : std::string();
}
std::string QtHelpViewer::searchText(const std::string& windowType) const {
  const QtHelpWindow* w = window(windowType);
  return w ? w->searchText() : std::string();
}
void QtHelpViewer::runSearch(const std::string& windowType) {
  // Runs the box's current text as a full-text search; an unknown type does nothing.
  if (QtHelpWindow* w = window(windowType)) w->runSearch(false);
}

// A QCoreApplication or QGuiApplication alone cannot hold widgets, so only a QApplication counts.
bool qtHelpUsable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace plat::ui
