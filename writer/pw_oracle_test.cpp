// Checks the writer's output with qpdf and mutool: new documents of many sizes,
// encryption, incremental updates appended to real files, and drawings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "reader/crypto/testing/test_bytes.h"
#include "writer/pw_color.h"
#include "writer/pw_document.h"
#include "writer/pw_encryption.h"
#include "writer/pw_graphics.h"
#include "writer/pw_info.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"
#include "writer/pw_pattern.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_page_test_fixture.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

using testing::expectClean;
using testing::kCorpus;
using testing::quote;
using testing::run;
using testing::TempDir;
using testing::toHex;
using testing::unhex;

// The command that runs the helper script. Each query appends the file and, when needed, a
// password or --tree.
const std::string kFacts = "/usr/bin/python3 " + quote(std::filesystem::path(PAXODOR_TEST_SRC_DIR) /
                                                       "testdata" / "pdf_facts.py");

// What pdf_facts.py says of a file: each key with the values of its lines.
using Facts = std::multimap<std::string, std::string>;

// Each output line is split at its first space into a key and the rest, and lines without a space
// are dropped. The multimap keeps repeated keys such as "xref" and "page" in output order.
Facts factsOf(const std::filesystem::path& pdf, const std::string& password = "") {
  const auto result =
      run(kFacts + " " + quote(pdf) + (password.empty() ? "" : " " + quote(password)));
  Facts facts;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) facts.emplace(line.substr(0, space), line.substr(space + 1));
  }
  return facts;
}

// Returns the first value for the key, or an empty string when the script gave none.
std::string fact(const Facts& facts, const std::string& key) {
  const auto it = facts.find(key);
  return it == facts.end() ? "" : it->second;
}

// Trailing newlines are stripped so the shape compares equal to treeShape's string.
std::string treeOf(const std::filesystem::path& pdf) {
  std::string shape = run(kFacts + " --tree " + quote(pdf)).output;
  while (!shape.empty() && shape.back() == '\n') shape.pop_back();
  return shape;
}

// Every page is 612 x 792. The rectangle's x is i % 400, so the content streams of neighbouring
// pages differ.
void writePages(PwContext* ctx, int pages) {
  for (int i = 0; i < pages; ++i) {
    pw_begin_page(ctx, 612, 792, 0);
    pw_printf(ctx, "0 0 1 rg %d 72 144 144 re f BT ET ", i % 400);
    pw_end_page(ctx);
  }
}

// The expected page tree in the script's notation: a count followed by bracketed kids, with "p"
// for a page. Up to ten pages hang directly from one node. Above ten, d becomes the smallest power
// of ten (at least 10) with d * 10 >= n, and the pages are grouped into runs of d. Example: 25
// gives d = 10, so kids 10, 10 and 5. 101 gives d = 100, so kids "100[...]" and "1[p]".
std::string treeShape(int n) {
  if (n == 0) return "0[]";
  if (n <= 10) {
    std::string kids;
    for (int i = 0; i < n; ++i) kids += i ? ",p" : "p";
    return std::to_string(n) + "[" + kids + "]";
  }
  int d = 10;
  while (d * 10 < n) d *= 10;
  std::string kids;
  for (int first = 0; first < n; first += d)
    kids += (first ? "," : "") + treeShape(std::min(d, n - first));
  return std::to_string(n) + "[" + kids + "]";
}

TEST(PwOracleTest, DocumentsOfManySizesPassQpdf) {
  TempDir dir;
  ScopedErrorHook quiet([](const ErrorReport&) {});  // the empty document is reported
  for (int compress : {0, 6}) {
    // The sizes cross the boundaries of treeShape: 10 is one flat node, 25 makes three groups, 101
    // makes a group of 100 plus one, and 1000 makes ten groups of 100.
    for (int pages : {0, 1, 10, 25, 101, 1000}) {
      const auto path =
          dir / ("d" + std::to_string(pages) + "_" + std::to_string(compress) + ".pdf");
      PwContext* ctx = pw_new_document(path.c_str(), 14);
      ASSERT_NE(ctx, nullptr);
      ctx->compress = compress;
      writePages(ctx, pages);
      ASSERT_EQ(pw_close_document(ctx), 1);
      expectClean(path);
      EXPECT_EQ(treeOf(path), treeShape(pages)) << pages;
    }
  }
}

TEST(PwOracleTest, GoldenFixturesPassQpdf) {
  const auto testdata = std::filesystem::path(PAXODOR_TEST_SRC_DIR) / "testdata";
  expectClean(testdata / "one_page.pdf");
  // The encrypted fixture must open cleanly with either password.
  expectClean(testdata / "one_page_aes.pdf", "user");
  expectClean(testdata / "one_page_aes.pdf", "owner");
}

