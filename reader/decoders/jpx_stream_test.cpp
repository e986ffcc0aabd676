// JPXDecode: files made by opj_compress (testdata/make_jpx_fixtures.py), every tile layout
// it makes of small pictures and layered codings of a photograph, compared with
// opj_decompress's PGX output; the box layer, the output layout and hostile headers.
#include "reader/decoders/jpx_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reader/report_error.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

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

// Runs a program with its output thrown away; its exit status, or -1.
int runQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// Runs programs on a few threads; each one's exit status.
std::vector<int> runAll(const std::vector<std::vector<std::string>>& commands) {
  std::vector<int> status(commands.size(), -1);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < commands.size();) status[i] = runQuietly(commands[i]);
    });
  for (std::thread& t : workers) t.join();
  return status;
}

// The components opj_decompress makes of every codestream and JP2 file of a folder, by
// file name; a file it cannot decode has none.
std::map<std::string, std::vector<Pgx>> referenceComponents(const std::string& dir) {
  runQuietly({"opj_decompress", "-ImgDir", dir, "-OutFor", "PGX"});
  std::map<std::string, std::vector<Pgx>> all;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".j2k" && ext != ".jp2") continue;
    std::vector<Pgx>& comps = all[e.path().filename().string()];
    for (int c = 0;; ++c) {
      Pgx p;
      const std::string pgx =
          dir + "/" + e.path().stem().string() + "_" + std::to_string(c) + ".pgx";
      if (!fs::exists(pgx) || !readPgx(pgx, &p)) break;
      comps.push_back(std::move(p));
    }
  }
  return all;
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

// Decodes a file and checks every sample against opj_decompress's components: equal for
// reversible data; for irreversible data within 1 up to 8 bits, within 0.5% of the range
// for deeper data.
void expectMatchesReference(const std::string& name, const std::string& data,
                            const std::vector<Pgx>& ref, bool lossy) {
  SCOPED_TRACE(name);
  ASSERT_FALSE(ref.empty()) << "opj_decompress failed";
  Jpeg2000Stream s(testing::bytesStream(data));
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
  size_t rowBits = 0;
  for (int p : precision) rowBits += size_t{width} * p;
  ASSERT_EQ(bytes.size(), (rowBits + 7) / 8 * height);
  const std::vector<int64_t> got = unpack(bytes, precision, isSigned, width, height);

  for (size_t c = 0; c < ref.size(); ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    ASSERT_EQ(ref[c].depth, precision[c]);
    const int64_t tolerance = !lossy              ? 0
                              : precision[c] <= 8 ? 1
                                                  : ((int64_t{1} << precision[c]) - 1) / 200;
    const Jpeg2000TileComponent& tcomp = im.tiles[0].tileComps[c];
    int64_t maxDiff = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // The component sample covering this reference-grid position: the next one to the
        // right and below, the last one past the component's edge.
        int cx = static_cast<int>((im.XOsiz + x + tcomp.XRsiz - 1) / tcomp.XRsiz -
                                  (im.XOsiz + tcomp.XRsiz - 1) / tcomp.XRsiz);
        int cy = static_cast<int>((im.YOsiz + y + tcomp.YRsiz - 1) / tcomp.YRsiz -
                                  (im.YOsiz + tcomp.YRsiz - 1) / tcomp.YRsiz);
        cx = std::min(cx, ref[c].width - 1);
        cy = std::min(cy, ref[c].height - 1);
        const int64_t want = ref[c].samples[static_cast<size_t>(cy) * ref[c].width + cx];
        const int64_t have = got[(size_t{y} * width + x) * ref.size() + c];
        maxDiff = std::max<int64_t>(maxDiff, std::llabs(want - have));
      }
    EXPECT_LE(maxDiff, tolerance);
  }
}

struct Reports {
  std::vector<std::string> formats;
  ScopedErrorHook hook{[this](const ErrorReport& r) { formats.push_back(r.format); }};
  bool has(const std::string& text) const {
    return std::find(formats.begin(), formats.end(), text) != formats.end();
  }
};

