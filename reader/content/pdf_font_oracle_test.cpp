// The fonts of the corpus PDFs against mutool: each font resource of a page has the
// object number, type and name that "mutool info -F" lists, and every character that
// "mutool draw -F stext" shows in such a font has a code whose Unicode text and
// advance width agree with ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "reader/content/pdf_font.h"
#include "reader/content/testing/mutool_test_support.h"
#include "reader/content/testing/pdf_font_test_support.h"
#include "reader/pdf_document.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

// The shared sample corpus beside the checkout, or "" when it is absent.
std::string corpusDir() {
  std::filesystem::path p =
      std::filesystem::path(PAXODOR_SOURCE_DIR) / ".." / "shared" / "corpus" / "sample-pdfs";
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? p.lexically_normal().string() : std::string();
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string withoutSubsetPrefix(const std::string& name) {
  return name.size() > 7 && name[6] == '+' ? name.substr(7) : name;
}

// What each first Unicode value of a font's codes may advance: width / values per code.
std::multimap<uint32_t, double> advancesOf(PdfFont& font) {
  std::multimap<uint32_t, double> out;
  const int codeBytes = font.isCid() ? 2 : 1;
  const uint32_t codes = font.isCid() ? 0x10000 : 0x100;
  for (uint32_t code = 0; code < codes; ++code) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(codeBytes == 2 ? code >> 8 : code),
                              static_cast<uint8_t>(code)};
    uint32_t c, u[8];
    int count = 0;
    double dx, dy, ox, oy;
    font.nextChar(bytes, codeBytes, c, u, 8, count, dx, dy, ox, oy);
    if (count < 1) continue;
    // mutool gives the whole advance to the first value of a code and shows the others
    // with no width; it also spells out the Latin ligatures.
    static const std::map<uint32_t, std::u32string> ligatures = {
        {0xFB00, U"ff"},  {0xFB01, U"fi"},      {0xFB02, U"fl"}, {0xFB03, U"ffi"},
        {0xFB04, U"ffl"}, {0xFB05, U"\u017Ft"}, {0xFB06, U"st"}};
    std::u32string values(u, u + count);
    if (auto it = ligatures.find(u[0]); it != ligatures.end()) values = it->second;
    out.emplace(values[0], dx);
    for (size_t k = 1; k < values.size(); ++k) out.emplace(values[k], 0);
  }
  return out;
}

const char* typeGroup(PdfFontKind kind) {
  switch (kind) {
    case kFontType1:
    case kFontType1C:
    case kFontOpenTypeCff:
      return "Type1";
    case kFontType3:
      return "Type3";
    case kFontTrueType:
    case kFontOpenTypeTrueType:
      return "TrueType";
    case kFontUnknown:
      return "?";
    default:
      return "Type0";
  }
}

class PdfFontOracle : public testing::FontFixture {};

