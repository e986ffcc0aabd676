#pragma once

#include "engine/tolvane_api.h"

namespace paxodor {

// The entry points of the loaded engine module (declared in engine/tolvane_api.h, which
// says what each one gives). The optional last-message entry point may be null.
struct EngineApi {
  tolvane_new_instance_fn newInstance = nullptr;
  tolvane_init_with_args_fn initWithArgs = nullptr;
  tolvane_exit_fn exit = nullptr;
  tolvane_delete_instance_fn deleteInstance = nullptr;
  tolvane_last_message_fn lastMessage = nullptr;  // optional

  bool complete() const { return newInstance && initWithArgs && exit && deleteInstance; }
};

}  // namespace paxodor
