#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace paxodor {

enum ErrorCategory : int32_t {
  kErrSyntaxWarning = 0,
  kErrSyntaxError = 1,
  kErrConfig = 2,
  kErrCommandLine = 3,
  kErrIO = 4,
  kErrPermission = 5,
  kErrUnimplemented = 6,
  kErrInternal = 7,
};

// Who made a report: the reader reports an ErrorCategory, the writer its own kinds
// (1 memory, 2 output or file, 3 state or version, 9 value, 10 internal, 11 range).
enum class ReportSource { kReader, kWriter };

// One argument of a report, borrowed for the duration of the report: a number or a
// view of the caller's text.
struct ReportArg {
  enum class Kind { kNone, kSigned, kUnsigned, kReal, kText };
  Kind kind = Kind::kNone;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double real = 0;
  std::string_view text;
};

struct ErrorReport {
  ReportSource source;
  int category;
  int64_t position;  // -1 when there is none
  const char* format;
  std::span<const ReportArg> args = {};
};

// The report's text: the format with its arguments in place. The reader's formats use
// numbered placeholders ("{0:s}", "{1:d}", "{0:02x}", ...), the writer's the printf
// conversions. A placeholder without an argument stays as written; a text argument is
// copied as it is (it never becomes a format).
std::string renderReport(const ErrorReport& report);

// The single diagnostic sink of the reader and the writer. Without a hook every report
// is discarded and its arguments are not even looked at; a caller that wants the
// messages of an operation installs a hook for its thread (DiagnosticCollector below).
// A report never changes control flow.
using ErrorHook = std::function<void(const ErrorReport&)>;

// Installs a hook for the current thread and returns the previous one.
ErrorHook setErrorHook(ErrorHook hook);
// True when the current thread has a hook.
bool errorHookInstalled();

void reportErrorRaw(const ErrorReport& report);

namespace report_detail {

template <typename T>
ReportArg toArg(const T& value) {
  ReportArg a;
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    a.kind = ReportArg::Kind::kSigned;
    a.integer = value ? 1 : 0;
  } else if constexpr (std::is_enum_v<V>) {
    a.kind = ReportArg::Kind::kSigned;
    a.integer = static_cast<int64_t>(value);
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
    a.kind = ReportArg::Kind::kSigned;
    a.integer = value;
  } else if constexpr (std::is_integral_v<V>) {
    a.kind = ReportArg::Kind::kUnsigned;
    a.unsignedInteger = value;
  } else if constexpr (std::is_floating_point_v<V>) {
    a.kind = ReportArg::Kind::kReal;
    a.real = static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<V, const char*>) {
    const char* text = value;
    a.kind = ReportArg::Kind::kText;
    a.text = text ? std::string_view(text) : std::string_view("(null)");
  } else if constexpr (std::is_convertible_v<V, std::string_view>) {
    a.kind = ReportArg::Kind::kText;
    a.text = std::string_view(value);
  } else if constexpr (std::is_pointer_v<V>) {
    // A counted string handed over by pointer.
    if (value) return toArg(*value);
    a.kind = ReportArg::Kind::kText;
    a.text = "(null)";
  } else {
    // The reader's counted byte strings.
    a.kind = ReportArg::Kind::kText;
    a.text = std::string_view(value.text(), static_cast<size_t>(value.length()));
  }
  return a;
}

template <typename... Args>
void report(ReportSource source, int category, int64_t position, const char* format,
            const Args&... args) {
  if (!errorHookInstalled()) return;
  const ReportArg list[] = {toArg(args)..., ReportArg{}};
  reportErrorRaw(
      {source, category, position, format, std::span<const ReportArg>(list, sizeof...(Args))});
}

}  // namespace report_detail

template <typename... Args>
inline void reportError(ErrorCategory category, int64_t position, const char* format,
                        const Args&... args) {
  report_detail::report(ReportSource::kReader, category, position, format, args...);
}

template <typename... Args>
inline void reportWriterError(int kind, const char* format, const Args&... args) {
  report_detail::report(ReportSource::kWriter, kind, -1, format, args...);
}

// Installs a hook for the lifetime of the object (tests).
class ScopedErrorHook {
 public:
  explicit ScopedErrorHook(ErrorHook hook) : previous_(setErrorHook(std::move(hook))) {}
  ~ScopedErrorHook() { setErrorHook(std::move(previous_)); }
  ScopedErrorHook(const ScopedErrorHook&) = delete;
  ScopedErrorHook& operator=(const ScopedErrorHook&) = delete;

 private:
  ErrorHook previous_;
};

// Collects the rendered reports of one operation on the current thread, from its
// construction to its destruction; a hook installed before it still sees every report.
// At most kKept messages are kept (the first ones); the others are only counted, so a
// damaged file that reports at every byte costs no memory.
//
// Use: DiagnosticCollector diagnostics; <the operation>; diagnostics.firstError().
class DiagnosticCollector {
 public:
  static constexpr size_t kKept = 32;

  struct Message {
    ReportSource source;
    int category;
    int64_t position;
    std::string text;
  };

  DiagnosticCollector();
  ~DiagnosticCollector();
  DiagnosticCollector(const DiagnosticCollector&) = delete;
  DiagnosticCollector& operator=(const DiagnosticCollector&) = delete;

  const std::vector<Message>& messages() const { return messages_; }
  size_t count() const { return count_; }
  // The text of the first report that is more than a warning about the data: a reader
  // report other than a syntax warning or a configuration problem, a writer report of
  // any kind but a scope error (kind 0). Empty when there is none.
  std::string firstError() const;

 private:
  void take(const ErrorReport& report);

  std::vector<Message> messages_;
  size_t count_ = 0;
  ErrorHook previous_;
};

}  // namespace paxodor
