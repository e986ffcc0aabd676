#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/platform/engine_api.h"

namespace paxodor {

// The loaded engine module. It is opened by absolute path only (never through the
// library search path), from the folder of the program's real file, and stays loaded as
// long as this object lives; every conversion makes and deletes its own engine instance.
//
// GUI use at start-up:
//   std::string why;
//   auto engine = EngineLibrary::loadBesideExecutable(&why);
//   if (!engine) { show EngineLibrary::kLoadFailedMessage with kMessageCaption; quit; }
class EngineLibrary {
 public:
  static constexpr std::string_view kFileName = "libtolvane.so";
  // The text of the message box shown when the module or one of its entry points is
  // missing, and that box's caption.
  static constexpr std::string_view kLoadFailedMessage =
      "Load libtolvane.so failed, please reinstall!";
  static constexpr std::string_view kMessageCaption = "Vantrel Paxodor";

  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // Loads "<folder>/libtolvane.so" (`folder` must be absolute), its four entry points and,
  // when the module has it, tolvane_last_message.
  // On failure returns null and, when `detail` is given, says what was missing (for
  // diagnostics; the user sees kLoadFailedMessage).
  static std::unique_ptr<EngineLibrary> load(std::string_view folder, std::string* detail);
  // The same from the folder of the running program's real file.
  static std::unique_ptr<EngineLibrary> loadBesideExecutable(std::string* detail);

  const EngineApi& api() const { return api_; }
  const std::string& path() const { return path_; }

 private:
  EngineLibrary() = default;

  void* handle_ = nullptr;
  EngineApi api_;
  std::string path_;
};

}  // namespace paxodor
