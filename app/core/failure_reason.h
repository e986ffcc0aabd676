#pragma once

#include <string>
#include <string_view>

namespace paxodor {

// The short texts that say why a row failed or was skipped, as the list shows them.

// `text` as one line the list can show: control characters become spaces, blanks at
// both ends go, and a text longer than kMaxReason bytes is cut (at a character
// boundary) and ends with "...".
inline constexpr size_t kMaxReason = 300;
std::string oneLine(std::string_view text);

// An engine message about one input ("<input>: what went wrong") without that input's
// path, for the input's own row; any other message as it is.
std::string withoutInputPrefix(std::string_view message, std::string_view input);

// Why a file that was listed cannot be read now ("No such file or directory", ...).
std::string unreadableInputReason(const std::string& path);

// The folder that `outputPath` goes into, "." for a bare name.
std::string outputFolderOf(const std::string& outputPath);

// Why the folder that `outputPath` goes into cannot take it: created when missing, then
// tested for writing. Empty when it can.
std::string outputFolderProblem(const std::string& outputPath);

}  // namespace paxodor
