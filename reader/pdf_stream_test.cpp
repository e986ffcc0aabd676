#include "reader/pdf_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "reader/testing/test_streams.h"
#include "testing/temp_dir.h"

namespace paxodor {
namespace {

using testing::bytesStream;
using testing::BytesStream;
using testing::readAll;

std::shared_ptr<SharedFile> tempFile(const std::string& content) {
  FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::fflush(f);
  return SharedFile::adopt(f);
}

std::string alphabet(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST(FileSourceStreamTest, InterleavedSubrangesKeepTheirOwnPositions) {
  std::string content = alphabet(2000);
  auto file = tempFile(content);
  ASSERT_TRUE(file);
  file->seekTo(123);
  FileSourceStream whole(file, 0, false, 0, PdfObject());
  auto a = whole.makeSubrange(10, true, 700, PdfObject());
  auto b = whole.makeSubrange(900, true, 600, PdfObject());
  a->rewind();
  EXPECT_EQ(file->tell(), 123);
  b->rewind();
  std::string gotA, gotB;
  uint8_t block[37];
  for (int round = 0; round < 100; ++round) {
    int c = a->readChar();
    if (c >= 0) gotA += static_cast<char>(c);
    c = b->peekChar();
    if (c >= 0) b->readChar(), gotB += static_cast<char>(c);
    int n = a->readBlock(block, sizeof block);
    gotA.append(reinterpret_cast<char*>(block), static_cast<size_t>(n));
    n = b->readBlock(block, sizeof block);
    gotB.append(reinterpret_cast<char*>(block), static_cast<size_t>(n));
  }
  EXPECT_EQ(gotA, content.substr(10, 700));
  EXPECT_EQ(gotB, content.substr(900, 600));
  b->close();
  a->close();
  EXPECT_EQ(file->tell(), 123);
  // A second close restores nothing more.
  file->seekTo(5);
  a->close();
  EXPECT_EQ(file->tell(), 5);
}

TEST(FileSourceStreamTest, ReadsWhatTheWriterHasNotFlushedAndLeavesItsPosition) {
  // The writer appends through the shared FILE; a stream reading that range afterwards
  // sees the bytes, and the writer's position is where it left it.
  auto file = tempFile(alphabet(100));
  ASSERT_TRUE(file);
  file->seekTo(100);
  std::fputs("appended", file->file());
  FileSourceStream tail(file, 95, true, 13, PdfObject());
  EXPECT_EQ(readAll(&tail), "RSTUVappended");
  EXPECT_EQ(file->tell(), 108);
  std::fputs("!", file->file());
  std::fflush(file->file());
  FileSourceStream all(file, 100, false, 0, PdfObject());
  EXPECT_EQ(readAll(&all), "appended!");
}

TEST(FileSourceStreamTest, LongStreamsReadPastTheSmallBuffer) {
  // A stream read on past a few small buffers continues in a larger one, byte-exact, and
  // a limit that ends inside the larger buffer still holds.
  std::string content = alphabet(100000);
  auto file = tempFile(content);
  FileSourceStream s(file, 17, true, 70000, PdfObject());
  EXPECT_EQ(readAll(&s), content.substr(17, 70000));
  s.rewind();
  std::string mixed;
  uint8_t block[1000];
  for (int c; (c = s.readChar()) >= 0;) {
    mixed += static_cast<char>(c);
    int n = s.readBlock(block, sizeof block);
    mixed.append(reinterpret_cast<char*>(block), static_cast<size_t>(n));
    if (s.peekChar() >= 0) {
      EXPECT_EQ(s.tell(), 17 + static_cast<int64_t>(mixed.size()));
    }
  }
  EXPECT_EQ(mixed, content.substr(17, 70000));
}

TEST(FileSourceStreamTest, LimitsSeekAndShift) {
  std::string content = alphabet(500);
  auto file = tempFile(content);
  FileSourceStream s(file, 480, true, 1000, PdfObject());  // runs past the end of the file
  EXPECT_EQ(readAll(&s), content.substr(480));
  s.seek(1024, -1);  // more than the file: offset 0
  EXPECT_EQ(s.tell(), 0);
  EXPECT_EQ(s.readChar(), 'A');
  s.seek(10, -1);
  EXPECT_EQ(s.tell(), 490);
  s.seek(30, 0);
  EXPECT_EQ(s.readChar(), content[30]);
  s.shiftStart(-400);
  EXPECT_EQ(s.startOffset(), 80);
  EXPECT_EQ(s.readChar(), content[80]);
  EXPECT_EQ(s.kind(), kStreamFile);
}

TEST(SharedFileTest, RefusesFilesOf4GiBAndMore) {
  FILE* f = std::tmpfile();
  ASSERT_EQ(fseeko(f, SharedFile::kMaxFileSize, SEEK_SET), 0);
  std::fputc('x', f);
  std::fflush(f);
  EXPECT_EQ(SharedFile::adopt(f), nullptr);
  EXPECT_EQ(SharedFile::open("/nonexistent/file.pdf", "rb"), nullptr);
}

// A document is read from, and an update appended to, a regular file only: a folder, a
// FIFO or a device at the path is refused at once.
TEST(SharedFileTest, OpensRegularFilesOnly) {
  const testing::TempDir dir;
  const std::string folder = dir.path().string();
  const std::string regular = dir.file("file.pdf");
  const std::string fifo = dir.file("pipe.pdf");
  std::ofstream(regular) << "%PDF-1.4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* mode : {"rb", "r+b"}) {
    SCOPED_TRACE(mode);
    const auto file = SharedFile::open(regular.c_str(), mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 8);
    EXPECT_EQ(SharedFile::open(folder.c_str(), mode), nullptr);
    EXPECT_EQ(SharedFile::open("/dev/null", mode), nullptr);
  }
  // Opened for reading alone, a FIFO would block until a writer comes; the mode of a
  // document (read and write) does not, so a regression fails here instead of hanging.
  EXPECT_EQ(SharedFile::open(fifo.c_str(), "r+b"), nullptr);
}

TEST(PdfStreamTest, ReadLineHandlesAllLineEnds) {
  BytesStream s("AB\r\nCD\rEF\nGHIJKL");
  s.rewind();
  char line[5];
  std::string got;
  while (char* l = s.readLine(line, sizeof line)) got += std::string(l) + "|";
  EXPECT_EQ(got, "AB|CD|EF|GHIJ|KL|");
}

TEST(MemorySourceStreamTest, SeekClampsAndSubrangesStayInside) {
  BytesStream s("0123456789");
  s.rewind();
  s.seek(3, -1);
  EXPECT_EQ(s.readChar(), '7');
  s.seek(100, 0);
  EXPECT_EQ(s.readChar(), -1);
  auto sub = s.makeSubrange(4, true, 100, PdfObject());
  EXPECT_EQ(readAll(sub.get()), "456789");
  auto sub2 = s.makeSubrange(2, true, 3, PdfObject());
  EXPECT_EQ(readAll(sub2.get()), "234");
  uint8_t buf[4];
  sub2->rewind();
  EXPECT_EQ(sub2->readBlock(buf, 0), 0);
  EXPECT_EQ(sub2->readBlock(buf, 4), 3);
}

TEST(EmbeddedSourceStreamTest, LimitedLengthEndsBeforeTheEnclosingStream) {
  BytesStream outer("abcdefgh");
  outer.rewind();
  EmbeddedSourceStream e(&outer, PdfObject(), true, 3);
  EXPECT_EQ(e.readChar(), 'a');
  uint8_t buf[10];
  EXPECT_EQ(e.readBlock(buf, 10), 2);
  EXPECT_EQ(e.readChar(), -1);
  EXPECT_EQ(e.peekChar(), -1);
  EXPECT_EQ(outer.readChar(), 'd');
}

TEST(LookAheadAndEmptyStreamTest, Basics) {
  LookAheadStream la(bytesStream("xy"), 2);
  la.rewind();
  EXPECT_EQ(la.peekAt(0), 'x');
  EXPECT_EQ(la.peekAt(1), 'y');
  EXPECT_EQ(la.readChar(), 'x');
  EXPECT_EQ(la.peekAt(1), -1);
  EXPECT_EQ(la.readChar(), 'y');
  EXPECT_EQ(la.readChar(), -1);

  EmptyStream empty(bytesStream("data"));
  empty.rewind();
  uint8_t buf[4];
  EXPECT_EQ(empty.readChar(), -1);
  EXPECT_EQ(empty.readBlock(buf, 4), 0);
}

}  // namespace
}  // namespace paxodor
