/*
 * Finds the first <FixedPage tag and reads its Width and Height from the name="value" pairs that
 * follow, stopping at > or /. Any other attribute is skipped, and broken syntax returns false.
 * Success needs both values to parse fully as numbers strictly between 0 and 1e6.
 */
#include "engine/fixed_page.h"

#include <cstdlib>
#include <string>

namespace paxodor::engine {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool readFixedPageSize(std::string_view markup, float& width, float& height) {
  size_t pos = markup.find("<FixedPage");
  if (pos == std::string_view::npos) return false;
  // Skips the 10 characters of <FixedPage; requiring a space after it rejects a longer tag name
  // such as <FixedPageX.
  pos += 10;
  if (pos >= markup.size() || !isSpace(markup[pos])) return false;
  bool haveWidth = false, haveHeight = false;
  while (pos < markup.size()) {
    while (pos < markup.size() && isSpace(markup[pos])) ++pos;
    if (pos >= markup.size() || markup[pos] == '>' || markup[pos] == '/') break;
    const size_t nameStart = pos;
    while (pos < markup.size() && markup[pos] != '=' && !isSpace(markup[pos])) ++pos;
    const std::string_view name = markup.substr(nameStart, pos - nameStart);
    while (pos < markup.size() && isSpace(markup[pos])) ++pos;
    if (pos >= markup.size() || markup[pos] != '=') return false;
    ++pos;
    while (pos < markup.size() && isSpace(markup[pos])) ++pos;
    if (pos >= markup.size() || (markup[pos] != '"' && markup[pos] != '\'')) return false;
    const char quote = markup[pos++];
    const size_t end = markup.find(quote, pos);
    if (end == std::string_view::npos) return false;
    const std::string value(markup.substr(pos, end - pos));
    pos = end + 1;
    char* stop = nullptr;
    const float v = std::strtof(value.c_str(), &stop);
    // For example, 612 or 793.7 pass, while 612px, an empty value, 0 and negatives fail.
    const bool number = !value.empty() && stop == value.c_str() + value.size() && v > 0 && v < 1e6f;
    // A repeated attribute replaces the earlier one, whether it is valid or not.
    if (name == "Width") haveWidth = number, width = v;
    if (name == "Height") haveHeight = number, height = v;
  }
  return haveWidth && haveHeight;
}

}  // namespace paxodor::engine
