#include "reader/cross_ref_table.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::buildPdf;
using testing::BytesStream;

struct Table {
  explicit Table(std::string bytes, bool rebuild = false)
      : source(std::move(bytes)), table(&source, rebuild) {}
  BytesStream source;
  CrossRefTable table;
};

std::string withStartXref(std::string body, size_t offset) {
  return body + "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
}

// Offset of the n-th occurrence of `what`.
size_t find(const std::string& s, const std::string& what, int n = 1) {
  size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) at = s.find(what, at == std::string::npos ? 0 : at + 1);
  return at;
}

std::string basicObjects() {
  return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
}

std::string entry(size_t offset, int generation, char kind) {
  char line[32];
  std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, kind);
  return line;
}

// A classic section for basicObjects() (already in pdf) whose trailer adds trailerExtra.
std::string basicTable(const std::string& pdf, const std::string& trailerExtra) {
  return "xref\n0 3\n" + entry(0, 65535, 'f') + entry(find(pdf, "1 0 obj"), 0, 'n') +
         entry(find(pdf, "2 0 obj"), 0, 'n') + "trailer\n<< /Size 3 /Root 1 0 R " + trailerExtra +
         " >>\n";
}

TEST(CrossRefTableTest, UsesTheLastStartXrefOfTheFile) {
  std::string pdf = buildPdf({{1, "<< /Type /Catalog >>"}});
  // A second, earlier startxref naming garbage must not be used.
  pdf.insert(pdf.find("trailer"), "% startxref 3\n");
  pdf =
      pdf.substr(0, pdf.rfind("startxref")) + "startxref 3\n" + pdf.substr(pdf.rfind("startxref"));
  Table t(pdf);
  ASSERT_TRUE(t.table.ok());
  EXPECT_EQ(t.table.rootNumber(), 1);
  EXPECT_EQ(t.table.startXrefOffset(), find(pdf, "xref\n0"));
}

TEST(CrossRefTableTest, EntriesInAnyLayoutReadAlike) {
  // Entries of the usual 20 bytes are read straight from the bytes; every other layout
  // (short lines, blanks, comments, tokens of other lengths) must give the same table.
  const char* layouts[] = {
      "%010zu %05d %c \n",   // the usual form
      "%010zu %05d %c\r\n",  // the usual form, CR LF
      "%010zu %05d %c\n",    // 19 bytes
      "%zu %d %c\n",         // short tokens
      "%011zu  %d   %c \n",  // more digits, more blanks
      "%010zu %05d %c %% a comment\n",
  };
  for (const char* layout : layouts) {
    SCOPED_TRACE(layout);
    std::string pdf = basicObjects();
    size_t xref = pdf.size();
    char line[64];
    pdf += "xref\n0 3\n";
    std::snprintf(line, sizeof line, layout, size_t{0}, 65535, 'f');
    pdf += line;
    for (const char* object : {"1 0 obj", "2 0 obj"}) {
      std::snprintf(line, sizeof line, layout, find(pdf, object), 0, 'n');
      pdf += line;
    }
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\n";
    Table t(withStartXref(pdf, xref));
    ASSERT_TRUE(t.table.ok());
    EXPECT_EQ(t.table.entry(0).kind, 0);
    EXPECT_EQ(t.table.entry(0).generation, 65535);
    EXPECT_EQ(t.table.entry(1).offset, find(pdf, "1 0 obj"));
    EXPECT_EQ(t.table.entry(2).offset, find(pdf, "2 0 obj"));
    EXPECT_EQ(t.table.entry(2).kind, 1);
    EXPECT_EQ(t.table.rootNumber(), 1);
  }
}

