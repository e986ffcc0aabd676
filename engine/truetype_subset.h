#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace paxodor::engine {

// A TrueType font with the outlines of every glyph not in `keep` emptied (glyph ids
// stay the same, so the PDF's Identity encoding still holds), composite glyphs kept
// with their parts, and the tables a PDF renderer does not read dropped. Nothing when
// the data is not a TrueType font with glyph outlines we understand.
std::optional<std::vector<uint8_t>> subsetTrueType(std::span<const uint8_t> font,
                                                   const std::set<uint16_t>& keep);

}  // namespace paxodor::engine
