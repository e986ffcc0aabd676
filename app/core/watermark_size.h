#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/settings.h"

namespace paxodor {

// The watermark's font size in points. Below 1 the stamp is drawn at no size at all:
// nobody sees it, yet the row would say "Succeed". The Watermark page takes only a whole
// number from 1 up; a settings file edited by hand may still give less, and then no row
// is converted.
inline constexpr const char* kWatermarkSizeRule = "Size must be a whole number from 1 up.";

// The Size field's text as a size: decimal digits only (blanks around them allowed, as the
// settings file drops them), from 1 to the largest int. Nothing for any other text.
std::optional<int> typedWatermarkSize(std::string_view typed);

// Why no row may be converted with this watermark, or empty: with the watermark on, a size
// below 1. The size is the settings file's fsize as its integer rule reads it, so "12abc"
// is 12 and goes through, while "abc", "0" and "-5" do not.
std::string watermarkProblem(const WatermarkSettings& watermark);

}  // namespace paxodor
