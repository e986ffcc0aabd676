// The interface of the rendering engine module libtolvane.so, in plain C with no other
// dependency: the module implements it, the program's loader and the test engine include
// it. The program loads the module by absolute path with dlopen and looks up the four
// entry points in their fixed order, 1 to 4: tolvane_new_instance, tolvane_init_with_args,
// tolvane_exit, tolvane_delete_instance. A module lacking any of them does not load.
// It calls them in this order: new_instance, init_with_args (only when new_instance gave
// 0), exit, delete_instance (both whenever new_instance did not give a negative value).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Exported from the module whatever visibility the rest of it is built with.
#define TOLVANE_API __attribute__((visibility("default")))

// 1. Creates an engine instance in *instance. `caller` is unused (pass null).
// Negative: no instance. 0: ready. Positive: failure, but exit and delete_instance
// must still be called.
TOLVANE_API int tolvane_new_instance(void** instance, void* caller);

// 2. Runs the conversion the arguments describe: argv[0] is the program name, then the
// switches, then one or more XPS inputs; argv[argc] is null. 0 when the output file is
// complete.
TOLVANE_API int tolvane_init_with_args(void* instance, int argc, char** argv);

// 3. Shuts the instance down; the result is not used.
TOLVANE_API int tolvane_exit(void* instance);

// 4. Frees the instance (null is allowed).
TOLVANE_API void tolvane_delete_instance(void* instance);

// Optional, looked up by name: the last message of the last init_with_args call on this
// instance, as one line; after a failure, why it failed ("<input>: <what went wrong>"
// when one input file is to blame). Null when the call reported nothing. Valid until the
// next call on the instance. A program does without it when a module lacks it, and then
// tells failures by their result codes alone.
TOLVANE_API const char* tolvane_last_message(void* instance);

typedef int (*tolvane_new_instance_fn)(void** instance, void* caller);
typedef int (*tolvane_init_with_args_fn)(void* instance, int argc, char** argv);
typedef int (*tolvane_exit_fn)(void* instance);
typedef void (*tolvane_delete_instance_fn)(void* instance);
typedef const char* (*tolvane_last_message_fn)(void* instance);

#ifdef __cplusplus
}
#endif
