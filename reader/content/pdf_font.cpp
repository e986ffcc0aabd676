/*
 * Turns a font dictionary into a font object. make reads BaseFont, calls detectKind, and builds a
 * CidFont for composite kinds or a SimpleFont otherwise. detectKind looks at the Subtype, then at
 * the first descendant's Subtype, then at the FontDescriptor's FontFile, FontFile2 or FontFile3
 * entry, and finally at the embedded program's bytes. The kind identified from those bytes wins
 * whenever it is known. The protected helpers fill in descriptor metrics, Unicode maps and the
 * program's bytes. FontDict builds one font per entry of a Font resource dictionary and finds
 * fonts by tag.
 */
#include "reader/content/pdf_font.h"

#include <cstring>

#include "reader/config/to_unicode_map.h"
#include "reader/content/cid_font.h"
#include "reader/content/font_file_type.h"
#include "reader/content/simple_font.h"
#include "reader/gmem.h"
#include "reader/pdf_object.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Stops an embedded program before its size overflows the 32-bit lengths of the parsers.
constexpr int kMaxEmbeddedCapacity = 0x7FFFEFFF;

// Type0 only marks the font composite: its real kind comes from the descendant in detectKind, so
// kFontUnknown here is not reported. MMType1 is treated as Type1.
PdfFontKind kindFromSubtype(const PdfObject& subtype, bool& composite) {
  composite = false;
  if (subtype.isName("Type1") || subtype.isName("MMType1")) return kFontType1;
  if (subtype.isName("Type1C")) return kFontType1C;
  if (subtype.isName("Type3")) return kFontType3;
  if (subtype.isName("TrueType")) return kFontTrueType;
  if (subtype.isName("Type0")) {
    composite = true;
    return kFontUnknown;
  }
  reportError(kErrSyntaxWarning, -1, "Unknown font type: '{0:s}'",
              subtype.isName() ? subtype.name() : "???");
  return kFontUnknown;
}

// When the file disagrees with the kind so far, `other` sets mismatch and picks the file's kind in
// its CID or simple form. For example, a composite font declared CIDFontType2 with a Type1C file
// gives kFontCidType0C.
PdfFontKind kindFromFontFile3(const PdfObject& subtype, PdfFontKind kind, bool composite,
                              bool& mismatch) {
  auto other = [&](PdfFontKind cid, PdfFontKind simple) {
    mismatch = true;
    return composite ? cid : simple;
  };
  if (subtype.isName("Type1")) return kind == kFontType1 ? kind : other(kFontCidType0, kFontType1);
  if (subtype.isName("Type1C")) {
    if (kind == kFontType1 || kind == kFontType1C) return kFontType1C;
    return other(kFontCidType0C, kFontType1C);
  }
  if (subtype.isName("TrueType"))
    return kind == kFontTrueType ? kind : other(kFontCidType2, kFontTrueType);
  if (subtype.isName("CIDFontType0C"))
    return kind == kFontCidType0 ? kFontCidType0C : other(kFontCidType0C, kFontType1C);
  // For an OpenType file, the outline flavour follows the declared kind: TrueType becomes OpenType
  // TrueType and Type1 becomes OpenType CFF. Any other kind, such as Type1C or Type3, is flagged
  // and kept.
  if (subtype.isName("OpenType")) {
    switch (kind) {
      case kFontTrueType:
        return kFontOpenTypeTrueType;
      case kFontType1:
        return kFontOpenTypeCff;
      case kFontCidType0:
        return kFontCidOpenTypeCff;
      case kFontCidType2:
        return kFontCidOpenTypeTrueType;
      default:
        mismatch = true;
        return kind;
    }
  }
  reportError(kErrSyntaxError, -1, "Unknown font type '{0:s}'",
              subtype.isName() ? subtype.name() : "???");
  return kind;
}

