// Builders of small font programs for the font-file tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paxodor::testing {

inline std::string bytesOf(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::string u32le(uint32_t v) {
  return bytesOf({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

inline std::string pfbSegment(int type, const std::string& body) {
  return bytesOf({0x80, type}) + u32le(static_cast<uint32_t>(body.size())) + body;
}

// A CFF dictionary integer in its five-byte form, so that dictionary sizes do not
// depend on the values.
inline std::string cffInt(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return bytesOf({29, int(u >> 24), int((u >> 16) & 0xFF), int((u >> 8) & 0xFF), int(u & 0xFF)});
}

inline std::string cffIndex(const std::vector<std::string>& entries, int offsetSize = 0) {
  if (entries.empty()) return bytesOf({0, 0});
  size_t total = 1;
  for (const auto& e : entries) total += e.size();
  if (offsetSize == 0) offsetSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : 3;
  std::string s = bytesOf({int(entries.size() >> 8), int(entries.size() & 0xFF), offsetSize});
  auto offset = [&](size_t v) {
    for (int i = offsetSize - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  size_t at = 1;
  offset(at);
  for (const auto& e : entries) offset(at += e.size());
  for (const auto& e : entries) s += e;
  return s;
}

// A bare CFF program: header, Name, Top DICT, String and Global Subr INDEXes, then the
// CharStrings INDEX, charset, encoding and Private DICT at the offsets the Top DICT gives.
struct CffBuilder {
  std::string name = "TestFont";
  std::vector<std::string> strings;
  int globalSubrs = 0;
  std::string topPrefix;  // operators before the generated ones (ROS, FontMatrix...)
  std::string topSuffix;
  int glyphs = 3;
  bool charStrings = true;
  int charsetOffset = -1;                            // -1: the charset bytes below
  std::string charset = bytesOf({0, 0, 34, 0, 35});  // format 0: A, B
  int encodingOffset = -1;
  std::string encoding = bytesOf({0, 2, 65, 66});    // format 0: A at 65, B at 66
  std::string privateDict = bytesOf({139 + 7, 20});  // defaultWidthX 7
  std::string tail;  // appended after everything (FDArray, FDSelect...)

  int bodyStart() const {
    return static_cast<int>(4 + cffIndex({name}).size() + cffIndex({topDict(0)}).size() +
                            cffIndex(strings).size() + globalSubrIndex().size());
  }
  std::string globalSubrIndex() const {
    return cffIndex(std::vector<std::string>(globalSubrs, std::string()), 1);
  }
  std::string charStringIndex() const {
    return cffIndex(std::vector<std::string>(glyphs, bytesOf({14})));
  }
  std::string topDict(int start) const {
    const int charStringsAt = start;
    const int charsetAt = charStringsAt + static_cast<int>(charStringIndex().size());
    const int encodingAt = charsetAt + static_cast<int>(charset.size());
    const int privateAt = encodingAt + static_cast<int>(encoding.size());
    std::string d = topPrefix;
    d += cffInt(charsetOffset >= 0 ? charsetOffset : charsetAt) + bytesOf({15});
    d += cffInt(encodingOffset >= 0 ? encodingOffset : encodingAt) + bytesOf({16});
    d += cffInt(charStrings ? charStringsAt : 0) + bytesOf({17});
    d += cffInt(static_cast<int>(privateDict.size())) + cffInt(privateAt) + bytesOf({18});
    return d + topSuffix;
  }
  // Where tail starts in the built program.
  int tailStart() const {
    return bodyStart() + static_cast<int>(charStringIndex().size() + charset.size() +
                                          encoding.size() + privateDict.size());
  }
  std::string build() const {
    const int start = bodyStart();
    std::string s = bytesOf({1, 0, 4, 4});
    s += cffIndex({name}) + cffIndex({topDict(start)}) + cffIndex(strings) + globalSubrIndex();
    s += charStringIndex() + charset + encoding + privateDict + tail;
    return s;
  }
};

inline const uint8_t* u8(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// A parser with the bytes it borrows (the parsers read them lazily or keep pointers).
template <typename Parser>
struct ParsedFont {
  std::unique_ptr<std::string> bytes;
  std::unique_ptr<Parser> parser;
  Parser* operator->() const { return parser.get(); }
  const Parser& operator*() const { return *parser; }
  bool operator==(std::nullptr_t) const { return parser == nullptr; }
};

template <typename Parser>
ParsedFont<Parser> makeParser(const std::string& text) {
  auto bytes = std::make_unique<std::string>(text);
  auto parser = Parser::make(u8(*bytes), static_cast<int>(bytes->size()));
  return {std::move(bytes), std::move(parser)};
}

}  // namespace paxodor::testing