TEST(PwOracleTest, InfoValuesRoundTrip) {
  TempDir dir;
  const auto path = dir / "info.pdf";
  PwContext* ctx = pw_new_document(path.c_str(), 14);
  // Parentheses, a backslash and CR LF exercise string escaping. The script reports the title in
  // hex, so every byte is compared.
  const std::string title = "Paren ( ) back \\ slash\r\nend";
  pw_set_info(ctx, PW_INFO_TITLE, title);
  // Non-Latin text as UTF-16BE with its byte-order mark: "Ж日本".
  pw_set_info(ctx, PW_INFO_SUBJECT, std::string_view("\xFE\xFF\x04\x16\x65\xE5\x67\x2C", 8));
  writePages(ctx, 1);
  ASSERT_EQ(pw_close_document(ctx), 1);
  expectClean(path);
  const Facts facts = factsOf(path);
  EXPECT_EQ(fact(facts, "title"), toHex(testing::fromText(title)));
  const auto json = run("qpdf --json=2 --json-key=qpdf " + quote(path)).output;
  // qpdf's JSON shows the decoded Unicode text, which proves the UTF-16BE bytes and their
  // byte-order mark were written intact.
  EXPECT_THAT(json, ::testing::HasSubstr("\"/Subject\": \"u:Ж日本\""));
}

// Writes the same three-page document, encrypted or not; returns the file key in hex.
std::string writeTwin(const std::filesystem::path& path, int mode, int keyLength) {
  // Both twins go through the same calls and differ only in pw_set_encryption. The key is read
  // right after that call, before any page is written.
  PwContext* ctx = pw_new();
  testing::makeRepeatable(ctx);
  pw_open_output_file(ctx, path.c_str());
  pw_set_info(ctx, PW_INFO_TITLE, "Twin (title)");
  if (mode) pw_set_encryption(ctx, mode, 0xFFFC, keyLength, "owner secret", "user secret");
  const std::string key = toHex(ctx->fileKey.data(), static_cast<size_t>(ctx->keyLength));
  writePages(ctx, 3);
  EXPECT_EQ(pw_close_document(ctx), 1);
  return key;
}

// The file rewritten by qpdf in a canonical form, so that two files with the same
// objects compare equal.
std::string canonical(TempDir& dir, const std::filesystem::path& pdf, const std::string& password) {
  // The name includes the password so each canonical copy gets its own file.
  const auto out = dir / (pdf.stem().string() + "-" + password + "-canonical.pdf");
  // --static-id fixes qpdf's generated identifier, and --qdf with object streams disabled gives a
  // normalised layout, so equal objects produce equal bytes.
  const auto result = run("qpdf --decrypt --static-id --qdf --object-streams=disable " +
                          (password.empty() ? "" : "--password=" + quote(password) + " ") +
                          quote(pdf) + " " + quote(out));
  EXPECT_EQ(result.status, 0) << result.output;
  // The first identifier is the file's own; the rest must match.
  return std::regex_replace(testing::readFile(out), std::regex("/ID \\[<[0-9a-f]*>"), "/ID [<>");
}

TEST(PwOracleTest, EncryptedDocumentsDecryptToTheirUnencryptedTwin) {
  TempDir dir;
  const auto plainPath = dir / "plain.pdf";
  writeTwin(plainPath, 0, 0);
  const std::string plain = canonical(dir, plainPath, "");
  struct Case {
    int mode, keyLength;
    const char* revision;
    const char* cipher;
  };
  // Each case gives the writer's mode and key length in bytes with the revision and cipher the
  // script must report: 5 bytes is revision 2 RC4, 16 bytes is revision 3 RC4, and mode 3 is
  // revision 4 AESV2.
  for (const Case& c :
       {Case{1, 5, "2", "rc4"}, Case{1, 16, "3", "rc4"}, Case{3, 16, "4", "aesv2"}}) {
    const auto path = dir / ("enc" + std::string(c.revision) + ".pdf");
    const std::string key = writeTwin(path, c.mode, c.keyLength);
    expectClean(path, "user secret");
    const Facts facts = factsOf(path, "user secret");
    EXPECT_EQ(fact(facts, "R"), c.revision);
    EXPECT_EQ(fact(facts, "cipher"), c.cipher);
    // The key the script derives with the user password must equal the writer's file key.
    EXPECT_EQ(fact(facts, "key"), key);
    // Opening with either password must give the same objects as the unencrypted twin.
    EXPECT_TRUE(canonical(dir, path, "user secret") == plain) << c.revision;
    EXPECT_TRUE(canonical(dir, path, "owner secret") == plain) << c.revision;
  }
}

