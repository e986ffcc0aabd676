#include "writer/fonts/pw_resources.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "reader/report_error.h"
#include "writer/fonts/pw_font.h"
#include "writer/fonts/pw_glyph_list.h"

namespace paxodor {

namespace {

// Longest physical line; a longer one is read as several.
constexpr size_t kPhysicalLine = 1023;
// Longest glyph name an encoding file may give; longer names are no valid PDF names.
constexpr size_t kMaxGlyphName = 127;
// The environment variable and the default file name of the resource file.
constexpr const char* kResourceVariable = " ";
constexpr const char* kDefaultResourceFile = " ";
constexpr std::string_view kStoredCategories[] = {"FontOutline", "FontAFM", "Encoding", "FontPFM"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSpace(char c) { return isBlank(c) || c == '\v' || c == '\f'; }

std::string_view dropDotSlash(std::string_view text) {
  return text.starts_with("./") ? text.substr(2) : text;
}

// Physical and logical lines of the resource and encoding formats.
class LineReader {
 public:
  explicit LineReader(FILE* file) : file_(file) {}

  // The next physical line with its end of line, at most kPhysicalLine characters.
  std::optional<std::string> physical() {
    std::string line;
    int c;
    while (line.size() < kPhysicalLine && (c = std::getc(file_)) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }

  // The next non-empty logical line: comments cut, trailing blanks removed, lines ending
  // in a backslash joined with the next. skipCarriageReturn: a line that begins with CR
  // is skipped.
  std::optional<std::string> logical(bool skipCarriageReturn = false) {
    for (;;) {
      std::optional<std::string> line = physical();
      if (!line) return std::nullopt;
      if (skipCarriageReturn && line->front() == '\r') continue;
      std::string text = cut(*line);
      while (!text.empty() && text.back() == '\\') {
        text.pop_back();
        std::optional<std::string> next = physical();
        if (!next) break;
        const std::string more = cut(*next);
        if (more.empty()) break;
        text += more;
      }
      if (!text.empty()) return text;
    }
  }

 private:
  static std::string cut(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '%' && (i == 0 || line[i - 1] != '\\')) {
        line = line.substr(0, i);
        break;
      }
    }
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    return std::string(line);
  }

  FILE* file_;
};

PwResources& resources(PwContext* ctx) { return pw_font_state(ctx).resources; }

bool fontWarning(PwContext* ctx) { return pw_font_state(ctx).fontWarning != 0; }

// The separator of "key=value": the first "=" that is not the line's first character and
// not escaped by a backslash.
size_t separator(std::string_view line) {
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '=' && line[i - 1] != '\\') return i;
  }
  return std::string_view::npos;
}

