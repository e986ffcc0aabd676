// The module as the program uses it: refusals, failures and what they leave behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <thread>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

namespace fs = std::filesystem;
using paxodor::testing::readFile;
using paxodor::testing::TempDir;
using testing::baseArgs;
using testing::EngineRun;
using testing::fixture;
using testing::runEngine;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// One line on standard error, and the same text for the program through
// tolvane_last_message.
void expectOneLine(const EngineRun& run) {
  ASSERT_FALSE(run.stderrText.empty());
  EXPECT_EQ(run.stderrText.rfind("tolvane: ", 0), 0u) << run.stderrText;
  EXPECT_EQ(run.stderrText.find('\n'), run.stderrText.size() - 1) << run.stderrText;
  EXPECT_EQ("tolvane: " + run.lastMessage + "\n", run.stderrText);
}

TEST(TolvaneModule, RefusedArgumentListsFailAndWriteNothing) {
  TempDir dir;
  const fs::path out = dir / "out.pdf";
  const std::string good = fixture("text_letter.xps").string();
  const std::vector<std::vector<std::string>> tails = {
      {"-dUnknown", good}, {"-dKeyLength=56", good}, {"-wRotate=30", good}, {},  // no input
  };
  for (const auto& tail : tails) {
    auto args = baseArgs(out);
    args.insert(args.end(), tail.begin(), tail.end());
    const EngineRun run = runEngine(args);
    EXPECT_NE(run.result, 0);
    expectOneLine(run);
    EXPECT_FALSE(fs::exists(out));
  }
  // No output switch at all.
  const EngineRun run = runEngine({"-dNOPAUSE", "-dBATCH", good});
  EXPECT_NE(run.result, 0);
  expectOneLine(run);
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(TolvaneModule, BrokenAndHostilePackagesFailCleanly) {
  TempDir dir;
  const fs::path out = dir / "out.pdf";
  std::ofstream(out) << "existing file";
  struct Case {
    const char* name;
    const char* reason;  // in the message, where it is ours
  };
  for (const Case& c : std::initializer_list<Case>{
           {"broken_not_zip.xps", ""},
           {"broken_truncated.xps", ""},
           {"broken_missing_page.xps", ""},
           {"broken_no_sequence.xps", ""},
           {"broken_bad_xml.xps", ""},
           {"broken_missing_image.xps", "page 2: cannot"},
           {"hostile_zip_bomb.xps", ""},
           {"hostile_deep_nesting.xps", ""},
           {"hostile_gradient_repeats.xps", "page 1: too many gradients on the page"},
           {"hostile_tile_loop.xps", "page 1: too much drawing on the page"},
           {"hostile_many_images.xps", "page 1: too many images on the page"},
           {"hostile_glyph_count.xps", "page 1: too much drawing on the page"},
           {"hostile_tiny_page.xps", "page 1: a page has no size"},
           {"does_not_exist.xps", ""}}) {
    auto args = baseArgs(out);
    args.push_back(fixture(c.name).string());
    const EngineRun run = runEngine(args);
    EXPECT_NE(run.result, 0) << c.name;
    expectOneLine(run);
    EXPECT_NE(run.stderrText.find(c.name), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.reason), std::string::npos) << run.stderrText;
    EXPECT_EQ(readFile(out), "existing file") << c.name;
    EXPECT_EQ(entries(dir.path()), 1u) << c.name;  // no temporary left behind
  }
}

// The fixture converts into a PDF.
void expectConverts(const char* name) {
  TempDir dir;
  const fs::path out = dir / "out.pdf";
  auto args = baseArgs(out);
  args.push_back(fixture(name).string());
  const EngineRun run = runEngine(args);
  ASSERT_EQ(run.result, 0) << name << ": " << run.stderrText;
  EXPECT_EQ(readFile(out).rfind("%PDF-", 0), 0u) << name;
}

// Path data and glyph indices on which MuPDF's reader would loop for ever are repaired
// before it reads them: the page converts, with what the paths and glyphs draw.
TEST(TolvaneModule, MarkupTheReaderWouldLoopOnConverts) {
  for (const char* name : {"hostile_path_data.xps", "hostile_glyph_indices.xps"})
    expectConverts(name);
}

// Tilings nested in tiled cells are counted once for every copy of the cell that holds
// them: three levels of 400 cells would otherwise make readers draw 64 million masks. The
// outer tilings are drawn once, and the page converts. A tiling of 12,100 cells of two
// masks each converts too: its cell is written once. So do tilings whose cell has no
// size or a size that is not a number.
TEST(TolvaneModule, HostileTilingsConvert) {
  for (const char* name :
       {"hostile_nested_tiles.xps", "hostile_tile_masks.xps", "hostile_tile_cells.xps"})
    expectConverts(name);
}

TEST(TolvaneModule, InputsMustBeRegularFiles) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.xps";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& input : {dir.path(), fifo, fs::path("/dev/null")}) {
    auto args = baseArgs(dir / "out.pdf");
    args.push_back(input.string());
    const EngineRun run = runEngine(args);
    EXPECT_NE(run.result, 0) << input;
    EXPECT_NE(run.stderrText.find("not a regular file"), std::string::npos) << run.stderrText;
  }
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

