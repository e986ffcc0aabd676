// The font resource file and encoding files.

#include "writer/fonts/pw_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "writer/fonts/pw_font.h"
#include "writer/pw_document.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using ::testing::ElementsAre;

// Collects the category of each error report raised while action runs, in order.
std::vector<int> kindsOf(const std::function<void()>& action) {
  std::vector<int> kinds;
  ScopedErrorHook hook([&](const ErrorReport& r) { kinds.push_back(r.category); });
  action();
  return kinds;
}

// Returns a copy of the path pw_find_resource gives, or nullopt when it gives null. readFile
// defaults to letting the lookup read the resource file.
std::optional<std::string> found(PwContext* ctx, const char* category, const char* key,
                                 int readFile = 1) {
  testing::Quiet quiet;
  const char* path = pw_find_resource(ctx, category, key, readFile);
  return path ? std::optional<std::string>(path) : std::nullopt;
}

// Each test gets a fresh in-memory document and deletes its context afterwards, so resource lists
// and encoding slots never carry over.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override { ctx = testing::newMemoryDocument(); }
  void TearDown() override {
    testing::Quiet quiet;
    pw_delete_context(ctx);
  }

  // Makes text the context's resource file.
  void useResourceFile(const std::string& text) {
    const auto path = dir / "fonts.res";
    testing::writeFile(path, text);
    pw_font_state(ctx).resources.fileName = path.string();
  }

  // Writes text as name.enc in the temporary folder and returns its path.
  std::string writeEncoding(const std::string& text, const std::string& name = "enc") {
    const auto path = dir / (name + ".enc");
    testing::writeFile(path, text);
    return path.string();
  }

  // Always writes to enc.enc whatever name is; name only becomes the encoding's keyword. Returns
  // the slot or -3.
  int readEncoding(const std::string& text, const char* name = "enc") {
    return pw_read_encoding_file(ctx, writeEncoding(text).c_str(), name);
  }

  const PwEncoding* slot(int index) { return pw_font_state(ctx).slots[static_cast<size_t>(index)]; }

  PwContext* ctx = nullptr;
  testing::TempDir dir;
};