// Plain CFF and TrueType programs depend on composite, while CID-keyed files always give a CID
// kind. An unrecognized file gives kFontUnknown, so detectKind keeps the kind it worked out
// itself.
PdfFontKind kindFromFile(FontFileKind file, bool composite) {
  switch (file) {
    case kFileType1Text:
    case kFileType1Binary:
      return kFontType1;
    case kFileCff:
      return composite ? kFontCidType0C : kFontType1C;
    case kFileCffCid:
      return kFontCidType0C;
    case kFileTrueType:
    case kFileTrueTypeCollection:
      return composite ? kFontCidType2 : kFontTrueType;
    case kFileOpenTypeCff:
      return composite ? kFontCidOpenTypeCff : kFontOpenTypeCff;
    case kFileOpenTypeCffCid:
      return kFontCidOpenTypeCff;
    default:
      reportError(kErrSyntaxError, -1, "Embedded font file may be invalid");
      return kFontUnknown;
  }
}

}  // namespace

PdfFont::PdfFont(const char* tag, int number, int generation, ByteString* name, PdfFontKind kind,
                 PdfFontRef embeddedFile)
    : tag_(std::make_unique<ByteString>(tag)),
      id_{number, generation},
      name_(name),
      kind_(kind),
      embeddedFile_(embeddedFile) {}

PdfFont::~PdfFont() = default;

std::unique_ptr<PdfFont> PdfFont::make(CrossRefResolver* table, const char* tag, int number,
                                       int generation, PdfDict* fontDict) {
  ByteString* name = nullptr;
  PdfObject baseFont;
  // The name is allocated here and then owned by the font; it is null when BaseFont is not a name.
  if (fontDict->lookup("BaseFont", &baseFont)->isName()) name = new ByteString(baseFont.name());
  PdfFontRef embedded;
  const PdfFontKind kind = detectKind(table, fontDict, embedded);
  // This relies on the enum order: every kind from kFontCidType0 up is composite.
  if (kind >= kFontCidType0)
    return std::make_unique<CidFont>(table, tag, number, generation, name, kind, embedded,
                                     fontDict);
  return std::make_unique<SimpleFont>(table, tag, number, generation, name, kind, embedded,
                                      fontDict);
}

PdfFontKind PdfFont::detectKind(CrossRefResolver* table, PdfDict* fontDict,
                                PdfFontRef& embeddedFile) {
  // The reset keeps number at -1 unless a descriptor names a file, which the test before the
  // program is read depends on.
  embeddedFile = PdfFontRef{};
  bool mismatch = false;
  bool composite = false;
  PdfObject subtype;
  PdfFontKind kind = kindFromSubtype(*fontDict->lookup("Subtype", &subtype), composite);

  // The descendant (held by `descendant`) stands in for the font dictionary from here on.
  PdfDict* dict = fontDict;
  PdfObject descendants, descendant;
  // Only the first descendant is read. An empty array or a non-dictionary first element leaves the
  // font dictionary itself in use.
  if (fontDict->lookup("DescendantFonts", &descendants)->isArray()) {
    if (descendants.array()->length() == 0) {
      reportError(kErrSyntaxWarning, -1, "Empty DescendantFonts array in font");
    } else if (descendants.array()->get(0, &descendant)->isDict()) {
      if (!composite) reportError(kErrSyntaxWarning, -1, "Non-CID font with DescendantFonts array");
      dict = descendant.dict();
      // For a non-Type0 font, the descendant still supplies the descriptor, but its Subtype does
      // not change the kind.
      if (composite) {
        PdfObject cidType;
        dict->lookup("Subtype", &cidType);
        if (cidType.isName("CIDFontType0")) kind = kFontCidType0;
        if (cidType.isName("CIDFontType2")) kind = kFontCidType2;
      }
    }
  }

  PdfObject descriptor;
  if (dict->lookup("FontDescriptor", &descriptor)->isDict()) {
    PdfObject file;
    // lookupRaw keeps the entry unresolved so its object number and generation can be stored, and
    // only references are taken. FontFile is checked before FontFile2, and FontFile2 before
    // FontFile3.
    if (descriptor.dict()->lookupRaw("FontFile", &file)->isRef()) {
      embeddedFile = {file.refNumber(), file.refGeneration()};
      if (kind != kFontType1) mismatch = true;
    } else if (descriptor.dict()->lookupRaw("FontFile2", &file)->isRef()) {
      embeddedFile = {file.refNumber(), file.refGeneration()};
      // For a composite font, FontFile2 forces kFontCidType2 without counting as a mismatch.
      if (composite)
        kind = kFontCidType2;
      else if (kind != kFontTrueType)
        mismatch = true;
    } else if (descriptor.dict()->lookupRaw("FontFile3", &file)->isRef()) {
      embeddedFile = {file.refNumber(), file.refGeneration()};
      PdfObject stream;
      // The FontFile3 Subtype is only reachable after resolving the reference. If that fails, the
      // kind is left as it was.
      if (file.resolve(table, &stream, 0)->isStream() && stream.stream()->dictionary()) {
        PdfObject fileType;
        stream.stream()->dictionary()->lookup("Subtype", &fileType);
        kind = kindFromFontFile3(fileType, kind, composite, mismatch);
      }
    }
  }

  PdfFontKind detected = kFontUnknown;
  if (embeddedFile.number >= 0) {
    PdfObject ref, stream;
    ref.setReference(embeddedFile.number, embeddedFile.generation);
    if (ref.resolve(table, &stream, 0)->isStream()) {
      PdfStream* s = stream.stream();
      // The detector pulls bytes through fontStreamCharSource, so the stream is rewound first and
      // closed afterwards.
      s->rewind();
      const FontFileKind file = FontTypeDetector::identifyStream(fontStreamCharSource, s);
      s->close();
      detected = kindFromFile(file, composite);
    }
  }
  // For example, TrueType with a FontFile3 of Type1C: kindFromFontFile3 gives Type1C and sets
  // mismatch, so the warning is reported even when the detector also finds CFF.
  if ((detected != kFontUnknown && detected != kind) || mismatch)
    reportError(kErrSyntaxWarning, -1, "Mismatch between font type and embedded font file");
  return detected != kFontUnknown ? detected : kind;
}

