// The configuration file reader and the encoding-map file reader over arbitrary
// bytes. The first byte picks the reader. Inputs run in an empty folder and may not
// name absolute paths, so "include" and the file commands find nothing to open (a
// configuration that includes a device file is the user's own business). The target
// changes the working folder, so a corpus folder must be given by its absolute path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reader/config/reader_config.h"
#include "reader/config/unicode_encoding_map.h"

namespace {

// An empty folder of our own, removed again at exit.
struct EmptyFolder {
  EmptyFolder() {
    if (mkdtemp(path) && chdir(path) == 0) setenv("HOME", path, 1);
  }
  ~EmptyFolder() {
    if (chdir("/") == 0) rmdir(path);
  }
  char path[32] = "/tmp/rcfg-fuzz-XXXXXX";
};

void enterEmptyFolder() { static EmptyFolder folder; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || std::memchr(data, '/', size)) return 0;
  enterEmptyFolder();
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FILE* file = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
  if (!file) return 0;
  if (data[0] & 1) {
    paxodor::ReaderConfig config(nullptr);
    config.readConfigFile(paxodor::ByteString("fuzz"), file);
    if (paxodor::UnicodeEncodingMap* map = config.textEncodingMap()) map->release();
  } else {
    paxodor::UnicodeEncodingMap* map =
        paxodor::UnicodeEncodingMap::parseFile(paxodor::ByteString("fuzz"), file);
    uint8_t buf[16];
    for (uint32_t u : {0u, 0x41u, 0xFFu, 0x152u, 0xFFFFu, 0xFFFFFFFFu})
      map->encode(u, buf, sizeof buf);
    map->release();
  }
  std::fclose(file);
  return 0;
}
