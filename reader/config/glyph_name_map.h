#pragma once

#include <cstdint>

namespace paxodor {

// Glyph name -> 32-bit code, open addressing with linear probing. The map copies the
// names it stores. The slot count starts at 31 and becomes 2n + 1 whenever the number
// of add calls (replacements included) reaches half of it.
class GlyphNameMap {
 public:
  GlyphNameMap();
  ~GlyphNameMap();
  GlyphNameMap(const GlyphNameMap&) = delete;
  GlyphNameMap& operator=(const GlyphNameMap&) = delete;

  // Stores code under name, replacing the code of a name already present.
  void add(const char* name, int32_t code);
  // The code stored under name; 0 when the name is absent.
  int32_t lookup(const char* name) const;

  int slotCount() const { return slotCount_; }
  int count() const { return count_; }
  // The slot that holds name, or -1 (tests look at the probe layout).
  int slotOf(const char* name) const;

 private:
  struct Slot {
    char* name;
    int32_t code;
  };
  static Slot* allocateSlots(int n);
  int probe(const char* name) const;
  void grow();

  Slot* slots_ = nullptr;
  int slotCount_ = 31;
  int count_ = 0;
};

}  // namespace paxodor
