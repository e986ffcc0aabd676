#pragma once

#include <string_view>

namespace paxodor::engine {

// The Width and Height attributes of the start tag of a FixedPage (in XPS units, 1/96
// inch), read from the first bytes of the page part; false when they are not there or
// not positive numbers.
bool readFixedPageSize(std::string_view markup, float& width, float& height);

}  // namespace paxodor::engine