// The source values of an update, as qpdf sees them.
struct Source {
  int highest = 0, root = 0, info = 0, encrypt = 0;
  int64_t startxref = 0, length = 0;
  std::string id1, id2, key, cipher;
  std::vector<std::pair<int, int64_t>> offsets;  // -1: inside an object stream
  // Page object numbers in document order, from the script's "page" lines.
  std::vector<int> pages;
};

// Each "xref" line reads as number, generation, kind and, for kind "offset" only, the offset.
// Every other kind keeps -1, which beginUpdate registers as compressed.
Source sourceOf(const std::filesystem::path& pdf, const std::string& password) {
  const Facts facts = factsOf(pdf, password);
  Source s;
  s.highest = std::stoi(fact(facts, "maxobj"));
  s.root = std::stoi(fact(facts, "root"));
  s.info = std::stoi(fact(facts, "info"));
  s.encrypt = std::stoi(fact(facts, "encrypt"));
  s.startxref = std::stoll(fact(facts, "startxref"));
  s.id1 = unhex(fact(facts, "id1"));
  s.id2 = unhex(fact(facts, "id2"));
  s.key = unhex(fact(facts, "key"));
  s.cipher = fact(facts, "cipher");
  // The file size is passed to pw_begin_update as the source length.
  s.length = static_cast<int64_t>(std::filesystem::file_size(pdf));
  auto [first, last] = facts.equal_range("xref");
  for (auto it = first; it != last; ++it) {
    std::istringstream entry(it->second);
    int number, generation;
    std::string kind;
    int64_t offset = -1;
    entry >> number >> generation >> kind;
    if (kind == "offset") entry >> offset;
    s.offsets.emplace_back(number, offset);
  }
  auto [pagesFirst, pagesLast] = facts.equal_range("page");
  for (auto it = pagesFirst; it != pagesLast; ++it) s.pages.push_back(std::stoi(it->second));
  return s;
}

// The parentheses and backslash exercise escaping in the update's Info dictionary.
const std::string kNewTitle = "Updated (title) \\ ";

