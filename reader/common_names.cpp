/*
 * Builds, at compile time, an open-addressing hash table over a fixed list of common names and
 * keywords, storing each distinct text once with a NUL after it in one char array. findCommon
 * probes that table for a byte span. commonName, duplicateText and freeText rely on it, so a
 * common text is a pointer into the array and any other text is a memAlloc'd copy. isCommonName
 * tells the two kinds apart by address alone, which is why releasing must go through freeText. The
 * kText constants are looked up during compilation, so naming a text that is not in the list fails
 * the build.
 */
#include "reader/common_names.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "reader/gmem.h"

namespace paxodor {

namespace {

// Each text once. Order does not matter; the table below is built from it at compile time.
constexpr std::string_view kNames[] = {
    // Syntax and file structure.
    "<<", ">>", "[", "]", "R", "obj", "endobj", "stream", "endstream", "xref", "trailer",
    "startxref", "n", "f", "true", "false", "null",
    // Document structure.
    "Type", "Subtype", "Catalog", "Pages", "Page", "Parent", "Kids", "Count", "Contents",
    "Resources", "MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox", "Rotate", "Root", "Info",
    "Size", "Prev", "XRef", "XRefStm", "ObjStm", "N", "First", "Extends", "Index", "W", "ID",
    "Encrypt", "Outlines", "Dests", "Names", "Metadata", "XML", "StructTreeRoot", "StructParents",
    "AcroForm", "OCProperties", "MarkInfo", "Marked", "Lang", "Version", "ViewerPreferences",
    "PageLayout", "PageMode", "OpenAction", "AA", "PieceInfo", "LastModified", "BoxColorInfo",
    "SeparationInfo", "Thumb", "Trans", "Dur", "UserUnit", "Tabs", "Group", "Transparency",
    "Annots", "EmbeddedFiles", "JavaScript",
    // Document information.
    "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate",
    "Trapped",
    // Streams and filters.
    "Length", "Filter", "DecodeParms", "DL", "FlateDecode", "LZWDecode", "ASCIIHexDecode",
    "ASCII85Decode", "RunLengthDecode", "DCTDecode", "CCITTFaxDecode", "JBIG2Decode", "JPXDecode",
    "Crypt", "Predictor", "Columns", "Colors", "BitsPerComponent", "EarlyChange", "K", "Rows",
    "BlackIs1", "EncodedByteAlign",
    // Security.
    "Standard", "Filter", "V", "R", "O", "U", "P", "OE", "UE", "Perms", "CF", "StmF", "StrF", "EFF",
    "CFM", "AESV2", "AESV3", "V2", "None", "Identity", "EncryptMetadata", "AuthEvent", "DocOpen",
    // Resources, graphics state and images.
    "Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading", "Properties", "ProcSet",
    "PDF", "Text", "ImageB", "ImageC", "ImageI", "Image", "Form", "PS", "Width", "Height", "BBox",
    "Matrix", "FormType", "Decode", "Interpolate", "ImageMask", "Mask", "SMask", "Intent",
    "Alternate", "S", "CS", "I", "DeviceRGB", "DeviceGray", "DeviceCMYK", "ICCBased", "Indexed",
    "Separation", "DeviceN", "CalRGB", "CalGray", "Lab", "ca", "CA", "BM", "Normal", "Multiply",
    "LW", "LC", "LJ", "ML", "D", "SA", "OP", "op", "OPM", "AIS", "TK", "SM", "PatternType",
    "ShadingType", "Function", "FunctionType", "Domain", "Range", "C0", "C1", "Coords", "Extend",
    "Background", "G",
    // Fonts.
    "BaseFont", "Encoding", "WinAnsiEncoding", "MacRomanEncoding", "StandardEncoding",
    "MacExpertEncoding", "Identity-H", "Identity-V", "Differences", "BaseEncoding",
    "FontDescriptor", "FontName", "FontFamily", "FontStretch", "FontWeight", "FontFile",
    "FontFile2", "FontFile3", "Flags", "FontBBox", "ItalicAngle", "Ascent", "Descent", "Leading",
    "CapHeight", "XHeight", "StemV", "StemH", "AvgWidth", "MaxWidth", "MissingWidth", "CharSet",
    "CIDSet", "FirstChar", "LastChar", "Widths", "Type0", "Type1", "Type3", "TrueType", "MMType1",
    "CIDFontType0", "CIDFontType2", "CIDFontType0C", "OpenType", "Type1C", "DescendantFonts",
    "CIDSystemInfo", "Registry", "Ordering", "Supplement", "Adobe", "CIDToGIDMap", "DW", "DW2",
    "W2", "ToUnicode", "CharProcs", "FontMatrix", "Length1", "Length2", "Length3", "Helvetica",
    "Helvetica-Bold", "Times-Roman", "Courier", "Symbol", "ZapfDingbats", "F1", "F2", "F3", "F4",
    "F5", "F6", "F7", "F8", "F9",
    // Annotations, actions, outline, forms, optional content.
    "Annot", "Link", "Widget", "Popup", "FreeText", "Rect", "Border", "BS", "H", "C", "F", "M",
    "NM", "T", "A", "URI", "Base", "Action", "Dest", "GoTo", "GoToR", "Launch", "Named", "Next",
    "Last", "Fields", "FT", "Ff", "DA", "DR", "AP", "AS", "MK", "NeedAppearances", "Filespec", "EF",
    "UF", "Params", "Desc", "OCG", "OCGs", "OCMD", "Usage", "Order", "ON", "OFF", "On", "Off",
    "View", "Print", "Export", "BaseState", "RBGroups", "Locked", "VE", "XYZ", "Fit", "FitH",
    "FitV", "FitR", "FitB", "FitBH", "FitBV",
    // Content stream operators.
    "b", "b*", "B", "B*", "BDC", "BI", "BMC", "BT", "BX", "c", "cm", "cs", "d", "d0", "d1", "Do",
    "DP", "EI", "EMC", "ET", "EX", "f*", "g", "gs", "h", "i", "j", "J", "k", "l", "m", "MP", "q",
    "Q", "re", "RG", "rg", "ri", "s", "sc", "SC", "scn", "SCN", "sh", "T*", "Tc", "Td", "TD", "Tf",
    "Tj", "TJ", "TL", "Tm", "Tr", "Ts", "Tw", "Tz", "v", "w", "W*", "y", "'", "\""};

// Because kSlots is a power of two, masking with kSlots - 1 takes the hash modulo the table size.
// The probe loops in makeTable and findCommon stop only at an empty slot, so the table must never
// fill.
constexpr size_t kSlots = 2048;  // a power of two, well above twice the names

// Length and three of the bytes: cheap for every token, and spread well enough over the
// sparse table.
constexpr uint32_t hashBytes(const char* text, size_t length) {
  // Reads text[0], text[length / 2] and text[length - 1], so length must be at least 1. For "obj"
  // these are 'o', 'b' and 'j'; for "R" all three are 'R'.
  uint32_t h = static_cast<uint32_t>(length);
  h = h * 131u + static_cast<uint8_t>(text[0]);
  h = h * 131u + static_cast<uint8_t>(text[length / 2]);
  h = h * 131u + static_cast<uint8_t>(text[length - 1]);
  // Only the low 11 bits survive the mask with 2047, so the shift folds the higher bits of h down
  // into them.
  return h ^ (h >> 11);
}

// Counts every entry, duplicates included ("Filter" and "R" are listed twice), plus one NUL each.
// Skipped duplicates therefore leave unused zero bytes at the end of text.
constexpr size_t storageSize() {
  size_t n = 0;
  for (std::string_view name : kNames) n += name.size() + 1;
  return n;
}

struct Table {
  std::array<char, storageSize()> text{};
  // Offsets must fit in uint16_t once the +1 is added; the static_assert below checks this.
  std::array<uint16_t, kSlots> slots{};  // offset into text + 1; 0 is an empty slot
  std::array<uint8_t, kSlots> lengths{};
};

// For each name, walks the probe chain from its hash slot to the first empty slot and notes any
// equal text on the way. A new name is appended to text and recorded in that empty slot; a
// repeated one is dropped.
constexpr Table makeTable() {
  Table t;
  size_t next = 0;
  for (std::string_view name : kNames) {
    size_t slot = hashBytes(name.data(), name.size()) & (kSlots - 1);
    bool present = false;
    while (t.slots[slot] != 0) {
      const std::string_view there(t.text.data() + t.slots[slot] - 1, t.lengths[slot]);
      if (there == name) present = true;
      slot = (slot + 1) & (kSlots - 1);
    }
    if (present) continue;
    for (size_t i = 0; i < name.size(); ++i) t.text[next + i] = name[i];
    t.text[next + name.size()] = '\0';
    // The +1 keeps 0 free to mean an empty slot. For example, a name stored at offset 0 gets the
    // slot value 1.
    t.slots[slot] = static_cast<uint16_t>(next + 1);
    t.lengths[slot] = static_cast<uint8_t>(name.size());
    next += name.size() + 1;
  }
  return t;
}

// Being constexpr, the whole table is computed by the compiler and never changes at run time.
constexpr Table kTable = makeTable();
static_assert(storageSize() < 65535);

// Empty input is rejected before hashBytes would read text[0], and any text longer than 32 bytes
// returns null without hashing. Comparing the stored length first avoids most byte comparisons. A
// hit points into kTable.text, which is NUL-terminated.
constexpr const char* findCommon(const char* text, size_t length) {
  if (length == 0 || length > 32) return nullptr;
  size_t slot = hashBytes(text, length) & (kSlots - 1);
  while (kTable.slots[slot] != 0) {
    if (kTable.lengths[slot] == length) {
      const char* there = kTable.text.data() + kTable.slots[slot] - 1;
      if (std::string_view(there, length) == std::string_view(text, length)) return there;
    }
    slot = (slot + 1) & (kSlots - 1);
  }
  return nullptr;
}

// A shared token text, found when the program is built.
consteval char* sharedText(std::string_view text) {
  const char* shared = findCommon(text.data(), text.size());
  if (!shared) throw "not a common name";  // fails the build
  // The pointee is constant storage; the char* only matches the declared type of the kText
  // constants and must never be written through.
  return const_cast<char*>(shared);
}

}  // namespace

const char* commonName(const char* text, size_t length) { return findCommon(text, length); }

const char* commonName(const char* text) { return commonName(text, std::strlen(text)); }

// Decides by address range, not by content: a memAlloc'd copy whose text equals a common name
// still returns false.
bool isCommonName(const char* text) {
  // std::less gives a total order over pointers into different objects.
  const char* begin = kTable.text.data();
  return !std::less<const char*>()(text, begin) &&
         std::less<const char*>()(text, begin + kTable.text.size());
}

// The result may be shared or owned, so the caller must release it with freeText and never with
// memFree directly.
char* duplicateText(const char* text, size_t length) {
  if (const char* shared = commonName(text, length)) return const_cast<char*>(shared);
  char* copy = static_cast<char*>(memAlloc(static_cast<int>(length + 1)));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* duplicateText(const char* text) { return duplicateText(text, std::strlen(text)); }

// Null is ignored, and shared texts are left in place.
void freeText(char* text) {
  if (text && !isCommonName(text)) memFree(text);
}

// constinit forces these to be set during compilation, so code that runs during static
// initialisation in other files already sees them.
constinit char* const kTextDictOpen = sharedText("<<");
constinit char* const kTextDictClose = sharedText(">>");
constinit char* const kTextArrayOpen = sharedText("[");
constinit char* const kTextArrayClose = sharedText("]");
constinit char* const kTextReference = sharedText("R");
constinit char* const kTextImageData = sharedText("ID");
constinit char* const kTextStream = sharedText("stream");
constinit char* const kTextTrue = sharedText("true");
constinit char* const kTextFalse = sharedText("false");
constinit char* const kTextNull = sharedText("null");

}  // namespace paxodor
