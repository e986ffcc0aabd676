// Reads every stream of the sample PDFs that qpdf can decode completely and compares
// the bytes with qpdf's. The objects are found through qpdf's cross-reference listing;
// see testdata/make_real_stream_fixtures.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "reader/object_parser.h"
#include "reader/pdf_stream.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

// Objects by offset, as the cross-reference listing gives them; integers kept inside
// object streams by value.
class ListedObjects : public CrossRefResolver {
 public:
  // whole_ covers the file from offset 0, and each fetch reads through a subrange of it; ok()
  // reports whether the file could be opened.
  explicit ListedObjects(const std::string& path)
      : file_(SharedFile::open(path.c_str(), "rb")), whole_(file_, 0, false, 0, PdfObject()) {}

  bool ok() const { return file_ != nullptr; }
  void addOffset(int number, int64_t offset) { offsets_[number] = offset; }
  void addInteger(int number, int value) { integers_[number] = value; }

  // Integers listed from object streams are answered first. Otherwise the object's "n g obj"
  // header is parsed at its listed offset, and a wrong number or a missing "obj" keyword yields
  // null. The generation argument is ignored and the one found in the file is used.
  PdfObject* fetch(int number, int, PdfObject* out, int depth) override {
    if (auto it = integers_.find(number); it != integers_.end()) return out->setInt(it->second);
    auto it = offsets_.find(number);
    if (it == offsets_.end()) return out->setNull();
    auto source = whole_.makeSubrange(it->second, false, 0, PdfObject());
    ObjectParser parser(this, std::make_unique<Tokenizer>(this, source.release()), true);
    PdfObject n, g, keyword;
    parser.readObject(&n);
    parser.readObject(&g);
    parser.readObject(&keyword);
    if (!n.isInt() || n.intValue() != number || !keyword.isCommand("obj")) return out->setNull();
    // The cipher kind has no effect here: makeDecryptStream hands back its source unchanged, so no
    // stream is ever decrypted.
    return parser.readObject(out, false, nullptr, kCipherRc4, 0, number, g.intValue(), depth);
  }
  bool findStreamEnd(uint32_t, uint32_t*) override { return false; }
  std::unique_ptr<PdfStream> makeDecryptStream(std::unique_ptr<PdfStream> source, const uint8_t*,
                                               CipherKind, int, int, int) override {
    return source;
  }

 private:
  std::shared_ptr<SharedFile> file_;
  FileSourceStream whole_;
  std::map<int, int64_t> offsets_;
  std::map<int, int> integers_;
};

// Skips when the sample corpus is absent. Otherwise the Python script writes the fixtures and a
// manifest, and a non-zero exit fails the test before anything is read.
TEST(RealStreamsOracleTest, DecodedStreamsEqualQpdfs) {
  const std::string corpus = std::string(PAXODOR_SOURCE_DIR) + "/../shared/corpus/sample-pdfs";
  if (!fs::exists(corpus + "/files.json")) GTEST_SKIP() << "no sample corpus at " << corpus;
  fs::path dir = fs::path(PAXODOR_BINARY_DIR) / "reader" / "real_stream_fixtures";
  // Clears fixtures left by an earlier run, so the manifest and data files all come from this run.
  fs::remove_all(dir);
  std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                        "/testdata/make_real_stream_fixtures.py " + corpus + " " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream manifest(dir / "manifest.txt");
  std::unique_ptr<ListedObjects> objects;
  std::string line, currentFile;
  int checked = 0;
  // Manifest lines: "file <path>" opens a new file and drops the previous file's listings; "obj n
  // g offset" and "int n g value" record objects; "data n g <path>" decodes object n and compares
  // it. A data line sees only the objects listed before it.
  while (std::getline(manifest, line)) {
    std::istringstream row(line);
    std::string kind;
    row >> kind;
    if (kind == "file") {
      std::getline(row >> std::ws, currentFile);
      objects = std::make_unique<ListedObjects>(currentFile);
      ASSERT_TRUE(objects->ok()) << currentFile;
      continue;
    }
    int number = 0, generation = 0;
    row >> number >> generation;
    if (kind == "obj") {
      int64_t offset;
      row >> offset;
      objects->addOffset(number, offset);
    } else if (kind == "int") {
      int value;
      row >> value;
      objects->addInteger(number, value);
    } else if (kind == "data") {
      std::string dataFile;
      std::getline(row >> std::ws, dataFile);
      PdfObject o;
      objects->fetch(number, generation, &o, 0);
      ASSERT_TRUE(o.isStream()) << currentFile << " object " << number;
      std::string expected = testing::readFile(dataFile);
      std::string got = testing::readAllBlocks(o.stream());
      // The sizes are compared on their own so that a mismatch reports two lengths, and the byte
      // comparison is a bare boolean so that large buffers are never printed.
      EXPECT_EQ(got.size(), expected.size()) << currentFile << " object " << number;
      EXPECT_TRUE(got == expected) << currentFile << " object " << number;
      ++checked;
    }
  }
  // Guards against a manifest that lists too few streams, which would let the test pass while
  // checking almost nothing.
  EXPECT_GT(checked, 500);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace paxodor
