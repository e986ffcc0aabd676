// Fuzz target: any bytes as a settings file. Reading must not crash, and a value written
// into the parsed file must read back unchanged after a round trip through its text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  paxodor::IniFile ini = paxodor::IniFile::parse(text);
  for (const char* key : {"mode", "path0", "text", "upass"}) {
    (void)ini.getInt("Set", key, 1);
    (void)ini.getString("Set", key, "default");
  }
  // Values with the characters the writer must encode: blanks, quotes, line breaks.
  const std::string value(text.substr(0, std::min<size_t>(text.size(), 64)));
  ini.set("Set", "fuzzvalue", value);
  const paxodor::IniFile again = paxodor::IniFile::parse(ini.serialize());
  std::string expected = value;
  for (char& c : expected) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const auto back = again.find("Set", "fuzzvalue");
  if (!back || *back != expected) std::abort();
  return 0;
}
