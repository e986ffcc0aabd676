/*
 * Holds one stamp sheet: a geometry and a singly linked list of stamp nodes, each owning a
 * descriptor that copies a caller's spec along with its strings. The Add methods check the strings
 * a spec needs and append through the tail pointer, so stamps keep the order they were added in.
 * The typed accessors give a spec back only when a node's kind and descriptor type agree.
 * SetGeometry replaces the geometry and empties the list, so stamps must be added after it.
 */
#include "stamp/stamp_sheet.h"

#include <array>
#include <utility>

#include "reader/gmem.h"

namespace paxodor {

namespace {

// Width and height of paper types 1 to 12, at index type - 1.
constexpr std::array<std::pair<int32_t, int32_t>, 12> kPaperSizes = {{
    {594, 792},
    {2380, 3368},
    {1684, 2380},
    {1190, 1684},
    {842, 1190},
    {421, 595},
    {297, 421},
    {501, 709},
    {612, 792},
    {612, 1008},
    {1224, 792},
    {792, 1224},
}};

}  // namespace

int GetPaperSize(int32_t type, int32_t* width, int32_t* height) {
  // The bounds check comes first, so an out-of-range type leaves both outputs untouched.
  if (type < 1 || type > static_cast<int32_t>(kPaperSizes.size())) return 0;
  *width = kPaperSizes[type - 1].first;
  *height = kPaperSizes[type - 1].second;
  return 1;
}

// The member-wise copy brings every number across. The string pointers are then swapped for copies
// this descriptor frees, and a null link target stays null.
TextStampDescriptor::TextStampDescriptor(const StampSpec& source) : spec(source) {
  spec.fontName = memStrdup(source.fontName);
  spec.text = memStrdup(source.text);
  spec.linkTarget = source.linkTarget ? memStrdup(source.linkTarget) : nullptr;
}

TextStampDescriptor::~TextStampDescriptor() {
  memFree(const_cast<char*>(spec.fontName));
  memFree(const_cast<char*>(spec.text));
  memFree(const_cast<char*>(spec.linkTarget));
}

ImageStampDescriptor::ImageStampDescriptor(const ImageStampSpec& source) : spec(source) {
  spec.imagePath = memStrdup(source.imagePath);
  spec.linkTarget = source.linkTarget ? memStrdup(source.linkTarget) : nullptr;
}

ImageStampDescriptor::~ImageStampDescriptor() {
  memFree(const_cast<char*>(spec.imagePath));
  memFree(const_cast<char*>(spec.linkTarget));
}

TextFileStampDescriptor::TextFileStampDescriptor(const TextFileStampSpec& source) : spec(source) {
  spec.filePath = memStrdup(source.filePath);
  spec.fontName = memStrdup(source.fontName);
}

TextFileStampDescriptor::~TextFileStampDescriptor() {
  memFree(const_cast<char*>(spec.filePath));
  memFree(const_cast<char*>(spec.fontName));
}

namespace {

// A node yields its spec only when both its kind and its descriptor's dynamic type match. The
// returned pointer lives as long as the node's descriptor.
template <typename Descriptor>
const auto* specOf(const StampNode& node, int32_t kind) {
  const auto* found =
      node.kind == kind ? dynamic_cast<const Descriptor*>(node.descriptor.get()) : nullptr;
  return found ? &found->spec : nullptr;
}

}  // namespace

const StampSpec* textStampOf(const StampNode& node) {
  return specOf<TextStampDescriptor>(node, kStampText);
}

const LineStampSpec* lineStampOf(const StampNode& node) {
  return specOf<LineStampDescriptor>(node, kStampLine);
}

const ImageStampSpec* imageStampOf(const StampNode& node) {
  return specOf<ImageStampDescriptor>(node, kStampImage);
}

const TextFileStampSpec* textFileStampOf(const StampNode& node) {
  return specOf<TextFileStampDescriptor>(node, kStampTextFile);
}

StampSheet::StampSheet(int32_t paperType, int32_t width, int32_t height, int32_t rotation,
                       int32_t margin0, int32_t margin1, int32_t margin2, int32_t margin3,
                       int32_t spare) {
  SetGeometry(paperType, width, height, rotation, margin0, margin1, margin2, margin3, spare);
}

StampSheet::StampSheet() { InitDefault(); }

StampSheet::~StampSheet() { freeStamps(); }

void StampSheet::InitDefault() {
  const SheetGeometry d;
  pageSource = nullptr;
  pageNumber = 0;
  SetGeometry(d.paperType, d.width, d.height, d.rotation, d.margins[0], d.margins[1], d.margins[2],
              d.margins[3], d.spare);
}

// Unlinks node by node: a long list must not unwind through nested destructors.
void StampSheet::freeStamps() {
  // Each assignment moves the successor out before the old node is destroyed, so every destruction
  // sees an empty next.
  std::unique_ptr<StampNode> node = std::move(head.next);
  while (node) node = std::move(node->next);
  // The head is a member, not a list node, so it is reset in place, and the tail goes back to it
  // for the next append.
  head.kind = kStampNone;
  head.descriptor.reset();
  tail = &head;
}

int StampSheet::SetGeometry(int32_t paperType, int32_t width, int32_t height, int32_t rotation,
                            int32_t margin0, int32_t margin1, int32_t margin2, int32_t margin3,
                            int32_t spare) {
  geometry = SheetGeometry{paperType, width, height, rotation, {margin0, margin1, margin2, margin3},
                           spare};
  // Emptying the list here means any stamps added before a SetGeometry call are lost.
  freeStamps();
  return 1;
}

// tail points at the last node, or at the head when the list is empty, so an append takes constant
// time.
void StampSheet::append(int32_t kind, std::unique_ptr<StampDescriptor> descriptor) {
  auto node = std::make_unique<StampNode>();
  node->kind = kind;
  node->descriptor = std::move(descriptor);
  tail->next = std::move(node);
  tail = tail->next.get();
}

int StampSheet::AddTextStamp(const StampSpec& spec) {
  // Null strings are refused before the descriptor copies them.
  if (!spec.fontName || !spec.text) return 0;
  append(kStampText, std::make_unique<TextStampDescriptor>(spec));
  return 1;
}

int StampSheet::AddLineStamp(const LineStampSpec& spec) {
  append(kStampLine, std::make_unique<LineStampDescriptor>(spec));
  return 1;
}

int StampSheet::AddImageStamp(const ImageStampSpec& spec) {
  if (!spec.imagePath) return 0;
  append(kStampImage, std::make_unique<ImageStampDescriptor>(spec));
  return 1;
}

int StampSheet::AddTextFileStamp(const TextFileStampSpec& spec) {
  if (!spec.filePath || !spec.fontName) return 0;
  append(kStampTextFile, std::make_unique<TextFileStampDescriptor>(spec));
  return 1;
}

// The size of one side: the table's or the stored one, or a new custom one that takes
// the table's other side where none is stored.
int32_t StampSheet::side(int32_t value, bool width) {
  int32_t table[2] = {0, 0};
  const bool known = GetPaperSize(geometry.paperType, &table[0], &table[1]) == 1;
  int32_t& stored = width ? geometry.width : geometry.height;
  int32_t& other = width ? geometry.height : geometry.width;
  // Reading changes nothing. A known type gives its table size, else the stored one: for type 42
  // stored as 111 by 222, Width(0) gives 111.
  if (value <= 0) return known ? table[width ? 0 : 1] : stored;
  // This must run while paperType still names the table. For type 9 with height 0, Width(600)
  // stores height 792 before the type becomes 0.
  if (known && other <= 0) other = table[width ? 1 : 0];
  geometry.paperType = 0;
  stored = value;
  return value;
}

int32_t StampSheet::Width(int32_t value) { return side(value, true); }

int32_t StampSheet::Height(int32_t value) { return side(value, false); }

int32_t StampSheet::NormalizeRotation(int32_t value) {
  if (value > 0) geometry.rotation = value;
  // Brings any stored value into 0..359: -90 gives 270 and 720 gives 0.
  const int32_t r = ((geometry.rotation % 360) + 360) % 360;
  int32_t snapped = 0;
  // Upper bounds are inclusive, so 45 snaps to 0 and 135 to 90. Values 316..359 match no branch
  // and keep 0.
  if (r <= 45) {
    snapped = 0;
  } else if (r <= 135) {
    snapped = 90;
  } else if (r <= 225) {
    snapped = 180;
  } else if (r <= 315) {
    snapped = 270;
  }
  geometry.rotation = snapped;
  return snapped;
}

}  // namespace paxodor
