// DCTDecode: JPEG data from independent encoders (Pillow, cjpeg, jpegtran) compared with
// independent decoders (djpeg -dct int -nosmooth, Pillow), colour-transform decisions,
// damaged and hostile data. The fixtures are generated at test time by
// testdata/dct/make_dct_fixtures.py.
#include "reader/dct_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

// A DCTDecode stream over data, with the ColorTransform parameter unless param is "-".
// (The filter factory's reading of the parameter is tested with the other filters.)
std::unique_ptr<PdfStream> dctStream(const std::string& data, const std::string& param = "-") {
  return std::make_unique<DctDecodeStream>(testing::bytesStream(data),
                                           param == "-" ? -1 : std::stoi(param));
}

std::string decode(const std::string& data, const std::string& param = "-") {
  return testing::readAll(dctStream(data, param).get());
}

struct Difference {
  int max = 0;
  double mean = 0;
};

Difference compare(const std::string& a, const std::string& b) {
  Difference d;
  int64_t sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int diff = std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
    d.max = std::max(d.max, diff);
    sum += diff;
  }
  d.mean = a.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(a.size());
  return d;
}

// The colour transforms as defined, applied to untransformed samples.
uint8_t clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

std::string transformed(std::string samples, int comps) {
  for (size_t i = 0; i + comps <= samples.size(); i += comps) {
    auto* px = reinterpret_cast<uint8_t*>(&samples[i]);
    const int y = px[0], cb = px[1] - 128, cr = px[2] - 128;
    const int r = clip(((y << 16) + 91881 * cr + 32768) >> 16);
    const int g = clip(((y << 16) - 22553 * cb - 46802 * cr + 32768) >> 16);
    const int b = clip(((y << 16) + 116130 * cb + 32768) >> 16);
    px[0] = static_cast<uint8_t>(comps == 4 ? 255 - r : r);
    px[1] = static_cast<uint8_t>(comps == 4 ? 255 - g : g);
    px[2] = static_cast<uint8_t>(comps == 4 ? 255 - b : b);
  }
  return samples;
}

// Offsets of the markers FF xx in data from start on (stuffed FF 00 and fill bytes
// excluded).
std::vector<size_t> markers(const std::string& data, int code, size_t start = 0) {
  std::vector<size_t> found;
  for (size_t i = start; i + 1 < data.size(); ++i)
    if (static_cast<uint8_t>(data[i]) == 0xFF && static_cast<uint8_t>(data[i + 1]) == code)
      found.push_back(i);
  return found;
}

std::vector<size_t> restartMarkers(const std::string& data, size_t start) {
  std::vector<size_t> found;
  for (int code = 0xD0; code <= 0xD7; ++code)
    for (size_t at : markers(data, code, start)) found.push_back(at);
  std::sort(found.begin(), found.end());
  return found;
}

void put16(std::string& data, size_t at, int v) {
  data[at] = static_cast<char>(v >> 8);
  data[at + 1] = static_cast<char>(v & 0xFF);
}

// The fields of each line of a text file.
std::vector<std::vector<std::string>> table(const fs::path& p) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    rows.emplace_back(std::istream_iterator<std::string>(fields),
                      std::istream_iterator<std::string>());
  }
  return rows;
}

class DctTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: ctest runs the tests of this suite side by side.
    dir_ = new fs::path(fs::path(PAXODOR_BINARY_DIR) / "reader" /
                        ("dct_fixtures_" + std::to_string(getpid())));
    fs::remove_all(*dir_);
    std::string command = std::string("/usr/bin/python3 ") + PAXODOR_TEST_SRC_DIR +
                          "/testdata/dct/make_dct_fixtures.py " + dir_->string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string fixture(const std::string& name) {
    return testing::readFile(*dir_ / (name + ".jpg"));
  }
  static fs::path* dir_;
};
fs::path* DctTest::dir_ = nullptr;

