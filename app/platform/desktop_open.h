#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace paxodor {

// Opening things with the user's desktop, never through a shell: the opener program
// (xdg-open) is started directly with the target as its single argument.
namespace desktop {

// Called, on a thread of its own, with why the opener failed after it had started
// ("no application is set up to open it", ...).
using OpenFailed = std::function<void(const std::string& reason)>;

// Opens an existing file or folder (an absolute path) with its default application.
// Returns an empty text when the opener started, else why nothing could be opened (the
// path is not absolute or does not exist, the opener is missing). When the opener then
// ends with a failure within kVerdictSeconds, `failedLater` is told why; an opener that
// runs longer is serving the application it started, and its end says nothing more.
std::string openPath(std::string_view path, OpenFailed failedLater = {});

// Opens an http or https address in the default browser; other schemes are refused.
std::string openUrl(std::string_view url, OpenFailed failedLater = {});

inline constexpr int kVerdictSeconds = 20;

// What an opener's exit status means for the user (for a status other than 0).
std::string openerFailure(int waitStatus);

}  // namespace desktop

}  // namespace paxodor
