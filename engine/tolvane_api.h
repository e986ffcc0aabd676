// Entry points of the rendering engine module libtolvane.so. The program loads the
// module with dlopen and calls them in this order: new_instance, init_with_args (only
// when new_instance gave 0), exit, delete_instance (both whenever new_instance did not
// give a negative value).
#ifndef PAXODOR_ENGINE_TOLVANE_API_H
#define PAXODOR_ENGINE_TOLVANE_API_H

#ifdef __cplusplus
extern "C" {
#endif

// Creates an engine instance in *instance. `caller` is unused (pass null).
// Negative: no instance. 0: ready. Positive: failure, but exit and delete_instance
// must still be called.
int tolvane_new_instance(void** instance, void* caller);

// Runs the conversion the arguments describe: argv[0] is the program name, then the
// switches, then one or more XPS inputs. 0 when the output file is complete.
int tolvane_init_with_args(void* instance, int argc, char** argv);

// Optional: the last message of the last init_with_args call on this instance, as one
// line; after a failure, why it failed ("<input>: <what went wrong>" when one input file
// is to blame). Null when the call reported nothing. Valid until the next call on the
// instance. A program looks it up by name and does without it when a module lacks it.
const char* tolvane_last_message(void* instance);

// Shuts the instance down; the result is not used.
int tolvane_exit(void* instance);

// Frees the instance (null is allowed).
void tolvane_delete_instance(void* instance);

typedef int (*tolvane_new_instance_fn)(void**, void*);
typedef int (*tolvane_init_with_args_fn)(void*, int, char**);
typedef const char* (*tolvane_last_message_fn)(void*);
typedef int (*tolvane_exit_fn)(void*);
typedef void (*tolvane_delete_instance_fn)(void*);

#ifdef __cplusplus
}
#endif

#endif