TEST(CrossRefTableTest, NewestSectionWinsAndPrevChainsEnd) {
  std::string pdf = basicObjects();
  size_t one = find(pdf, "1 0 obj"), two = find(pdf, "2 0 obj");
  pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Old true >>\nendobj\n";
  size_t oldOne = find(pdf, "1 0 obj", 2);
  size_t firstXref = pdf.size();
  pdf += "xref\n0 3\n" + entry(0, 65535, 'f') + entry(oldOne, 0, 'n') + entry(two, 0, 'n') +
         "trailer\n<< /Size 3 /Root 1 0 R /Old true >>\n";
  size_t secondXref = pdf.size();
  // The newer section updates object 1 and points back at the older one; the older one
  // points back at the newer one: a cycle of two sections.
  pdf += "xref\n1 1\n" + entry(one, 0, 'n') + "trailer\n<< /Size 3 /Root 1 0 R /Prev " +
         std::to_string(firstXref) + " >>\n";
  pdf.replace(pdf.find("/Old true >>\nxref") != std::string::npos ? 0 : 0, 0, "");
  std::string cyclic = pdf;
  cyclic.replace(cyclic.find("/Root 1 0 R /Old true"), 21,
                 "/Root 1 0 R /Prev " + std::to_string(secondXref));
  for (const std::string& body : {pdf, cyclic}) {
    Table t(withStartXref(body, secondXref));
    ASSERT_TRUE(t.table.ok());
    EXPECT_EQ(t.table.entry(1).offset, one);
    PdfObject old;
    EXPECT_TRUE(t.table.trailerDict()->lookup("Old", &old)->isNull());  // newest trailer
    EXPECT_EQ(t.table.size(), 1024);
  }
}

TEST(CrossRefTableTest, PrevEqualToItsOwnOffsetAndPrevAsReference) {
  std::string pdf = basicObjects();
  size_t xref = pdf.size();
  pdf += basicTable(pdf, "/Prev " + std::to_string(xref));
  Table t(withStartXref(pdf, xref));
  EXPECT_TRUE(t.table.ok());
  // A reference as /Prev is its object number taken as an offset (here: nothing there).
  std::string ref = pdf;
  ref.replace(ref.find("/Prev"), std::string::npos, "/Prev 5 0 R >>\n");
  Table r(withStartXref(ref, xref));
  EXPECT_FALSE(r.table.ok());
}

TEST(CrossRefTableTest, SubsectionStartingAtOneWithTheFreeListHead) {
  std::string pdf = basicObjects();
  size_t xref = pdf.size();
  pdf += "xref\n1 3\n" + entry(0, 65535, 'f') + entry(find(pdf, "1 0 obj"), 0, 'n') +
         entry(find(pdf, "2 0 obj"), 0, 'n') + "trailer\n<< /Size 3 /Root 1 0 R >>\n";
  Table t(withStartXref(pdf, xref));
  ASSERT_TRUE(t.table.ok());
  EXPECT_EQ(t.table.entry(0).kind, 0);
  EXPECT_EQ(t.table.entry(1).offset, find(pdf, "1 0 obj"));
  EXPECT_TRUE(t.table.entry(3).empty());
  PdfObject catalog;
  EXPECT_TRUE(t.table.fetch(1, 0, &catalog)->isDict());
}

std::string xrefStream(const std::string& entries, const std::string& dictExtra, int number = 9) {
  return std::to_string(number) + " 0 obj\n" +
         testing::pdfStream(entries, "/Type /XRef /Root 1 0 R " + dictExtra) + "\nendobj\n";
}

TEST(CrossRefTableTest, StreamSectionsWidthsIndexAndBadTypes) {
  std::string pdf = basicObjects();
  size_t at = pdf.size();
  // W 0 1 2 with Index 5 2 10 2: four entries of 3 bytes in two subsections, all kind 1;
  // the second subsection goes on where the first one's bytes end.
  std::string entries("\x10\x00\x01\x20\x00\x02\x30\x00\x03\x40\x00\x04", 12);
  pdf += xrefStream(entries, "/Size 12 /W [0 1 2] /Index [5 2 10 2]");
  Table t(withStartXref(pdf, at));
  ASSERT_TRUE(t.table.ok());
  EXPECT_EQ(t.table.lastSectionKind(), 1);
  const int numbers[] = {5, 6, 10, 11};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.table.entry(numbers[i]).kind, 1);
    EXPECT_EQ(t.table.entry(numbers[i]).generation, i + 1);
    EXPECT_EQ(t.table.entry(numbers[i]).offset, 0x10u * (i + 1));
  }
  EXPECT_TRUE(t.table.entry(7).empty());

  // A type byte 3 fails the table, and the rebuild scan takes over (finding no trailer).
  std::string bad = basicObjects();
  at = bad.size();
  bad += xrefStream(std::string("\x03\x00\x01", 3), "/Size 1 /W [1 1 1]");
  Table b(withStartXref(bad, at));
  EXPECT_FALSE(b.table.ok());
  EXPECT_EQ(b.table.errorCode(), 3);
}

