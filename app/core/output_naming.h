#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/core/settings.h"

namespace paxodor {

// How each row's output file is named, and the policy for outputs that exist already.

// A path split as the runtime's splitter does it: the folder up to and including the
// last '/', the name, and the extension from the last '.' of the file name (".xps").
struct SplitPath {
  std::string folder;
  std::string name;
  std::string extension;
};
SplitPath splitPath(std::string_view path);

// The output of one row in a one-PDF-per-file mode: "<outputFolder><name>.pdf" or
// "<input's folder><name>.pdf"; only the last extension is replaced. (The combined mode
// writes the output file as set.)
std::string outputPathForRow(OutputMode mode, std::string_view input,
                             std::string_view outputFolder);

using ExistsCheck = std::function<bool(const std::string&)>;

// `path` when it does not exist, else the first of "<folder><name>_001<ext>", "_002", ...
// that does not (from 1,000 on the number has four digits). Empty only when every
// candidate up to 2^32 exists.
std::string makeUniqueOutputName(std::string_view path, const ExistsCheck& exists);

}  // namespace paxodor
