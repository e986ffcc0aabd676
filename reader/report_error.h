#pragma once

#include <cstdint>
#include <functional>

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

struct ErrorReport {
  ReportSource source;
  int category;
  int64_t position;  // -1 when there is none
  const char* format;
};

// The single diagnostic sink of the reader and the writer. The product discards every
// report; tests install a hook to see them. A report never changes control flow, and
// the arguments of a format are not rendered (nothing here displays them).
using ErrorHook = std::function<void(const ErrorReport&)>;

// Installs a hook for the current thread and returns the previous one.
ErrorHook setErrorHook(ErrorHook hook);

void reportErrorRaw(const ErrorReport& report);

template <typename... Args>
inline void reportError(ErrorCategory category, int64_t position, const char* format,
                        const Args&...) {
  reportErrorRaw({ReportSource::kReader, category, position, format});
}

template <typename... Args>
inline void reportWriterError(int kind, const char* format, const Args&...) {
  reportErrorRaw({ReportSource::kWriter, kind, -1, format});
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

}  // namespace paxodor