void PdfFont::readFontDescriptor(CrossRefResolver*, PdfDict* dict) {
  // These two are reset before the lookup, so a font without a descriptor gets the Serif flag and
  // a missing width of 0. Ascent, descent and the bbox keep their earlier values.
  flags_ = kFontFlagSerif;
  missingWidth_ = 0;
  PdfObject descriptor;
  if (!dict->lookup("FontDescriptor", &descriptor)->isDict()) return;
  PdfDict* d = descriptor.dict();
  PdfObject value;
  if (d->lookup("Flags", &value)->isInt()) flags_ = static_cast<uint32_t>(value.intValue());
  if (d->lookup("FontName", &value)->isName())
    embeddedName_ = std::make_unique<ByteString>(value.name());
  if (d->lookup("MissingWidth", &value)->isNum()) missingWidth_ = value.numValue();
  // Ascent is given in thousandths of an em and made positive. A zero, or a value of 3 em or more,
  // keeps the previous ascent: -800 gives 0.8, while 5000 is dropped.
  if (d->lookup("Ascent", &value)->isNum()) {
    double t = value.numValue() * 0.001;
    if (t < 0) t = -t;
    if (t != 0 && t < 3) ascent_ = t;
  }
  // Descent is forced negative, so 200 gives -0.2. Zero, and anything at or below -3 em, is
  // ignored.
  if (d->lookup("Descent", &value)->isNum()) {
    double t = value.numValue() * 0.001;
    if (t > 0) t = -t;
    if (t != 0 && t > -3) descent_ = t;
  }
  if (d->lookup("FontBBox", &value)->isArray()) {
    // A short array fills only its leading entries, and non-numbers keep their previous value.
    for (int i = 0; i < 4 && i < value.array()->length(); ++i) {
      PdfObject element;
      if (value.array()->get(i, &element)->isNum()) bbox_[i] = element.numValue() * 0.001;
    }
  }
}

