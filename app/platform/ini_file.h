#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paxodor {

// A private-profile file (sections of key=value lines) read and written with the rules
// the program's settings files have always followed, so that a file written on Windows
// reads the same here: section and key names compare without regard to case, blanks
// around names and values are trimmed, one pair of matching quotes around a value is
// stripped, integers are an optional sign and the leading digits. Lines that are not
// sections or keys (comments, blanks, anything else) are kept as they were, as are a
// UTF-8 byte-order mark and CRLF line ends.
//
// Reading never fails: a missing or unreadable file is an empty profile. Writing goes to a
// temporary file in the same folder, mode 0600, renamed into place, so a reader never
// sees a half-written file and a failed write leaves the old file intact.
class IniFile {
 public:
  IniFile() = default;

  // Loads `path`; a missing or unreadable file gives an empty profile bound to `path`.
  static IniFile load(const std::string& path);
  // Parses `text` as the contents of a profile (for tests and in-memory use).
  static IniFile parse(std::string_view text);

  const std::string& path() const { return path_; }

  // The value of `key` in `section` after trimming and quote stripping, or nothing when
  // the key is absent. The first occurrence wins, as with the Windows functions.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  // `find`, with `fallback` for a missing key or an empty value.
  std::string getString(std::string_view section, std::string_view key,
                        std::string_view fallback) const;
  // The profile integer read: `fallback` for a missing key or an empty value; otherwise
  // an optional sign and the leading decimal digits (none gives 0), saturated to int.
  int getInt(std::string_view section, std::string_view key, int fallback) const;

  // Sets `key` in `section`: an existing key keeps its place, a new key goes at the end
  // of its section, a new section at the end of the file.
  void set(std::string_view section, std::string_view key, std::string_view value);
  void setInt(std::string_view section, std::string_view key, int value);

  // The whole profile as it would be written.
  std::string serialize() const;
  // Writes atomically to path(); returns an empty string on success, else why it failed.
  std::string save() const;
  std::string saveAs(const std::string& path) const;

  // The integer reading rule on its own.
  static int parseInt(std::string_view text, int fallback);

 private:
  struct Line {
    std::string raw;      // the line as read, without its line end
    std::string section;  // set on section header lines
    std::string key;      // set on key lines
    bool isSection = false;
    bool isKey = false;
  };

  int findSection(std::string_view section) const;
  int findKey(std::string_view section, std::string_view key) const;

  std::string path_;
  std::vector<Line> lines_;
  bool bom_ = false;
  bool crlf_ = false;
};

}  // namespace paxodor