// Every file of testdata/jpx_fixtures.txt (written by make_jpx_fixtures.py with the
// fixtures): "exact" and "lossy" ones against opj_decompress; an "empty" one uses coding
// the decoder does not act on, so nothing is served and the report says what it was.
TEST(JpxOracle, FixturesMatchOpjDecompress) {
  struct Entry {
    std::string file, expect, report;
  };
  std::vector<Entry> entries;
  std::istringstream manifest(fixture("jpx_fixtures.txt"));
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Entry e;
    fields >> e.file >> e.expect;
    std::getline(fields >> std::ws, e.report);
    entries.push_back(e);
  }
  ASSERT_FALSE(entries.empty());
  testing::TempDir dir;
  for (const Entry& e : entries)
    if (e.expect != "empty") dir.write(e.file, fixture(e.file));
  const std::map<std::string, std::vector<Pgx>> refs = referenceComponents(dir.path());
  for (const Entry& e : entries) {
    if (e.expect == "empty") {
      SCOPED_TRACE(e.file);
      Reports reports;
      EXPECT_EQ(decode(fixture(e.file)), "");
      EXPECT_TRUE(reports.has(e.report)) << e.report;
      continue;
    }
    ASSERT_TRUE(e.expect == "exact" || e.expect == "lossy") << e.file;
    expectMatchesReference(e.file, fixture(e.file), refs.at(e.file), e.expect == "lossy");
  }
}

// A colour picture of gradients and a fine pattern, as PPM.
std::string picture(int w, int h) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        ppm += static_cast<char>((x * 7 + y * 5 + c * 40 + ((x * y + c * 13) % 17) * 9) & 0xFF);
  return ppm;
}

// Every square tiling that opj_compress makes of two small pictures with 1 to 5
// decomposition levels, reversible, so every sample must equal opj_decompress's:
// interior tiles at any origin, and edge tiles so small that some of their levels have
// no area.
TEST(JpxOracle, EveryTileLayoutMatchesOpjDecompress) {
  testing::TempDir dir;
  const std::string all = dir.file("all");
  fs::create_directory(all);
  const std::string pictures[] = {dir.write("a.ppm", picture(40, 34)),
                                  dir.write("b.ppm", picture(27, 45))};
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> commands;
  for (int levels = 1; levels <= 5; ++levels) {
    // opj_compress takes tiles of at least 2^levels samples.
    for (int t = 1 << levels; t <= 45; ++t) {
      // One run codes both pictures.
      const std::string name = "l" + std::to_string(levels) + "_t" + std::to_string(t);
      const std::string work = dir.file(name);
      fs::create_directory(work);
      for (const std::string& p : pictures)
        fs::copy_file(p, work + "/" + fs::path(p).filename().string());
      names.push_back(name);
      commands.push_back({"opj_compress", "-ImgDir", work, "-OutFor", "J2K", "-t",
                          std::to_string(t) + "," + std::to_string(t), "-n",
                          std::to_string(levels + 1)});
    }
  }
  const std::vector<int> status = runAll(commands);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(status[i], 0) << names[i];
    for (const char* p : {"a", "b"})
      fs::rename(dir.file(names[i]) + "/" + p + ".J2K", all + "/" + names[i] + "_" + p + ".j2k");
  }
  const std::map<std::string, std::vector<Pgx>> refs = referenceComponents(all);
  EXPECT_EQ(refs.size(), 2 * names.size());
  for (const auto& [file, ref] : refs)
    expectMatchesReference(file, testing::readFile(all + "/" + file), ref, false);
}

// The photograph of testdata/make_photo_crop.py (256 x 256) as grey of the given depth (9
// to 16 bits): its luma scaled up, with a texture in the low bits, as big-endian 16-bit
// samples.
std::string photoGrey(int bits) {
  const std::string ppm = fixture("photo256.ppm");
  const std::string header = "P6\n256 256\n255\n";
  if (ppm.compare(0, header.size(), header) != 0 || ppm.size() != header.size() + 256 * 256 * 3) {
    ADD_FAILURE() << "photo256.ppm is not a 256 x 256 binary PPM";
    return "";
  }
  std::string samples;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      const auto* p =
          reinterpret_cast<const uint8_t*>(ppm.data()) + header.size() + (y * 256 + x) * 3;
      const uint32_t luma = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
      const uint32_t texture = (x * 37 + y * 11) & ((1u << (bits - 8)) - 1);
      const uint32_t v = (luma << (bits - 8)) | texture;
      samples += {static_cast<char>(v >> 8), static_cast<char>(v & 255)};
    }
  return samples;
}

