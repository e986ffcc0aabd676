#pragma once

#include <string_view>

namespace paxodor {

// Opening things with the user's desktop, never through a shell: the handler program is
// started directly with the target as its single argument.
namespace desktop {

// Opens an existing file or folder (an absolute path) with its default application.
// Returns false when the path is not absolute, does not exist, or the opener cannot be
// started; the caller does not report it.
bool openPath(std::string_view path);

// Opens an http or https address in the default browser; other schemes are refused.
bool openUrl(std::string_view url);

}  // namespace desktop

}  // namespace paxodor