// Appends an update with a new Info dictionary and, when the catalog can be read from
// the file, a rewritten catalog. False when the writer refuses the source.
void finishUpdate(PwContext* ctx) {
  // The buffer is flushed before pw_free_document closes the file, so any write error shows in
  // ioError.
  pw_flush(ctx);
  pw_free_document(ctx);  // closes the shared file
  EXPECT_FALSE(ctx->ioError);
  pw_set_scope(ctx, PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

// A context appending to the file with the source's values; null when the writer
// refuses the source's encryption.
PwContext* beginUpdate(const std::filesystem::path& pdf, const Source& s) {
  // The file is opened "r+b", read-write without truncation, so the update can append after the
  // source's bytes and still read objects from them.
  PwContext* ctx = pw_create_context();
  testing::makeRepeatable(ctx);
  pw_reset_document(ctx);
  FILE* file = std::fopen(pdf.c_str(), "r+b");
  EXPECT_TRUE(pw_begin_update(ctx, file, s.length, s.highest));
  // Every source object the script listed gets either its file offset or the compressed mark.
  for (const auto& [number, offset] : s.offsets) {
    if (offset < 0) {
      pw_set_xref_compressed(ctx, number);
    } else {
      pw_set_xref_entry(ctx, number, offset, 0, 0);
    }
  }
  pw_set_update_trailer(ctx, s.root, s.info, s.startxref, s.id1, s.id2);
  bool accepted = true;
  if (s.encrypt) {
    // "aesv2" maps to 1 and "aesv3" to 2; any other cipher name maps to 0. s.encrypt is the number
    // of the source's encryption dictionary.
    const int cipher = s.cipher == "aesv2" ? 1 : (s.cipher == "aesv3" ? 2 : 0);
    accepted = pw_set_update_encryption(ctx, cipher, reinterpret_cast<const uint8_t*>(s.key.data()),
                                        static_cast<int>(s.key.size()), s.encrypt);
  }
  // A refused source still goes through finishUpdate, which closes the file.
  // Aes256SourcesAreRefusedAndLeftUntouched relies on the file bytes staying unchanged.
  if (!accepted) {
    finishUpdate(ctx);
    return nullptr;
  }
  return ctx;
}

// The Info dictionary is written first, then the catalog when it can be read, then the update's
// end with both offsets. catalogOffset stays 0 when the catalog cannot be read at an offset.
bool appendUpdate(const std::filesystem::path& pdf, const Source& s) {
  PwContext* ctx = beginUpdate(pdf, s);
  const bool accepted = ctx != nullptr;
  if (accepted) {
    pw_set_info(ctx, PW_INFO_TITLE, kNewTitle);
    const int64_t infoOffset = pw_tell(ctx);
    pw_write_update_info(ctx);
    int64_t catalogOffset = 0;
    std::string catalog;
    if (pw_read_source_object(ctx, s.root, catalog)) {
      ctx->sourceCatalogText = catalog;
      ctx->hasSourceCatalog = true;
      std::string pages;
      const size_t key = pw_text_find_key(catalog, "/Pages");
      EXPECT_NE(key, std::string::npos);
      // Adding 6 skips "/Pages", and atoi skips the blanks and stops at the generation. Example:
      // "/Pages 3 0 R" yields 3.
      const int root = std::atoi(catalog.c_str() + key + 6);
      // The offset is taken before the write so it points at the catalog's first byte.
      catalogOffset = pw_tell(ctx);
      EXPECT_EQ(pw_write_catalog_with_pages(ctx, root), 1);
    }
    pw_write_update_end(ctx, infoOffset, catalogOffset);
    finishUpdate(ctx);
  }
  return accepted;
}

void checkUpdate(const std::filesystem::path& pdf, const std::string& password) {
  SCOPED_TRACE(pdf.filename().string());
  const std::string before = testing::readFile(pdf);
  const Source s = sourceOf(pdf, password);
  // A highest number of 0 would mean the script gave no usable facts.
  ASSERT_GT(s.highest, 0);
  ASSERT_TRUE(appendUpdate(pdf, s));
  const std::string after = testing::readFile(pdf);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before) << "the original bytes stay a prefix";
  expectClean(pdf, password);
  const Facts facts = factsOf(pdf, password);
  EXPECT_EQ(fact(facts, "root"), std::to_string(s.root));
  EXPECT_EQ(fact(facts, "encrypt"), std::to_string(s.encrypt));
  if (s.id1.empty()) {
    // A source without identifiers gets a new one of its own.
    EXPECT_EQ(fact(facts, "id1").size(), 32u);
    EXPECT_NE(unhex(fact(facts, "id1")), std::string(16, '\0'));
    EXPECT_EQ(fact(facts, "id2"), fact(facts, "id1"));
  } else {
    EXPECT_EQ(unhex(fact(facts, "id1")), s.id1);
    EXPECT_EQ(unhex(fact(facts, "id2")), s.id2);
  }
  // The new trailer must chain to the source's xref. The trailing space keeps "/Prev 12" from
  // matching "/Prev 123".
  EXPECT_THAT(after.substr(before.size()),
              ::testing::HasSubstr("/Prev " + std::to_string(s.startxref) + " "));
  EXPECT_EQ(unhex(fact(facts, "title")), kNewTitle);
}

TEST(PwOracleTest, IncrementalUpdatesOfRealFiles) {
  TempDir dir;
  ScopedErrorHook quiet([](const ErrorReport&) {});
  const char* files[] = {"001-trivial/minimal-document.pdf",
                         "002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
                         "004-pdflatex-4-pages/pdflatex-4-pages.pdf",
                         "011-google-doc-document/google-doc-document.pdf",
                         "014-outlines/mistitled_outlines_example.pdf",
                         "020-xmp/output_with_metadata_pymupdf.pdf",
                         "022-pdfkit/pdfkit.pdf"};
  int n = 0;
  for (const char* name : files) {
    const auto copy = dir / ("s" + std::to_string(n++) + ".pdf");
    std::filesystem::copy_file(kCorpus / name, copy);
    // Each file is checked on its own copy, because the update appends to the file in place.
    checkUpdate(copy, "");
  }
  const auto encrypted = dir / "password.pdf";
  std::filesystem::copy_file(
      kCorpus / "005-libreoffice-writer-password/libreoffice-writer-password.pdf", encrypted);
  // The encrypted source is checked with its open password.
  checkUpdate(encrypted, "openpassword");
}

TEST(PwOracleTest, IncrementalUpdatesOfQpdfVariants) {
  TempDir dir;
  ScopedErrorHook quiet([](const ErrorReport&) {});
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  struct Variant {
    const char* name;
    const char* options;
    const char* password;
  };
  // qpdf builds variants of one file: object streams, RC4 at 40 and 128 bits, and AES-128 with and
  // without object streams. The aes-128 variant is opened with the owner password instead of the
  // user one.
  const Variant variants[] = {
      {"objstm", "--object-streams=generate", ""},
      {"rc4-40", "--static-id --allow-weak-crypto --encrypt user owner 40 --", "user"},
      {"rc4-128", "--static-id --allow-weak-crypto --encrypt user owner 128 --use-aes=n --",
       "user"},
      {"aes-128", "--static-id --static-aes-iv --encrypt user owner 128 --use-aes=y --", "owner"},
      {"aes-128-objstm",
       "--static-id --static-aes-iv --object-streams=generate --encrypt user owner 128 --use-aes=y "
       "--",
       "user"},
  };
  for (const Variant& v : variants) {
    const auto path = dir / (std::string(v.name) + ".pdf");
    const auto made =
        run("qpdf " + std::string(v.options) + " " + quote(original) + " " + quote(path));
    ASSERT_EQ(made.status, 0) << v.name << ": " << made.output;
    checkUpdate(path, v.password);
  }
}

// What a page rewrite does: every source page is written again under its number with
// /Parent naming its leaf of a new tree, a new page is appended, and the new tree and a
// catalog pointing at it complete the update.
void appendPageWithNewTree(const std::filesystem::path& pdf, const std::string& password) {
  SCOPED_TRACE(pdf.filename().string());
  const std::string before = testing::readFile(pdf);
  const Source s = sourceOf(pdf, password);
  ASSERT_FALSE(s.pages.empty());
  PwContext* ctx = beginUpdate(pdf, s);
  ASSERT_NE(ctx, nullptr);
  const int base = ctx->objectBase;
  for (int page : s.pages) {
    ++ctx->pageCount;
    // pageIds is 1-based: the count is raised before storing, and the array grows when the new
    // index reaches its size. Numbers are stored minus objectBase.
    if (static_cast<size_t>(ctx->pageCount) >= ctx->pageIds.size()) pw_grow_page_ids(ctx);
    ctx->pageIds[ctx->pageCount] = page - base;
  }
  // Records that every page so far comes from the source.
  ctx->sourcePageCount = ctx->pageCount;
  for (int page : s.pages) {
    std::string text;
    ASSERT_TRUE(pw_read_source_object(ctx, page, text));
    const size_t parent = pw_text_find_key(text, "/Parent");
    ASSERT_NE(parent, std::string::npos);
    // Adding 7 skips "/Parent". Everything from there to the first 'R' (the old reference) becomes
    // " M 0 R", where M is the next leaf from pw_next_page_parent plus the base.
    const size_t value = parent + 7;
    const size_t end = text.find('R', value);
    text.replace(value, end + 1 - value,
                 " " + std::to_string(pw_next_page_parent(ctx) + base) + " 0 R");
    // The rewritten page takes over its number at the current write position.
    pw_set_xref_entry(ctx, page, pw_tell(ctx), 0, 1);
    pw_puts(ctx, text + " ");
  }
  pw_begin_page(ctx, 612, 792, 0);
  pw_puts(ctx, "1 0 0 rg 100 100 200 200 re f ");
  pw_end_page(ctx);
  // The new page's first content stream, shifted by the base into a file object number.
  const int content = ctx->contentStreams[0] + base;
  // The leaf ids and the page ids go in from index 1, since slot 0 of pageIds is unused. The
  // returned root is relative, so the base is added when the catalog is written.
  const int root = pw_write_page_tree(
      ctx, -1, std::span<const int>(ctx->leafIds.data(), ctx->leafIds.size()),
      std::span<const int>(ctx->pageIds.data() + 1, static_cast<size_t>(ctx->pageCount)));
  // The page objects built in the context are written now, each offset stored at its base-relative
  // index.
  for (const PwPageObject& page : ctx->pageObjects) {
    ctx->objectOffsets[page.number - base] = pw_tell(ctx);
    pw_puts(ctx, page.text);
  }
  const int64_t infoOffset = pw_tell(ctx);
  pw_write_update_info(ctx);
  std::string catalog;
  ASSERT_TRUE(pw_read_source_object(ctx, s.root, catalog));
  ctx->sourceCatalogText = catalog;
  ctx->hasSourceCatalog = true;
  const int64_t catalogOffset = pw_tell(ctx);
  ASSERT_EQ(pw_write_catalog_with_pages(ctx, root + base), 1);
  pw_write_update_end(ctx, infoOffset, catalogOffset);
  finishUpdate(ctx);

  const std::string after = testing::readFile(pdf);
  EXPECT_EQ(after.substr(0, before.size()), before);
  expectClean(pdf, password);
  const Facts facts = factsOf(pdf, password);
  // There must be one more page than the source had, and the first page must keep its old number.
  EXPECT_EQ(facts.count("page"), s.pages.size() + 1);
  EXPECT_EQ(fact(facts, "page"), std::to_string(s.pages.front()))
      << "the old pages keep their numbers";
  const auto text =
      run("qpdf --password=" + quote(password) + " --show-object=" + std::to_string(content) +
          " --filtered-stream-data " + quote(pdf));
  EXPECT_EQ(text.output, "1 0 0 rg 100 100 200 200 re f ") << "the new page's content, decrypted";
}

TEST(PwOracleTest, UpdatesRewritePagesAndAppendOne) {
  TempDir dir;
  testing::Quiet quiet;
  // Page objects inside object streams cannot be read at an offset: the sources here
  // keep every object at its own place.
  const auto original = kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
  const auto plain = dir / "plain.pdf";
  ASSERT_EQ(run("qpdf --object-streams=disable " + quote(original) + " " + quote(plain)).status, 0);
  appendPageWithNewTree(plain, "");
  // AES and RC4 128-bit sources, both without object streams.
  for (const char* aes : {"y", "n"}) {
    const auto encrypted = dir / (std::string("enc-") + aes + ".pdf");
    const auto made =
        run("qpdf --object-streams=disable --static-id --allow-weak-crypto --encrypt user owner "
            "128 --use-aes=" +
            std::string(aes) + " -- " + quote(original) + " " + quote(encrypted));
    ASSERT_EQ(made.status, 0) << made.output;
    appendPageWithNewTree(encrypted, "user");
  }
}

TEST(PwOracleTest, Aes256SourcesAreRefusedAndLeftUntouched) {
  TempDir dir;
  const auto path = dir / "aes256.pdf";
  const auto made = run("qpdf --static-id --encrypt user owner 256 -- " +
                        quote(kCorpus / "001-trivial/minimal-document.pdf") + " " + quote(path));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string before = testing::readFile(path);
  ScopedErrorHook quiet([](const ErrorReport&) {});
  // An AES-256 source is refused before any byte is written.
  EXPECT_FALSE(appendUpdate(path, sourceOf(path, "user")));
  EXPECT_EQ(testing::readFile(path), before);
}

// A page as mutool draws it at 72 dpi: one pixel per point.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  // The pixel at page coordinates x, y (y upwards).
  std::array<int, 3> at(int x, int y) const {
    // PPM rows run top-down, so row height-1-y holds page coordinate y, with 3 bytes per pixel.
    // Example: height 300 and y 245 give row 54.
    const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)) *
                     3;
    // Going through uint8_t keeps bytes above 127 from turning negative.
    return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
            static_cast<uint8_t>(rgb[i + 2])};
  }
  // How many pixels of the rectangle pass the test.
  template <class F>
  int count(int x0, int y0, int x1, int y1, F&& test) const {
    // Counts over the half-open rectangle from (x0, y0) up to but not including (x1, y1).
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
    }
    return n;
  }
};