// A cursor over one line in the manner of the scanf formats the encoding lines follow.
class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_).starts_with(word)) {
      at_ += word.size();
      return true;
    }
    return false;
  }
  // "%s": a run of non-space characters after any space.
  std::optional<std::string_view> word() {
    skipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
    if (at_ == start) return std::nullopt;
    return text_.substr(start, at_ - start);
  }
  std::string_view rest() const { return text_.substr(at_); }
  // "%x" and "%d": an optional sign and digits after any space. Values far outside what
  // the callers accept saturate instead of overflowing.
  std::optional<int64_t> number(int base) {
    skipSpace();
    bool negative = false;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
      negative = text_[at_] == '-';
      ++at_;
    }
    if (base == 16 && text_.substr(at_).starts_with("0x") && at_ + 2 < text_.size() &&
        digit(text_[at_ + 2], 16) >= 0) {
      at_ += 2;
    }
    int64_t value = 0;
    const size_t start = at_;
    for (int d; at_ < text_.size() && (d = digit(text_[at_], base)) >= 0; ++at_) {
      value = std::min<int64_t>(value * base + d, INT64_C(1) << 40);
    }
    if (at_ == start) return std::nullopt;
    return negative ? -value : value;
  }

 private:
  static int digit(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// "0x%x" at the very start of a line.
std::optional<int64_t> leadingHex(Scan& scan) {
  if (!scan.literal("0x")) return std::nullopt;
  return scan.number(16);
}

// The code after the first field: "0x%x" after any space, else "%d".
std::optional<int64_t> codeField(std::string_view rest) {
  Scan hex(rest);
  hex.skipSpace();
  if (hex.literal("0x")) {
    if (std::optional<int64_t> code = hex.number(16)) return code;
  }
  return Scan(rest).number(10);
}

bool isUnicodeForm(std::string_view firstLine) {
  Scan scan(firstLine);
  return leadingHex(scan).has_value();
}

// One line of an encoding file into the record; false when it fits neither format of its
// form or its code is not 0-255.
bool readEncodingLine(PwContext* ctx, std::string_view line, PwEncoding& encoding) {
  Scan scan(line);
  std::optional<int64_t> value;
  std::optional<std::string_view> name;
  if (encoding.hasUnicode) {
    value = leadingHex(scan);
    if (!value) return false;
  } else {
    name = scan.word();
    if (!name || name->size() > kMaxGlyphName) return false;
  }
  const std::optional<int64_t> code = codeField(scan.rest());
  if (!code || *code < 0 || *code > 255) return false;
  const auto slot = static_cast<size_t>(*code);
  if (!encoding.hasUnicode) {
    encoding.glyphNames[slot] = std::string(*name);
    return true;
  }
  const auto unicode = static_cast<uint16_t>(*value & 0xFFFF);
  encoding.unicode[slot] = unicode;
  const char* glyph = unicode ? pw_unicode_to_glyph_name(ctx, unicode) : nullptr;
  if (unicode && !glyph && fontWarning(ctx)) {
    reportWriterError(kPwRange, "no glyph name for U+%04X", unicode);
  }
  encoding.glyphNames[slot] = glyph ? glyph : "";
  return true;
}

// The lowest empty encoding slot, or -1.
int emptySlot(PwContext* ctx) {
  const PwFontState& state = pw_font_state(ctx);
  for (int slot = 0; slot < PW_ENCODING_SLOTS; ++slot) {
    if (!state.slots[static_cast<size_t>(slot)]) return slot;
  }
  return -1;
}

const PwResourceEntry* findEntry(const PwResources& lists, std::string_view category,
                                 std::string_view key) {
  for (const PwResourceCategory& c : lists.categories) {
    if (c.name != category) continue;
    for (const PwResourceEntry& e : c.entries) {
      if (e.key == key) return &e;
    }
    return nullptr;
  }
  return nullptr;
}

// The resource file's name; none when it is blank, since a blank name means that no
// resource file is configured, not a file of that name in the current folder.
std::optional<std::string> resourceFileName(PwContext* ctx) {
  std::string name;
  if (const char* variable = std::getenv(kResourceVariable)) {
    name = variable;
  } else if (!resources(ctx).fileName.empty()) {
    name = resources(ctx).fileName;
  } else {
    name = kDefaultResourceFile;
  }
  if (name.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  return name;
}

// Closes a file on every path out.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

void pw_add_resource(PwContext* ctx, const char* category, const char* key, const char* value,
                     const char* prefix) {
  if (!pw_valid(ctx) || !category || !key || !value) return;
  bool stored = false;
  for (std::string_view known : kStoredCategories) stored = stored || known == category;
  if (!stored) return;
  std::string_view v(value);
  std::string path;
  if (v.starts_with("=")) {
    path = dropDotSlash(v.substr(1));
  } else if (prefix && *prefix) {
    path = std::string(prefix) + "/" + std::string(v);
  } else {
    path = dropDotSlash(v);
  }
  PwResources& lists = resources(ctx);
  PwResourceCategory* target = nullptr;
  for (PwResourceCategory& c : lists.categories) {
    if (c.name == category) target = &c;
  }
  if (!target) target = &lists.categories.emplace_back(PwResourceCategory{category, {}});
  target->entries.push_back(PwResourceEntry{key, std::move(path)});
}

void pw_parse_resource_file(PwContext* ctx, FILE* file) {
  if (!pw_valid(ctx) || !file) return;
  LineReader reader(file);
  for (;;) {
    std::optional<std::string> line = reader.physical();
    if (!line) return;
    if (line->front() == '.') break;
  }
  std::string prefix;
  while (std::optional<std::string> line = reader.logical()) {
    if (line->front() == '/') {
      prefix = dropDotSlash(std::string_view(*line).substr(1));
      continue;
    }
    const std::string category = *line;
    for (;;) {
      std::optional<std::string> entry = reader.logical();
      if (!entry) return;
      if (entry->front() == '.') break;
      const size_t eq = separator(*entry);
      if (eq == std::string::npos) continue;
      const std::string key = entry->substr(0, eq);
      pw_add_resource(ctx, category.c_str(), key.c_str(), entry->c_str() + eq + 1, prefix.c_str());
    }
  }
}

void pw_read_resource_file(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  PwResources& lists = resources(ctx);
  if (lists.fileRead) return;
  lists.fileRead = true;
  const std::optional<std::string> name = resourceFileName(ctx);
  File file(name ? std::fopen(name->c_str(), "r") : nullptr);
  if (!file) {
    if (fontWarning(ctx)) reportWriterError(kPwOutput, "%s", name ? name->c_str() : "");
    return;
  }
  pw_parse_resource_file(ctx, file.get());
}

const char* pw_find_resource(PwContext* ctx, const char* category, const char* key, int readFile) {
  if (!pw_valid(ctx) || !category || !key) return nullptr;
  PwResources& lists = resources(ctx);
  if (readFile && lists.categories.empty() && !lists.fileRead) pw_read_resource_file(ctx);
  if (const PwResourceEntry* e = findEntry(lists, category, key)) return e->path.c_str();
  if (!readFile) return nullptr;
  if (!lists.fileRead) {
    pw_read_resource_file(ctx);
    if (const PwResourceEntry* e = findEntry(lists, category, key)) return e->path.c_str();
  }
  if (fontWarning(ctx)) reportWriterError(kPwInternal, "%s", category);
  return nullptr;
}

void pw_free_resources(PwContext* ctx) {
  if (!pw_valid(ctx)) return;
  resources(ctx).categories.clear();
}

std::unique_ptr<PwEncoding> pw_parse_encoding_file(PwContext* ctx, FILE* file, const char* name,
                                                   const char* path) {
  if (!pw_valid(ctx) || !file) return nullptr;
  auto encoding = std::make_unique<PwEncoding>();
  encoding->keyword = name ? name : "";
  LineReader reader(file);
  int number = 0;
  while (std::optional<std::string> line = reader.logical(true)) {
    ++number;
    if (number == 1) encoding->hasUnicode = isUnicodeForm(*line);
    if (!readEncodingLine(ctx, *line, *encoding)) {
      if (fontWarning(ctx)) reportWriterError(kPwOutput, "line %d of %s", number, path);
      return nullptr;
    }
  }
  return encoding;
}

int pw_read_encoding_file(PwContext* ctx, const char* path, const char* name) {
  if (!pw_valid(ctx) || !path || !name) return -3;
  const int slot = emptySlot(ctx);
  if (slot < 0) {
    if (fontWarning(ctx)) reportWriterError(kPwInternal, "no free encoding slot");
    return -3;
  }
  File file(std::fopen(path, "r"));
  if (!file) {
    if (fontWarning(ctx)) reportWriterError(kPwOutput, "%s", path);
    return -3;
  }
  std::unique_ptr<PwEncoding> encoding = pw_parse_encoding_file(ctx, file.get(), name, path);
  if (!encoding) return -3;
  pw_font_state(ctx).slots[static_cast<size_t>(slot)] = encoding.release();
  return slot;
}

}  // namespace paxodor
