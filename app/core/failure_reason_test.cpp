/*
 * Checks oneLine's flattening and cut, and withoutInputPrefix's exact-prefix rule, against
 * expected strings.
 */
#include "app/core/failure_reason.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

TEST(FailureReasonTest, OneLineForTheList) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // Three bytes over kMaxReason, with the cut position landing inside the three-byte character.
  const std::string longText = std::string(kMaxReason - 4, 'a') + euro + "tail";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"  page 3:\tbad\r\nstream\x7F ", "page 3: bad  stream"},
      {"\n\n", ""},
      {std::string(kMaxReason, 'x'), std::string(kMaxReason, 'x')},
      // Cut before the character that does not fit whole.
      {longText, std::string(kMaxReason - 4, 'a') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(oneLine(c.in), c.out) << c.in;
}

TEST(FailureReasonTest, AnInputsOwnMessageDropsItsPath) {
  EXPECT_EQ(withoutInputPrefix("/in/a.xps: not a zip archive", "/in/a.xps"), "not a zip archive");
  EXPECT_EQ(withoutInputPrefix("/in/a.xps: not a zip archive", "/in/b.xps"),
            "/in/a.xps: not a zip archive");
  // The path is a prefix here but is followed by "x:" instead of ": ".
  EXPECT_EQ(withoutInputPrefix("/in/a.xpsx: x", "/in/a.xps"), "/in/a.xpsx: x");
  EXPECT_EQ(withoutInputPrefix("cannot write /o/a.pdf", "/in/a.xps"), "cannot write /o/a.pdf");
  // Exactly the path plus ": " leaves nothing after it, so the message stays whole.
  EXPECT_EQ(withoutInputPrefix("/in/a.xps: ", "/in/a.xps"), "/in/a.xps: ");
}

}  // namespace
}  // namespace paxodor