Picture render(const std::filesystem::path& pdf, const std::filesystem::path& ppm) {
  const auto drawn = run("mutool draw -q -r 72 -o " + quote(ppm) + " " + quote(pdf) + " 1");
  EXPECT_EQ(drawn.status, 0) << drawn.output;
  std::istringstream in(testing::readFile(ppm));
  std::string magic;
  int depth = 0;
  Picture picture;
  in >> magic >> picture.width >> picture.height >> depth;
  // Consumes the single whitespace byte after the maxval, so the remaining bytes are pixel data.
  in.get();
  picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P6");
  // The pixel data must hold exactly 3 bytes for each pixel.
  EXPECT_EQ(picture.rgb.size(), static_cast<size_t>(picture.width * picture.height * 3));
  return picture;
}

bool near(const std::array<int, 3>& pixel, const std::array<int, 3>& expected, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pixel[i] - expected[i]) > tolerance) return false;
  }
  return true;
}

// Swatches of every colour kind, two patterns, lines and a turned square on a 300 x 300
// page.
void drawTestPage(PwContext* ctx) {
  PwColor green;
  green.kind = PW_COLOR_RGB;
  green.c = {0, 0.6f, 0, 0};
  // The returned index is later passed as the first component of a "spot" colour.
  const int spot = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "Leaf Green", &green);
  const int coloured = testing::addTilingPattern(ctx, 1, "1 0 0 rg 0 0 5 5 re f");
  const int uncoloured = testing::addTilingPattern(ctx, 2, "0 0 5 5 re f");
  pw_begin_page(ctx, 300, 300, 0);
  pw_set_line_width(ctx, 2);
  const struct {
    const char* space;
    std::array<float, 4> c;
  } swatches[] = {{"gray", {0.5f}},
                  {"rgb", {0, 0, 1}},
                  {"cmyk", {0, 1, 1, 0}},
                  {"spot", {static_cast<float>(spot), 1}}};
  // The swatches sit at x 20, 90, 160 and 230, each 50 wide from y 220 to 270. The test samples
  // their centres at x 45, 115, 185 and 255, y 245.
  float x = 20;
  for (const auto& s : swatches) {
    pw_set_color(ctx, "fill", s.space, s.c[0], s.c[1], s.c[2], s.c[3]);
    pw_rect(ctx, x, 220, 50, 50);
    pw_fill_stroke(ctx);
    x += 70;
  }
  pw_set_color(ctx, "fill", "pattern", static_cast<float>(coloured), 0, 0, 0);
  pw_rect(ctx, 20, 140, 120, 50);
  pw_fill_stroke(ctx);
  // The RGB colour set just before the uncoloured pattern is the colour it paints with, (1, 0.5,
  // 0), which the test checks as orange.
  pw_set_color(ctx, "fill", "rgb", 1, 0.5f, 0, 0);
  pw_set_color(ctx, "fill", "pattern", static_cast<float>(uncoloured), 0, 0, 0);
  pw_rect(ctx, 160, 140, 120, 50);
  pw_fill_stroke(ctx);

  pw_set_color(ctx, "stroke", "rgb", 1, 0, 0, 0);
  pw_set_line_width(ctx, 6);
  pw_set_line_cap(ctx, 1);
  // A red round-capped line at y 80 from x 20 to 180.
  pw_move_to(ctx, 20, 80);
  pw_line_to(ctx, 180, 80);
  pw_stroke(ctx);
  pw_set_color(ctx, "stroke", "gray", 0, 0, 0, 0);
  pw_set_line_width(ctx, 4);
  pw_set_line_cap(ctx, 0);
  // The dashed line at y 110 has dashes of 10 on and 10 off from x 20. So x 25 falls in a dash and
  // x 35 in a gap.
  pw_set_dash(ctx, 10, 10);
  pw_move_to(ctx, 20, 110);
  pw_line_to(ctx, 180, 110);
  pw_stroke(ctx);
  pw_set_dash(ctx, 0, 0);

  pw_save_gstate(ctx);
  // The square is centred at (240, 70) and turned 45 degrees, so its corners lie 25√2 ≈ 35 points
  // from the centre along the axes. (240, 98) lies inside near the top corner, while (262, 92)
  // lies outside its edge.
  pw_translate(ctx, 240, 70);
  pw_rotate(ctx, 45);
  pw_set_color(ctx, "fill", "rgb", 1, 1, 0, 0);
  pw_set_color(ctx, "stroke", "rgb", 0, 0, 1, 0);
  pw_set_line_width(ctx, 3);
  pw_set_line_join(ctx, 1);
  pw_set_miter_limit(ctx, 2);
  pw_set_flatness(ctx, 1);
  pw_rect(ctx, -25, -25, 50, 50);
  pw_fill_stroke(ctx);
  pw_restore_gstate(ctx);
  pw_end_page(ctx);
}

