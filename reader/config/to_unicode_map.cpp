/*
 * Builds maps from character codes to Unicode values out of three sources: ToUnicode CMap text
 * (bfchar and bfrange blocks and usecmap chains), cidToUnicode files and unicodeToUnicode files. A
 * map keeps a logical length (length_) that grows by the CMap rules. Values live in a dense vector
 * up to some size and in an ordered sparse map above it, and entries with more than one value sit
 * in entries_, reached through firstEntryOf_ or a sparse slot. lookup reads a nonzero value first
 * and then the code's first entry. ToUnicodeMapCache keeps reference-counted maps in order of most
 * recent use.
 */
#include "reader/config/to_unicode_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "reader/config/reader_config.h"
#include "reader/config/text_fields.h"
#include "reader/file_helpers.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// The size of each token buffer handed to the tokenizer. A token is cut to fit it.
constexpr int kTokenSize = 256;
// Only the starting capacity of a collection's values. The vector grows past it with the file.
constexpr size_t kCollectionStart = 32768;
// The starting size of a remap table, doubled until the highest code fits.
constexpr size_t kRemapStart = 4096;

constexpr const char* kIllegalBfChar = "Illegal entry in bfchar block in ToUnicode CMap";
constexpr const char* kIllegalBfRange = "Illegal entry in bfrange block in ToUnicode CMap";

// The "usecmap" files being parsed on this thread, so that a chain that names a file
// again, or runs too deep, ends.
thread_local std::vector<std::string> t_usedFiles;

// The tokenizer reports the end of input as 0.
bool nextToken(CMapTokenizer& tokenizer, char* buffer, int& length) {
  return tokenizer.nextToken(buffer, kTokenSize, length) != 0;
}

// "<>" counts as well: its zero digits parse as code 0.
bool isHexString(const char* token, int length) {
  return length >= 2 && token[0] == '<' && token[length - 1] == '>';
}

}  // namespace

int readFileChar(void* data) { return std::fgetc(static_cast<FILE*>(data)); }

// At the NUL the cursor stays put, so every further call also returns -1.
int readTextChar(void* data) {
  auto** cursor = static_cast<const char**>(data);
  unsigned char c = static_cast<unsigned char>(**cursor);
  if (c == 0) return -1;
  ++*cursor;
  return c;
}

