#pragma once

// The four entry points of the rendering engine module libtolvane.so, exported as C
// symbols. An engine module implements exactly these:
//
//   int tolvane_new_instance(void** instance, void* caller);  // caller is null
//   int tolvane_init_with_args(void* instance, int argc, char** argv);
//   int tolvane_exit(void* instance);
//   void tolvane_delete_instance(void* instance);
//
// new_instance: negative = no instance (nothing else is called), 0 = ready, positive =
// failure after which exit and delete are still called. init_with_args runs one
// conversion described by argv (argv[argc] is null) and returns 0 on success. The
// result of exit is ignored. (The module's own header, engine/tolvane_api.h, declares
// the same four.)
//
// A module may also export
//
//   const char* tolvane_last_message(void* instance);
//
// which gives, after init_with_args and before exit, the one-line reason of a failure
// (or null). It is optional: a module without it still loads, and its failures are
// then told by their result codes alone.

extern "C" {
using TolvaneNewInstanceFn = int (*)(void** instance, void* caller);
using TolvaneInitWithArgsFn = int (*)(void* instance, int argc, char** argv);
using TolvaneExitFn = int (*)(void* instance);
using TolvaneDeleteInstanceFn = void (*)(void* instance);
using TolvaneLastMessageFn = const char* (*)(void* instance);
}

namespace paxodor {

struct EngineApi {
  TolvaneNewInstanceFn newInstance = nullptr;
  TolvaneInitWithArgsFn initWithArgs = nullptr;
  TolvaneExitFn exit = nullptr;
  TolvaneDeleteInstanceFn deleteInstance = nullptr;
  TolvaneLastMessageFn lastMessage = nullptr;  // optional

  bool complete() const { return newInstance && initWithArgs && exit && deleteInstance; }
};

}  // namespace paxodor