TEST(PwGraphicsOracleTest, DrawingOperatorsPassQpdfAndRenderAsDrawn) {
  TempDir dir;
  for (int compress : {0, 6}) {
    const auto path = dir / ("drawing" + std::to_string(compress) + ".pdf");
    PwContext* ctx = pw_new_document(path.c_str(), 14);
    ASSERT_NE(ctx, nullptr);
    ctx->compress = compress;
    drawTestPage(ctx);
    ASSERT_EQ(pw_close_document(ctx), 1);
    expectClean(path);

    const Picture p = render(path, dir / "drawing.ppm");
    ASSERT_EQ(p.width, 300);
    // Gray 0.5 renders as about 128 on each channel.
    EXPECT_TRUE(near(p.at(45, 245), {128, 128, 128}, 8));
    EXPECT_TRUE(near(p.at(115, 245), {0, 0, 255}, 8));
    const auto cmykRed = p.at(185, 245);
    // The CMYK red is checked loosely, since the converted RGB values depend on the renderer.
    EXPECT_TRUE(cmykRed[0] > 200 && cmykRed[1] < 90 && cmykRed[2] < 90);
    // A renderer that shows the separation through its alternate gives (0, 0.6, 0), which is 153
    // in green.
    EXPECT_TRUE(near(p.at(255, 245), {0, 153, 0}, 12)) << "the separation's alternate colour";
    const auto red = [](const std::array<int, 3>& c) {
      return c[0] > 200 && c[1] < 60 && c[2] < 60;
    };
    const auto orange = [](const std::array<int, 3>& c) {
      return c[0] > 200 && c[1] > 100 && c[1] < 160 && c[2] < 60;
    };
    const auto white = [](const std::array<int, 3>& c) { return near(c, {255, 255, 255}, 8); };
    // A quarter of every 10-point tile is painted: 100 x 40 pixels inside the frame.
    EXPECT_NEAR(p.count(30, 145, 130, 185, red), 1000, 150);
    // The sampled area is 100 x 40 = 4000 pixels, so a painted quarter leaves about 3000 white.
    EXPECT_NEAR(p.count(30, 145, 130, 185, white), 3000, 150);
    EXPECT_NEAR(p.count(170, 145, 270, 185, orange), 1000, 150);
    // This point lies on the red line at y 80.
    EXPECT_TRUE(red(p.at(100, 80)));
    EXPECT_TRUE(near(p.at(25, 110), {0, 0, 0}, 8)) << "a dash";
    EXPECT_TRUE(white(p.at(35, 110))) << "a gap";
    EXPECT_TRUE(near(p.at(240, 70), {255, 255, 0}, 8));
    EXPECT_TRUE(near(p.at(240, 98), {255, 255, 0}, 8)) << "the square stands on a corner";
    EXPECT_TRUE(white(p.at(262, 92)));
  }
}

