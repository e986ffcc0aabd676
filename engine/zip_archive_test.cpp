/*
 * Checks the indexed zip archive against MuPDF's own, over fixture packages and over small
 * archives built by makeZip. read gets an entry whole or as a stream and turns any MuPDF exception
 * into a Reading with the caught message, so each case can compare bytes or look for a word of the
 * error. The fixture test opens each package with both archives and compares listing, lookups in
 * other case and bytes; the cases test declared sizes and each refusal; the last test runs MuPDF's
 * XPS reader over an archive whose pieces must be found by folded name.
 */
#include "engine/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/module_runner.h"
#include "engine/testing/zip_test_archive.h"

extern "C" {
#include <mupdf/fitz.h>

// With the link wrapping fz_open_zip_archive_with_stream, this name still reaches MuPDF's own zip
// opener, which the fixture test uses as the oracle.
fz_archive* __real_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);
}

namespace paxodor::engine {
namespace {

using testing::makeZip;
using testing::TestZipEntry;

std::string deflated(const std::string& data) {
  z_stream z{};
  // A window of -15 makes raw deflate data with no zlib header, the form zip entries hold and
  // openData inflates.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound leaves room for all the output, so one deflate call with Z_FINISH completes, and
  // the string is then cut to total_out bytes.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What reading an entry gave: its bytes, or MuPDF's error message.
struct Reading {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// Reads an entry whole (read_entry) or as a stream (open_entry).
Reading read(fz_context* ctx, fz_archive* arch, const char* name, bool whole) {
  Reading r;
  fz_buffer* buf = nullptr;
  fz_stream* stm = nullptr;
  fz_var(buf);
  fz_var(stm);
  fz_try(ctx) {
    if (whole) {
      // A whole read is turned back into a stream so both paths share the chunked loop below.
      buf = fz_read_archive_entry(ctx, arch, name);
      stm = fz_open_buffer(ctx, buf);
    } else {
      stm = fz_open_archive_entry(ctx, arch, name);
    }
    unsigned char chunk[4096];
    while (const size_t n = fz_read(ctx, stm, chunk, sizeof chunk))
      r.bytes.append(reinterpret_cast<const char*>(chunk), n);
    // ok is set only when every chunk was read, so a throw part way leaves it false with the bytes
    // so far kept.
    r.ok = true;
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stm);
    fz_drop_buffer(ctx, buf);
  }
  // fz_caught_message gives the message of the fz_throw, which the cases then search for words
  // such as "shorter" or "encrypted".
  fz_catch(ctx) r.error = fz_caught_message(ctx);
  return r;
}
Reading readWhole(fz_context* ctx, fz_archive* arch, const char* name) {
  return read(ctx, arch, name, true);
}
Reading readStream(fz_context* ctx, fz_archive* arch, const char* name) {
  return read(ctx, arch, name, false);
}

// A MuPDF archive over a file, or null with MuPDF's error message.
using Opener = fz_archive* (*)(fz_context*, fz_stream*);
fz_archive* openWith(fz_context* ctx, Opener open, const std::string& path, std::string& error) {
  fz_stream* file = nullptr;
  fz_archive* arch = nullptr;
  fz_var(file);
  fz_var(arch);
  fz_try(ctx) {
    file = fz_open_file(ctx, path.c_str());
    // Either opener may return null without throwing, so a null archive with an empty error means
    // the file is not a zip archive.
    arch = open(ctx, file);
  }
  // Both archives keep their own reference to the file, so dropping it here leaves them usable.
  fz_always(ctx) fz_drop_stream(ctx, file);
  fz_catch(ctx) error = fz_caught_message(ctx);
  return arch;
}

void ignore(void*, const char*) {}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_TRUE(ctx_);
    // The failing cases throw on purpose; silent callbacks keep MuPDF from printing each one.
    fz_set_warning_callback(ctx_, ignore, nullptr);
    fz_set_error_callback(ctx_, ignore, nullptr);
    // The handlers let fz_open_document_with_stream find the XPS reader for "application/oxps".
    fz_register_document_handlers(ctx_);
  }
  void TearDown() override { fz_drop_context(ctx_); }

  // Our archive over `zip`, which must outlive it.
  fz_archive* open(const std::string& zip) {
    fz_stream* stm =
        fz_open_memory(ctx_, reinterpret_cast<const unsigned char*>(zip.data()), zip.size());
    fz_archive* arch = openZipArchive(ctx_, stm);
    // The archive holds its own reference to the stream, but zip's bytes are not copied, hence the
    // rule that zip outlives it.
    fz_drop_stream(ctx_, stm);
    return arch;
  }

