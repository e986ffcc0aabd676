#include "stamp/stamp_macros.h"

#include <algorithm>
#include <string>

#include "reader/config/unicode_encoding_map.h"
#include "writer/pw_info.h"

namespace paxodor {

namespace {

// Numbers read from a text saturate here rather than overflow.
constexpr int64_t kNumberLimit = 1000000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value as decimal text, zero-filled to at least width characters; a minus sign
// counts within the width.
std::string padded(int64_t value, size_t width) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  const size_t used = digits.size() + (negative ? 1 : 0);
  if (used < width) digits.insert(0, width - used, '0');
  return negative ? "-" + digits : digits;
}

// Digits from text[i]: their value (saturated) and i moved past them.
int64_t readDigits(std::string_view text, size_t& i) {
  int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kNumberLimit);
  }
  return value;
}

// The decimal conversion of a C text: white space skipped, an optional sign, digits.
int64_t leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const int64_t value = readDigits(text, i);
  return negative ? -value : value;
}

bool isFieldDelimiter(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

// out grows up to its limit and no further.
class BoundedOutput {
 public:
  BoundedOutput(PwString& out, size_t limit) : out_(out), limit_(limit) {}
  void append(std::string_view text) {
    const size_t room = limit_ > out_.size() ? limit_ - out_.size() : 0;
    out_.append(text.substr(0, std::min(room, text.size())));
  }
  void append(char c) { append(std::string_view(&c, 1)); }

 private:
  PwString& out_;
  size_t limit_;
};

// The \P forms; i is at the P and is left at the macro's last character.
std::string pageMacro(std::string_view text, size_t& i, int64_t page) {
  const auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
  const char first = at(i + 1);
  if (first == '+' || first == '-') {
    size_t k = i + 2;
    const int64_t n = readDigits(text, k);
    i = k - 1;
    return std::to_string(first == '+' ? page + n : page - n);
  }
  const char sign = at(i + 2);
  if (first >= '1' && first <= '9' && (sign == '+' || sign == '-')) {
    size_t k = i + 3;
    const int64_t n = readDigits(text, k);
    i = k - 1;
    return padded(sign == '+' ? page + n : page - n, static_cast<size_t>(first - '0'));
  }
  const int64_t n = leadingNumber(text.substr(i + 1));
  size_t k = i + 1;
  readDigits(text, k);
  i = k - 1;
  return std::to_string(page + n);
}

// An entry as stamp texts take it: one held as a UTF-16BE text string (as non-ASCII
// entries are) comes back in UTF-8, the host's code page, a lone surrogate as '?'.
std::string infoText(PwContext* ctx, int slot, bool& present) {
  const PwInfoValue* value = pw_get_info(ctx, slot);
  present = value != nullptr;
  if (!value) return {};
  const std::string& bytes = value->bytes;
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFE\xFF") != 0) return bytes;
  const auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) << 8 |
                                 static_cast<uint8_t>(bytes[i + 1]));
  };
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = '?';
    }
    uint8_t form[4];
    out.append(reinterpret_cast<const char*>(form),
               static_cast<size_t>(encodeUtf8(code, form, sizeof form)));
  }
  return out;
}

}  // namespace

int ExpandNumberMacro(std::string_view text, PwString& out, size_t& index, int64_t base) {
  // The character after the letter stands for the opening bracket and is not checked.
  const size_t fieldStart = index + 3;
  size_t end = fieldStart;
  while (end < text.size() && !isFieldDelimiter(text[end])) ++end;
  const bool closed = end < text.size() && text[end] == ']';
  const size_t width = end > fieldStart ? end - fieldStart : 0;
  if (!closed || width > kStampNumberFieldMax) {
    ++index;
    return 1;
  }
  int64_t n = leadingNumber(text.substr(fieldStart, width));
  if (n <= 0) n = 1;
  const std::string number = padded(base + n - 1, width);
  out.append(number.data(), number.size());
  index = end;
  return 1;
}

void ExpandStampMacros(PwContext* ctx, std::string_view text, PwString& out) {
  out.clear();
  BoundedOutput output(out, text.size() + kStampMacroRoom);
  const int64_t page = ctx->currentPageNumber;
  const int64_t pages = ctx->pageCount;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      output.append(text[i]);
      continue;
    }
    const char letter = text[i + 1];
    PwLocalTime now;
    bool present = false;
    std::string entry;
    switch (letter) {
      case 't':
      case 'd':
      case 'D':
        pw_local_time(ctx, &now);
        if (letter == 't') {
          output.append(padded(now.hour, 2) + ":" + padded(now.minute, 2) + ":" +
                        padded(now.second, 2));
        } else {
          const int first = letter == 'd' ? now.month : now.day;
          const int second = letter == 'd' ? now.day : now.month;
          std::string year = std::to_string(now.year);
          if (year.size() < 4) year.insert(0, 4 - year.size(), ' ');
          output.append(padded(first, 2) + "-" + padded(second, 2) + "-" + year);
        }
        ++i;
        break;
      case 'p':
        output.append(std::to_string(page));
        ++i;
        break;
      case 'P':
        ++i;
        output.append(pageMacro(text, i, page));
        break;
      case 'c':
        output.append(std::to_string(pages));
        ++i;
        break;
      case 'T':
      case 'A':
      case 'S':
        entry = infoText(ctx,
                         letter == 'T'   ? PW_INFO_TITLE
                         : letter == 'A' ? PW_INFO_AUTHOR
                                         : PW_INFO_SUBJECT,
                         present);
        output.append(present ? entry : text.substr(i, 2));
        ++i;
        break;
      case '\\':
        output.append('\\');
        ++i;
        break;
      case 'n':
        output.append('\n');
        ++i;
        break;
      case 'f':
      case 'F': {
        // Either separator: a path may come in the system's form or in the Windows form.
        const std::string_view path = ctx->fileName;
        const size_t cut = path.find_last_of("/\\");
        if (letter == 'f') {
          output.append(cut == std::string_view::npos ? path : path.substr(cut + 1));
        } else if (cut != std::string_view::npos) {
          output.append(path.substr(0, cut));
        }
        ++i;
        break;
      }
      case 'b':
      case 'B': {
        PwString number{PwAllocator<char>(ctx)};
        ExpandNumberMacro(text, number, i, letter == 'b' ? page : pages);
        output.append(std::string_view(number.data(), number.size()));
        break;
      }
      case 'h':
        output.append("1");
        ++i;
        break;
      case 'H':
        output.append("XXX");
        ++i;
        break;
      default:
        output.append(text.substr(i, 2));
        ++i;
        break;
    }
  }
}

}  // namespace paxodor