TEST(CrossRefTableTest, RebuildScan) {
  std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /V 1 >>\nendobj\n"
      "300 1 obj\n<< /Gen 1 >>\nendobj\n"
      "300 0 obj\n<< /Gen 0 >>\nendobj\n"
      "7 0 obj\n<< /A 1 >>\nendobj\n"
      "7 0 obj\n<< /A 2 >>\nendobj\n"
      "8 0 obj\n<< /Length 3 >>\nstream\nabcdef\nendstream\nendobj\n"
      "99999999999 0 obj\n<< >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n"
      "trailer\n<< /Size 3 >>\n"
      "trailer\n<< /Root";
  // The last trailer with a Root reference wins over an earlier one; later ones without
  // a usable Root do not count.
  pdf.insert(pdf.find("300 1 obj"), "trailer << /Root 9 0 R >>\n");
  Table t(pdf, true);
  ASSERT_TRUE(t.table.ok());
  EXPECT_EQ(t.table.rootNumber(), 1);
  EXPECT_EQ(t.table.size(), 512);
  EXPECT_EQ(t.table.last(), 300);
  EXPECT_EQ(t.table.entry(300).generation, 1);
  EXPECT_EQ(t.table.entry(7).offset, find(pdf, "7 0 obj", 2));
  ASSERT_EQ(t.table.streamEnds().size(), 1u);
  PdfObject seven, a, eight;
  t.table.fetch(7, 0, &seven);
  ASSERT_TRUE(seven.isDict());
  EXPECT_EQ(seven.dict()->lookup("A", &a)->intValue(), 2);
  // The stream's wrong /Length is mended from the recorded stream end.
  t.table.fetch(8, 0, &eight);
  ASSERT_TRUE(eight.isStream());
  EXPECT_EQ(testing::readAll(eight.stream()), "abcdef\n");
  PdfObject wrongGeneration;
  EXPECT_TRUE(t.table.fetch(7, 1, &wrongGeneration)->isNull());
  EXPECT_EQ(t.table.lastSectionKind(), 0);
}

std::string objectStream(const std::string& extra, const std::string& contents) {
  return testing::pdfStream(contents, "/Type /ObjStm " + extra);
}

// One cross-reference stream row in the layout /W [1 4 1].
void addStreamRow(std::string* rows, int type, uint32_t field2, int field3) {
  *rows += static_cast<char>(type);
  for (int s = 24; s >= 0; s -= 8) *rows += static_cast<char>((field2 >> s) & 0xff);
  *rows += static_cast<char>(field3);
}

// The rows of objects 0 to 2 of a file that starts with basicObjects(), then more rows
// (type, field 2, field 3) for objects 3 on.
std::string streamRows(const std::string& pdf,
                       std::initializer_list<std::array<uint32_t, 3>> more) {
  std::string rows;
  addStreamRow(&rows, 0, 0, 0);
  addStreamRow(&rows, 1, static_cast<uint32_t>(find(pdf, "1 0 obj")), 0);
  addStreamRow(&rows, 1, static_cast<uint32_t>(find(pdf, "2 0 obj")), 0);
  for (const auto& r : more)
    addStreamRow(&rows, static_cast<int>(r[0]), r[1], static_cast<int>(r[2]));
  return rows;
}

// An object stream of a test file: its object number, dictionary entries and contents.
struct TestObjectStream {
  int number;
  std::string extra, contents;
};

// A file of basicObjects() and the object streams given, whose cross-reference stream
// lists objects 0 to size - 1: the streams themselves, each object of `inside` in its
// (stream, index), and the rest free.
std::string withObjectStreams(const std::vector<TestObjectStream>& streams,
                              const std::map<int, std::pair<int, int>>& inside, int size) {
  std::string pdf = basicObjects();
  std::map<int, size_t> offsets;
  for (const TestObjectStream& s : streams) {
    offsets[s.number] = pdf.size();
    pdf += std::to_string(s.number) + " 0 obj\n" + objectStream(s.extra, s.contents) + "\nendobj\n";
  }
  std::string rows = streamRows(pdf, {});
  for (int n = 3; n < size; ++n) {
    const auto in = inside.find(n);
    if (offsets.count(n))
      addStreamRow(&rows, 1, static_cast<uint32_t>(offsets[n]), 0);
    else if (in != inside.end())
      addStreamRow(&rows, 2, static_cast<uint32_t>(in->second.first), in->second.second);
    else
      addStreamRow(&rows, 0, 0, 0);
  }
  const size_t at = pdf.size();
  pdf += xrefStream(rows, "/Size " + std::to_string(size) + " /W [1 4 1]", size);
  return withStartXref(pdf, at);
}