TEST_F(PdfFontOracle, CorpusFontsAgreeWithMutool) {
  const std::string corpus = corpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const std::regex infoLine(R"(\t(\d+)\t\(\d+ \d+ R\):\t(\w+) '([^']*)'.*\((\d+) \d+ R\))");
  const std::regex fontLine(R"re(<font name="([^"]*)" size="([^"]*)")re");
  const std::regex charLine(R"re(<char quad="([-\d.e]+) [-\d.e]+ ([-\d.e]+) .* c="([^"]*)"/>)re");
  int fontsChecked = 0, charsChecked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string path = entry.path().string();
    // The document opens its file for writing: it reads a copy.
    const std::string copy = config->dir().write("doc.pdf", testing::readFile(path));
    auto doc =
        std::make_unique<PdfDocument>(std::make_unique<ByteString>(copy.c_str()), nullptr, nullptr);
    if (!doc->ok()) continue;  // the password-protected samples
    CrossRefTable* table = doc->table();
    const std::string info =
        testing::runCommand("mutool info -F " + quoted(path) + " 1-2 2>/dev/null").output;
    const int pages = std::min(2, doc->catalog()->pageCount());
    for (int pageNumber = 1; pageNumber <= pages; ++pageNumber) {
      SCOPED_TRACE(path + " page " + std::to_string(pageNumber));
      Page* page = doc->catalog()->page(pageNumber);
      PdfObject& resources = page->attributes()->resources;
      if (!resources.isDict()) continue;
      PdfObject fontsRaw, fonts;
      resources.dict()->lookupRaw("Font", &fontsRaw);
      if (!fontsRaw.resolve(table, &fonts, 0)->isDict()) continue;
      PdfFontRef ref{fontsRaw.isRef() ? fontsRaw.refNumber() : 0, 0};
      FontDict dict(table, fontsRaw.isRef() ? &ref : nullptr, fonts.dict());

      std::map<std::string, PdfFont*> byName;
      for (int i = 0; i < dict.size(); ++i) {
        PdfFont* font = dict.at(i);
        ASSERT_NE(font, nullptr) << fonts.dict()->keyAt(i);
        const std::string name = font->name() ? font->name()->text() : "";
        bool listed = false;
        for (std::sregex_iterator it(info.begin(), info.end(), infoLine), end; it != end; ++it) {
          if (std::stoi((*it)[1]) != pageNumber || std::stoi((*it)[4]) != font->id().number)
            continue;
          listed = true;
          EXPECT_EQ((*it)[2].str(), typeGroup(font->kind())) << name;
          EXPECT_EQ((*it)[3].str(), name);
        }
        EXPECT_TRUE(listed) << name << " " << font->id().number;
        ++fontsChecked;
        if (!name.empty() && font->writingMode() == 0) byName[withoutSubsetPrefix(name)] = font;
      }

      const std::string stext =
          testing::runCommand("mutool draw -q -F stext -o - " + quoted(path) + " " +
                              std::to_string(pageNumber) + " 2>/dev/null")
              .output;
      std::map<PdfFont*, std::multimap<uint32_t, double>> advances;
      PdfFont* current = nullptr;
      double size = 0;
      bool horizontal = false;
      size_t at = 0;
      while (at < stext.size()) {
        size_t eol = stext.find('\n', at);
        if (eol == std::string::npos) eol = stext.size();
        const std::string line = stext.substr(at, eol - at);
        at = eol + 1;
        std::smatch m;
        if (line.rfind("<line ", 0) == 0) {
          horizontal = line.find("dir=\"1 0\"") != std::string::npos;
        } else if (std::regex_search(line, m, fontLine)) {
          auto it = byName.find(m[1].str());
          current = it == byName.end() ? nullptr : it->second;
          size = std::stod(m[2]);
        } else if (current && horizontal && size > 0 && std::regex_search(line, m, charLine)) {
          const uint32_t value = testing::firstCodePoint(m[3]);
          // mutool adds spaces of its own between words.
          if (value == 0xFFFD || value == 0x20) continue;
          const double width = (std::stod(m[2]) - std::stod(m[1])) / size;
          auto& table = advances[current];
          if (table.empty()) table = advancesOf(*current);
          bool unicode = false, advance = false;
          for (auto [it, end] = table.equal_range(value); it != end; ++it) {
            unicode = true;
            // Some producers widen text slightly through the text matrix (2% at most in
            // the corpus), which the reported font size does not show.
            advance = advance || std::fabs(it->second - width) < 0.003 + 0.025 * it->second;
          }
          EXPECT_TRUE(unicode) << current->name()->text() << " U+" << std::hex << value;
          EXPECT_TRUE(advance) << current->name()->text() << " U+" << std::hex << value << " width "
                               << width;
          ++charsChecked;
        }
      }
    }
  }
  EXPECT_GT(fontsChecked, 40);
  EXPECT_GT(charsChecked, 1000);
  std::printf("%d fonts, %d characters checked\n", fontsChecked, charsChecked);
}

}  // namespace
}  // namespace paxodor
