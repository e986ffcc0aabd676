/*
 * Checks watermark font sizes. One function turns the Size field's text into a positive int, and
 * the other gives the reason to stop when a stored size is below 1 while the watermark is on.
 */
#include "app/core/watermark_size.h"

#include <climits>

namespace paxodor {

std::optional<int> typedWatermarkSize(std::string_view typed) {
  const size_t first = typed.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  typed = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  long long value = 0;
  for (const char c : typed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The check runs after each digit, so the value stays below INT_MAX*10+10 and the long long
    // cannot overflow. For example, "2147483648" stops here.
    if (value > INT_MAX) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<int>(value);
}

std::string watermarkProblem(const WatermarkSettings& watermark) {
  if (watermark.use != 1 || watermark.fontSize >= 1) return {};
  return "the watermark size (fsize) must be a whole number from 1 up; it reads as " +
         std::to_string(watermark.fontSize);
}

}  // namespace paxodor