TEST(CrossRefTableTest, ObjectStreamsAndTheirLimits) {
  // Objects 3 and 4 in object stream 5; /N of stream 6 is too large; stream 7's /N is a
  // reference to an object inside itself.
  Table t(withObjectStreams({{5, "/N 2 /First 8", "3 0 4 3 (a) (b)"},
                             {6, "/N 1000001 /First 4", "8 0 (c)"},
                             {7, "/N 9 0 R /First 4", "9 0 1 "}},
                            {{3, {5, 0}}, {4, {5, 1}}, {8, {6, 0}}, {9, {7, 0}}}, 10));
  ASSERT_TRUE(t.table.ok());
  PdfObject o;
  EXPECT_STREQ(t.table.fetch(3, 0, &o)->string()->text(), "a");
  EXPECT_STREQ(t.table.fetch(4, 7, &o)->string()->text(), "b");  // generation not compared
  EXPECT_TRUE(t.table.fetch(8, 0, &o)->isNull());
  EXPECT_TRUE(t.table.fetch(9, 0, &o)->isNull());
  EXPECT_TRUE(t.table.fetch(-1, 0, &o)->isNull());
  EXPECT_TRUE(t.table.fetch(1 << 30, 0, &o)->isNull());
}

TEST(CrossRefTableTest, ObjectStreamObjectsEndAtTheNextOffset) {
  // Object 3's bytes stop inside its dictionary, where object 4 begins: each object is
  // read from its own range only, and the lists read get exactly their lengths.
  Table t(withObjectStreams({{5, "/N 2 /First 8", "3 0 4 8 << /A 1 [1 2] >>"}},
                            {{3, {5, 0}}, {4, {5, 1}}}, 6));
  ASSERT_TRUE(t.table.ok());
  PdfObject three, four, a;
  ASSERT_TRUE(t.table.fetch(3, 0, &three)->isDict());
  EXPECT_EQ(three.dict()->length(), 1);
  EXPECT_EQ(three.dict()->capacity(), 1);
  EXPECT_EQ(three.dict()->lookup("A", &a)->intValue(), 1);
  ASSERT_TRUE(t.table.fetch(4, 0, &four)->isArray());
  EXPECT_EQ(four.array()->length(), 2);
  EXPECT_EQ(four.array()->capacity(), 2);
}

TEST(CrossRefTableTest, ObjectStreamsWhoseLengthsLieInTheNextStream) {
  // Object stream i holds the length of stream i - 1 (stream 0 holds object 3): reading
  // object 3 nests one fetch per stream. A short chain reads; a chain as long as a
  // large file allows ends, without exhausting the stack, as a null.
  for (const int streams : {3, 20000}) {
    std::string pdf = basicObjects();
    const int first = 10, lengths = first + streams;  // object numbers
    std::vector<std::array<uint32_t, 3>> more(static_cast<size_t>(lengths + streams - 3));
    for (int i = 0; i < streams; ++i) {
      const int inside = i == 0 ? 3 : lengths + i - 1;
      const std::string header = std::to_string(inside) + " 0 ";
      const std::string body = header + (i == 0 ? "(end)" : "40");
      const std::string length =
          i + 1 < streams ? std::to_string(lengths + i) + " 0 R" : std::to_string(body.size());
      more[static_cast<size_t>(first + i - 3)] = {1, static_cast<uint32_t>(pdf.size()), 0};
      more[static_cast<size_t>(inside - 3)] = {2, static_cast<uint32_t>(first + i), 0};
      pdf += std::to_string(first + i) + " 0 obj\n<< /Type /ObjStm /N 1 /First " +
             std::to_string(header.size()) + " /Length " + length + " >>\nstream\n" + body +
             "\nendstream\nendobj\n";
    }
    std::string rows = streamRows(pdf, {});
    for (const auto& r : more)
      addStreamRow(&rows, static_cast<int>(r[0]), r[1], static_cast<int>(r[2]));
    const size_t at = pdf.size();
    const int size = lengths + streams;
    pdf += xrefStream(rows, "/Size " + std::to_string(size) + " /W [1 4 1]", size);
    Table t(withStartXref(pdf, at));
    ASSERT_TRUE(t.table.ok());
    PdfObject o;
    t.table.fetch(3, 0, &o);
    if (streams == 3)
      EXPECT_STREQ(o.isString() ? o.string()->text() : "", "end");
    else
      EXPECT_TRUE(o.isNull());
  }
}

