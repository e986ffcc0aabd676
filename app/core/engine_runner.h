#pragma once

#include <string>
#include <vector>

#include "app/platform/engine_api.h"

namespace paxodor {

struct EngineRunResult {
  bool success = false;
  int code = 0;        // the last result the engine gave
  std::string reason;  // on failure: the engine's own message, else what its result says
};

// One engine call sequence: new instance; when that gives 0, run with the argument list;
// exit and delete whenever the new instance did not give a negative result. Success
// exactly when the final result is 0. A failed run's message is read from the engine
// (when it offers one) before the instance is shut down.
EngineRunResult runEngine(const EngineApi& engine, const std::vector<std::string>& args);

}  // namespace paxodor
