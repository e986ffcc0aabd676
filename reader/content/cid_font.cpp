/*
 * Builds a CID-keyed font from a Type 0 font dictionary and decodes its text one character at a
 * time. build reads the first descendant, joins CIDSystemInfo's Registry and Ordering into a
 * collection name, and then sets up the Unicode map and the CMap from it, so collection_ must
 * exist before either is made. For the CID TrueType kinds it also reads a CIDToGIDMap, and for
 * every font it reads W and W2 metrics, which are sorted so that nextChar can find them by binary
 * search. nextChar turns bytes into a CID through the CMap, looks up Unicode text, and picks
 * horizontal or vertical metrics by writing mode.
 */
#include "reader/content/cid_font.h"

#include <algorithm>

#include "reader/config/cmap.h"
#include "reader/config/reader_config.h"
#include "reader/config/to_unicode_map.h"
#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/string_hash.h"

namespace paxodor {

namespace {

// The range holding cid, found by the first CID of ranges sorted on it; null when none.
template <typename Range>
const Range* findRange(const std::vector<Range>& ranges, uint32_t cid) {
  // Any cid below the first range's start has no range to fall into.
  if (ranges.empty() || cid < ranges[0].first) return nullptr;
  size_t a = 0, b = ranges.size();
  // The search narrows to the last range whose first is at most cid. Example: firsts 0, 10, 20
  // with cid 15 end at index 1, and that range is used only if cid is at most its last.
  while (b - a > 1) {
    const size_t m = (a + b) / 2;
    if (ranges[m].first <= cid)
      a = m;
    else
      b = m;
  }
  return cid <= ranges[a].last ? &ranges[a] : nullptr;
}

template <typename Range>
void sortByFirst(std::vector<Range>& ranges) {
  // A stable sort keeps entries with equal starting CIDs in their array order.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& x, const Range& y) { return x.first < y.first; });
}

uint32_t cidOf(const PdfObject& value) { return static_cast<uint32_t>(value.intValue()); }

}  // namespace

CidFont::CidFont(CrossRefResolver* table, const char* tag, int number, int generation,
                 ByteString* name, PdfFontKind kind, PdfFontRef embeddedFile, PdfDict* fontDict)
    : PdfFont(tag, number, generation, name, kind, embeddedFile) {
  // Any failure in build leaves ok_ false; the reason has already been reported.
  ok_ = build(table, fontDict);
}

CidFont::~CidFont() {
  // Both maps are reference counted, so they are released, not deleted.
  if (cmap_) cmap_->release();
  if (unicodeMap_) unicodeMap_->release();
}

// Without a CMap the font counts as horizontal.
int CidFont::writingMode() const { return cmap_ ? cmap_->writingMode : 0; }

bool CidFont::build(CrossRefResolver* table, PdfDict* fontDict) {
  PdfObject descendants, descendantObj;
  if (!fontDict->lookup("DescendantFonts", &descendants)->isArray() ||
      descendants.array()->length() < 1) {
    reportError(kErrSyntaxError, -1, "Missing or empty DescendantFonts entry in Type 0 font");
    return false;
  }
  if (!descendants.array()->get(0, &descendantObj)->isDict()) {
    reportError(kErrSyntaxError, -1, "Bad descendant font in Type 0 font");
    return false;
  }
  PdfDict* descendant = descendantObj.dict();
  readFontDescriptor(table, descendant);

  PdfObject info, registry, ordering;
  if (!descendant->lookup("CIDSystemInfo", &info)->isDict()) {
    reportError(kErrSyntaxError, -1, "Missing CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  if (!info.dict()->lookup("Registry", &registry)->isString() ||
      !info.dict()->lookup("Ordering", &ordering)->isString()) {
    reportError(kErrSyntaxError, -1, "Invalid CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  // The collection name takes the form Registry-Ordering, for example Adobe-Identity.
  collection_ = std::make_unique<ByteString>(*registry.string());
  collection_->appendChar('-').appendString(*ordering.string());

  readUnicodeMap(fontDict);

  PdfObject encoding;
  if (fontDict->lookup("Encoding", &encoding)->isNull()) {
    reportError(kErrSyntaxError, -1, "Missing Encoding entry in Type 0 font");
    return false;
  }
  cmap_ = CMap::fromObject(*collection_, encoding);
  // CMap::fromObject reports no error here, so a null result ends the build with no message added.
  if (!cmap_) return false;

  // Only the TrueType-based CID kinds read a CIDToGIDMap.
  if (kind_ == kFontCidType2 || kind_ == kFontCidOpenTypeTrueType) readCidToGid(descendant);
  readWidths(descendant);
  readVerticalMetrics(descendant);
  return true;
}

void CidFont::readUnicodeMap(PdfDict* fontDict) {
  ReaderConfig* config = currentReaderConfig();
  unicodeMap_ = readToUnicode(fontDict, 16, nullptr);
  // Without a ToUnicode map, lookups are keyed by CID instead of character code. The map then
  // comes from the collection: identity for Adobe-Identity and Adobe-UCS, or the configured
  // collection map.
  if (!unicodeMap_) {
    keyedByCode_ = false;
    if (collection_->compareCString("Adobe-Identity") == 0 ||
        collection_->compareCString("Adobe-UCS") == 0)
      unicodeMap_ = ToUnicodeMap::makeIdentity();
    else if (config)
      unicodeMap_ = config->collectionToUnicode(*collection_);
    if (!unicodeMap_)
      reportError(kErrSyntaxError, -1, "Unknown character collection '{0:t}'", *collection_);
  }

  ToUnicodeMap* remap = (name_ && config) ? config->fontToUnicodeRemap(*name_) : nullptr;
  if (!remap) return;
  // With no base map, the font's remap table serves as the Unicode map itself.
  if (!unicodeMap_) {
    unicodeMap_ = remap;
    return;
  }
  if (unicodeMap_->refCount() > 1) {
    // The collection's map is shared through the configuration's cache: remapping it in
    // place would change the text of every other font of the collection.
    auto* fileName = static_cast<ByteString*>(config->cidToUnicode->find(*collection_));
    ToUnicodeMap* own =
        fileName ? ToUnicodeMap::loadCollectionFile(*fileName, *collection_) : nullptr;
    if (!own) {
      remap->release();
      return;
    }
    unicodeMap_->release();
    unicodeMap_ = own;
  }
  // Only the first Unicode value of each code is passed through the remap. Example: a code mapped
  // to 0x41 takes whatever 0x41 maps to in remap; codes that remap does not cover keep their text.
  for (uint32_t code = 0; code < unicodeMap_->tableLength(); code = unicodeMap_->nextCode(code)) {
    uint32_t values[8];
    if (unicodeMap_->lookup(code, values, 8) < 1) continue;
    uint32_t target[8];
    const int n = remap->lookup(values[0], target, 8);
    if (n > 0) unicodeMap_->setMapping(code, target, n);
  }
  remap->release();
}

void CidFont::readCidToGid(PdfDict* descendant) {
  PdfObject value;
  descendant->lookup("CIDToGIDMap", &value);
  if (value.isStream()) {
    PdfStream* s = value.stream();
    s->rewind();
    cidToGid_.reserve(64);
    int high;
    // Each pair of bytes is one big-endian GID indexed by CID: bytes 0x01 0x02 give 258. A
    // trailing odd byte is dropped.
    while ((high = s->readChar()) >= 0) {
      const int low = s->readChar();
      if (low < 0) break;
      cidToGid_.push_back(static_cast<uint32_t>((high << 8) | low));
    }
    s->close();
  } else if (!value.isName("Identity") && !value.isNull()) {
    reportError(kErrSyntaxError, -1, "Invalid CIDToGIDMap entry in CID font");
  }
}

namespace {

// Walks a W or W2 array, whose entries give `count` values either for a range
// (first last v1..vcount) or for consecutive CIDs (first [v1..vcount v1..vcount ...]); each
// complete entry goes to add with the values scaled to text space.
template <typename Add>
void walkMetrics(PdfArray* list, int count, const char* report, Add add) {
  auto numbers = [&](PdfArray* from, int at, double* values) {
    for (int k = 0; k < count; ++k) {
      PdfObject v;
      if (!from->get(at + k, &v)->isNum()) return false;
      values[k] = v.numValue() * 0.001;
    }
    return true;
  };
  // Three slots cover the largest count used, which is the triples of W2.
  double values[3];
  int i = 0;
  while (i + 1 < list->length()) {
    PdfObject a, b;
    list->get(i, &a);
    list->get(i + 1, &b);
    if (a.isInt() && b.isInt()) {
      // The range form needs all count values after first and last. Example: W [1 3 500] with
      // count 1 passes 0+1+1 < 3 and gives CIDs 1 to 3 a width of 0.5.
      if (i + 1 + count < list->length()) {
        if (numbers(list, i + 2, values))
          add(cidOf(a), cidOf(b), values);
        else
          reportError(kErrSyntaxError, -1, report);
        i += 2 + count;
      } else {
        reportError(kErrSyntaxError, -1, report);
        // Moving on by one element lets the walk resynchronize on the next pair of integers.
        i += 1;
      }
    } else if (a.isInt() && b.isArray()) {
      uint32_t cid = cidOf(a);
      // [5 [600 700]] gives CID 5 a width of 0.6 and CID 6 a width of 0.7; the CID only advances
      // after a complete group.
      for (int j = 0; j < b.array()->length(); j += count) {
        if (numbers(b.array(), j, values)) {
          add(cid, cid, values);
          ++cid;
        } else {
          reportError(kErrSyntaxError, -1, report);
        }
      }
      i += 2;
    } else {
      reportError(kErrSyntaxError, -1, report);
      i += 1;
    }
  }
}

}  // namespace

void CidFont::readWidths(PdfDict* descendant) {
  PdfObject value;
  // DW is used only when it is an integer; it is scaled by 0.001 like the W values.
  if (descendant->lookup("DW", &value)->isInt()) defaultWidth_ = value.intValue() * 0.001;
  if (!descendant->lookup("W", &value)->isArray()) return;
  walkMetrics(value.array(), 1, "Bad widths array in Type 0 font",
              [this](uint32_t first, uint32_t last, const double* v) {
                widths_.push_back({first, last, v[0]});
              });
  // The ranges are sorted after they are all collected so that findRange's binary search holds.
  sortByFirst(widths_);
}

void CidFont::readVerticalMetrics(PdfDict* descendant) {
  PdfObject value;
  // DW2 is read only when it has exactly two entries, and each entry is checked on its own.
  if (descendant->lookup("DW2", &value)->isArray() && value.array()->length() == 2) {
    PdfObject element;
    if (value.array()->get(0, &element)->isNum()) defaultOriginY_ = element.numValue() * 0.001;
    if (value.array()->get(1, &element)->isNum()) defaultHeight_ = element.numValue() * 0.001;
  }
  if (!descendant->lookup("W2", &value)->isArray()) return;
  walkMetrics(value.array(), 3, "Bad widths (W2) array in Type 0 font",
              [this](uint32_t first, uint32_t last, const double* v) {
                vertical_.push_back({first, last, v[0], v[1], v[2]});
              });
  sortByFirst(vertical_);
}

int CidFont::nextChar(const uint8_t* bytes, int available, uint32_t& code, uint32_t* unicode,
                      int capacity, int& unicodeCount, double& dx, double& dy, double& originX,
                      double& originY) {
  dx = dy = originX = originY = 0;
  unicodeCount = 0;
  if (!cmap_) {
    code = 0;
    // Without a CMap, each byte is one character with code 0 and no text.
    return 1;
  }
  uint32_t charCode = 0;
  int used = 0;
  const uint32_t cid = cmap_->lookupCid(bytes, available, charCode, used);
  code = cid;
  if (unicodeMap_ && capacity >= 1)
    unicodeCount = unicodeMap_->lookup(keyedByCode_ ? charCode : cid, unicode, capacity);
  if (unicodeCount == 0 && capacity >= 1) {
    ReaderConfig* config = currentReaderConfig();
    // As a last resort, when the configuration allows it, the CID itself is used as the Unicode
    // value.
    if (config && config->mapsUnknownGlyphNames()) {
      unicode[0] = cid;
      unicodeCount = 1;
    }
  }
  if (cmap_->writingMode == 0) {
    const CidWidthRange* hit = findRange(widths_, cid);
    dx = hit ? hit->width : defaultWidth_;
  } else {
    const CidVerticalRange* hit = findRange(vertical_, cid);
    dy = hit ? hit->height : defaultHeight_;
    // Without a W2 entry, the vertical origin sits at half the default width, horizontally.
    originX = hit ? hit->originX : defaultWidth_ / 2;
    originY = hit ? hit->originY : defaultOriginY_;
  }
  // The return value is the number of bytes the CMap consumed, which the caller uses to step
  // through the string.
  return used;
}

}  // namespace paxodor
