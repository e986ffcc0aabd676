#include "reader/report_error.h"

#include <utility>

namespace paxodor {

namespace {
thread_local ErrorHook tHook;
}

ErrorHook setErrorHook(ErrorHook hook) {
  ErrorHook previous = std::move(tHook);
  tHook = std::move(hook);
  return previous;
}

void reportErrorRaw(const ErrorReport& report) {
  if (tHook) tHook(report);
}

}  // namespace paxodor
