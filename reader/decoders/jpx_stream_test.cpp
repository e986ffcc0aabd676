// JPXDecode: files made by opj_compress (testdata/make_jpx_fixtures.py) compared with
// opj_decompress's PGX output, the box layer, the output layout and hostile headers.
#include "reader/decoders/jpx_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reader/document_test_support.h"
#include "reader/report_error.h"
#include "reader/test_streams.h"

namespace paxodor {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  return testing::readFile(std::string(PAXODOR_TEST_SRC_DIR) + "/testdata/" + name);
}

std::string decode(const std::string& data) {
  Jpeg2000Stream s(testing::bytesStream(data));
  return testing::readAll(&s);
}

// One component as opj_decompress wrote it.
struct Pgx {
  bool isSigned = false;
  int depth = 0, width = 0, height = 0;
  std::vector<int64_t> samples;
};

bool readPgx(const std::string& path, Pgx* out) {
  const std::string data = testing::readFile(path);
  std::istringstream header(data);
  std::string pg, ml, sign;
  header >> pg >> ml >> sign >> out->depth >> out->width >> out->height;
  if (pg != "PG" || ml != "ML") return false;
  out->isSigned = sign == "-";
  size_t pos = data.find('\n');
  if (pos == std::string::npos) return false;
  ++pos;
  const int n = out->depth <= 8 ? 1 : out->depth <= 16 ? 2 : 4;
  for (int i = 0; i < out->width * out->height; ++i, pos += n) {
    if (pos + n > data.size()) return false;
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(data[pos + k]);
    int64_t s = static_cast<int64_t>(v);
    if (out->isSigned && (v >> (8 * n - 1))) s -= int64_t{1} << (8 * n);
    out->samples.push_back(s);
  }
  return true;
}

// The components opj_decompress makes of a file.
std::vector<Pgx> referenceComponents(const std::string& name) {
  testing::TempDir dir;
  const std::string in = std::string(PAXODOR_TEST_SRC_DIR) + "/testdata/" + name;
  const std::string cmd =
      "opj_decompress -i '" + in + "' -o '" + dir.path() + "/out.pgx' >/dev/null 2>&1";
  std::vector<Pgx> comps;
  if (std::system(cmd.c_str()) != 0) return comps;
  for (int c = 0;; ++c) {
    Pgx p;
    const std::string path = dir.path() + "/out_" + std::to_string(c) + ".pgx";
    if (!fs::exists(path) || !readPgx(path, &p)) break;
    comps.push_back(std::move(p));
  }
  return comps;
}

// Unpacks served bytes into samples: per row, per position, per component, each in its
// precision's bits; rows start on byte boundaries.
std::vector<int64_t> unpack(const std::string& bytes, const std::vector<int>& precision,
                            const std::vector<bool>& isSigned, uint32_t width, uint32_t height) {
  std::vector<int64_t> out;
  size_t bit = 0;
  auto get = [&](int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t byte = bit / 8;
      const int b =
          byte < bytes.size() ? (static_cast<uint8_t>(bytes[byte]) >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint64_t>(b);
    }
    return v;
  };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      for (size_t c = 0; c < precision.size(); ++c) {
        int64_t v = static_cast<int64_t>(get(precision[c]));
        if (isSigned[c] && (v >> (precision[c] - 1))) v -= int64_t{1} << precision[c];
        out.push_back(v);
      }
    bit = (bit + 7) / 8 * 8;
  }
  return out;
}

struct OracleCase {
  const char* file;
  int tolerance;  // 0: equal sample for sample
};

class JpxOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(JpxOracleTest, MatchesOpjDecompress) {
  const OracleCase& tc = GetParam();
  const std::vector<Pgx> ref = referenceComponents(tc.file);
  ASSERT_FALSE(ref.empty()) << "opj_decompress failed on " << tc.file;

