/*
 * Renders error reports as text and routes them to a per-thread hook. renderReport scans the
 * format once, parsing brace placeholders for reader reports and printf conversions for writer
 * reports. convert turns each argument into text through snprintf, using a specifier it assembles
 * itself from the parsed parts, so the format is never passed to snprintf. The hook is
 * thread_local, so setErrorHook swaps only the calling thread's hook. DiagnosticCollector installs
 * itself as that hook, keeps the first messages, forwards each report to the hook it displaced,
 * and puts that hook back when destroyed.
 */
#include "reader/report_error.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace paxodor {

namespace {

// Each thread starts with an empty hook, and reports made on it are dropped until it installs one.
thread_local ErrorHook tHook;

// Widths and precisions beyond this are taken as this: formats are ours, but a number
// must never make a report large.
constexpr int kMaxWidth = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Clamps while it accumulates, so "999" goes 9, 64, 64 and never overflows, yet i still moves past
// every digit.
int readNumber(std::string_view text, size_t& i) {
  int n = 0;
  for (; i < text.size() && isDigit(text[i]); ++i)
    n = std::min(n * 10 + (text[i] - '0'), kMaxWidth);
  return n;
}

// One conversion of either format family, parsed.
struct Conversion {
  std::string flags;  // of "-+ #0"
  int width = 0;
  int precision = -1;
  char type = 's';
};

// Only spaces are added, on the right for '-' and otherwise on the left; text longer than the
// width is kept whole.
std::string padded(std::string text, const Conversion& c) {
  if (static_cast<int>(text.size()) >= c.width) return text;
  const size_t fill = static_cast<size_t>(c.width) - text.size();
  if (c.flags.find('-') != std::string::npos) return text + std::string(fill, ' ');
  return std::string(fill, ' ') + text;
}

// The argument converted as the conversion asks; a number where a text is expected and
// the other way round are rendered in the argument's own kind.
std::string convert(const ReportArg& arg, const Conversion& c) {
  // snprintf writes at most 159 characters plus the terminator into this buffer.
  char buffer[160];
  const std::string flags = c.flags;
  const std::string precision = c.precision >= 0 ? "." + std::to_string(c.precision) : "";
  // Builds a specifier from the parsed parts: flags "0", width 2 and type x give "%02llx", and 10
  // renders as "0a".
  const auto number = [&](const char* length, char type, auto value) {
    const std::string width = c.width > 0 ? std::to_string(c.width) : "";
    const std::string spec = "%" + flags + width + precision + length + type;
    std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    return std::string(buffer);
  };
  switch (c.type) {
    case 'd':
    case 'i':
      if (arg.kind == ReportArg::Kind::kSigned)
        return number("ll", 'd', static_cast<long long>(arg.integer));
      // An unsigned argument under %d is printed with %llu, so large values never show as
      // negative.
      if (arg.kind == ReportArg::Kind::kUnsigned)
        return number("ll", 'u', static_cast<unsigned long long>(arg.unsignedInteger));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      // A signed argument is reinterpreted as unsigned, so -1 under %x prints ffffffffffffffff.
      if (arg.kind == ReportArg::Kind::kSigned)
        return number("ll", c.type, static_cast<unsigned long long>(arg.integer));
      if (arg.kind == ReportArg::Kind::kUnsigned)
        return number("ll", c.type, static_cast<unsigned long long>(arg.unsignedInteger));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      if (arg.kind == ReportArg::Kind::kReal) return number("", c.type, arg.real);
      break;
    case 'c':
      if (arg.kind == ReportArg::Kind::kSigned || arg.kind == ReportArg::Kind::kUnsigned) {
        // %c emits the low byte of the integer, and the width is applied by padded.
        const auto code = arg.kind == ReportArg::Kind::kSigned ? static_cast<uint64_t>(arg.integer)
                                                               : arg.unsignedInteger;
        return padded(std::string(1, static_cast<char>(code & 0xFF)), c);
      }
      break;
    default:
      break;
  }
  // Reached when the type does not match the argument's kind. Text is cut to the precision,
  // integers print in decimal, and reals use %g with the parsed flags, width and precision.
  switch (arg.kind) {
    case ReportArg::Kind::kText: {
      std::string_view text = arg.text;
      if (c.precision >= 0) text = text.substr(0, static_cast<size_t>(c.precision));
      return padded(std::string(text), c);
    }
    case ReportArg::Kind::kSigned:
      return padded(std::to_string(arg.integer), c);
    case ReportArg::Kind::kUnsigned:
      return padded(std::to_string(arg.unsignedInteger), c);
    case ReportArg::Kind::kReal:
      return number("", 'g', arg.real);
    case ReportArg::Kind::kNone:
      break;
  }
  // An argument of kind kNone renders as nothing.
  return {};
}

// "{n:spec}" with spec = ["0"][width][type]; i is at the '{'. False when the text there
// is not a placeholder.
bool bracePlaceholder(std::string_view f, size_t& i, size_t& index, Conversion& c) {
  size_t k = i + 1;
  if (k >= f.size() || !isDigit(f[k])) return false;
  index = static_cast<size_t>(readNumber(f, k));
  if (k >= f.size() || f[k] != ':') return false;
  ++k;
  if (k < f.size() && f[k] == '0') {
    c.flags = "0";
    ++k;
  }
  c.width = readNumber(f, k);
  // "{0:}" and "{0:5}" carry no type letter, so neither is a placeholder.
  if (k >= f.size() || f[k] == '}') return false;
  // 't', the counted-string type, renders as text; any other unknown letter reaches convert, which
  // falls back to the argument's kind.
  c.type = f[k] == 't' ? 's' : f[k];
  ++k;
  if (k >= f.size() || f[k] != '}') return false;
  // i is left on the closing '}', and the loop's increment then steps past it. Both parsers move i
  // only on success.
  i = k;
  return true;
}

// "%[flags][width][.precision][length]type"; i is at the '%'. False when the text there
// is not a conversion.
bool printfConversion(std::string_view f, size_t& i, Conversion& c) {
  size_t k = i + 1;
  // A repeated flag is stored once.
  while (k < f.size() && std::string_view("-+ #0").find(f[k]) != std::string_view::npos) {
    if (c.flags.find(f[k]) == std::string::npos) c.flags += f[k];
    ++k;
  }
  c.width = readNumber(f, k);
  if (k < f.size() && f[k] == '.') {
    ++k;
    c.precision = readNumber(f, k);
  }
  while (k < f.size() && std::string_view("hlLqjzt").find(f[k]) != std::string_view::npos) ++k;
  if (k >= f.size() || std::string_view("diouxXeEfFgGcsp").find(f[k]) == std::string_view::npos)
    return false;
  // %p is printed as hex of an integer argument.
  c.type = f[k] == 'p' ? 'x' : f[k];
  i = k;
  return true;
}

}  // namespace

