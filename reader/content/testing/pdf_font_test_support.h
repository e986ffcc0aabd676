// Font dictionaries written as text, made into fonts under a reader configuration of
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/config/testing/config_test_support.h"
#include "reader/content/cid_font.h"
#include "reader/content/simple_font.h"
#include "reader/content/testing/content_test_support.h"

namespace paxodor::testing {

class FontFixture : public ::testing::Test {
 protected:
  // The font that the dictionary text makes (object 1 0 R by default).
  std::unique_ptr<PdfFont> font(const std::string& dictText, int number = 1) {
    PdfObject dict = store.parse(dictText);
    EXPECT_TRUE(dict.isDict()) << dictText;
    if (!dict.isDict()) return nullptr;
    return PdfFont::make(&store, "F1", number, 0, dict.dict());
  }
  SimpleFont* simple(const std::unique_ptr<PdfFont>& f) {
    EXPECT_TRUE(f && !f->isCid());
    return static_cast<SimpleFont*>(f.get());
  }
  CidFont* cid(const std::unique_ptr<PdfFont>& f) {
    EXPECT_TRUE(f && f->isCid());
    return static_cast<CidFont*>(f.get());
  }
  PdfFontKind kindOf(const std::string& dictText) {
    PdfObject dict = store.parse(dictText);
    PdfFontRef file;
    return PdfFont::detectKind(&store, dict.dict(), file);
  }

  // Replaces the configuration with one made from the text.
  void reconfigure(const std::string& rcText) {
    config.reset();
    config = std::make_unique<CurrentConfig>(rcText);
  }

  std::unique_ptr<CurrentConfig> config = std::make_unique<CurrentConfig>();
  ObjectStore store;
};

// The Unicode text of a code as UTF-32 values.
inline std::u32string unicodeOf(PdfFont& font, const std::string& bytes, int* used = nullptr) {
  uint32_t code = 0, out[8];
  int count = 0;
  double dx, dy, ox, oy;
  const int n = font.nextChar(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), code, out, 8, count, dx, dy, ox, oy);
  if (used) *used = n;
  return std::u32string(out, out + count);
}

}  // namespace paxodor::testing