// A source file coded by opj_compress with some options.
struct Coding {
  const std::string* source;
  std::vector<std::string> options;
};

// Codes every row into the folder out and checks the decoded samples against
// opj_decompress's (within the lossy tolerance where the options have "-I"); with a report
// given, decoding each must give it.
void expectCodingsMatchOpjDecompress(const std::vector<Coding>& rows, const std::string& out,
                                     const std::string& report = "") {
  std::vector<std::vector<std::string>> commands;
  std::vector<std::string> names;
  for (size_t i = 0; i < rows.size(); ++i) {
    names.push_back("row" + std::to_string(i) + ".j2k");
    commands.push_back({"opj_compress", "-i", *rows[i].source, "-o", out + "/" + names.back()});
    commands.back().insert(commands.back().end(), rows[i].options.begin(), rows[i].options.end());
  }
  const std::vector<int> status = runAll(commands);
  for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(status[i], 0) << names[i];
  const std::map<std::string, std::vector<Pgx>> refs = referenceComponents(out);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string options;
    for (const std::string& o : rows[i].options) options += " " + o;
    const bool lossy =
        std::find(rows[i].options.begin(), rows[i].options.end(), "-I") != rows[i].options.end();
    const std::string name =
        names[i] + " (" + fs::path(*rows[i].source).filename().string() + options + ")";
    Reports reports;
    expectMatchesReference(name, testing::readFile(out + "/" + names[i]), refs.at(names[i]), lossy);
    if (!report.empty()) {
      EXPECT_TRUE(reports.has(report)) << name;
    }
  }
}

// A photograph (testdata/make_photo_crop.py) as 8-bit RGB and as 12- and 16-bit grey
// (luma scaled up, with a texture in the low bits), coded with quality layers made by rate
// and by quality, code-block sizes, progression orders and tile sizes, reversible and
// irreversible. Rate allocation cuts a code-block's data between layers where a decoder
// padding them still reads on, so the passes that end a layer are only right once the next
// layer's bytes follow: with 3 or 30 layers and the smaller code-blocks many do.
TEST(JpxOracle, LayeredPhotographMatchesOpjDecompress) {
  testing::TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string ppm = fixture("photo256.ppm");
  const std::string rgb = dir.write("rgb.ppm", ppm);
  const std::string g12 = dir.write("g12.pgm", "P5\n256 256\n4095\n" + photoGrey(12));
  const std::string g16 = dir.write("g16.pgm", "P5\n256 256\n65535\n" + photoGrey(16));

  auto rates = [](int n) {
    std::string r;
    for (int i = n; i >= 1; --i) r += std::to_string(i) + (i > 1 ? "," : "");
    return r;
  };
  const std::string r3 = "20,10,1", r16 = rates(16), r30 = rates(30);
  const std::vector<Coding> rows = {
      {&rgb, {}},
      {&rgb, {"-r", r3}},
      {&rgb, {"-r", r30}},
      {&rgb, {"-q", "30,40,50"}},
      {&rgb, {"-r", r30, "-b", "16,16"}},
      {&rgb, {"-r", r3, "-b", "32,32", "-p", "RLCP"}},
      {&rgb, {"-r", r16, "-b", "16,16", "-p", "RPCL"}},
      {&rgb,
       {"-q", "26,28,30,32,34,36,38,40,42,44,46,48,50,52,54,56", "-b", "32,32", "-p", "PCRL"}},
      {&rgb, {"-r", r30, "-p", "CPRL", "-t", "128,128"}},
      {&rgb, {"-r", r16, "-b", "16,16", "-p", "RPCL", "-t", "100,100"}},
      {&rgb, {"-r", r3, "-I"}},
      {&rgb, {"-r", r30, "-I", "-b", "16,16"}},
      {&rgb, {"-q", "30,40,50", "-I", "-b", "32,32", "-t", "100,100"}},
      {&g12, {}},
      {&g12, {"-r", r3}},
      {&g12, {"-r", r30, "-b", "16,16"}},
      {&g12, {"-q", "40,50,60", "-b", "32,32", "-p", "RLCP"}},
      {&g12, {"-r", r16, "-I", "-p", "PCRL"}},
      {&g12, {"-r", r3, "-b", "16,16", "-t", "96,160", "-p", "RPCL"}},
      {&g16, {"-r", r3}},
      {&g16, {"-r", r16}},
      {&g16, {"-r", r30, "-b", "32,32", "-p", "CPRL"}},
      {&g16, {"-q", "60,70,80,90", "-b", "16,16"}},
      {&g16, {"-r", r16, "-I"}},
      {&g16, {"-r", r3, "-I", "-b", "16,16", "-t", "128,128", "-p", "RLCP"}},
  };
  expectCodingsMatchOpjDecompress(rows, out);
}

