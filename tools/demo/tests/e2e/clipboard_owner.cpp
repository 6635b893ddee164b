// A program that copies a text to the display's clipboard, says "copied",
// and exits when its standard input closes or a line arrives: the owner
// that has gone by the time the learner pastes.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto* data = new QMimeData;
  data->setText(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("copied"));
  data->setHtml(QStringLiteral("<b>") + data->text().toHtmlEscaped() + QStringLiteral("</b>"));
  QGuiApplication::clipboard()->setMimeData(data);
  QTimer::singleShot(0, [] {
    std::puts("copied");
    std::fflush(stdout);
  });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  return app.exec();
}
