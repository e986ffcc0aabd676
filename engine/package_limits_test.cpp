/*
 * Exercises checkPackageLimits on fixture packages. Real ones pass under the defaults. A zip bomb
 * and each limit lowered in turn are refused. Data that is not a zip passes. A directory whose
 * offset, size or count is corrupted is refused.
 */
#include "engine/package_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/testing/module_runner.h"
#include "testing/temp_dir.h"

namespace paxodor::engine {
namespace {

using paxodor::testing::readFile;
using paxodor::testing::TempDir;
using testing::fixture;

TEST(PackageLimits, RealPackagesPass) {
  for (const char* name : {"text_letter.xps", "graphics_a4.xps", "images_two_docs.xps",
                           "openxps.oxps", "hostile_deep_nesting.xps"}) {
    EXPECT_EQ(checkPackageLimits(fixture(name).string()), std::nullopt) << name;
  }
}

TEST(PackageLimits, ZipBombIsRefusedFromItsDirectory) {
  auto err = checkPackageLimits(fixture("hostile_zip_bomb.xps").string());
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("too large"), std::string::npos) << *err;
}

TEST(PackageLimits, EachLimitApplies) {
  const std::string pkg = fixture("images_two_docs.xps").string();
  for (uint64_t PackageLimits::*limit : {&PackageLimits::maxEntries, &PackageLimits::maxMarkupPart,
                                         &PackageLimits::maxBinaryPart, &PackageLimits::maxTotal}) {
    // A fresh default PackageLimits each round, so only one field is lowered at a time; 5 is below
    // what this package declares for each, so that field alone must make it fail.
    PackageLimits limits;
    EXPECT_FALSE(checkPackageLimits(pkg, limits));
    limits.*limit = 5;
    EXPECT_TRUE(checkPackageLimits(pkg, limits));
  }
}

// Not a zip, or cut short before the directory: left for the renderer to report.
TEST(PackageLimits, NonZipPasses) {
  EXPECT_EQ(checkPackageLimits(fixture("broken_not_zip.xps").string()), std::nullopt);
  EXPECT_EQ(checkPackageLimits(fixture("broken_truncated.xps").string()), std::nullopt);
  // A file that cannot be opened is an error, unlike one that opens but is no zip.
  EXPECT_TRUE(checkPackageLimits("/nonexistent/file.xps"));
}

TEST(PackageLimits, DamagedDirectoryIsRefusedWithoutOverreading) {
  const std::string good = readFile(fixture("text_letter.xps"));
  // rfind takes the last end-of-central-directory signature in the file.
  const size_t eocd = good.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(eocd, std::string::npos);
  TempDir dir;
  struct Case {
    size_t offset;
    std::string bytes;
  };
  // Directory offset beyond the file, size beyond the file, a huge entry count, and a
  // directory entry with a broken signature.
  const size_t cdOffset = static_cast<unsigned char>(good[eocd + 16]) |
                          static_cast<unsigned char>(good[eocd + 17]) << 8 |
                          static_cast<unsigned char>(good[eocd + 18]) << 16;
  // That record keeps the entry count at +10, the directory size at +12 and the directory offset
  // at +16; cdOffset, read little-endian from the low three bytes at +16, is where the first
  // directory entry's signature gets overwritten.
  for (const Case& c :
       {Case{eocd + 16, std::string("\xff\xff\xff\x7f", 4)},
        Case{eocd + 12, std::string("\xff\xff\xff\x7f", 4)},
        Case{eocd + 10, std::string("\xff\xff", 2)}, Case{cdOffset, std::string("XXXX", 4)}}) {
    std::string bad = good;
    // Each case patches bytes in place without changing the length, and bad.xps is rewritten in
    // binary mode for every case.
    bad.replace(c.offset, c.bytes.size(), c.bytes);
    const auto path = dir / "bad.xps";
    std::ofstream(path, std::ios::binary) << bad;
    EXPECT_TRUE(checkPackageLimits(path.string())) << c.offset;
  }
}

}  // namespace
}  // namespace paxodor::engine