TEST_F(Resources, ResourceFileFormat) {
  struct Case {
    const char* what;
    std::string text;
    const char* category;
    const char* key;
    std::optional<std::string> path;
  };
  // Example from the first case: the line "//fonts" sets the prefix to "/fonts" once its leading
  // slash is dropped, and the value is joined to it as "/fonts/Helvetica.afm". A value starting
  // with "=" is taken without the prefix.
  const Case cases[] = {
      {"prefix line", "some text\n.\n//fonts\nFontAFM\nHelvetica=Helvetica.afm\n.\n", "FontAFM",
       "Helvetica", "/fonts/Helvetica.afm"},
      {"== skips the prefix", "x\n.\n//fonts\nFontAFM\nHelvetica==Helvetica.afm\n.\n", "FontAFM",
       "Helvetica", "Helvetica.afm"},
      {"no prefix, ./ dropped", ".\nFontPFM\nArial=./arial.pfm\n", "FontPFM", "Arial", "arial.pfm"},
      {"prefix with ./", ".\n/./fonts\nFontOutline\nA=a.ttf\n", "FontOutline", "A", "fonts/a.ttf"},
      {"a later prefix replaces", ".\n/one\n/two\nEncoding\nE=e.enc\n", "Encoding", "E",
       "two/e.enc"},
      {"comments and trailing blanks", ".\n% note\nFontAFM  % the metrics\nB=b.afm \t\r\n",
       "FontAFM", "B", "b.afm"},
      {"an escaped % stays", ".\nFontAFM\nB=b\\%1.afm\n", "FontAFM", "B", "b\\%1.afm"},
      {"continued lines", ".\nFontAFM\nB=very\\\n/long\\\n.afm\n", "FontAFM", "B", "very/long.afm"},
      {"an escaped = is part of the key", ".\nFontAFM\nB\\=C=bc.afm\n", "FontAFM", "B\\=C",
       "bc.afm"},
      {"a leading = separates nothing", ".\nFontAFM\n=B=b.afm\n", "FontAFM", "=B", "b.afm"},
      {"a line without = is ignored", ".\nFontAFM\nB b.afm\nB=b.afm\n", "FontAFM", "B", "b.afm"},
      {"keys compare exactly", ".\nFontAFM\nb=b.afm\n", "FontAFM", "B", std::nullopt},
      {"the first match wins", ".\nFontAFM\nB=1\n.\nFontAFM\nB=2\n", "FontAFM", "B", "1"},
      {"a second section of a category adds to it", ".\nFontAFM\nB=1\n.\nFontAFM\nC=2\n", "FontAFM",
       "C", "2"},
      {"lines before the first . are ignored", "FontAFM\nB=early\n.\nFontPFM\nB=late\n", "FontAFM",
       "B", std::nullopt},
      {"an unknown category is read but kept nowhere", ".\nColors\nB=red\n.\nFontAFM\nC=c\n",
       "Colors", "B", std::nullopt},
      {"... and the sections after it still count", ".\nColors\nB=red\n.\nFontAFM\nC=c\n",
       "FontAFM", "C", "c"},
      {"no . line: nothing", "FontAFM\nB=b\n", "FontAFM", "B", std::nullopt},
      {"binary junk", std::string(".\nFontAFM\n\x01\xff\x00=\x7f\n", 16) + "B=b\n", "FontAFM", "B",
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is read once per context, so each case starts again on a new context with its own
    // resource file.
    TearDown();
    SetUp();
    useResourceFile(c.text);
    EXPECT_EQ(found(ctx, c.category, c.key), c.path);
  }
}

TEST_F(Resources, LongLinesAndLargeFiles) {
  // A line is read in pieces of 1,023 characters, what follows a piece being a line of its
  // own; an empty line ends a run of continued lines.
  useResourceFile(".\nFontAFM\nK=" + std::string(1021, 'a') + "L=tail\n" + std::string(5000, '\\') +
                  "\n\nM=m\n");
  // K's value is the 1,021 a's that fill its first piece. The backslash run keeps joining pieces
  // until the empty line, then forms a line with no "=" and is ignored.
  EXPECT_EQ(found(ctx, "FontAFM", "K"), std::string(1021, 'a'));
  EXPECT_EQ(found(ctx, "FontAFM", "L"), "tail");
  EXPECT_EQ(found(ctx, "FontAFM", "M"), "m");
  TearDown();
  SetUp();
  std::string large = ".\nFontAFM\n";
  // Builds more than 8 MiB of entries and looks up the last one, which is still expected to be
  // found.
  for (int i = 0; large.size() < (8u << 20); ++i) large += "k" + std::to_string(i) + "=v\n";
  large += "last=found\n";
  useResourceFile(large);
  EXPECT_EQ(found(ctx, "FontAFM", "last"), "found");
}

TEST_F(Resources, TheFileIsReadOnceAndOnlyWhenAsked) {
  useResourceFile(".\nFontAFM\nB=b.afm\n");
  // With readFile 0 the lookup neither reads the file nor marks it read.
  EXPECT_EQ(found(ctx, "FontAFM", "B", 0), std::nullopt) << "without the read-file flag";
  EXPECT_FALSE(pw_font_state(ctx).resources.fileRead);
  EXPECT_EQ(found(ctx, "FontAFM", "B"), "b.afm");
  // Naming another file after the read changes nothing.
  useResourceFile(".\nFontAFM\nC=c.afm\n");
  EXPECT_EQ(found(ctx, "FontAFM", "C"), std::nullopt) << "read once per context";
  // A miss after the file has been read is reported as an internal error.
  EXPECT_THAT(kindsOf([&] { pw_find_resource(ctx, "FontPFM", "B", 1); }), ElementsAre(kPwInternal));
  // Freeing clears the lists but not the read mark, so the file is not read again and B stays
  // unknown.
  pw_free_resources(ctx);
  EXPECT_EQ(found(ctx, "FontAFM", "B"), std::nullopt);
}

TEST_F(Resources, AnUnreadableFileGivesNothing) {
  pw_font_state(ctx).resources.fileName = (dir / "missing.res").string();
  // The failed open is reported as an output error, then the miss as an internal one.
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_find_resource(ctx, "FontAFM", "B", 1), nullptr); }),
              ElementsAre(kPwOutput, kPwInternal));
}