std::string renderReport(const ErrorReport& report) {
  // A null format renders as an empty string.
  if (!report.format) return {};
  const std::string_view f(report.format);
  std::string out;
  // Advances for every conversion found, including those left without an argument, so later
  // conversions keep their positions.
  size_t next = 0;  // the argument of the next printf conversion
  for (size_t i = 0; i < f.size(); ++i) {
    const size_t start = i;
    Conversion c;
    size_t index = 0;
    bool found = false;
    // Reader formats treat '%' as plain text, and writer formats treat '{' the same way.
    if (report.source == ReportSource::kReader && f[i] == '{') {
      found = bracePlaceholder(f, i, index, c);
    } else if (report.source == ReportSource::kWriter && f[i] == '%') {
      // "%%" becomes one '%' and uses no argument.
      if (i + 1 < f.size() && f[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      found = printfConversion(f, i, c);
      index = next++;
    }
    if (found && index < report.args.size()) {
      out += convert(report.args[index], c);
    } else if (found) {
      // Copies from the '{' or '%' through the last character of the conversion.
      out.append(f.substr(start, i - start + 1));  // no argument for it: left as written
    } else {
      // When parsing fails, i is unchanged, so only this one character is copied and scanning
      // resumes just after it.
      out += f[i];
    }
  }
  return out;
}

ErrorHook setErrorHook(ErrorHook hook) {
  ErrorHook previous = std::move(tHook);
  tHook = std::move(hook);
  return previous;
}

bool errorHookInstalled() { return static_cast<bool>(tHook); }

void reportErrorRaw(const ErrorReport& report) {
  if (tHook) tHook(report);
}

// The hook captures this. Collectors and scoped hooks must therefore end in the reverse order of
// their creation, because each one restores the hook it displaced.
DiagnosticCollector::DiagnosticCollector()
    : previous_(setErrorHook([this](const ErrorReport& r) { take(r); })) {}

DiagnosticCollector::~DiagnosticCollector() { setErrorHook(std::move(previous_)); }

// Every report is counted and forwarded to the previous hook, but only the first kKept are
// rendered and kept.
void DiagnosticCollector::take(const ErrorReport& report) {
  ++count_;
  if (messages_.size() < kKept) {
    messages_.push_back({report.source, report.category, report.position, renderReport(report)});
  }
  if (previous_) previous_(report);
}

std::string DiagnosticCollector::firstError() const {
  for (const Message& m : messages_) {
    // Configuration reports are about the installation (fonts, maps), not the file.
    const bool warning = m.source == ReportSource::kReader
                             ? m.category == kErrSyntaxWarning || m.category == kErrConfig
                             : m.category == 0;
    // A report that renders to empty text is passed over.
    if (!warning && !m.text.empty()) return m.text;
  }
  return {};
}

}  // namespace paxodor
