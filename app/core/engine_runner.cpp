#include "app/core/engine_runner.h"

#include <climits>

#include "app/core/failure_reason.h"

namespace paxodor {

EngineRunResult runEngine(const EngineApi& engine, const std::vector<std::string>& args) {
  if (!engine.complete() || args.size() > static_cast<size_t>(INT_MAX))
    return {false, -1, "the engine module is incomplete"};
  // The engine receives a C argument array; it may not change the strings, but the
  // signature is not const, so it gets copies it owns for the call.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  void* instance = nullptr;
  int result = engine.newInstance(&instance, nullptr);
  if (result < 0)
    return {false, result, "the engine could not start (" + std::to_string(result) + ")"};
  std::string reason;
  if (result == 0) {
    result = engine.initWithArgs(instance, static_cast<int>(copies.size()), argv.data());
    if (result != 0 && engine.lastMessage) {
      if (const char* message = engine.lastMessage(instance)) reason = oneLine(message);
    }
    if (result != 0 && reason.empty())
      reason = "the engine failed (" + std::to_string(result) + ")";
  } else {
    reason = "the engine could not start (" + std::to_string(result) + ")";
  }
  engine.exit(instance);
  engine.deleteInstance(instance);
  return {result == 0, result, result == 0 ? std::string() : reason};
}

}  // namespace paxodor