// An output path naming a FIFO, a socket or a folder fails before anything is written, and
// the node stays what it was; a symbolic link is replaced by the output, never followed.
TEST(TolvaneModule, OutputsThatAreNotFilesAreLeftAlone) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socketPath = dir / "socket.pdf";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const fs::path folder = dir / "folder.pdf";
  fs::create_directory(folder);
  const struct {
    fs::path path;
    fs::file_type type;
  } cases[] = {{fifo, fs::file_type::fifo},
               {socketPath, fs::file_type::socket},
               {folder, fs::file_type::directory}};
  for (const auto& c : cases) {
    for (bool pdfa : {false, true}) {
      SCOPED_TRACE(c.path.string() + (pdfa ? " PDF/A" : ""));
      auto args = baseArgs(c.path);
      if (pdfa) args.push_back("-dPDFA=1");
      args.push_back(fixture("text_letter.xps").string());
      const EngineRun run = runEngine(args);
      EXPECT_NE(run.result, 0);
      expectOneLine(run);
      EXPECT_NE(run.stderrText.find("tolvane: " + c.path.string() + ": "), std::string::npos)
          << run.stderrText;
      EXPECT_EQ(fs::symlink_status(c.path).type(), c.type);
      EXPECT_EQ(entries(dir.path()), 3u);
    }
  }
  ::close(sock);

  const fs::path elsewhere = dir / "elsewhere.pdf";
  std::ofstream(elsewhere) << "kept";
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(elsewhere, link);
  auto args = baseArgs(link);
  args.push_back(fixture("text_letter.xps").string());
  const EngineRun run = runEngine(args);
  EXPECT_EQ(run.result, 0) << run.stderrText;
  EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::regular);
  EXPECT_EQ(readFile(link).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(readFile(elsewhere), "kept");
}

TEST(TolvaneModule, OneBrokenInputFailsACombinedRun) {
  TempDir dir;
  const fs::path out = dir / "all.pdf";
  auto args = baseArgs(out);
  args.push_back(fixture("text_letter.xps").string());
  args.push_back(fixture("broken_missing_page.xps").string());
  args.push_back(fixture("graphics_a4.xps").string());
  EXPECT_NE(runEngine(args).result, 0);
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(TolvaneModule, MissingOutputFolderFails) {
  auto args = baseArgs("/nonexistent-tolvane-folder/out.pdf");
  args.push_back(fixture("text_letter.xps").string());
  const EngineRun run = runEngine(args);
  EXPECT_NE(run.result, 0);
  expectOneLine(run);
}

TEST(TolvaneModule, ConversionWritesOnlyTheOutput) {
  TempDir dir;
  // Spaces and a percent sign must reach both renderers as plain file names.
  for (bool pdfa : {false, true}) {
    const fs::path out = dir / (pdfa ? "a 100% pdfa.pdf" : "a 100% plain.pdf");
    auto args = baseArgs(out);
    if (pdfa) args.push_back("-dPDFA=1");
    args.push_back(fixture("text_letter.xps").string());
    const EngineRun run = runEngine(args);
    EXPECT_EQ(run.result, 0) << run.stderrText;
    EXPECT_EQ(readFile(out).rfind("%PDF-", 0), 0u);
  }
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(TolvaneModule, InstancesRunInParallel) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::vector<int> results(4, -1);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto args = baseArgs(dir / ("out" + std::to_string(i) + ".pdf"));
      args.push_back(fixture(i % 2 ? "graphics_a4.xps" : "images_two_docs.xps").string());
      results[i] = runEngine(args, false).result;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i], 0) << i;
    EXPECT_EQ(readFile(dir / ("out" + std::to_string(i) + ".pdf")).rfind("%PDF-", 0), 0u);
  }
}

// Each instance keeps the message of its own failure, also when several fail at once,
// and a later success on the same module leaves no message.
TEST(TolvaneModule, EachRunKeepsItsOwnMessage) {
  TempDir dir;
  const char* broken[] = {"broken_not_zip.xps", "broken_truncated.xps", "broken_bad_xml.xps",
                          "broken_missing_page.xps"};
  std::vector<std::thread> threads;
  std::vector<EngineRun> runs(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      auto args = baseArgs(dir / ("out" + std::to_string(i) + ".pdf"));
      args.push_back(fixture(broken[i]).string());
      runs[i] = runEngine(args, false);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(runs[i].result, 0) << broken[i];
    EXPECT_EQ(runs[i].lastMessage.rfind(fixture(broken[i]).string() + ": ", 0), 0u)
        << runs[i].lastMessage;
  }
  auto args = baseArgs(dir / "good.pdf");
  args.push_back(fixture("text_letter.xps").string());
  const EngineRun good = runEngine(args);
  EXPECT_EQ(good.result, 0) << good.stderrText;
  EXPECT_EQ(good.lastMessage, "");
}

}  // namespace
}  // namespace paxodor::engine