TEST_F(Resources, TheDefaultNameFindsNoFile) {
  // A file whose name is the blank default, in the current folder, is not taken.
  testing::writeFile(dir / " ", ".\nFontAFM\nB=b.afm\n");
  // The working folder is switched to the temporary one and restored afterwards.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(found(ctx, "FontAFM", "B"), std::nullopt);
  std::filesystem::current_path(previous);
}

TEST_F(Resources, AddedEntries) {
  // Expected: the prefix is joined with a slash, a value starting with "=" drops it, and "./" is
  // dropped. A category outside the four stored ones is not kept, and a null key adds nothing.
  pw_add_resource(ctx, "FontAFM", "A", "a.afm", "/usr/fonts");
  pw_add_resource(ctx, "FontAFM", "B", "=b.afm", "/usr/fonts");
  pw_add_resource(ctx, "FontAFM", "C", "./c.afm", nullptr);
  pw_add_resource(ctx, "Colors", "D", "d", nullptr);
  pw_add_resource(ctx, "FontAFM", nullptr, "e", nullptr);
  EXPECT_EQ(found(ctx, "FontAFM", "A", 0), "/usr/fonts/a.afm");
  EXPECT_EQ(found(ctx, "FontAFM", "B", 0), "b.afm");
  EXPECT_EQ(found(ctx, "FontAFM", "C", 0), "c.afm");
  EXPECT_EQ(found(ctx, "Colors", "D", 0), std::nullopt);
  // A path handed out stays valid while entries are added.
  const char* a = pw_find_resource(ctx, "FontAFM", "A", 0);
  // A hundred more entries go into the same category after A's path was taken.
  for (int i = 0; i < 100; ++i) {
    pw_add_resource(ctx, "FontAFM", std::to_string(i).c_str(), "x", nullptr);
  }
  EXPECT_STREQ(a, "/usr/fonts/a.afm");
}

