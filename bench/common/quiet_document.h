#pragma once
// What a benchmark needs to open a real Talvane document without a main
// window: a host that answers every question with nothing, sounds that
// play nothing, and the installation of a book into a private data path.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/program_folder.h"
#include "platform/testing/sandbox.h"
#include "player/book/talvane.h"
#include "player/document/tv_document.h"
#include "player/env/environment.h"
#include "tools/book/book_fixture.h"

namespace benchdoc {

// What the document asks of the main window, answered with nothing.
class QuietHost : public TvDocumentHost {
 public:
  int GetSetting(int) const override { return 0; }
  std::string GetSettingText(int) const override { return {}; }
  std::string GetUserName() const override { return {}; }
  char32_t GetMaskChar() const override { return U'\u2022'; }
  COrv_CharFormat GetDefaultCharFormat() const override { return DefaultCharFormat(); }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void StopAll() override {}
  void HideViewWindows() override {}
  void ResetSpeedButton() override {}
  void SetRecordingAvailable(bool) override {}
  void ShowFragmentSelector(bool, float, float) override {}
  void ShowSpeechView(bool, const std::filesystem::path&, const std::vector<float>&, float, float) override {}
  void ShowVolumeWindow(bool) override {}
  void SelectPlaySpeed(int) override {}
  void PlayCurrentQuote() override {}
};

class SilentSound : public TvDocumentSound {
  bool PlayFile(const std::string&) override { return true; }
  bool PlayResource(const std::string&) override { return true; }
  void Beep() override {}
};

// A private data path (the sandbox keeps the user's own settings and books
// out of reach) with `book` installed in it; `ok` tells whether it is.
// The folder goes when this does.
struct InstalledBook {
  std::filesystem::path folder;
  bool ok = false;

  InstalledBook(const std::string& name, const tvtools::book::Book& book) {
    folder = plat::fs::systemTempFolder() / (name + "_" + std::to_string(getpid()));
    tvtest::enterSandbox(folder);
    if (!orv::COrv_Environment().CreateDataPath()) return;
    const std::filesystem::path content = folder / (book.code + ".tvb");
    std::string error;
    if (!tvtools::book::writeBookFile(content, book, error)) return;
    COrv_Talvane filled;
    filled.SetSourceFile(content.string(), -1);
    ok = filled.Open(book.code, COrv_Talvane::kOpenFilled) == 1 && filled.WriteBookInfo() == 1;
  }
  ~InstalledBook() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  InstalledBook(const InstalledBook&) = delete;
  InstalledBook& operator=(const InstalledBook&) = delete;
};

}  // namespace benchdoc