TEST(CrossRefTableTest, ObjectStreamsAreReadWithinABudgetAndFailOnce) {
  // Streams 5 and 6 hold objects 3 and 4 and objects 7 and 8; stream 9's header promises
  // two objects and gives one (it cannot be read).
  const std::string file =
      withObjectStreams({{5, "/N 2 /First 8", "3 0 4 3 (a) (b)"},
                         {6, "/N 2 /First 8", "7 0 8 3 (c) (d)"},
                         {9, "/N 2 /First 4", "10 0 (e)"}},
                        {{3, {5, 0}}, {4, {5, 1}}, {7, {6, 0}}, {8, {6, 1}}, {10, {9, 0}}}, 11);

  {  // A stream that cannot be read is decoded once, however often its objects are asked for.
    Table t(file);
    ASSERT_TRUE(t.table.ok());
    const int64_t bytes = t.table.objectStreamBudget().bytes;
    PdfObject o;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.table.fetch(10, 0, &o)->isNull());
    EXPECT_EQ(bytes - t.table.objectStreamBudget().bytes, 8);  // "10 0 (e)"
  }
  {  // Room for three objects: the second stream is not read.
    Table t(file);
    t.table.objectStreamBudget().objects = 3;
    int reports = 0;
    ScopedErrorHook hook([&](const ErrorReport&) { ++reports; });
    PdfObject o;
    EXPECT_STREQ(t.table.fetch(3, 0, &o)->string()->text(), "a");
    EXPECT_TRUE(t.table.fetch(7, 0, &o)->isNull());
    EXPECT_TRUE(t.table.fetch(8, 0, &o)->isNull());
    EXPECT_STREQ(t.table.fetch(4, 0, &o)->string()->text(), "b");  // kept from the first read
    EXPECT_EQ(reports, 1);
  }
  {  // Room for fewer bytes than the stream decodes to.
    Table t(file);
    t.table.objectStreamBudget().bytes = 10;
    PdfObject o;
    EXPECT_TRUE(t.table.fetch(3, 0, &o)->isNull());
    EXPECT_LE(t.table.objectStreamBudget().bytes, 0);
  }
}

TEST(CrossRefTableTest, SizesFromTheFileAreCapped) {
  // A subsection claiming two billion entries, an xref stream of huge /Size and /Index,
  // and a stream whose length is a reference to itself.
  std::string huge = basicObjects();
  size_t at = huge.size();
  huge += "xref\n0 2000000000\n" + entry(0, 65535, 'f') + "trailer\n<< /Root 1 0 R >>\n";
  Table a(withStartXref(huge, at));
  EXPECT_FALSE(a.table.ok());

  std::string big = basicObjects();
  at = big.size();
  big += xrefStream(std::string("\x01\x00\x00", 3),
                    "/Size 2000000000 /W [1 1 1] /Index [1900000000 1]");
  Table b(withStartXref(big, at));
  EXPECT_FALSE(b.table.ok());
  EXPECT_LE(b.table.size(), b.table.maxObjectNumber() + 1);

  std::string self = basicObjects();
  size_t three = self.size();
  self += "3 0 obj\n<< /Length 3 0 R >>\nstream\nabc\nendstream\nendobj\n";
  at = self.size();
  self += "xref\n0 4\n" + entry(0, 65535, 'f') + entry(find(self, "1 0 obj"), 0, 'n') +
          entry(find(self, "2 0 obj"), 0, 'n') + entry(three, 0, 'n') +
          "trailer\n<< /Size 4 /Root 1 0 R >>\n";
  Table c(withStartXref(self, at));
  ASSERT_TRUE(c.table.ok());
  PdfObject o;
  c.table.fetch(3, 0, &o);
  EXPECT_FALSE(o.isStream());  // its length cannot be had
}