TEST_F(Resources, EncodingFileForms) {
  // The first logical line after the comment, "A 65", has no leading 0x, so the file is in the
  // name form. The lines "A\" and " 0x44" join to give "A 0x44".
  const int names = readEncoding("% name form\nA 65\nB 0x42\nspace 32\nB 0x43\nA\\\n 0x44\n");
  // The test expects slot 3 to be the lowest empty slot in a new document.
  ASSERT_EQ(names, 3);
  const PwEncoding* e = slot(names);
  EXPECT_EQ(e->keyword, "enc");
  EXPECT_TRUE(e->pdfName.empty());
  EXPECT_FALSE(e->hasUnicode);
  EXPECT_EQ(e->glyphNames[65], "A");
  EXPECT_EQ(e->glyphNames[0x42], "B");
  EXPECT_EQ(e->glyphNames[0x43], "B") << "a later line for a code replaces the earlier one";
  EXPECT_EQ(e->glyphNames[0x44], "A") << "continued line";
  EXPECT_EQ(e->glyphNames[32], "space");
  EXPECT_EQ(e->glyphNames[66], "B");
  EXPECT_EQ(e->glyphNames[0], "");

  // 0x10043 keeps only its low 16 bits, 0x43, named C. Value 0 looks up no name, so slot 1's name
  // stays empty.
  const int unicode =
      readEncoding("0x0041 65\n\r0x0042 66\n0x00e9 0xe9\n0x10043 67\n0x0 1\n", "uni");
  ASSERT_EQ(unicode, 4);
  e = slot(unicode);
  EXPECT_TRUE(e->hasUnicode);
  EXPECT_EQ(e->keyword, "uni");
  EXPECT_EQ(e->unicode[65], 0x41);
  EXPECT_EQ(e->glyphNames[65], "A");
  EXPECT_EQ(e->glyphNames[66], "") << "a line that begins with CR is skipped";
  EXPECT_EQ(e->glyphNames[0xE9], "eacute");
  EXPECT_EQ(e->unicode[67], 0x43) << "16 bits kept";
  EXPECT_EQ(e->glyphNames[67], "C");
  EXPECT_EQ(e->glyphNames[1], "");

  // A line whose value has no glyph name still succeeds, with a range report and an empty name.
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(readEncoding("0xE000 5\n", "private"), 5); }),
              ElementsAre(kPwRange))
      << "a value the glyph list does not know gives no name";
  EXPECT_EQ(slot(5)->unicode[5], 0xE000);
  EXPECT_EQ(slot(5)->glyphNames[5], "");
  // An empty file has no first line, so it stays in the name form with every slot empty.
  EXPECT_EQ(readEncoding(""), 6) << "an empty file defines an empty encoding";
}

TEST_F(Resources, AMalformedLineFailsTheWholeFile) {
  // A huge code saturates and so exceeds 255. The 2000 g's are read as a 1,023-character piece
  // with no code. A name line in a file whose first line is hex fails the hex field.
  const std::pair<const char*, std::string> cases[] = {
      {"code 256", "A 65\nB 256\n"},
      {"negative code", "A -1\n"},
      {"no code", "A 65\nB\n"},
      {"no digits", "A x41\n"},
      {"unicode value without code", "0x41\n"},
      {"a name line in the Unicode form", "0x41 65\nB 66\n"},
      {"huge code", "A 99999999999999999999999\n"},
      {"glyph name over 127 characters", std::string(128, 'g') + " 65\n"},
      {"a line longer than a physical line", std::string(2000, 'g') + " 65\n"},
      {"binary junk", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Each failing file is reported once, as an output error, and takes no slot.
    EXPECT_THAT(kindsOf([&] { EXPECT_EQ(readEncoding(c.second), -3); }), ElementsAre(kPwOutput));
    EXPECT_EQ(slot(3), nullptr);
  }
  // 127 characters is the longest glyph name accepted.
  EXPECT_EQ(readEncoding(std::string(127, 'g') + " 65\n"), 3);
  // A missing file is an output error too.
  EXPECT_THAT(
      kindsOf([&] { EXPECT_EQ(pw_read_encoding_file(ctx, (dir / "none.enc").c_str(), "x"), -3); }),
      ElementsAre(kPwOutput));
}

TEST_F(Resources, OnlyTheFreeSlotsTakeEncodings) {
  const std::string path = writeEncoding("A 65\n");
  // Fills every slot from 3 to the last, so the next read finds none free.
  for (int slot = 3; slot < PW_ENCODING_SLOTS; ++slot) {
    ASSERT_EQ(pw_read_encoding_file(ctx, path.c_str(), ("e" + std::to_string(slot)).c_str()), slot);
  }
  EXPECT_THAT(kindsOf([&] { EXPECT_EQ(pw_read_encoding_file(ctx, path.c_str(), "full"), -3); }),
              ElementsAre(kPwInternal));
  testing::Quiet quiet;
  // Ending the document and opening a new one leaves slot 3 empty again.
  pw_end_document(ctx);
  pw_open_output_file(ctx, nullptr);
  EXPECT_EQ(pw_read_encoding_file(ctx, path.c_str(), "again"), 3) << "a new document starts empty";
}

}  // namespace
}  // namespace paxodor
