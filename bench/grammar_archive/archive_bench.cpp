// Reading the grammar archive at its format's limits: 32767 pages, the
// last one with 32767 anchors, the last anchor the last record of the
// anchor table. A lookup of that last anchor and a lookup that finds
// nothing, on a fresh archive object (so nothing read before helps),
// are timed together; guarded: the pair at most 2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/guard.h"
#include "platform/fs/program_folder.h"
#include "player/book/grammar_archive.h"
#include "tools/pages/grammar_archive_writer.h"

namespace {

namespace fs = std::filesystem;
using tvtools::grammar::Page;

constexpr double kLimitMs = 2000;

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The archive in a folder of its own, removed when this goes.
struct FullArchive {
  fs::path folder = plat::fs::systemTempFolder() / ("bench_grammar_archive_" + std::to_string(getpid()));
  bool ok = false;
  FullArchive() {
    std::vector<Page> pages(32767);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = {std::to_string(i + 1), "T", {}};
    pages.back().anchors.resize(32767, {"k", "t"});
    pages.back().anchors.back() = {"last", "Last one"};
    std::error_code ec;
    fs::create_directories(folder, ec);
    ok = writeFile(folder / "Grammar.GPT", tvtools::grammar::pageTable(pages)) &&
         writeFile(folder / "Grammar.GPB", tvtools::grammar::anchorTable(pages));
  }
  ~FullArchive() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

void BM_FullTables(benchmark::State& state) {
  const FullArchive archive;
  const auto lookups = [&] {
    benchguard::Figure f;
    if (!archive.ok) {
      f.error = "the archive could not be written";
      return f;
    }
    std::string last, none = "?";
    f.value = benchguard::timeMs([&] {
      COrv_GrammarArchive reader{fs::path("/opt/talvane")};
      reader.SetFolder(archive.folder);
      last = reader.FindTitle("32767#last");
      none = reader.FindTitle("nothing#x");
    });
    if (last != "Last one" || !none.empty()) f.error = "a lookup found the wrong title";
    f.details = "the last anchor and a missing page";
    return f;
  };
  for (auto _ : state) benchguard::guard("grammar_archive/full_tables", kLimitMs, "ms", lookups, &state);
}
BENCHMARK(BM_FullTables)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