  fz_context* ctx_ = nullptr;
};

// MuPDF's own zip archive is the oracle: the same entries in the same order, the same
// answers for names in other case, the same bytes, for every package of the fixtures.
TEST_F(ZipArchiveTest, ListsAndReadsAsMuPdfsOwn) {
  int compared = 0;
  for (const auto& file : std::filesystem::directory_iterator(testing::fixture(""))) {
    const std::string ext = file.path().extension().string();
    if (ext != ".xps" && ext != ".oxps") continue;
    const std::string path = file.path().string();
    std::string ourError, theirError;
    fz_archive* ours = openWith(ctx_, openZipArchive, path, ourError);
    fz_archive* theirs = openWith(ctx_, __real_fz_open_zip_archive_with_stream, path, theirError);
    // A file MuPDF cannot open must not open with ours either, since the caller then falls back to
    // MuPDF's.
    if (!theirs) {
      EXPECT_FALSE(ours) << path;  // the module then hands the file to MuPDF's
    } else if (!ours) {
      ADD_FAILURE() << path << ": " << ourError;
    } else {
      const int count = fz_count_archive_entries(ctx_, theirs);
      ASSERT_EQ(fz_count_archive_entries(ctx_, ours), count) << path;
      for (int i = 0; i < count; ++i) {
        const std::string name = fz_list_archive_entry(ctx_, theirs, i);
        EXPECT_EQ(fz_list_archive_entry(ctx_, ours, i), name) << path;
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The name, its upper case and a leading '/' must give the same answer from both archives,
        // as find folds ASCII case and drops one leading '/'.
        for (const std::string& query : {name, upper, "/" + upper}) {
          EXPECT_EQ(fz_has_archive_entry(ctx_, ours, query.c_str()),
                    fz_has_archive_entry(ctx_, theirs, query.c_str()))
              << path << " " << query;
        }
        // Reading by the upper-case name checks that a lookup in another case reaches the same
        // data as the listed name.
        const Reading expected = readWhole(ctx_, theirs, upper.c_str());
        ASSERT_TRUE(expected.ok) << path << " " << name << ": " << expected.error;
        const Reading whole = readWhole(ctx_, ours, upper.c_str());
        EXPECT_TRUE(whole.ok && whole.bytes == expected.bytes) << path << " " << name;
        // The stream is opened under the listed name, so both kinds of lookup are covered across
        // the two reads of ours.
        const Reading streamed = readStream(ctx_, ours, name.c_str());
        EXPECT_TRUE(streamed.ok && streamed.bytes == expected.bytes) << path << " " << name;
      }
      ++compared;
    }
    fz_drop_archive(ctx_, ours);
    fz_drop_archive(ctx_, theirs);
  }
  // More than ten packages compared shows the fixture directory was really found and not skipped.
  EXPECT_GT(compared, 10);
}

TEST_F(ZipArchiveTest, ReadsDeclaredSizesAndRefusesWhatItCannotRead) {
  const std::string text = "hello, hello, hello, world";
  const std::string packed = deflated(text);
  struct Case {
    const char* what;
    std::vector<TestZipEntry> entries;
    const char* query;
    std::string expected;  // the bytes, or a part of the error message
    bool reads = true;
  } cases[] = {
      {"stored", {{.name = "a.xml", .data = text}}, "a.xml", text},
      {"deflated",
       {{.name = "a.xml", .data = packed, .method = 8, .size = text.size()}},
       "a.xml",
       text},
      {"zip64, another case",
       {{.name = "A.Xml", .data = packed, .method = 8, .size = text.size(), .zip64 = true}},
       "a.xML",
       text},
      {"first of one name",
       {{.name = "a.xml", .data = "first"}, {.name = "A.XML", .data = "second"}},
       "/A.xml",
       "first"},
      {"stored beyond its size", {{.name = "a.xml", .data = text, .size = 5}}, "a.xml", "hello"},
      {"deflated beyond its size",
       {{.name = "a.xml", .data = packed, .method = 8, .size = 5}},
       "a.xml",
       "hello"},
      {"deflated short of its size",
       {{.name = "a.xml", .data = packed, .method = 8, .size = text.size() + 1}},
       "a.xml",
       "shorter",
       false},
      {"a terabyte declared",
       {{.name = "a.xml", .data = packed, .method = 8, .size = 1ull << 40, .zip64 = true}},
       "a.xml",
       "shorter",
       false},
      {"deflated data cut",
       {{.name = "a.xml", .data = packed.substr(0, 6), .method = 8, .size = text.size()}},
       "a.xml",
       "shorter",
       false},
      {"damaged deflated data",
       {{.name = "a.xml", .data = "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", .method = 8, .size = 4}},
       "a.xml",
       "damaged",
       false},
      {"unknown method", {{.name = "a.xml", .data = text, .method = 12}}, "a.xml", "method", false},
      {"encrypted", {{.name = "a.xml", .data = text, .flags = 1}}, "a.xml", "encrypted", false},
      {"local header of another entry",
       {{.name = "a.xml", .data = text}, {.name = "b.xml", .data = text, .offset = 0}},
       "b.xml",
       "does not match",
       false},
      {"local header outside the file",
       {{.name = "a.xml", .data = text, .offset = 0x7FFFFFFF}},
       "a.xml",
       "beyond",
       false},
      {"no such entry", {{.name = "a.xml", .data = text}}, "a.xml/[0].piece", "cannot find", false},
  };
  for (const Case& c : cases) {
    const std::string zip = makeZip(c.entries);
    fz_archive* arch = open(zip);
    // The built archive must be opened by ours, not turned away as a non-zip file, or the case
    // would test nothing.
    ASSERT_TRUE(isIndexedZipArchive(arch)) << c.what;
    const Reading whole = readWhole(ctx_, arch, c.query);
    const Reading streamed = readStream(ctx_, arch, c.query);
    if (c.reads) {
      EXPECT_EQ(whole.bytes, c.expected) << c.what << ": " << whole.error;
      EXPECT_EQ(streamed.bytes, c.expected) << c.what << ": " << streamed.error;
    } else {
      EXPECT_FALSE(whole.ok) << c.what;
      EXPECT_NE(whole.error.find(c.expected), std::string::npos) << c.what << ": " << whole.error;
      // A stream cannot tell that its data ends early; what it gives is the entry's start.
      EXPECT_TRUE(text.starts_with(streamed.bytes)) << c.what;
    }
    fz_drop_archive(ctx_, arch);
  }
}

// The XPS reader, linked as the module links it, opens its packages with our archive and
// assembles interleaved parts from pieces it finds by name: here listed out of order, in
// another case than the part is named, with a later piece of the same name to be ignored.
TEST_F(ZipArchiveTest, XpsReaderAssemblesPiecesThroughIt) {
  const char* ns = "http://schemas.openxps.org/oxps/v1.0";
  const std::string page = std::string("<FixedPage Width=\"500\" Height=\"300\" xmlns=\"") + ns +
                           "\" xml:lang=\"en\"><Path Data=\"M 10,10 L 90,10 90,90 Z\" "
                           "Fill=\"#FF0000FF\"/></FixedPage>";
  const std::string fdoc = std::string("<FixedDocument xmlns=\"") + ns +
                           "\"><PageContent Source=\"Pages/1.fpage\"/></FixedDocument>";
  // Ten pieces in all: the page's pieces are named "1.FPAGE" while the fdoc refers to "1.fpage",
  // and the last entry folds to the same name as the page's first piece but comes later, so find
  // gives the earlier "[0].piece" and Width 999 never reaches the page.
  const std::string zip = makeZip({
      {.name = "_rels/.rels",
       .data = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                           "2006/relationships\"><Relationship Type=\"") +
               ns + "/fixedrepresentation\" Target=\"/Seq.fdseq\" Id=\"R0\"/></Relationships>"},
      {.name = "Seq.fdseq",
       .data = std::string("<FixedDocumentSequence xmlns=\"") + ns +
               "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"
               "</FixedDocumentSequence>"},
      {.name = "Documents/1/FixedDocument.fdoc/[1].last.piece", .data = fdoc.substr(20)},
      {.name = "Documents/1/FixedDocument.fdoc/[0].piece", .data = fdoc.substr(0, 20)},
      {.name = "Documents/1/Pages/1.FPAGE/[2].last.piece", .data = page.substr(40)},
      {.name = "Documents/1/Pages/1.FPAGE/[0].piece", .data = page.substr(0, 25)},
      {.name = "Documents/1/Pages/1.FPAGE/[1].piece", .data = page.substr(25, 15)},
      {.name = "documents/1/pages/1.fpage/[0].PIECE", .data = "<FixedPage Width=\"999\""},
  });
  fz_stream* stm =
      fz_open_memory(ctx_, reinterpret_cast<const unsigned char*>(zip.data()), zip.size());
  // fz_open_zip_archive_with_stream, wrapped as in the module, must give our archive and not
  // MuPDF's.
  fz_archive* arch = fz_open_zip_archive_with_stream(ctx_, stm);
  EXPECT_TRUE(isIndexedZipArchive(arch));
  fz_drop_archive(ctx_, arch);

  fz_document* doc = nullptr;
  fz_page* pg = nullptr;
  int pages = 0;
  fz_rect box{};
  fz_var(doc);
  fz_var(pg);
  fz_try(ctx_) {
    // The same stream is reused after the archive was dropped; it is dropped only after the
    // document.
    doc = fz_open_document_with_stream(ctx_, "application/oxps", stm);
    pages = fz_count_pages(ctx_, doc);
    pg = fz_load_page(ctx_, doc, 0);
    box = fz_bound_page(ctx_, pg);
  }
  fz_always(ctx_) {
    fz_drop_page(ctx_, pg);
    fz_drop_document(ctx_, doc);
    fz_drop_stream(ctx_, stm);
  }
  fz_catch(ctx_) ADD_FAILURE() << fz_caught_message(ctx_);
  EXPECT_EQ(pages, 1);
  // 500 by 300 XPS units, at 96 per inch, give 375 by 225 points: 500 × 72 / 96 = 375 and 300 × 72
  // / 96 = 225.
  EXPECT_EQ(box.x1 - box.x0, 375);
  EXPECT_EQ(box.y1 - box.y0, 225);
}

}  // namespace
}  // namespace paxodor::engine
