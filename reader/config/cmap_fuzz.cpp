// The CMap parser (from a stream and, through the configuration's "cMapDir" folder, from
// a file), the ToUnicode CMap parser and the tokenizer over arbitrary bytes. The first
// byte picks the reader. The file "F" of a private folder that both "cMapDir" and
// "toUnicodeDir" name holds the input when the CMap is loaded by name, so that
// "/F usecmap" leads back to the input itself.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "reader/config/cmap.h"
#include "reader/config/cmap_tokenizer.h"
#include "reader/config/reader_config.h"
#include "reader/config/to_unicode_map.h"
#include "reader/library_session.h"
#include "reader/testing/test_streams.h"

namespace {

using namespace paxodor;

struct FuzzSetup {
  FuzzSetup() {
    if (!mkdtemp(folder)) std::abort();
    setenv("HOME", folder, 1);
    config = std::make_unique<ReaderConfig>(nullptr);
    ByteString source("fuzz");
    config->parseConfigLine((std::string("cMapDir Adobe-Japan1 ") + folder).c_str(), source, 1);
    config->parseConfigLine((std::string("toUnicodeDir ") + folder).c_str(), source, 2);
    session.setReaderConfig(config);
    LibrarySession::makeCurrent(&session);
    file = std::string(folder) + "/F";
  }
  ~FuzzSetup() {
    LibrarySession::makeCurrent(nullptr);
    session.setReaderConfig(nullptr);
    config.reset();
    unlink(file.c_str());
    rmdir(folder);
  }
  char folder[32] = "/tmp/cmap-fuzz-XXXXXX";
  std::string file;
  std::shared_ptr<ReaderConfig> config;
  LibrarySession session;
};

FuzzSetup& setup() {
  static FuzzSetup s;
  return s;
}

void lookUpAll(const CMap& map, const std::string& bytes) {
  auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  int left = static_cast<int>(bytes.size());
  while (left > 0) {
    uint32_t code;
    int used;
    map.lookupCid(p, left, code, used);
    if (used < 1 || used > left) std::abort();
    p += used;
    left -= used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetup& s = setup();
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Loaded by name, the input is the file; otherwise a small map that names itself and
  // an identity map, so that naming it many times stays cheap.
  const std::string fileText = data[0] % 4 == 1
                                   ? text
                                   : "/F usecmap /Identity-H usecmap 1 begincidchar <41> 1 "
                                     "endcidchar 1 beginbfchar <41> <0061> endbfchar";
  if (FILE* f = std::fopen(s.file.c_str(), "wb")) {
    std::fwrite(fileText.data(), 1, fileText.size(), f);
    std::fclose(f);
  }
  ByteString collection("Adobe-Japan1");
  switch (data[0] % 4) {
    case 0: {
      CMap* map = CMap::fromStream(collection, paxodor::testing::bytesStream(text).get());
      lookUpAll(*map, text);
      map->release();
      break;
    }
    case 1: {
      // Afresh each time, so that the name is loaded and not found in the cache.
      s.config->cMapCache = std::make_unique<CMapCache>();
      if (CMap* map = s.config->findCMap(collection, ByteString("F"))) {
        lookUpAll(*map, text);
        map->release();
      }
      break;
    }
    case 2: {
      ToUnicodeMap* map =
          ToUnicodeMap::fromCMapText(ByteString(text.c_str()), data[0] & 4 ? 16 : 8);
      uint32_t out[8];
      for (uint32_t code : {0u, 0x41u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFFFFu})
        map->lookup(code, out, 8);
      uint32_t values[3] = {0x66, 0x69, 0x6C};
      if (map->tableLength() > 0x41) map->setMapping(0x41, values, 3);
      for (uint32_t code = 0; code < map->tableLength() && code < 0x20000; ++code)
        map->lookup(code, out, 2);
      map->release();
      break;
    }
    default: {
      const char* cursor = text.c_str();
      CMapTokenizer tokenizer(readTextChar, &cursor);
      char buffer[8];
      int length;
      while (tokenizer.nextToken(buffer, data[0] & 4 ? 8 : 2, length))
        if (length < 1 || length > 7) std::abort();
      break;
    }
  }
  return 0;
}
