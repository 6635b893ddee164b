// SIGTERM, SIGINT or SIGHUP (the terminal closed) while the real program
// waits in a start-up message box (no audio device: "Audio device not
// available") ends it cleanly and at once, through its own shut-down. The
// box is a real one, on a display of the test's own (Xvfb).

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <ostream>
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

struct Signal {
  const char* name;
  int number;
  // Started to ignore it, as nohup starts a program: it stays ignored, and
  // SIGTERM ends the program after it.
  bool ignoredAtStart;
};

void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

class OrvexTermination : public ::testing::TestWithParam<Signal> {};

TEST_P(OrvexTermination, ASignalDuringAStartUpBoxEndsTheProgram) {
  const Signal& signal = GetParam();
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
  if (signal.ignoredAtStart)
    orvex.start("/bin/sh", {"-c", QString("trap '' %1; exec \"$0\"").arg(signal.number), TV_ORVEX});
  else
    orvex.start(TV_ORVEX, {});
  ASSERT_TRUE(orvex.waitForStarted(10000));
  // Still there after a while: it waits for the box to be answered.
  EXPECT_FALSE(orvex.waitForFinished(3000));
  ASSERT_EQ(orvex.state(), QProcess::Running);

  // The id is taken while the program runs: an ended one has none, and a
  // signal to 0 would go to the test's whole process group.
  const auto pid = static_cast<pid_t>(orvex.processId());
  ASSERT_GT(pid, 0);
  ::kill(pid, signal.number);
  if (signal.ignoredAtStart) {
    EXPECT_FALSE(orvex.waitForFinished(2000)) << "a signal the program was started to ignore ended it";
    if (orvex.state() == QProcess::Running) ::kill(pid, SIGTERM);
  }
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

INSTANTIATE_TEST_SUITE_P(Signals, OrvexTermination,
                         ::testing::Values(Signal{"Sigterm", SIGTERM, false}, Signal{"Sigint", SIGINT, false},
                                           Signal{"Sighup", SIGHUP, false}, Signal{"SighupUnderNohup", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

}  // namespace
