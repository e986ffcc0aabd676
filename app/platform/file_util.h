#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace paxodor {

// Paths and small file helpers shared by the settings code, the file list, the worker and
// the About box. Folders handed out by these functions end with a '/'.
namespace file_util {

// The folder of the running program's real file (from /proc/self/exe), with a trailing
// '/'; empty when it cannot be found.
std::string executableDir();
// The base name of the running program's real file ("paxodor" for .../bin/paxodor).
std::string executableBaseName();
// The folder of the running program followed by `fileName`.
std::string modulePath(std::string_view fileName);

// The user's base folder for the default output folder: $HOME (else the password
// database's home folder) with a trailing '/'.
std::string baseFolder();
// "<base>My Doc/": the default output folder.
std::string defaultOutputFolder(std::string_view base);

// The settings file: ${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel/Paxodor/Profile.ini. A
// relative XDG_CONFIG_HOME is ignored, as the XDG rules say. The arguments are the two
// variables' values (empty when unset).
std::string settingsFilePath(std::string_view xdgConfigHome, std::string_view home);
// The same from the environment.
std::string settingsFilePath();

// Creates every folder of `path` that stands before a '/'; the part after the last '/'
// is not created, so "a/b/" creates a and b, "a/b/file.pdf" creates a and b. Folders
// that exist are fine. Returns true when the folder before the last '/' exists afterwards.
bool createDirectories(std::string_view path);

// True when `path` names a regular file that opens for reading. A folder, a missing file
// and anything that is not a regular file (a FIFO, a device) count as absent.
bool fileExists(std::string_view path);

// The size shown in the file list: trunc(bytes / 1024 + 0.9), so 102 bytes give 0 and
// 103 bytes give 1; 0 for a file that is not found.
uint64_t fileSizeKB(std::string_view path);
uint64_t sizeKBFromBytes(uint64_t bytes);

// True when `path` is absolute (starts with '/').
bool isAbsolute(std::string_view path);
// `folder` with a trailing '/' added when it has none (an empty folder stays empty).
std::string withTrailingSeparator(std::string_view folder);

}  // namespace file_util

}  // namespace paxodor
