/*
 * Opens libtolvane.so from an absolute folder with dlopen, resolves the four required entry points
 * in a fixed order plus one optional entry point, and keeps the handle until the object is
 * destroyed. Every failure returns null and, when asked, a reason in detail.
 */
#include "app/platform/engine_library.h"

#include <dlfcn.h>

#include "app/platform/file_util.h"

namespace paxodor {

EngineLibrary::~EngineLibrary() {
  if (handle_) ::dlclose(handle_);
}

std::unique_ptr<EngineLibrary> EngineLibrary::load(std::string_view folder, std::string* detail) {
  const auto fail = [detail](std::string why) -> std::unique_ptr<EngineLibrary> {
    if (detail) *detail = std::move(why);
    return nullptr;
  };
  if (!file_util::isAbsolute(folder)) return fail("the engine folder is not an absolute path");

  std::unique_ptr<EngineLibrary> lib(new EngineLibrary);
  lib->path_ = file_util::withTrailingSeparator(folder) + std::string(kFileName);
  // RTLD_NOW resolves all of the module's undefined symbols now, so a broken module fails here
  // rather than at a later call; RTLD_LOCAL keeps its symbols out of global lookup.
  lib->handle_ = ::dlopen(lib->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle_) {
    const char* why = ::dlerror();
    // dlerror can return null, so the built path is given as the reason instead.
    return fail(why ? why : "cannot load " + lib->path_);
  }
  // Looked up in the order of the entry points' numbers; the first missing one fails.
  const auto symbol = [&lib](const char* name) { return ::dlsym(lib->handle_, name); };
  const char* names[] = {"tolvane_new_instance", "tolvane_init_with_args", "tolvane_exit",
                         "tolvane_delete_instance"};
  void* found[4] = {};
  for (int i = 0; i < 4; ++i) {
    found[i] = symbol(names[i]);
    // The early return destroys lib, whose destructor closes the handle already opened.
    if (!found[i]) return fail(lib->path_ + ": missing entry point " + names[i]);
  }
  lib->api_.newInstance = reinterpret_cast<tolvane_new_instance_fn>(found[0]);
  lib->api_.initWithArgs = reinterpret_cast<tolvane_init_with_args_fn>(found[1]);
  lib->api_.exit = reinterpret_cast<tolvane_exit_fn>(found[2]);
  lib->api_.deleteInstance = reinterpret_cast<tolvane_delete_instance_fn>(found[3]);
  // Left null when the module lacks it; complete() does not require it.
  lib->api_.lastMessage = reinterpret_cast<tolvane_last_message_fn>(symbol("tolvane_last_message"));
  return lib;
}

std::unique_ptr<EngineLibrary> EngineLibrary::loadBesideExecutable(std::string* detail) {
  const std::string dir = file_util::executableDir();
  if (dir.empty()) {
    if (detail) *detail = "cannot find the program's folder";
    return nullptr;
  }
  return load(dir, detail);
}

}  // namespace paxodor