ToUnicodeMap* PdfFont::readToUnicode(PdfDict* fontDict, int codeWidth, ToUnicodeMap* existing) {
  PdfObject stream;
  if (!fontDict->lookup("ToUnicode", &stream)->isStream()) return nullptr;
  ByteString text;
  PdfStream* s = stream.stream();
  s->rewind();
  uint8_t block[4096];
  int n;
  // Reading stops once text passes INT32_MAX - 8192, which keeps later 4096-byte appends within
  // int range.
  while ((n = s->readBlock(block, sizeof block)) > 0 && text.length() <= INT32_MAX - 8192)
    text.appendBytes(reinterpret_cast<const char*>(block), n);
  s->close();
  // An existing map is merged into and returned. When the font has no ToUnicode stream, null comes
  // back even if existing was passed in.
  if (existing) {
    existing->mergeCMapText(text, codeWidth);
    return existing;
  }
  return ToUnicodeMap::fromCMapText(text, codeWidth);
}

uint8_t* PdfFont::readEmbeddedFile(CrossRefResolver* table, int& length) {
  length = 0;
  PdfObject ref, stream;
  ref.setReference(embeddedFile_.number, embeddedFile_.generation);
  if (!ref.resolve(table, &stream, 0)->isStream()) {
    reportError(kErrSyntaxError, -1, "Embedded font file is not a stream");
    // Setting number back to -1, the PdfFontRef default, records that the font has no usable
    // embedded file.
    embeddedFile_.number = -1;
    return nullptr;
  }
  PdfStream* s = stream.stream();
  s->rewind();
  uint8_t* buffer = nullptr;
  int capacity = 0;
  int size = 0;
  for (;;) {
    if (size == capacity) {
      // Near the cap, growth stops and the bytes read so far are returned rather than nothing.
      // Capacity goes 4096, 8192 and so on, doubling until it is clamped to kMaxEmbeddedCapacity.
      if (capacity > kMaxEmbeddedCapacity - 4096) {
        reportError(kErrSyntaxError, -1, "Embedded font file is too large");
        break;
      }
      // Doubling keeps a large program linear to read; the cap still holds.
      int64_t grown = capacity < 4096 ? 4096 : int64_t{capacity} * 2;
      if (grown > kMaxEmbeddedCapacity) grown = kMaxEmbeddedCapacity;
      buffer = static_cast<uint8_t*>(memRealloc(buffer, static_cast<int>(grown)));
      capacity = static_cast<int>(grown);
    }
    const int n = s->readBlock(buffer + size, capacity - size);
    if (n <= 0) break;
    size += n;
  }
  s->close();
  // An empty stream frees the buffer and gives null with length 0.
  if (size == 0) {
    memFree(buffer);
    return nullptr;
  }
  length = size;
  return buffer;
}

int fontStreamCharSource(void* stream) { return static_cast<PdfStream*>(stream)->readChar(); }

FontDict::FontDict(CrossRefResolver* table, const PdfFontRef* resourceRef, PdfDict* fonts) {
  // There is one slot per entry even when an entry fails, so at(i) matches the dictionary's entry
  // index and failed entries stay null.
  fonts_.resize(static_cast<size_t>(fonts->length()));
  for (int i = 0; i < fonts->length(); ++i) {
    PdfObject raw, value;
    fonts->rawValueAt(i, &raw);
    raw.resolve(table, &value, 0);
    if (!value.isDict()) {
      reportError(kErrSyntaxError, -1, "font resource is not a dictionary");
      continue;
    }
    PdfFontRef id;
    // A font written directly in the resource dictionary has no object number, so an id is made up
    // from the entry index and either the resource's number plus 100000 or 999999. For example,
    // entry 2 of resource object 15 gets {2, 100015}.
    if (raw.isRef())
      id = {raw.refNumber(), raw.refGeneration()};
    else if (resourceRef)
      id = {i, resourceRef->number + 100000};
    else
      id = {i, 999999};
    auto font = PdfFont::make(table, fonts->keyAt(i), id.number, id.generation, value.dict());
    // A font whose ok() is false is dropped, leaving its slot null.
    if (font->ok()) fonts_[static_cast<size_t>(i)] = std::move(font);
  }
}

FontDict::~FontDict() = default;

PdfFont* FontDict::lookup(const char* tag) const {
  // The search is linear, skips null slots, and the first font with a matching tag wins.
  for (const auto& font : fonts_)
    if (font && font->tag().compareCString(tag) == 0) return font.get();
  return nullptr;
}

}  // namespace paxodor
