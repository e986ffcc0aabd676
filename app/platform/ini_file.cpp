/*
 * Parses INI text into a list of lines that each keep their raw text, so saving writes back
 * comments, blank lines, order, a leading BOM and the line-break style. Only the keys that were
 * set change. Section and key lookups scan the lines and ignore ASCII case. find, getString and
 * getInt read a key's value, and set and setInt rewrite a key's line or insert a new one. saveAs
 * writes the whole text to a temporary file beside the target and then renames it over the target.
 */
#include "app/platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace paxodor {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  // Only space, tab, CR and LF count as blanks.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only; bytes at or above 128 must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view stripQuotes(std::string_view v) {
  // Only a matching pair of the same quote mark is stripped: "a' stays as it is, and a lone " is
  // too short to strip.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A value is written so that reading gives it back: line breaks would start new lines of
// the file (and could forge keys), so they become blanks; blanks at either end and a
// pair of outer quotes would be stripped on reading, so such a value is quoted.
std::string encodeValue(std::string_view value) {
  std::string v(value);
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // Example: " a" trims to a shorter text and is written as "\" a\""; 'x' would lose its quotes on
  // reading, so it is written as "'x'" and reads back as 'x'; "a\nb=c" becomes "a b=c".
  const bool needsQuotes = !v.empty() && (trim(v).size() != v.size() || stripQuotes(v) != v);
  return needsQuotes ? '"' + v + '"' : v;
}

std::string errnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

IniFile IniFile::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  // A missing or unreadable file parses as empty text but keeps the path, so a later save creates
  // the file.
  if (in) buffer << in.rdbuf();
  IniFile file = parse(buffer.str());
  file.path_ = path;
  return file;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile file;
  if (text.substr(0, kBom.size()) == kBom) {
    file.bom_ = true;
    text.remove_prefix(kBom.size());
  }
  // One CRLF anywhere makes serialize end every line with CRLF.
  file.crlf_ = text.find("\r\n") != std::string_view::npos;
  std::string current;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A last line without a newline is still taken, and text ending in '\n' adds no empty line at
    // the end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    Line line;
    line.raw = std::string(raw);
    const std::string_view t = trim(raw);
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      line.isSection = true;
      // "[Set]" gives close = 4 and substr(1, 3) = "Set"; an unclosed "[Set" takes the rest,
      // giving "Set" too.
      line.section =
          std::string(trim(t.substr(1, close == std::string_view::npos ? close : close - 1)));
      current = line.section;
    } else if (!t.empty() && t.front() != ';' && t.find('=') != std::string_view::npos) {
      line.isKey = true;
      line.section = current;
      line.key = std::string(trim(t.substr(0, t.find('='))));
    }
    file.lines_.push_back(std::move(line));
  }
  return file;
}

int IniFile::findSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].isSection && equalNoCase(lines_[i].section, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::findKey(std::string_view section, std::string_view key) const {
  // Keys before the first section header belong to no section and are never found.
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.isSection) {
      // Every header resets the flag, so keys under repeated headers of the same name are searched
      // too, and the first match wins.
      inSection = equalNoCase(line.section, section);
    } else if (inSection && line.isKey && equalNoCase(line.key, key)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
  const int i = findKey(section, key);
  if (i < 0) return std::nullopt;
  const std::string& raw = lines_[i].raw;
  // The value starts after the first '=', so a = "x=1" reads as x=1.
  return std::string(stripQuotes(trim(std::string_view(raw).substr(raw.find('=') + 1))));
}

std::string IniFile::getString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
  auto value = find(section, key);
  // An empty value falls back just as a missing key does.
  if (!value || value->empty()) return std::string(fallback);
  return *value;
}

int IniFile::parseInt(std::string_view text, int fallback) {
  text = trim(text);
  if (text.empty()) return fallback;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // The loop stops just past INT_MAX + 1 so the long long never overflows. "-2147483648" gives
    // exactly INT_MIN, "99999999999" gives INT_MAX, "12abc" gives 12, and "abc" gives 0, not the
    // fallback.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int IniFile::getInt(std::string_view section, std::string_view key, int fallback) const {
  auto value = find(section, key);
  if (!value) return fallback;
  return parseInt(*value, fallback);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string text = encodeValue(value);
  const int existing = findKey(section, key);
  if (existing >= 0) {
    Line& line = lines_[existing];
    // The key keeps the spelling stored in the file, while its old spacing and value are replaced.
    line.raw = line.key + "=" + text;
    return;
  }
  Line line;
  line.isKey = true;
  line.section = std::string(section);
  line.key = std::string(key);
  line.raw = line.key + "=" + text;

  const int header = findSection(section);
  // A missing section is added at the end of the file with its header.
  if (header < 0) {
    Line head;
    head.isSection = true;
    head.section = std::string(section);
    head.raw = "[" + head.section + "]";
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(line));
    return;
  }
  // After the last key of the section (or its header), ahead of any trailing blanks.
  size_t at = static_cast<size_t>(header) + 1;
  for (size_t i = at; i < lines_.size() && !lines_[i].isSection; ++i) {
    // Comment lines and keys move the insertion point forward, but blank lines do not, so blank
    // lines before the next header stay after the new key.
    if (lines_[i].isKey || !trim(lines_[i].raw).empty()) at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::setInt(std::string_view section, std::string_view key, int value) {
  set(section, key, std::to_string(value));
}

std::string IniFile::serialize() const {
  std::string out;
  if (bom_) out += kBom;
  // Every line gets a line break, the last one included.
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const Line& line : lines_) {
    out += line.raw;
    out += eol;
  }
  return out;
}

std::string IniFile::save() const { return saveAs(path_); }

std::string IniFile::saveAs(const std::string& path) const {
  if (path.empty()) return "no settings file path";
  // The temporary file sits in the target's folder so rename replaces the target without a partial
  // file ever showing; mkostemp fills in the Xs.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errnoText("cannot create a file beside", path);
  const std::string data = serialize();
  // Permissions are narrowed before any data is written.
  bool ok = fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A write cut short by a signal is retried, and a zero-byte write counts as failure so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  std::string error = ok ? "" : errnoText("cannot write", temp);
  // A close error is reported only when nothing failed before it, so the first error's text is
  // kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errnoText("cannot write", temp);
  }
  // The rename runs only after the data is synced and the file is closed, so the target holds
  // either the old text or the whole new text.
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errnoText("cannot replace", path);
  }
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) ::unlink(temp.c_str());
  // An empty text means the file was saved.
  return error;
}

}  // namespace paxodor