// Our IDCT differs from djpeg's in rounding only; the bounds in the manifest (see the
// script) are one step above the differences measured. A swapped component, a wrong
// zigzag entry, a missing transform or a row out of place gives differences of tens.
TEST_F(DctTest, RealEncodersMatchIndependentDecoders) {
  const auto cases = table(*dir_ / "manifest");
  for (const auto& row : cases) {
    ASSERT_EQ(row.size(), 7u);
    const std::string& name = row[0];
    const std::string& param = row[1];
    const int width = std::stoi(row[2]), height = std::stoi(row[3]), comps = std::stoi(row[4]);
    const int maxDiff = std::stoi(row[5]);
    const double meanDiff = std::stod(row[6]);
    const std::string jpeg = fixture(name);
    auto stream = dctStream(jpeg, param);
    const std::string out = testing::readAll(stream.get());
    if (comps == 0) {
      EXPECT_TRUE(out.empty()) << name;
      continue;
    }
    const std::string expected = testing::readFile(*dir_ / (name + ".expected"));
    ASSERT_EQ(out.size(), static_cast<size_t>(width) * height * comps) << name;
    const Difference d = compare(out, expected);
    EXPECT_LE(d.max, maxDiff) << name << " mean " << d.mean;
    EXPECT_LE(d.mean, meanDiff) << name << " max " << d.max;
    // Block reads, mixed reads and a second pass give the same bytes.
    EXPECT_TRUE(testing::readAllBlocks(stream.get(), 1000) == out) << name;
    EXPECT_TRUE(testing::readMixed(stream.get()) == out) << name;
  }
  EXPECT_GT(cases.size(), 25u);
}

// JFIF or component ids other than R, G, B: YCbCr; R, G, B without JFIF: none; an Adobe
// segment overrides the parameter; four components with a transform are YCCK, K kept.
TEST_F(DctTest, ColorTransformDecisions) {
  const auto cases = table(*dir_ / "variants");
  for (const auto& row : cases) {
    ASSERT_EQ(row.size(), 5u);
    const std::string &name = row[0], &param = row[1], &base = row[2], &baseParam = row[3];
    const std::string& kind = row[4];
    const std::string raw = decode(fixture(base), baseParam);
    ASSERT_FALSE(raw.empty()) << base;
    const std::string out = decode(fixture(name), param);
    const std::string expected = kind == "none" ? raw : transformed(raw, kind == "ycck" ? 4 : 3);
    EXPECT_TRUE(out == expected) << name << " should be " << kind;
  }
  EXPECT_GE(cases.size(), 9u);
}

// Means of the 16 x 16 areas of each component of an image (w pixels wide).
std::vector<double> areaMeans(const std::string& samples, int w, int comps) {
  const int h = static_cast<int>(samples.size()) / (w * comps);
  std::vector<double> means;
  for (int y0 = 0; y0 < h; y0 += 16)
    for (int x0 = 0; x0 < w; x0 += 16)
      for (int c = 0; c < comps; ++c) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < std::min(h, y0 + 16); ++y)
          for (int x = x0; x < std::min(w, x0 + 16); ++x, ++n)
            sum += static_cast<uint8_t>(samples[(static_cast<size_t>(y) * w + x) * comps + c]);
        means.push_back(sum / n);
      }
  return means;
}

// A progressive image whose data stop inside its second scan delivers the whole image
// from what came before: the first scan gave every block its DC value, so the means of
// the areas, the bottom ones too, are those of the complete image.
TEST_F(DctTest, ProgressiveImageCutShortKeepsTheApproximation) {
  const std::string jpeg = fixture("cut_progressive");
  const std::string full = decode(jpeg);
  const auto fullMeans = areaMeans(full, 203, 3);
  const auto scans = markers(jpeg, 0xDA);
  ASSERT_GE(scans.size(), 3u);
  const size_t cut = (scans[1] + scans[2]) / 2;
  for (const std::string& tail : {std::string(), std::string("\xFF\xD9", 2)}) {
    const std::string out = decode(jpeg.substr(0, cut) + tail);
    ASSERT_EQ(out.size(), full.size());
    const auto means = areaMeans(out, 203, 3);
    double worst = 0, sum = 0;
    for (size_t i = 0; i < means.size(); ++i) {
      worst = std::max(worst, std::abs(means[i] - fullMeans[i]));
      sum += std::abs(means[i] - fullMeans[i]);
    }
    // Measured: 1.4 on average, 10 at worst (where clipping meets missing detail).
    EXPECT_LT(sum / static_cast<double>(means.size()), 3);
    EXPECT_LT(worst, 25);
    EXPECT_FALSE(out == full);
  }
}