// Draws a spot-coloured band on the first page of a source file through an update: a new
// content stream after the old ones, the colour space merged into the page's resources.
TEST(PwGraphicsOracleTest, AColourSpaceMergedIntoASourcePageRenders) {
  TempDir dir;
  const auto plain = dir / "plain.pdf";
  ASSERT_EQ(run("qpdf --object-streams=disable " +
                quote(kCorpus / "004-pdflatex-4-pages/pdflatex-4-pages.pdf") + " " + quote(plain))
                .status,
            0);
  const std::string before = testing::readFile(plain);
  const Source s = sourceOf(plain, "");
  PwContext* ctx = beginUpdate(plain, s);
  ASSERT_NE(ctx, nullptr);
  const int base = ctx->objectBase;

  PwColor blue;
  blue.kind = PW_COLOR_CMYK;
  blue.c = {1, 0.5f, 0, 0};
  const int spot = pw_add_colorspace(ctx, PW_COLOR_SEPARATION, "Stamp Blue", &blue);
  pw_colorspace(ctx, spot)->used = 0;
  // The page scope is set while the new content stream is built.
  pw_set_scope(ctx, PW_SCOPE_PAGE);
  pw_begin_content_stream(ctx);
  pw_save_gstate(ctx);
  pw_set_color(ctx, "fill", "spot", static_cast<float>(spot), 1, 0, 0);
  pw_rect(ctx, 0, 0, 200, 100);
  pw_fill_stroke(ctx);
  pw_restore_gstate(ctx);
  pw_end_content_stream(ctx);
  // The new stream's file object number, which the rewritten page will reference.
  const int stream = ctx->contentStreams[0] + base;

  std::string page;
  ASSERT_TRUE(pw_read_source_object(ctx, s.pages[0], page));
  const size_t contents = pw_text_find_key(page, "/Contents");
  ASSERT_NE(contents, std::string::npos);
  // Adding 9 skips "/Contents". The old reference, up to its 'R', is wrapped with the new stream
  // in an array, so the band is drawn after the old content. Example: " 5 0 R" becomes " [ 5 0 R N
  // 0 R]".
  const size_t value = contents + 9;
  const size_t end = page.find('R', value);
  page.replace(value, end + 1 - value,
               " [" + page.substr(value, end + 1 - value) + " " + std::to_string(stream) + " 0 R]");
  const size_t resources = pw_text_find_key(page, "/Resources");
  ASSERT_NE(resources, std::string::npos);
  // Adding 10 skips "/Resources". This requires the page's resources to be a reference, whose
  // number atoi reads.
  const int resourcesNumber = std::atoi(page.c_str() + resources + 10);
  std::string resourcesObject;
  ASSERT_TRUE(pw_read_source_object(ctx, resourcesNumber, resourcesObject));
  // The merge edits the resources text in place, adding a /ColorSpace dictionary with a /CS entry.
  pw_merge_colorspace_resources(ctx, resourcesObject);
  EXPECT_THAT(resourcesObject, ::testing::HasSubstr("/ColorSpace << /CS"));
  // Both rewritten objects take over their numbers at the current write position.
  pw_set_xref_entry(ctx, resourcesNumber, pw_tell(ctx), 0, 1);
  pw_puts(ctx, resourcesObject + " ");
  pw_set_xref_entry(ctx, s.pages[0], pw_tell(ctx), 0, 1);
  pw_puts(ctx, page + " ");
  // The colour-space objects that the merged /CS entry refers to are written next.
  pw_write_colorspaces(ctx);
  pw_set_scope(ctx, PW_SCOPE_DOCUMENT);
  // Zero offsets: this update writes no new Info or catalog.
  pw_write_update_end(ctx, 0, 0);
  finishUpdate(ctx);

  EXPECT_EQ(testing::readFile(plain).substr(0, before.size()), before);
  expectClean(plain);
  const Picture p = render(plain, dir / "page.ppm");
  // (100, 50) lies inside the band from 0 to 200 by 0 to 100, and (300, 50) lies outside it.
  const auto stamp = p.at(100, 50);
  EXPECT_TRUE(stamp[0] < 60 && stamp[2] > 150) << stamp[0] << " " << stamp[1] << " " << stamp[2];
  EXPECT_TRUE(near(p.at(300, 50), {255, 255, 255}, 8)) << "only the band";
}

}  // namespace
}  // namespace paxodor