TEST(CrossRefTableTest, FiltersReferringOnThroughAChainOfStreamsAreReadWithinABudget) {
  // Streams 3 to 22, each with four filter entries that all refer to the next stream:
  // reading stream 3 would take 4^19 reads of stream 22 without a budget.
  std::map<int, std::string> objects{{1, "<< /Type /Catalog >>"}};
  for (int n = 3; n <= 22; ++n) {
    const std::string next = std::to_string(n + 1) + " 0 R ";
    objects[n] = testing::pdfStream("", "/Filter [" + next + next + next + next + "]");
  }
  Table t(buildPdf(objects));
  ASSERT_TRUE(t.table.ok());
  int budgetReports = 0;
  ScopedErrorHook hook([&](const ErrorReport& report) {
    if (std::string(report.format).find("Too many objects") != std::string::npos) ++budgetReports;
  });
  PdfObject o;
  EXPECT_TRUE(t.table.fetch(3, 0, &o)->isStream());
  EXPECT_EQ(budgetReports, 1);
  // The budget belongs to one outermost fetch: the next one starts afresh, and a plain
  // chain of lengths stays well inside it.
  EXPECT_TRUE(t.table.fetch(4, 0, &o)->isStream());
  EXPECT_EQ(budgetReports, 2);
  Table lengths(buildPdf({{1, "<< /Type /Catalog >>"},
                          {3, "<< /Length 4 0 R /Filter 5 0 R >>\nstream\n6869>\nendstream"},
                          {4, "5"},
                          {5, "/ASCIIHexDecode"}}));
  EXPECT_EQ(testing::readAll(lengths.table.fetch(3, 0, &o)->stream()), "hi");
  EXPECT_EQ(budgetReports, 2);
}

TEST(CrossRefTableTest, XRefStmPointingAtItsOwnSection) {
  std::string pdf = basicObjects();
  size_t xref = pdf.size();
  pdf += basicTable(pdf, "/XRefStm " + std::to_string(xref));
  Table t(withStartXref(pdf, xref));
  EXPECT_TRUE(t.table.ok());
}

TEST(CrossRefTableTest, ObjectsAreParsedOnceAndStreamsReadApart) {
  // Object 3 is read once and shared; every fetch of stream 4 (whose length is object 5)
  // reads on its own. Once the document's key is known, objects are read afresh: their
  // strings must be deciphered.
  Table t(buildPdf({{1, "<< /Type /Catalog >>"},
                    {3, "<< /A [1 2] >>"},
                    {4, "<< /Length 5 0 R >>\nstream\nhello\nendstream"},
                    {5, "5"}}));
  ASSERT_TRUE(t.table.ok());
  PdfObject a, b;
  ASSERT_TRUE(t.table.fetch(3, 0, &a)->isDict());
  EXPECT_EQ(t.table.fetch(3, 0, &b)->dict(), a.dict());
  PdfObject first, second;
  ASSERT_TRUE(t.table.fetch(4, 0, &first)->isStream());
  ASSERT_TRUE(t.table.fetch(4, 0, &second)->isStream());
  EXPECT_NE(first.stream(), second.stream());
  EXPECT_EQ(first.stream()->dictionary(), second.stream()->dictionary());
  first.stream()->rewind();
  EXPECT_EQ(first.stream()->readChar(), 'h');
  EXPECT_EQ(testing::readAll(second.stream()), "hello");
  EXPECT_EQ(first.stream()->readChar(), 'e');

  uint8_t key[16] = {1, 2, 3};
  t.table.setSecurity(-4, true, key, 5, 1, kCipherRc4, nullptr, nullptr, nullptr);
  EXPECT_NE(t.table.fetch(3, 0, &b)->dict(), a.dict());
}

TEST(CrossRefTableTest, SecurityIsCopied) {
  Table t(buildPdf({{1, "<< /Type /Catalog >>"}}));
  uint8_t key[32] = {1, 2, 3, 4, 5};
  uint8_t out[32];
  int length = 0;
  EXPECT_FALSE(t.table.copyFileKey(out, &length));
  ByteString o("O"), u("U"), id("ID");
  t.table.setSecurity(-4, true, key, 40, 2, kCipherRc4, &o, &u, &id);
  ASSERT_TRUE(t.table.copyFileKey(out, &length));
  EXPECT_EQ(length, 32);
  EXPECT_EQ(out[4], 5);
  EXPECT_TRUE(t.table.encrypted());
  EXPECT_STREQ(t.table.fileId()->text(), "ID");
}

}  // namespace
}  // namespace paxodor