// Restart interval of one MCU: a wrong restart marker ends a sequential image before the
// MCU row it starts, and ends only the current scan of a progressive image.
TEST_F(DctTest, WrongRestartMarker) {
  const size_t width = 203, rowBytes = width * 3;
  const size_t mcusAcross = (width + 7) / 8;
  {
    std::string jpeg = fixture("restart_sequential");  // 4:4:4, 8 x 8 MCUs
    const std::string intact = decode(jpeg);
    const auto rst = restartMarkers(jpeg, markers(jpeg, 0xDA).front());
    // The marker before MCU k is the k-th (counted from 1) of the scan.
    for (size_t k : {mcusAcross * 3 + 5, mcusAcross * 7}) {
      std::string damaged = jpeg;
      const int code = static_cast<uint8_t>(damaged[rst[k - 1] + 1]);
      damaged[rst[k - 1] + 1] = static_cast<char>(code == 0xD7 ? 0xD0 : code + 1);
      const size_t rows = k / mcusAcross * 8;
      EXPECT_TRUE(decode(damaged) == intact.substr(0, rows * rowBytes)) << k;
    }
  }
  {
    std::string jpeg = fixture("restart_progressive");  // 4:2:0, last scan: luma only
    const std::string intact = decode(jpeg);
    const size_t lastScan = markers(jpeg, 0xDA).back();
    const auto rst = restartMarkers(jpeg, lastScan);
    const size_t k = mcusAcross * 10 + 3;  // a block of luma block row 10
    ASSERT_LT(k, rst.size());
    jpeg[rst[k - 1] + 1] =
        static_cast<char>(0xD0 + (static_cast<uint8_t>(jpeg[rst[k - 1] + 1]) - 0xD0 + 3) % 8);
    const std::string out = decode(jpeg);
    ASSERT_EQ(out.size(), intact.size());
    EXPECT_TRUE(out.substr(0, 80 * rowBytes) == intact.substr(0, 80 * rowBytes));
    EXPECT_FALSE(out.substr(100 * rowBytes) == intact.substr(100 * rowBytes));
  }
}

// Header sizes and tables that must not cost memory or time, and selectors and counts
// beyond what the tables hold.
TEST_F(DctTest, HostileHeadersReadAsEmptyOrEndEarly) {
  const std::string progressive = fixture("progressive_gray");
  const std::string baseline = fixture("baseline_gray");
  const size_t progressiveSof = markers(progressive, 0xC2).front();
  const size_t baselineSof = markers(baseline, 0xC0).front();
  const size_t sos = markers(baseline, 0xDA).front();
  const size_t dht = markers(baseline, 0xC4).front();

  struct Case {
    const char* name;
    std::string data;
  };
  std::vector<Case> empty;
  auto sized = [](std::string data, size_t sof, int w, int h) {
    put16(data, sof + 5, h);
    put16(data, sof + 7, w);
    return data;
  };
  // 65535 x 65535 fails the size check; 23000 x 23000 of one component would pass it but
  // needs a 2 GiB coefficient store.
  empty.push_back({"progressive 65535", sized(progressive, progressiveSof, 65535, 65535)});
  empty.push_back({"progressive 23000", sized(progressive, progressiveSof, 23000, 23000)});
  empty.push_back({"zero width", sized(baseline, baselineSof, 0, 45)});
  empty.push_back({"zero height", sized(baseline, baselineSof, 61, 0)});
  {
    std::string d = baseline;  // the first table's counts add up to more than 256
    for (int i = 0; i < 16; ++i) d[dht + 5 + i] = static_cast<char>(0x20);
    empty.push_back({"dht counts", d});
  }
  for (int tables : {0x40, 0x04, 0xF0}) {
    std::string d = baseline;
    d[sos + 6] = static_cast<char>(tables);
    empty.push_back({"selector", d});
  }
  {
    std::string d = baseline;  // an APP14 that is not Adobe's fails the header
    d.insert(2, std::string("\xFF\xEE\x00\x0EXdobe\x00\x64\x00\x00\x00\x00\x01", 16));
    empty.push_back({"app14", d});
  }
  {
    std::string d = baseline.substr(0, sos + 10) + std::string(1 << 20, '\xFF');
    empty.push_back({"endless fill bytes", d});
  }
  for (const Case& c : empty) EXPECT_TRUE(decode(c.data).empty()) << c.name;

  // A sequential image claiming 65535 rows of 61 pixels ends where its data end, after
  // the 6 MCU rows they hold; 65535 pixels wide, its first MCU row fails.
  EXPECT_EQ(decode(sized(baseline, baselineSof, 61, 65535)).size(), 48u * 61);
  EXPECT_TRUE(decode(sized(baseline, baselineSof, 65535, 65535)).empty());

  // Thousands of scans over a progressive image end in time, with the image whole.
  const size_t lastScan = markers(progressive, 0xDA).back();
  std::string scans = progressive.substr(0, progressive.size() - 2);
  const std::string scan = progressive.substr(lastScan, progressive.size() - 2 - lastScan);
  for (int i = 0; i < 5000; ++i) scans += scan;
  EXPECT_EQ(decode(scans).size(), 203u * 157);
}

