// Loads libtolvane.so and runs one conversion the way the program does.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/tolvane_api.h"

namespace paxodor::bench {

class TolvaneModule {
 public:
  // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them out of the global
  // namespace. On failure all four pointers stay null, so ok() is false.
  explicit TolvaneModule(const char* path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
      return;
    }
    // Each entry point is looked up on its own; one that is missing stays null.
    newInstance_ =
        reinterpret_cast<tolvane_new_instance_fn>(dlsym(handle_, "tolvane_new_instance"));
    initWithArgs_ =
        reinterpret_cast<tolvane_init_with_args_fn>(dlsym(handle_, "tolvane_init_with_args"));
    exit_ = reinterpret_cast<tolvane_exit_fn>(dlsym(handle_, "tolvane_exit"));
    deleteInstance_ =
        reinterpret_cast<tolvane_delete_instance_fn>(dlsym(handle_, "tolvane_delete_instance"));
  }
  // True only when all four entry points were found; convert calls them without checking.
  bool ok() const { return newInstance_ && initWithArgs_ && exit_ && deleteInstance_; }

  // `args` without the program name. Returns 0 on success.
  int convert(const std::vector<std::string>& args) const {
    // The program name comes first, as argv[0] would.
    std::vector<std::string> all = {"tolvane"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must outlive the call; the final null ends the
    // list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    void* instance = nullptr;
    int r = newInstance_(&instance, nullptr);
    // A negative result returns before exit and delete. A positive one skips initialisation but
    // still exits and deletes the instance.
    if (r < 0) return r;
    if (r == 0) r = initWithArgs_(instance, static_cast<int>(all.size()), argv.data());
    exit_(instance);
    deleteInstance_(instance);
    return r;
  }

 private:
  void* handle_ = nullptr;
  tolvane_new_instance_fn newInstance_ = nullptr;
  tolvane_init_with_args_fn initWithArgs_ = nullptr;
  tolvane_exit_fn exit_ = nullptr;
  tolvane_delete_instance_fn deleteInstance_ = nullptr;
};

}  // namespace paxodor::bench
