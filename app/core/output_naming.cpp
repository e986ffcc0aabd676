/*
 * Derives output names from input paths: splitPath cuts at the last '/' and the file name's last
 * '.', outputPathForRow puts the name with ".pdf" into the chosen folder, and makeUniqueOutputName
 * numbers the name until the callback reports it free.
 */
#include "app/core/output_naming.h"

#include <cstdint>
#include <cstdio>

#include "app/platform/file_util.h"

namespace paxodor {

SplitPath splitPath(std::string_view path) {
  SplitPath out;
  const size_t slash = path.rfind('/');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    out.folder = std::string(path.substr(0, slash + 1));
    file = path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    out.name = std::string(file);
  } else {
    out.name = std::string(file.substr(0, dot));
    // Example: "/in/a.tar.xps" gives "/in/", "a.tar" and ".xps"; ".xps" alone gives an empty name.
    out.extension = std::string(file.substr(dot));
  }
  return out;
}

std::string outputPathForRow(OutputMode mode, std::string_view input,
                             std::string_view outputFolder) {
  const SplitPath in = splitPath(input);
  const std::string folder = mode == OutputMode::OutputToSourceFolder
                                 ? in.folder
                                 : file_util::withTrailingSeparator(outputFolder);
  return folder + in.name + ".pdf";
}

std::string makeUniqueOutputName(std::string_view path, const ExistsCheck& exists) {
  const std::string original(path);
  if (!exists(original)) return original;
  const SplitPath parts = splitPath(path);
  for (uint64_t n = 1; n <= UINT32_MAX; ++n) {
    char number[24];
    // "%03llu" pads to at least three digits: 1 gives "_001", 1000 gives "_1000"; the 64-bit
    // counter lets n <= UINT32_MAX end without wrapping.
    std::snprintf(number, sizeof number, "_%03llu", static_cast<unsigned long long>(n));
    std::string candidate = parts.folder + parts.name + number + parts.extension;
    if (!exists(candidate)) return candidate;
  }
  return {};
}

}  // namespace paxodor