// A progressive 16 x 8 grey image (two blocks, unit quantisers) of `runs` scans whose
// data are one end-of-band run over every block, then a scan that gives both blocks a DC
// value.
std::string manyScans(int runs) {
  const auto segment = [](int marker, const std::string& payload) {
    std::string s = {'\xFF', static_cast<char>(marker), 0, 0};
    put16(s, 2, static_cast<int>(payload.size()) + 2);
    return s + payload;
  };
  std::string d = "\xFF\xD8";
  d += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  d += segment(0xC2, std::string("\x08\x00\x08\x00\x10\x01\x01\x11\x00", 9));
  // DC: size 8 as the code 0. AC: the end-of-band run of 2^14 and more as the code 0.
  d += segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + "\x08");
  d += segment(0xC4, std::string("\x10\x01", 2) + std::string(15, '\0') + "\xE0");
  for (int i = 0; i < runs; ++i)
    d += segment(0xDA, std::string("\x01\x01\x00\x01\x01\x00", 6)) + "\x7F\xFF\x00";
  // Two DC differences of 255: 0 11111111 0 11111111, padded with ones.
  d += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + "\x7F\xBF\xDF";
  return d + "\xFF\xD9";
}

// Scans that each walk the whole frame over a few bytes are bounded as walks over the
// frame, not only by their count: those past the bound are left out.
TEST(DctScans, WalksOverTheFrameAreBounded) {
  const std::string within = decode(manyScans(120));
  ASSERT_EQ(within.size(), 128u);
  EXPECT_NE(within[0], within[8]);  // both blocks have their DC values
  EXPECT_NE(within[0], '\x80');
  const std::string beyond = decode(manyScans(200));
  ASSERT_EQ(beyond.size(), 128u);
  EXPECT_EQ(beyond, std::string(128, '\x80'));
}

// Reads before rewind and after close, peeking, and the PostScript filter text.
TEST_F(DctTest, StreamInterface) {
  auto s = dctStream(fixture("baseline_gray"), "0");
  EXPECT_EQ(s->kind(), kStreamDct);
  EXPECT_EQ(static_cast<DctDecodeStream*>(s.get())->colorTransform(), 0);
  EXPECT_EQ(s->readChar(), -1);  // nothing before rewind
  s->rewind();
  const int peeked = s->peekChar();
  EXPECT_EQ(s->readChar(), peeked);
  s->close();
  EXPECT_EQ(s->readChar(), -1);
  auto text = s->postScriptFilter(2, "  ");
  ASSERT_TRUE(text);
  EXPECT_NE(std::string(text->text()).find("<< >> /DCTDecode filter"), std::string::npos);
  EXPECT_EQ(s->postScriptFilter(1, ""), nullptr);
}

}  // namespace
}  // namespace paxodor
