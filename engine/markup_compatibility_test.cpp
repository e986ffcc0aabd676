/*
 * Tests resolveMarkupCompatibility from outside, through its one public function. A table of cases
 * pairs each input part with the exact text expected back, or with null where the function must
 * return nothing. Separate tests cover UTF-16 parts, which come back as UTF-8, and the limit on
 * how deep elements may nest. The macros build the namespace declarations that most cases share,
 * so inputs and expected outputs are put together from the same literal pieces.
 */
#include "engine/markup_compatibility.h"

#include <gtest/gtest.h>

#include <string>

namespace paxodor::engine {
namespace {

// Namespace declarations for the cases: mc (markup compatibility), x (the XPS pages'
// namespace under a prefix of its own), v9 (one the engine does not read).
#define MC "http://schemas.openxmlformats.org/markup-compatibility/2006"
// A namespace the engine reads, so a Choice whose Requires names the prefix x is met.
#define XPS "http://schemas.microsoft.com/xps/2005/06"
// Starts with a blank so it can follow an element name directly; v9 is bound to a namespace
// outside the engine's list, so Requires naming it is never met and Ignorable naming it takes
// effect.
#define DECL R"( xmlns:mc=")" MC R"(" xmlns:x=")" XPS R"(" xmlns:v9="urn:example:v9")"
// The root tag is always kept as written, so expected outputs can begin with the same PAGE_START
// as the inputs.
#define PAGE_START "<FixedPage" DECL ">"

struct Case {
  const char* what;
  // Turned into a string_view up to its first NUL byte, so no case can hold a NUL.
  const char* in;
  const char* out;  // null: nothing to resolve, the part is read as it is
};

TEST(MarkupCompatibility, ResolvesAlternatesAndIgnorableMarkup) {
  // A null out covers both refusal (not well formed, a document type) and no change: with mc bound
  // to urn:other, mc:AlternateContent is not in the compatibility namespace, no cut is made,
  // changed() is false and the function returns nothing.
  const Case cases[] = {
      {"no markup compatibility", "<FixedPage><Path/></FixedPage>", nullptr},
      {"declared but not used", PAGE_START "<Path/></FixedPage>", nullptr},
      {"a Fallback gives way to all its children, in order",
       PAGE_START
       "<mc:AlternateContent>\n  <mc:Choice Requires=\"v9\"><Path Name=\"new\"/></mc:Choice>\n"
       "  <mc:Fallback><Path Name=\"a\"/> <Glyphs Name=\"b\"/><!-- c --><Path Name=\"d\">"
       "<Path.Fill/></Path></mc:Fallback>\n</mc:AlternateContent><Path Name=\"after\"/>"
       "</FixedPage>",
       PAGE_START
       "<Path Name=\"a\"/> <Glyphs Name=\"b\"/><!-- c --><Path Name=\"d\"><Path.Fill/></Path>"
       "<Path Name=\"after\"/></FixedPage>"},
      {"the first Choice the engine reads wins over later ones and the Fallback",
       PAGE_START
       "<mc:AlternateContent><mc:Choice Requires=\"x\"><Path Name=\"1\"/><Path Name=\"2\"/>"
       "</mc:Choice><mc:Choice Requires=\"x\"><Path Name=\"3\"/></mc:Choice>"
       "<mc:Fallback><Path Name=\"4\"/></mc:Fallback></mc:AlternateContent></FixedPage>",
       PAGE_START "<Path Name=\"1\"/><Path Name=\"2\"/></FixedPage>"},
      {"every required prefix must be read; an undeclared one is not",
       PAGE_START
       "<mc:AlternateContent><mc:Choice Requires=\"x v9\"><Path Name=\"1\"/></mc:Choice>"
       "<mc:Choice Requires=\"nowhere\"><Path Name=\"2\"/></mc:Choice>"
       "<mc:Choice Requires=\"\"><Path Name=\"3\"/></mc:Choice><mc:Choice><Path Name=\"4\"/>"
       "</mc:Choice><mc:Choice Requires=\" x \t\"><Path Name=\"5\"/></mc:Choice>"
       "</mc:AlternateContent></FixedPage>",
       PAGE_START "<Path Name=\"5\"/></FixedPage>"},
      {"a prefix counts by its namespace: another prefix, declared on the Choice itself",
       "<FixedPage xmlns:compat=\"" MC "\">"
       "<compat:AlternateContent><compat:Choice Requires=\"p\" xmlns:p=\"" XPS "\">"
       "<Path Name=\"1\"/></compat:Choice><compat:Fallback><Path Name=\"2\"/></compat:Fallback>"
       "</compat:AlternateContent></FixedPage>",
       "<FixedPage xmlns:compat=\"" MC "\"><Path Name=\"1\"/></FixedPage>"},
      {"mc bound to another namespace is no markup compatibility",
       "<FixedPage xmlns:c=\"" MC "\" xmlns:mc=\"urn:other\"><mc:AlternateContent>"
       "<mc:Fallback><Path/></mc:Fallback></mc:AlternateContent></FixedPage>",
       nullptr},
      {"references in a namespace name are read",
       "<FixedPage xmlns:mc=\"" MC
       "\" xmlns:y=\"&#x68;ttp://schemas.microsoft.com/xps/2005&#47;06\">"
       "<mc:AlternateContent><mc:Choice Requires=\"y\"><Path Name=\"1\"/></mc:Choice>"
       "<mc:Fallback/></mc:AlternateContent></FixedPage>",
       "<FixedPage xmlns:mc=\"" MC
       "\" xmlns:y=\"&#x68;ttp://schemas.microsoft.com/xps/2005&#47;06\">"
       "<Path Name=\"1\"/></FixedPage>"},
      {"nested, inside a canvas and a resource dictionary",
       PAGE_START
       "<Canvas><Canvas.Resources><ResourceDictionary><mc:AlternateContent><mc:Fallback>"
       "<SolidColorBrush x:Key=\"k\" Color=\"#FF00FF00\"/></mc:Fallback></mc:AlternateContent>"
       "</ResourceDictionary></Canvas.Resources><mc:AlternateContent>"
       "<mc:Choice Requires=\"v9\"/><mc:Fallback><Path Name=\"1\"/><mc:AlternateContent>"
       "<mc:Choice Requires=\"x\"><Path Name=\"2\"/></mc:Choice></mc:AlternateContent>"
       "<Path Name=\"3\"/></mc:Fallback></mc:AlternateContent></Canvas></FixedPage>",
       PAGE_START "<Canvas><Canvas.Resources><ResourceDictionary><SolidColorBrush x:Key=\"k\" "
                  "Color=\"#FF00FF00\"/></ResourceDictionary></Canvas.Resources><Path Name=\"1\"/>"
                  "<Path Name=\"2\"/><Path Name=\"3\"/></Canvas></FixedPage>"},
      {"an empty Choice chosen draws nothing; nothing chosen draws nothing",
       PAGE_START
       "<mc:AlternateContent><mc:Choice Requires=\"x\"/><mc:Fallback><Path/></mc:Fallback>"
       "</mc:AlternateContent><mc:AlternateContent><mc:Choice Requires=\"v9\"><Path/>"
       "</mc:Choice></mc:AlternateContent><Path Name=\"end\"/></FixedPage>",
       PAGE_START "<Path Name=\"end\"/></FixedPage>"},
      {"markup inside an alternate that is neither Choice nor Fallback is not read",
       PAGE_START "<mc:AlternateContent>text<Path Name=\"stray\"/><![CDATA[<Path/>]]><?pi?>"
                  "<mc:Fallback><Path Name=\"1\" Data=\"a>b\"/></mc:Fallback></mc:AlternateContent>"
                  "</FixedPage>",
       PAGE_START "<Path Name=\"1\" Data=\"a>b\"/></FixedPage>"},
      {"ignorable elements go with their content, ignorable attributes go",
       "<FixedPage" DECL " mc:Ignorable=\"v9\"><v9:Path Name=\"1\"><Path/></v9:Path>"
       "<v9:Empty/><Path Name=\"2\" v9:Fill=\"#FFFF0000\" Fill=\"#FF0000FF\"/></FixedPage>",
       "<FixedPage" DECL " mc:Ignorable=\"v9\"><Path Name=\"2\" Fill=\"#FF0000FF\"/></FixedPage>"},
      {"ignorable is for the element and what it holds; a namespace the engine reads stays",
       PAGE_START "<Canvas mc:Ignorable=\"v9 x\"><v9:Path/><x:Path Name=\"1\"/></Canvas>"
                  "<v9:Path Name=\"2\"/></FixedPage>",
       PAGE_START "<Canvas mc:Ignorable=\"v9 x\"><x:Path Name=\"1\"/></Canvas><v9:Path Name=\"2\"/>"
                  "</FixedPage>"},
      {"ProcessContent keeps the children of an ignored element",
       "<FixedPage" DECL " mc:Ignorable=\"v9\" mc:ProcessContent=\"v9:Group\">"
       "<v9:Group><Path Name=\"1\"/><v9:Path/></v9:Group><v9:Other><Path/></v9:Other>"
       "</FixedPage>",
       "<FixedPage" DECL " mc:Ignorable=\"v9\" mc:ProcessContent=\"v9:Group\">"
       "<Path Name=\"1\"/></FixedPage>"},
      {"not well formed: left to the reader", PAGE_START "<mc:AlternateContent><Path>", nullptr},
      {"an end tag that does not match", PAGE_START "<Canvas></Path></FixedPage>", nullptr},
      {"an unterminated attribute", PAGE_START "<Path Data=\"M 0,0/></FixedPage>", nullptr},
      {"a document type", "<!DOCTYPE x>" PAGE_START "</FixedPage>", nullptr},
  };
  // SCOPED_TRACE labels any failure with the case's what, since all cases share one loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> got = resolveMarkupCompatibility(c.in);
    if (!c.out) {
      // The streamed *got is evaluated only when the expectation fails, which is exactly when got
      // holds a value, so it never dereferences an empty optional.
      EXPECT_FALSE(got.has_value()) << *got;
      continue;
    }
    // ASSERT ends the whole test on failure, so the cases after this one are not checked.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.out);
  }
}

std::string utf16(const std::string& ascii, bool bigEndian) {
  // The byte-order mark comes first, as isUtf16 inspects only the first two bytes.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // Widening pads each char with a zero byte, which gives the right code unit only for ASCII
  // input; anything else is spliced in afterwards as raw units.
  for (const char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}

// Pages may be UTF-16; resolved, they are UTF-8, with what lies outside ASCII kept.
TEST(MarkupCompatibility, Utf16PartsBecomeUtf8) {
  // "@" marks the spot where characters that utf16() cannot widen are spliced in afterwards.
  const std::string in = PAGE_START
      "<mc:AlternateContent><mc:Fallback><Glyphs UnicodeString=\"@\"/></mc:Fallback>"
      "</mc:AlternateContent></FixedPage>";
  // UTF-8 of the two characters named below, in place of "@".
  const std::string want =
      PAGE_START "<Glyphs UnicodeString=\"\xC3\xA9\xF0\x9F\x98\x80\"/></FixedPage>";
  for (const bool bigEndian : {false, true}) {
    // The search for the widened compatibility name must succeed in either byte order.
    std::string part = utf16(in, bigEndian);
    // "@" becomes U+00E9 and U+1F600 (a surrogate pair).
    const size_t at = part.find(bigEndian ? std::string("\0@", 2) : std::string("@\0", 2));
    ASSERT_NE(at, std::string::npos);
    // Three code units: U+00E9 and then the high and low surrogates, in the part's own byte order.
    const std::string wide = bigEndian ? std::string("\x00\xE9\xD8\x3D\xDE\x00", 6)
                                       : std::string("\xE9\x00\x3D\xD8\x00\xDE", 6);
    // Two bytes become six, so the length stays even and passes utf16ToUtf8's first check.
    part.replace(at, 2, wide);
    const std::optional<std::string> got = resolveMarkupCompatibility(part);
    ASSERT_TRUE(got.has_value()) << bigEndian;
    EXPECT_EQ(*got, want) << bigEndian;
  }
  // Without markup compatibility, or not valid UTF-16 (a lone surrogate, an odd length),
  // the part is read as it is.
  EXPECT_FALSE(resolveMarkupCompatibility(utf16("<FixedPage/>", false)));
  std::string lone = utf16(in, false);
  // Little-endian unit 0xD800 is a high surrogate followed by the unit for '"', which is not a low
  // one, so utf16ToUtf8 returns false.
  lone.replace(lone.find(std::string("@\0", 2)), 2, std::string("\x00\xD8", 2));
  EXPECT_FALSE(resolveMarkupCompatibility(lone));
  // One extra byte makes the size odd, and utf16ToUtf8 rejects it before decoding.
  EXPECT_FALSE(resolveMarkupCompatibility(utf16(in, false) + "x"));
}

// A hostile page nests far deeper than any page is drawn: it is left to the reader, which
// refuses it, without the resolver holding a frame for every level.
TEST(MarkupCompatibility, NestingIsBounded) {
  // The frames held are the root, depth Canvases, the AlternateContent and the Fallback; the Path
  // is self-closing and pushes none.
  auto nested = [](int depth) {
    std::string s = PAGE_START;
    for (int i = 0; i < depth; ++i) s += "<Canvas>";
    s += "<mc:AlternateContent><mc:Fallback><Path/></mc:Fallback></mc:AlternateContent>";
    for (int i = 0; i < depth; ++i) s += "</Canvas>";
    return s + "</FixedPage>";
  };
  // 5000 levels come to 5002 frames, under the resolver's limit of 10000, so the part is still
  // resolved.
  const std::optional<std::string> deep = resolveMarkupCompatibility(nested(5000));
  ASSERT_TRUE(deep.has_value());
  // Once the AlternateContent and Fallback tags are cut, the innermost Canvas holds the Path
  // directly.
  EXPECT_NE(deep->find("<Canvas><Path/></Canvas>"), std::string::npos);
  // Past 10000 open elements startTag returns false, so run() fails and the function returns
  // nothing instead of holding 200000 frames.
  EXPECT_FALSE(resolveMarkupCompatibility(nested(200000)));
}

}  // namespace
}  // namespace paxodor::engine
