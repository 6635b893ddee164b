// SIGTERM, SIGINT or SIGHUP (the terminal closed) while the real program
// waits in a start-up message box (no audio device: "Audio device not
// available") ends it cleanly and at once, through its own shut-down. The
// box is a real one, on a display of the test's own (Xvfb).

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/test_env.h"

namespace {

// An X server of the test's own, on the first free display it finds.
struct VirtualDisplay {
  QProcess server;
  QString display;
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(5000)) return;
    while (display.isEmpty() && server.waitForReadyRead(10000)) {
      const QString out = QString::fromLatin1(server.readAllStandardOutput()).trimmed();
      if (!out.isEmpty()) display = ":" + out;
    }
  }
  ~VirtualDisplay() {
    if (server.state() != QProcess::NotRunning) {
      server.terminate();
      if (!server.waitForFinished(5000)) server.kill();
      server.waitForFinished();
    }
  }
};

class OrvexTermination : public ::testing::TestWithParam<int> {};

TEST_P(OrvexTermination, ASignalDuringAStartUpBoxEndsTheProgram) {
  VirtualDisplay x;
  if (x.display.isEmpty()) GTEST_SKIP() << "no Xvfb to show a real box on";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Not in test mode: the real box of the real program, and no sound
  // server to be found, so the start-up stops at its first box.
  env.remove("TALVANE_TEST_MODE");
  env.remove("PULSE_SERVER");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", x.display);
  tvtest::relaxSanitizersForX11(env);
  QProcess orvex;
  orvex.setProcessEnvironment(env);
  orvex.setProcessChannelMode(QProcess::ForwardedChannels);
  orvex.start(TV_ORVEX, {});
  ASSERT_TRUE(orvex.waitForStarted(10000));
  // Still there after a while: it waits for the box to be answered.
  EXPECT_FALSE(orvex.waitForFinished(3000));
  ASSERT_EQ(orvex.state(), QProcess::Running);

  ::kill(static_cast<pid_t>(orvex.processId()), GetParam());
  const bool ended = orvex.waitForFinished(10000);
  if (!ended) {
    orvex.kill();
    orvex.waitForFinished();
  }
  ASSERT_TRUE(ended) << "the signal was ignored while the box was open";
  EXPECT_EQ(orvex.exitStatus(), QProcess::NormalExit) << "killed by the signal, not ended by the program";
  // The start-up ended at the missing device: the program did not run.
  EXPECT_EQ(orvex.exitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, OrvexTermination, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "Sigterm"
                                              : info.param == SIGINT ? "Sigint"
                                                                     : "Sighup");
                         });

}  // namespace