// Samples beyond the declared precision: the photograph as 16-bit grey, coded by
// opj_compress as 12-bit raw data. The encoder codes the magnitudes it finds, so packet
// headers announce more passes (and fewer zero bit-planes) than the subbands' magnitude
// bits leave room for; those past the last bit-plane are ignored, as other decoders do,
// and reported. Reversible codings must equal opj_decompress sample for sample: one layer,
// layers whose passes wait for the next layer's bytes, small code-blocks, and every pass
// terminated; the irreversible one checks the limit for expounded quantisation steps.
TEST(JpxOracle, PassesPastTheLastBitPlaneAreIgnored) {
  testing::TempDir dir;
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const std::string raw = dir.write("g16.raw", photoGrey(16));
  const std::string format = "256,256,1,12,u";
  const std::vector<Coding> rows = {
      {&raw, {"-F", format}},
      {&raw, {"-F", format, "-r", "20,10,1"}},
      {&raw, {"-F", format, "-b", "16,16", "-p", "RPCL"}},
      {&raw, {"-F", format, "-M", "4", "-r", "20,1"}},
      {&raw, {"-F", format, "-I"}},
  };
  const std::string report = "JPX code-block has coding passes past its last bit-plane";
  expectCodingsMatchOpjDecompress(rows, out, report);

  // Derived quantisation steps, whose exponent drops by one per level: an irreversible
  // coding of the photograph as 8-bit grey with its QCD segment rewritten to derive every
  // subband's step from the first one less 4 in the exponent, so that every subband has
  // fewer bit-planes than the passes coded.
  const std::string grey16 = photoGrey(16);
  std::string grey8 = "P5\n256 256\n255\n";
  for (size_t i = 0; i < grey16.size(); i += 2) grey8 += grey16[i];
  const std::string coded = dir.file("g8.j2k");
  ASSERT_EQ(runQuietly({"opj_compress", "-i", dir.write("g8.pgm", grey8), "-o", coded, "-I"}), 0);
  std::string cs = testing::readFile(coded);
  const size_t qcd = cs.find("\xFF\x5C");
  ASSERT_NE(qcd, std::string::npos);
  const auto byte = [&cs](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(cs[i])); };
  ASSERT_EQ(byte(qcd + 4) & 0x1F, 2u);  // expounded steps, the first one for the LL band
  const uint32_t length = byte(qcd + 2) << 8 | byte(qcd + 3),
                 first = byte(qcd + 5) << 8 | byte(qcd + 6);
  ASSERT_GE(first >> 11, 4u);
  const uint32_t step = first - (4u << 11);
  cs.replace(qcd, 2 + length,
             testing::bytes({0xFF, 0x5C, 0, 5, static_cast<int>((byte(qcd + 4) & 0xE0) | 1),
                             static_cast<int>(step >> 8), static_cast<int>(step & 0xFF)}));
  dir.write("derived/derived.j2k", cs);
  Reports reports;
  expectMatchesReference("derived steps", cs,
                         referenceComponents(dir.file("derived")).at("derived.j2k"), true);
  EXPECT_TRUE(reports.has(report));
}

