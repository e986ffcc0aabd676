#include "reader/config/glyph_name_map.h"

#include <cstring>

#include "reader/gmem.h"
#include "reader/string_hash.h"

namespace paxodor {

GlyphNameMap::Slot* GlyphNameMap::allocateSlots(int n) {
  auto* slots = static_cast<Slot*>(memAllocArray(n, sizeof(Slot)));
  for (int i = 0; i < n; ++i) slots[i] = {nullptr, 0};
  return slots;
}

GlyphNameMap::GlyphNameMap() { slots_ = allocateSlots(slotCount_); }

GlyphNameMap::~GlyphNameMap() {
  for (int i = 0; i < slotCount_; ++i) memFree(slots_[i].name);
  memFree(slots_);
}

// The slot that holds name, or the empty slot that ends its probe. At least half of
// the slots are always empty, so the walk ends.
int GlyphNameMap::probe(const char* name) const {
  int i = nameHash(name, slotCount_);
  while (slots_[i].name && std::strcmp(slots_[i].name, name) != 0) {
    if (++i == slotCount_) i = 0;
  }
  return i;
}

void GlyphNameMap::grow() {
  if (slotCount_ > (0x7FFFFFFF - 1) / 2) throw GMemException();
  int oldCount = slotCount_;
  Slot* old = slots_;
  slotCount_ = 2 * oldCount + 1;
  slots_ = allocateSlots(slotCount_);
  for (int i = 0; i < oldCount; ++i) {
    if (!old[i].name) continue;
    int j = nameHash(old[i].name, slotCount_);
    while (slots_[j].name) {
      if (++j == slotCount_) j = 0;
    }
    slots_[j] = old[i];
  }
  memFree(old);
}

void GlyphNameMap::add(const char* name, int32_t code) {
  // The test comes before the search, so a replacement can grow the table too.
  if (count_ >= slotCount_ / 2) grow();
  int i = probe(name);
  if (!slots_[i].name) slots_[i].name = memStrdup(name);
  slots_[i].code = code;
  ++count_;
}

int32_t GlyphNameMap::lookup(const char* name) const {
  const Slot& slot = slots_[probe(name)];
  return slot.name ? slot.code : 0;
}

int GlyphNameMap::slotOf(const char* name) const {
  int i = probe(name);
  return slots_[i].name ? i : -1;
}

}  // namespace paxodor