  Jpeg2000Stream s(testing::bytesStream(fixture(tc.file)));
  s.rewind();
  const Jpeg2000Image& im = s.image();
  ASSERT_EQ(im.Csiz, ref.size());
  std::vector<int> precision;
  std::vector<bool> isSigned;
  for (const Jpeg2000TileComponent& c : im.tiles[0].tileComps) {
    precision.push_back(static_cast<int>(c.precision));
    isSigned.push_back(c.isSigned);
  }
  std::string bytes;
  for (int c; (c = s.readChar()) >= 0;) bytes += static_cast<char>(c);
  const uint32_t width = im.Xsiz - im.XOsiz, height = im.Ysiz - im.YOsiz;
  const std::vector<int64_t> got = unpack(bytes, precision, isSigned, width, height);

  int maxDiff = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (size_t c = 0; c < ref.size(); ++c) {
        const Jpeg2000TileComponent& tcomp = im.tiles[0].tileComps[c];
        // The component sample covering this reference-grid position: the next one to the
        // right and below, the last one past the component's edge.
        int cx = static_cast<int>((im.XOsiz + x + tcomp.XRsiz - 1) / tcomp.XRsiz -
                                  (im.XOsiz + tcomp.XRsiz - 1) / tcomp.XRsiz);
        int cy = static_cast<int>((im.YOsiz + y + tcomp.YRsiz - 1) / tcomp.YRsiz -
                                  (im.YOsiz + tcomp.YRsiz - 1) / tcomp.YRsiz);
        cx = std::min(cx, ref[c].width - 1);
        cy = std::min(cy, ref[c].height - 1);
        ASSERT_EQ(ref[c].depth, precision[c]);
        const int64_t want = ref[c].samples[static_cast<size_t>(cy) * ref[c].width + cx];
        const int64_t have = got[(size_t{y} * width + x) * ref.size() + c];
        maxDiff = std::max<int>(maxDiff, static_cast<int>(std::llabs(want - have)));
      }
  EXPECT_LE(maxDiff, tc.tolerance) << tc.file;
  EXPECT_EQ(bytes.size(), [&] {
    size_t rowBits = 0;
    for (int p : precision) rowBits += size_t{width} * p;
    return (rowBits + 7) / 8 * height;
  }());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpxOracleTest,
    ::testing::Values(OracleCase{"gray8.j2k", 0}, OracleCase{"gray8_97.j2k", 2},
                      OracleCase{"rgb8.jp2", 0}, OracleCase{"rgb8_97.jp2", 2},
                      OracleCase{"rgb8_nomct.jp2", 0}, OracleCase{"rgb8_tiles.jp2", 0},
                      OracleCase{"rgb8_offsets.j2k", 0}, OracleCase{"gray8_layers.j2k", 0},
                      OracleCase{"gray8_rlcp.j2k", 0}, OracleCase{"rgb8_rpcl.j2k", 0},
                      OracleCase{"rgb8_pcrl.j2k", 0}, OracleCase{"rgb8_cprl.j2k", 0},
                      OracleCase{"gray8_cb16_n3.j2k", 0}, OracleCase{"gray8_n1.j2k", 0},
                      OracleCase{"gray8_sop_eph.j2k", 0}, OracleCase{"gray8_modes.j2k", 0},
                      OracleCase{"gray8_terminate.j2k", 0},
                      OracleCase{"gray8_causal_segmark.j2k", 0}, OracleCase{"gray8_markers.j2k", 0},
                      OracleCase{"gray16.j2k", 0}, OracleCase{"gray12_97.j2k", 8},
                      OracleCase{"gray12.j2k", 0}, OracleCase{"signed8.j2k", 0},
                      OracleCase{"gray1.j2k", 0}, OracleCase{"sub2.j2k", 0},
                      OracleCase{"sub4.j2k", 0}, OracleCase{"rgb8_sub22.j2k", 0}),
    [](const ::testing::TestParamInfo<OracleCase>& info) {
      std::string n = info.param.file;
      std::replace_if(
          n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
          '_');
      return n;
    });

}  // namespace
}  // namespace paxodor