// Each digit shifts the value four bits. A ninth digit pushes the top one out of the 32 bits.
bool parseHexText(const char* text, int length, uint32_t& value) {
  value = 0;
  for (int i = 0; i < length; ++i) {
    int d = hexDigitValue(text[i]);
    if (d < 0) return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// The start of every CMap text map: length 256, all values 0 (no mapping).
ToUnicodeMap::ToUnicodeMap(ByteString* tag) : tag_(tag), length_(256), table_(256, 0) {}

ToUnicodeMap::ToUnicodeMap(ByteString* tag, std::vector<uint32_t> table,
                           std::vector<MultiCharEntry> entries)
    : tag_(tag),
      length_(static_cast<uint32_t>(table.size())),
      table_(std::move(table)),
      entries_(std::move(entries)) {
  // Running the entries through appendEntry builds the index from codes to entries and drops any
  // later entry for a code that already has one.
  std::vector<MultiCharEntry> all = std::move(entries_);
  entries_.clear();
  for (const MultiCharEntry& entry : all) appendEntry(entry);
}

ToUnicodeMap* ToUnicodeMap::makeIdentity() { return new ToUnicodeMap(); }

// The tag is null, so the cache never finds such a map by tag.
ToUnicodeMap* ToUnicodeMap::fromSimpleTable(const uint32_t* table) {
  return new ToUnicodeMap(nullptr, std::vector<uint32_t>(table, table + 256), {});
}

ToUnicodeMap* ToUnicodeMap::loadCollectionFile(const ByteString& fileName,
                                               const ByteString& collection) {
  FILE* file = openFileUtf8(fileName.text(), "r");
  if (!file) {
    reportError(kErrSyntaxError, -1, "Couldn't open cidToUnicode file '{0:t}'", fileName);
    return nullptr;
  }
  std::vector<uint32_t> values;
  values.reserve(kCollectionStart);
  char line[64];
  // Line k gives CID k - 1. A bad line still takes its place as 0 (no mapping), so the CIDs after
  // it keep their numbers.
  while (readTextLine(line, sizeof line, file)) {
    unsigned int value;
    if (std::sscanf(line, "%x", &value) == 1) {
      values.push_back(value);
    } else {
      // values.size() + 1 is the number of the line being read, counted from 1.
      reportError(kErrSyntaxWarning, -1, "Bad line ({0:d}) in cidToUnicode file '{1:t}'",
                  static_cast<int>(values.size() + 1), fileName);
      values.push_back(0);
    }
  }
  std::fclose(file);
  return new ToUnicodeMap(ByteString::duplicate(collection), std::move(values), {});
}

ToUnicodeMap* ToUnicodeMap::loadRemapFile(const ByteString& fileName) {
  FILE* file = openFileUtf8(fileName.text(), "r");
  if (!file) {
    reportError(kErrSyntaxError, -1, "Couldn't open unicodeToUnicode file '{0:t}'", fileName);
    return nullptr;
  }
  std::vector<uint32_t> table(kRemapStart, 0);
  std::vector<MultiCharEntry> entries;
  size_t highest = 0;
  int lineNumber = 0;
  char line[256];
  const char* separators = " \t\r\n";
  // Line numbers count every line read, including bad ones, so reports point to the file's own
  // lines.
  while (readTextLine(line, sizeof line, file)) {
    ++lineNumber;
    auto badLine = [&] {
      reportError(kErrSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                  lineNumber, fileName);
    };
    char* save = nullptr;
    char* token = strtok_r(line, separators, &save);
    uint32_t code;
    // Codes past kMaxRemapCode would need a table beyond what may be allocated.
    if (!token || !parseHexText(token, static_cast<int>(std::strlen(token)), code) ||
        code >= kMaxRemapCode) {
      badLine();
      continue;
    }
    MultiCharEntry entry{code, {}, 0};
    // At most eight values are read. A value that does not parse ends the line with a report, but
    // the values read before it are kept.
    while (entry.count < 8 && (token = strtok_r(nullptr, separators, &save))) {
      if (!parseHexText(token, static_cast<int>(std::strlen(token)), entry.values[entry.count])) {
        badLine();
        break;
      }
      ++entry.count;
    }
    if (entry.count == 0) {
      badLine();
      continue;
    }
    // Doubling from the current size: code 5000 grows the 4096 table to 8192.
    if (code >= table.size()) {
      size_t size = table.size();
      while (size <= code) size *= 2;
      table.resize(size, 0);
    }
    // A single value lives in the table. Longer sequences leave the table 0 and go to the entries,
    // where the constructor keeps the first for each code.
    if (entry.count == 1) {
      table[code] = entry.values[0];
    } else {
      table[code] = 0;
      entries.push_back(entry);
    }
    highest = std::max(highest, static_cast<size_t>(code) + 1);
  }
  std::fclose(file);
  // Cuts the table back to the highest good code plus one.
  table.resize(highest);
  return new ToUnicodeMap(ByteString::duplicate(fileName), std::move(table), std::move(entries));
}

ToUnicodeMap* ToUnicodeMap::fromCMapText(const ByteString& text, int codeWidth) {
  auto* map = new ToUnicodeMap(static_cast<ByteString*>(nullptr));
  map->mergeCMapText(text, codeWidth);
  return map;
}

void ToUnicodeMap::mergeCMapText(const ByteString& text, int codeWidth) {
  const char* cursor = text.text();
  parseCMapText(readTextChar, &cursor, codeWidth);
}

void ToUnicodeMap::parseCMapText(CharSourceFunc source, void* data, int codeWidth) {
  // Width 8 allows codes up to 0xFF, 16 up to 0xFFFF, and any other width every 32-bit code.
  uint32_t maxCode = codeWidth == 8 ? 0xFF : codeWidth == 16 ? 0xFFFF : 0xFFFFFFFF;
  CMapTokenizer tokenizer(source, data);
  char buffers[3][kTokenSize];
  // The three buffers take turns: previous holds the token before a keyword, which is the operand
  // of usecmap. The block parsers reuse them as scratch space.
  char* previous = buffers[0];
  char* current = buffers[1];
  char* third = buffers[2];
  int length;
  if (!nextToken(tokenizer, previous, length)) return;
  while (nextToken(tokenizer, current, length)) {
    if (std::strcmp(current, "usecmap") == 0) {
      if (previous[0] == '/') useCMapFile(previous + 1, codeWidth);
      // Reads a fresh previous token, so that the keyword itself or the block's last token is
      // never taken as the next operand.
      nextToken(tokenizer, previous, length);
    } else if (std::strcmp(current, "beginbfchar") == 0) {
      parseBfChar(tokenizer, previous, current, maxCode);
      nextToken(tokenizer, previous, length);
    } else if (std::strcmp(current, "beginbfrange") == 0) {
      parseBfRange(tokenizer, previous, current, third, maxCode);
      nextToken(tokenizer, previous, length);
    } else {
      // Swapping the pointers makes the current token the next previous one without copying.
      std::swap(previous, current);
    }
  }
}

void ToUnicodeMap::useCMapFile(const char* name, int codeWidth) {
  std::string fileName(name);
  // Both a chain deeper than kMaxUseDepth and a name already on the chain are refused. Only files
  // still being parsed are on the chain, so two sibling usecmaps may name the same file.
  if (static_cast<int>(t_usedFiles.size()) >= kMaxUseDepth ||
      std::find(t_usedFiles.begin(), t_usedFiles.end(), fileName) != t_usedFiles.end()) {
    // A file that names itself, directly or through others: not followed again.
    reportError(kErrSyntaxError, -1, "Circular usecmap of '{0:s}' in ToUnicode CMap", name);
    return;
  }
  ReaderConfig* config = currentReaderConfig();
  // Without a current configuration there is nowhere to look, and the file counts as not found.
  FILE* file = config ? config->openToUnicodeFile(ByteString(name)) : nullptr;
  if (!file) {
    reportError(kErrSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:s}'", name);
    return;
  }
  // The name stays on the stack only while its file is parsed. A usecmap of A, then B, then A
  // again stops at the second A.
  t_usedFiles.push_back(std::move(fileName));
  parseCMapText(readFileChar, file, codeWidth);
  t_usedFiles.pop_back();
  std::fclose(file);
}

void ToUnicodeMap::parseBfChar(CMapTokenizer& tokenizer, char* code, char* destination,
                               uint32_t maxCode) {
  int codeLength, destinationLength;
  for (;;) {
    // A missing destination ends the block. A pair with a bad shape is reported and skipped, and
    // the next pair is read.
    if (!nextToken(tokenizer, code, codeLength) || std::strcmp(code, "endbfchar") == 0) return;
    if (!nextToken(tokenizer, destination, destinationLength) ||
        std::strcmp(destination, "endbfchar") == 0) {
      reportError(kErrSyntaxWarning, -1, kIllegalBfChar);
      return;
    }
    uint32_t value;
    if (!isHexString(code, codeLength) || !isHexString(destination, destinationLength) ||
        !parseHexText(code + 1, codeLength - 2, value)) {
      reportError(kErrSyntaxWarning, -1, kIllegalBfChar);
      continue;
    }
    // A code above the width is reported but still entered. enter drops it only past kMaxCode.
    if (value > maxCode)
      reportError(kErrSyntaxWarning, -1, "Invalid entry in bfchar block in ToUnicode CMap");
    addMapping(value, destination + 1, destinationLength - 2, 0);
  }
}

void ToUnicodeMap::parseBfRange(CMapTokenizer& tokenizer, char* first, char* last,
                                char* destination, uint32_t maxCode) {
  int firstLength, lastLength, destinationLength;
  for (;;) {
    if (!nextToken(tokenizer, first, firstLength) || std::strcmp(first, "endbfrange") == 0) return;
    if (!nextToken(tokenizer, last, lastLength) || std::strcmp(last, "endbfrange") == 0 ||
        !nextToken(tokenizer, destination, destinationLength) ||
        std::strcmp(destination, "endbfrange") == 0) {
      reportError(kErrSyntaxWarning, -1, kIllegalBfRange);
      return;
    }
    uint32_t lo, hi;
    if (!isHexString(first, firstLength) || !isHexString(last, lastLength) ||
        !parseHexText(first + 1, firstLength - 2, lo) ||
        !parseHexText(last + 1, lastLength - 2, hi)) {
      reportError(kErrSyntaxWarning, -1, kIllegalBfRange);
      continue;
    }
    // Codes above the width are reported and clamped to it, so the range still covers what fits.
    if (lo > maxCode || hi > maxCode) {
      reportError(kErrSyntaxWarning, -1, "Invalid entry in bfrange block in ToUnicode CMap");
      lo = std::min(lo, maxCode);
      hi = std::min(hi, maxCode);
    }
    // The array form gives each code from lo its own destination, and reading stops at "]" or
    // after hi.
    if (std::strcmp(destination, "[") == 0) {
      for (uint64_t code = lo; nextToken(tokenizer, destination, destinationLength); ++code) {
        if (code > hi || std::strcmp(destination, "]") == 0) break;
        if (isHexString(destination, destinationLength))
          addMapping(static_cast<uint32_t>(code), destination + 1, destinationLength - 2, 0);
        else
          reportError(kErrSyntaxWarning, -1, kIllegalBfRange);
      }
    } else if (isHexString(destination, destinationLength)) {
      enterRange(lo, hi, parseDestination(destination + 1, destinationLength - 2));
    } else {
      reportError(kErrSyntaxWarning, -1, kIllegalBfRange);
    }
  }
}

ToUnicodeMap::Destination ToUnicodeMap::parseDestination(const char* digits, int length) {
  Destination result;
  // Up to four digits give one value: "<0041>" gives 0x41.
  if (length <= 4) {
    result.count = 1;
    result.valid = parseHexText(digits, length, result.values[0]);
    return result;
  }
  result.multi = true;
  result.valid = true;
  // Only whole groups of four digits count, so five to seven digits give a multi destination of
  // one value.
  const int groups = length / 4;
  for (int i = 0; i < groups && result.count < 8 && result.valid; ++i) {
    uint32_t& value = result.values[result.count++];
    result.valid = parseHexText(digits + 4 * i, 4, value);
    // Destinations are UTF-16: a high surrogate and the low one after it are one code
    // point, never two halves that no text can hold.
    uint32_t low;
    if (result.valid && value >= 0xD800 && value <= 0xDBFF && i + 1 < groups &&
        parseHexText(digits + 4 * (i + 1), 4, low) && low >= 0xDC00 && low <= 0xDFFF) {
      // "D83DDE00" gives 0xD83D and 0xDE00, which join into 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The low half is skipped after.
      value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
  }
  return result;
}

void ToUnicodeMap::addMapping(uint32_t code, const char* digits, int length, int32_t offset) {
  enter(code, parseDestination(digits, length), offset);
}

bool ToUnicodeMap::growFor(uint32_t code) {
  if (code > kMaxCode) return false;
  if (code >= length_) {
    // Doubles the length, or, when that is still short, rounds code + 256 down to a multiple of
    // 256. With length 256, code 300 gives 512, and code 0x1234 gives 0x1300.
    uint64_t size = length_ == 0 ? 256 : uint64_t{length_} * 2;
    if (code >= size) size = (uint64_t{code} + 256) & ~uint64_t{255};
    length_ = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  }
  return true;
}

void ToUnicodeMap::makeValuesReach(uint32_t last) {
  // The values grow to at least kDenseCodes at once, but never past length_. With length_ 512 and
  // code 300, they grow to 512.
  const uint64_t wanted =
      std::min<uint64_t>(length_, std::max<uint64_t>(uint64_t{last} + 1, kDenseCodes));
  if (wanted <= table_.size()) return;
  table_.resize(static_cast<size_t>(wanted), 0);
  // Codes that were kept one by one now have their place in the table.
  while (!sparse_.empty() && sparse_.begin()->first < table_.size()) {
    const auto& [code, slot] = *sparse_.begin();
    table_[code] = slot.value;
    if (slot.firstEntry >= 0) {
      if (code >= firstEntryOf_.size()) firstEntryOf_.resize(table_.size(), -1);
      firstEntryOf_[code] = slot.firstEntry;
    }
    sparse_.erase(sparse_.begin());
  }
}

uint32_t ToUnicodeMap::valueAt(uint32_t code) const {
  if (code < table_.size()) return table_[code];
  auto found = sparse_.find(code);
  return found == sparse_.end() ? 0 : found->second.value;
}

uint32_t& ToUnicodeMap::valueSlot(uint32_t code) {
  // A code beyond the values gets a sparse slot made on the spot.
  return code < table_.size() ? table_[code] : sparse_[code].value;
}

void ToUnicodeMap::enter(uint32_t code, const Destination& destination, int32_t offset) {
  // Codes past kMaxCode are dropped without a report.
  if (!growFor(code)) return;
  // Only codes below kDenseCodes widen the values. Higher codes stay in sparse slots.
  if (code < kDenseCodes) makeValuesReach(code);
  if (!destination.multi) {
    if (!destination.valid) {
      reportError(kErrSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
      return;
    }
    valueSlot(code) = destination.values[0] + static_cast<uint32_t>(offset);
    return;
  }
  // The value is cleared before the check, so a bad multi destination removes an earlier single
  // value, while a bad single destination leaves it.
  valueSlot(code) = 0;
  if (!destination.valid) {
    reportError(kErrSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
    return;
  }
  MultiCharEntry entry{code, {}, destination.count};
  std::copy(destination.values, destination.values + destination.count, entry.values);
  // The offset goes on the last value only, as for a range's running sequence.
  entry.values[entry.count - 1] += static_cast<uint32_t>(offset);
  appendEntry(entry);
}

void ToUnicodeMap::enterRange(uint32_t first, uint32_t last, const Destination& destination) {
  // Codes past kMaxCode are dropped, so the walk stops there.
  uint32_t end = std::min(last, kMaxCode);
  if (first > end) return;
  // The table grows as it would code by code: only where a code reaches its end.
  for (uint64_t code = first; code <= end; code = std::max(code + 1, uint64_t{length_}))
    growFor(static_cast<uint32_t>(code));
  // After this, first..end all lie inside table_, so the pointer writes below stay in bounds.
  makeValuesReach(end);
  if (!destination.valid) {
    // One report for the range; every code is left as a single bad entry leaves it.
    reportError(kErrSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
    if (destination.multi) std::fill(table_.begin() + first, table_.begin() + end + 1, 0u);
    return;
  }
  if (!destination.multi) {
    uint32_t value = destination.values[0];
    // The values run on: <20> <22> <0041> maps 0x20, 0x21 and 0x22 to 0x41, 0x42 and 0x43.
    for (uint32_t* p = table_.data() + first; p <= table_.data() + end; ++p) *p = value++;
    return;
  }
  std::fill(table_.begin() + first, table_.begin() + end + 1, 0u);
  MultiCharEntry entry{0, {}, destination.count};
  std::copy(destination.values, destination.values + destination.count, entry.values);
  uint32_t lastValue = entry.values[entry.count - 1];
  for (uint64_t code = first; code <= end; ++code) {
    // Where an entry for the code exists, it stands.
    if (firstEntry(static_cast<uint32_t>(code))) continue;
    entry.code = static_cast<uint32_t>(code);
    // Each code's last value is raised by its distance from first. Earlier values stay as parsed.
    entry.values[entry.count - 1] = lastValue + static_cast<uint32_t>(code - first);
    appendEntry(entry);
  }
}

void ToUnicodeMap::appendEntry(const MultiCharEntry& entry) {
  // Only a code's first entry is ever seen, so a later one for the same code would be
  // dead weight: a hostile text could pile them up without bound.
  if (firstEntry(entry.code)) return;
  const auto index = static_cast<int32_t>(entries_.size());
  if (entry.code < table_.size()) {
    if (entry.code >= firstEntryOf_.size()) firstEntryOf_.resize(table_.size(), -1);
    // Codes inside the values are indexed by firstEntryOf_, and codes beyond them by their sparse
    // slot, which is made when missing.
    firstEntryOf_[entry.code] = index;
  } else {
    sparse_[entry.code].firstEntry = index;
  }
  entries_.push_back(entry);
}

int32_t ToUnicodeMap::firstEntryIndex(uint32_t code) const {
  if (code < table_.size()) return code < firstEntryOf_.size() ? firstEntryOf_[code] : -1;
  auto found = sparse_.find(code);
  return found == sparse_.end() ? -1 : found->second.firstEntry;
}

const MultiCharEntry* ToUnicodeMap::firstEntry(uint32_t code) const {
  const int32_t index = firstEntryIndex(code);
  return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)];
}

uint32_t ToUnicodeMap::nextCode(uint32_t code) const {
  // Inside the values every code is the next candidate. Beyond them the walk jumps to the next
  // sparse code below length_: with values of size 65536 and a sparse code 0x100000,
  // nextCode(65535) is 0x100000.
  if (uint64_t{code} + 1 < table_.size()) return code + 1;
  auto next = sparse_.upper_bound(code);
  return next != sparse_.end() && next->first < length_ ? next->first : length_;
}

void ToUnicodeMap::setMapping(uint32_t code, const uint32_t* values, int count) {
  if (length_ == 0 || code >= length_ || count < 1) return;
  if (count == 1) {
    valueSlot(code) = values[0];
    return;
  }
  valueSlot(code) = 0;
  MultiCharEntry entry{code, {}, std::min(count, 8)};
  std::copy(values, values + entry.count, entry.values);
  const int32_t index = firstEntryIndex(code);
  // Unlike appendEntry, an existing first entry is overwritten in place, so the new values are the
  // ones lookup sees.
  if (index >= 0)
    entries_[static_cast<size_t>(index)] = entry;
  else
    appendEntry(entry);
}

int ToUnicodeMap::lookup(uint32_t code, uint32_t* out, int capacity) const {
  // The identity map gives back the code itself.
  if (length_ == 0) {
    out[0] = code;
    return 1;
  }
  if (code >= length_) return 0;
  // A value of 0 means no single value, so the first entry is tried next.
  if (const uint32_t value = valueAt(code); value != 0) {
    out[0] = value;
    return 1;
  }
  const MultiCharEntry* entry = firstEntry(code);
  if (!entry) return 0;
  int n = std::min(entry->count, capacity);
  std::copy(entry->values, entry->values + n, out);
  return n;
}

void ToUnicodeMap::retain() { refs_.retain(); }

void ToUnicodeMap::release() {
  if (refs_.release()) delete this;
}

int ToUnicodeMap::refCount() const { return refs_.count(); }

ToUnicodeMapCache::~ToUnicodeMapCache() {
  for (ToUnicodeMap* map : slots_)
    if (map) map->release();
}

ToUnicodeMap* ToUnicodeMapCache::find(const ByteString& tag) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    ToUnicodeMap* map = slots_[i];
    if (map && map->matches(tag)) {
      // Moves slot i to the front and shifts the ones before it back: a hit on C in [A, B, C]
      // gives [C, A, B].
      std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(i),
                  slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      map->retain();
      return map;
    }
  }
  return nullptr;
}

void ToUnicodeMapCache::add(ToUnicodeMap* map) {
  // The last slot is evicted. Rotating right brings it to the front, where the new map replaces
  // it: [A, B, C] plus D gives [D, A, B].
  if (slots_.back()) slots_.back()->release();
  std::rotate(slots_.begin(), slots_.end() - 1, slots_.end());
  slots_[0] = map;
  map->retain();
}

}  // namespace paxodor