// JP2 boxes around a codestream.
std::string u16(uint32_t v) { return testing::bytes({int(v >> 8 & 255), int(v & 255)}); }
std::string u32(uint32_t v) { return u16(v >> 16) + u16(v & 0xFFFF); }
std::string box(const std::string& type, const std::string& payload) {
  return u32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}
std::string ihdr(uint32_t comps, int compression = 7) {
  return box("ihdr", u32(37) + u32(45) + u16(comps) + testing::bytes({7, compression, 0, 0}));
}
std::string colr(int precedence, uint32_t space) {
  return box("colr", testing::bytes({1, precedence & 255, 0}) + u32(space));
}
std::string jp2(const std::string& header, const std::string& codestream) {
  return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + u32(0) + "jp2 ") + box("jp2h", header) +
         box("jp2c", codestream);
}

TEST(JpxBoxes, HeaderBoxesAndColourSpecifications) {
  const std::string cs = fixture("gray8.j2k");
  const std::string pixels = decode(cs);
  ASSERT_EQ(pixels.size(), 45u * 37u);
  const std::string pclr =
      box("pclr", u16(2) + testing::bytes({3, 7, 7, 0x87, 1, 2, 3, 4, 5, 0xFE}));
  const std::string cmap =
      box("cmap", u16(0) + testing::bytes({1, 0}) + u16(0) + testing::bytes({1, 1}) + u16(0) +
                      testing::bytes({1, 2}));
  const std::string cdef = box("cdef", u16(1) + u16(0) + u16(0) + u16(1));
  const std::string icc = box("colr", testing::bytes({2, 0, 0}) + "ICC-profile-bytes");
  struct Case {
    const char* name;
    std::string header;
    bool decodes;
    uint32_t enumCS;  // 0: no specification kept
    int mode;         // what imageColorParams gives, -1 unchanged
    int bpc;
  } cases[] = {
      {"no colour box", ihdr(1), true, 0, kColorModeGray, 8},
      {"higher precedence wins", ihdr(1) + colr(0, 17) + colr(2, 16), true, 16, kColorModeRgb, 8},
      {"a tie keeps the first", ihdr(1) + colr(0, 16) + colr(0, 17), true, 16, kColorModeRgb, 8},
      {"CMYK", ihdr(1) + colr(0, 12), true, 12, kColorModeCmyk, 8},
      {"Lab with defaults", ihdr(1) + colr(0, 14), true, 14, kColorModeGray, 8},
      {"ICC profile skipped", ihdr(1) + icc + colr(0, 17), true, 17, kColorModeGray, 8},
      {"palette, map, definitions", ihdr(1) + colr(0, 16) + pclr + cmap + cdef, true, 16,
       kColorModeRgb, 8},
      {"unsupported colour space", ihdr(1) + colr(0, 19), false, 0, kColorModeGray, 8},
      {"compression type", ihdr(1, 6) + colr(0, 17), false, 0, kColorModeGray, 8},
      {"bpcc first", box("bpcc", testing::bytes({7})) + ihdr(1), false, 0, kColorModeGray, 8},
      {"bpcc size", ihdr(1) + box("bpcc", testing::bytes({7, 7})), false, 0, kColorModeGray, 8},
      {"component count", ihdr(3) + colr(0, 16), false, 0, kColorModeRgb, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    Jpeg2000Stream s(testing::bytesStream(jp2(c.header, cs)));
    EXPECT_TRUE(testing::readAll(&s) == (c.decodes ? pixels : ""));
    if (c.enumCS) {
      ASSERT_TRUE(s.haveColorSpec());
      EXPECT_EQ(s.colorSpec().enumCS, c.enumCS);
    }
    EXPECT_EQ(reports.has("JPX stream has no supported color spec"), c.enumCS == 0 && c.decodes);
    int bpc = -1;
    StreamColorMode mode = static_cast<StreamColorMode>(-1);
    s.imageColorParams(&bpc, &mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(bpc, c.bpc);
  }

  Jpeg2000Stream s(testing::bytesStream(jp2(ihdr(1) + colr(0, 14) + pclr + cmap + cdef, cs)));
  s.rewind();
  EXPECT_EQ(s.colorSpec().il, 0x443530u);
  ASSERT_TRUE(s.havePalette());
  EXPECT_EQ(s.palette().nEntries, 2u);
  EXPECT_EQ(s.palette().entries, (std::vector<int32_t>{1, 2, 3, 4, 5, -2}));
  ASSERT_TRUE(s.haveComponentMap());
  EXPECT_EQ(s.componentMap().channels.size(), 3u);
  EXPECT_EQ(s.componentMap().channels[2].paletteColumn, 2);
  ASSERT_TRUE(s.haveChannelDefinitions());
  EXPECT_EQ(s.channelDefinitions().channels[0].association, 1);
  s.close();
}

TEST(JpxBoxes, BoxLengthsAndBareCodestreams) {
  const std::string cs = fixture("gray8.j2k");
  const std::string pixels = decode(cs);
  {
    Reports reports;
    EXPECT_TRUE(decode(cs) == pixels);
    EXPECT_TRUE(reports.has("Naked JPEG 2000 codestream, missing JP2/JPX wrapper"));
  }
  // A box of length 0 holds the rest of the file, read as further boxes.
  EXPECT_TRUE(decode(u32(0) + "asoc" + box("jp2h", ihdr(1) + colr(0, 17)) + box("jp2c", cs)) ==
              pixels);
  // An extended length: below 2^32 it is taken, above it fails.
  EXPECT_TRUE(decode(u32(1) + "free" + u32(0) + u32(24) + "12345678" + box("jp2c", cs)) == pixels);
  EXPECT_EQ(decode(u32(1) + "free" + u32(1) + u32(20) + "12345678" + box("jp2c", cs)), "");
  // A box running past the end of the data.
  EXPECT_EQ(decode(u32(5000) + "free" + "1234"), "");
  // No boxes at all, and nothing.
  EXPECT_EQ(decode(""), "");
}

// Patches bytes of a codestream at an offset from a marker's first byte.
std::string patched(std::string cs, int marker, size_t offset, std::initializer_list<int> bytes) {
  size_t at = 0;
  for (; at + 1 < cs.size(); ++at)
    if (static_cast<uint8_t>(cs[at]) == 0xFF && static_cast<uint8_t>(cs[at + 1]) == marker) break;
  size_t i = at + offset;
  for (int b : bytes) cs.at(i++) = static_cast<char>(b);
  return cs;
}

// The component transform joins three components; a one-component codestream whose COD
// segment sets its flag decodes as if it were clear.
TEST(JpxCodestream, ComponentTransformFlagWithOneComponentIsIgnored) {
  const std::string cs = fixture("gray8.j2k");
  std::string pixels;
  std::vector<std::string> plainReports;
  {
    Reports reports;
    pixels = decode(cs);
    plainReports = reports.formats;
  }
  ASSERT_FALSE(pixels.empty());
  Reports reports;
  EXPECT_TRUE(decode(patched(cs, 0x52, 8, {1})) == pixels);
  EXPECT_EQ(reports.formats, plainReports);
}

TEST(JpxCodestream, HostileHeadersFailCleanly) {
  const std::string cs = fixture("gray8.j2k");
  struct Case {
    const char* name;
    std::string data;
    const char* report;
  } cases[] = {
      {"huge image",
       patched(cs, 0x51, 6, {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0,    0,    0,   0, 0,
                             0,    0,    0,    0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}),
       "JPX image is too large"},
      {"too many tiles",
       patched(patched(cs, 0x51, 6, {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60}), 0x51, 22,
               {0, 0, 0, 1, 0, 0, 0, 1}),
       "Bad tile count in JPX SIZ marker segment"},
      {"no components", patched(cs, 0x51, 38, {0, 0}), "Error in JPX SIZ marker segment"},
      {"zero separation", patched(cs, 0x51, 41, {0}), "Error in JPX SIZ marker segment"},
      {"tile grid after the image origin", patched(cs, 0x51, 30, {0, 0, 0, 1}),
       "Error in JPX SIZ marker segment"},
      {"33 levels", patched(cs, 0x52, 9, {33}), "Error in JPX COD marker segment"},
      {"code-block exponent 9", patched(cs, 0x52, 10, {9}), "Error in JPX COD marker segment"},
      {"tile index", patched(cs, 0x90, 4, {0, 5}), "Weird tile index in JPX stream"},
      {"quantisation style", patched(cs, 0x5C, 4, {0x43}), "Error in JPX QCD marker segment"},
      {"no end marker", cs.substr(0, cs.size() - 2), "Error in JPX codestream"},
      {"second SIZ", cs.substr(0, 2) + cs.substr(2, 43) + cs.substr(2),
       "Duplicate SIZ marker segment in JPX stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    EXPECT_EQ(decode(c.data), "");
    EXPECT_TRUE(reports.has(c.report));
  }
  // A tile that never gets a tile-part reads as zero samples, the others as they are.
  {
    const std::string tiled = fixture("rgb8_offsets.j2k");
    const std::string whole = decode(tiled);
    Jpeg2000Stream s(testing::bytesStream(tiled.substr(0, tiled.rfind("\xFF\x90")) + "\xFF\xD9"));
    s.rewind();
    std::string cut;
    for (int c; (c = s.readChar()) >= 0;) cut += static_cast<char>(c);
    ASSERT_EQ(cut.size(), whole.size());
    const Jpeg2000Image& im = s.image();
    const Jpeg2000Tile& last = im.tiles.back();
    int zeroed = 0;
    for (uint32_t y = im.YOsiz; y < im.Ysiz; ++y)
      for (uint32_t x = im.XOsiz; x < im.Xsiz; ++x)
        for (size_t c = 0; c < 3; ++c) {
          const size_t i = ((y - im.YOsiz) * (im.Xsiz - im.XOsiz) + (x - im.XOsiz)) * 3 + c;
          const bool missing = x >= last.x0 && x < last.x1 && y >= last.y0 && y < last.y1;
          zeroed += missing;
          ASSERT_EQ(cut[i], missing ? '\0' : whole[i]) << x << "," << y;
        }
    EXPECT_GT(zeroed, 0);
  }

  // Segments that are not acted on are reported and read over, and so is a marker of no
  // length field; decoding goes on. A region-of-interest shift, a progression order
  // change and packed packet headers would change the coefficients or where the packets
  // lie: the image reads as empty.
  {
    const size_t sot = cs.find("\xFF\x90");
    const size_t sod = cs.find("\xFF\x93");
    const std::string inTile = "in the tile-part header";
    struct Case {
      std::string segment;
      bool tilePart;
      bool decodes;
      const char* report;
    } cases[] = {
        {testing::bytes({0xFF, 0x5E, 0, 5, 0, 0, 0}), false, true, "got a JPX RGN segment"},
        {testing::bytes({0xFF, 0x5E, 0, 5, 0, 0, 7}), false, false,
         "JPX stream uses region-of-interest shifts, which are not supported"},
        {testing::bytes({0xFF, 0x5E, 0, 5, 0, 0, 2}), true, false,
         "JPX stream uses region-of-interest shifts, which are not supported"},
        {testing::bytes({0xFF, 0x5F, 0, 9, 0, 0, 0, 1, 6, 1, 0}), false, false,
         "got a JPX POC segment"},
        {testing::bytes({0xFF, 0x5F, 0, 9, 0, 0, 0, 1, 6, 1, 0}), true, false,
         "Got a JPX POC segment"},
        {testing::bytes({0xFF, 0x60, 0, 4, 0, 0}), false, false, "Got a JPX PPM segment"},
        {testing::bytes({0xFF, 0x61, 0, 4, 0, 0}), true, false, "Got a JPX PPT segment"},
        {testing::bytes({0xFF, 0x70, 0, 4, 1, 2}), false, true,
         "Unknown marker segment {0:02x} in JPX stream"},
        {testing::bytes({0xFF, 0x3F}), false, true, "Unknown marker segment {0:02x} in JPX stream"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.report + (c.tilePart ? " " + inTile : ""));
      const size_t at = c.tilePart ? sod : sot;
      std::string data = cs.substr(0, at) + c.segment + cs.substr(at);
      if (c.tilePart) {
        // The tile-part grows by the segment.
        uint32_t psot = 0;
        for (size_t k = 6; k < 10; ++k) psot = psot << 8 | static_cast<uint8_t>(data[sot + k]);
        psot += static_cast<uint32_t>(c.segment.size());
        for (size_t k = 10; k-- > 6; psot >>= 8) data[sot + k] = static_cast<char>(psot & 0xFF);
      }
      Reports reports;
      EXPECT_TRUE(decode(data) == (c.decodes ? decode(cs) : ""));
      EXPECT_TRUE(reports.has(c.report));
    }
  }

  // A first tile-part sent twice builds its tile again (every build counts against the
  // memory limit, so repeats cannot go on for ever).
  const size_t sot = cs.find("\xFF\x90");
  ASSERT_NE(sot, std::string::npos);
  const std::string tilePart = cs.substr(sot, cs.size() - 2 - sot);
  EXPECT_TRUE(decode(cs.substr(0, cs.size() - 2) + tilePart + "\xFF\xD9") == decode(cs));

  // A tile-part of length 0 runs to the end of the codestream, with or without its end
  // marker, bare or in a JP2 file with a box after the codestream.
  const std::string open = patched(cs, 0x90, 6, {0, 0, 0, 0});
  const std::string header = ihdr(1) + colr(0, 17);
  for (const std::string& data : {open, open.substr(0, open.size() - 2), jp2(header, open),
                                  jp2(header, open) + box("free", "1234")})
    EXPECT_TRUE(decode(data) == decode(cs)) << data.size();

  // Cut anywhere: no crash, and either nothing or a whole image.
  for (size_t n = 0; n < cs.size(); n += 37) {
    const std::string out = decode(cs.substr(0, n));
    EXPECT_TRUE(out.empty() || out.size() == 45u * 37u) << n;
  }
}

TEST(JpxStream, ReadsThroughTheFilterFactoryAndADocument) {
  LibrarySession session;
  const CurrentLibrarySession current(session);
  registerJpxDecoder(session);
  const std::string data = fixture("rgb8.jp2");
  const std::string pixels = decode(data);
  ASSERT_EQ(pixels.size(), 45u * 37u * 3u);

  std::unique_ptr<PdfStream> s = testing::filtered("<< /Filter /JPXDecode >>", data);
  EXPECT_EQ(s->kind(), kStreamJpx);
  EXPECT_TRUE(testing::readMixed(s.get()) == pixels);
  EXPECT_TRUE(testing::readAllBlocks(s.get(), 1000) == pixels);

  auto opened = testing::openBytes(testing::buildPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 45 37] /Resources << /XObject << /Im1 4 "
        "0 R >> >> /Contents 5 0 R >>"},
       {4, testing::pdfStream(data,
                              "/Type /XObject /Subtype /Image /Width 45 /Height 37 "
                              "/Filter /JPXDecode")},
       {5, testing::pdfStream("q 45 0 0 37 0 0 cm /Im1 Do Q")}}));
  ASSERT_TRUE(opened->doc->ok());
  PdfObject image;
  ASSERT_TRUE(opened->doc->table()->fetch(4, 0, &image)->isStream());
  EXPECT_EQ(image.stream()->kind(), kStreamJpx);
  EXPECT_TRUE(testing::readAll(image.stream()) == pixels);
  int bpc = 0;
  StreamColorMode mode = kColorModeGray;
  image.stream()->imageColorParams(&bpc, &mode);
  EXPECT_EQ(bpc, 8);
  EXPECT_EQ(mode, kColorModeRgb);
}

}  // namespace
}  // namespace paxodor
