#pragma once

// Stamp sheets: what to put on one page (its geometry and an ordered list of stamps),
// and the descriptor of a text stamp.

#include <cstdint>
#include <memory>

namespace paxodor {

class PdfStamper;

struct SheetGeometry {
  int32_t paperType = 1;  // 0 custom (width, height); 1..12 from GetPaperSize
  int32_t width = 594;
  int32_t height = 792;
  int32_t rotation = 0;
  int32_t margins[4] = {64, 64, 64, 64};  // kept for callers; no painter reads them
  int32_t spare = 4;
};

// A place on the page for a stamp, given as the same code in its x and y: eight clockwise
// about the page from the top left, then the centre.
enum StampPosition : int32_t {
  kStampTopLeft = -1,
  kStampTopCentre = -2,
  kStampTopRight = -3,
  kStampMiddleRight = -4,
  kStampBottomRight = -5,
  kStampBottomCentre = -6,
  kStampBottomLeft = -7,
  kStampMiddleLeft = -8,
  kStampCentre = -9,
};

// The descriptor of one text stamp. Positions are points from the page's left edge and
// down from its top edge; x = y = -1..-9 is a position code (StampPosition).
struct StampSpec {
  const char* fontName = "Courier";
  const char* text = nullptr;
  int32_t x = 64;
  int32_t y = 64;
  uint32_t color = 255;  // 0x00BBGGRR
  int32_t fontSize = 16;
  int32_t outline = 0;
  int32_t rotation = 0;  // degrees counter-clockwise, added to the page's
  int32_t background = 0;
  int32_t spare1 = 1;
  int32_t wordWrap = 1;
  int32_t boxWidth = -1;   // <= 0: the widest line
  int32_t boxHeight = -1;  // <= 0: fontSize + 2 per line; > 0 also limits the lines
  int32_t spare2 = -1;
  int32_t alignment = 0;  // 17 centre, 18 right, else left
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t linkKind = 0;  // 0 none, 1 web, 2 page here, 3 launch, 4 page of another file
  const char* linkTarget = nullptr;
  int32_t linkPage = 0;
};

// The descriptor of a line stamp: one stroked line whose length is a share of the page.
struct LineStampSpec {
  int32_t x = 64;  // or a position code with y, as for text stamps
  int32_t y = 64;
  uint32_t color = 255;   // 0x00BBGGRR
  int32_t lineWidth = 1;  // also the height of the anchored box
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t rotation = 0;
  int32_t background = 0;
  int32_t widthPercent = 0;   // of the page's width as seen
  int32_t heightPercent = 0;  // of the page's height as seen; wins when above 0
};

// The descriptor of an image stamp (TIFF, JPEG, GIF or PNG file).
struct ImageStampSpec {
  const char* imagePath = nullptr;
  int32_t tiffPage = 1;
  int32_t x = 64;  // or a position code with y; 0 counts as 1
  int32_t y = 64;
  int32_t width = 0;   // points; 0 the image's own
  int32_t height = 0;  // points; 0 the image's own
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t rotation = 0;
  int32_t background = 0;
  int32_t scalePercentX = 0;  // used when no width is given
  int32_t scalePercentY = 0;
  int32_t linkKind = 0;  // as for text stamps
  const char* linkTarget = nullptr;
  int32_t linkPage = 0;
};

// The descriptor of a text-file stamp: a plain text file laid out as pages of text.
struct TextFileStampSpec {
  const char* filePath = nullptr;
  const char* fontName = "Courier";
  int32_t fontSize = 10;    // also the line pitch
  uint32_t color = 0;       // 0x00BBGGRR
  int32_t frameColor = -1;  // a filled box behind each line; -1 none
  int32_t marginLeft = 36;
  int32_t marginRight = 36;
  int32_t marginTop = 36;
  int32_t marginBottom = 36;
  int32_t tabSize = 4;  // above 16 gives 16, below 1 gives 4
  int32_t outline = 0;
  int32_t rotation = 0;    // each line turned clockwise about its centre
  int32_t autoWidth = 0;   // widen the page to the longest line (no wrapping then)
  int32_t wrapMode = 0;    // 0 none, 1 at word boundaries, other at any character
  int32_t autoHeight = 0;  // lengthen the page to hold every line (form feeds ignored)
  int32_t paginate = 0;    // 1 breaks pages at form feeds and when a page is full
};

enum StampKind : int32_t {
  kStampNone = -1,
  kStampText = 0,
  kStampImage = 1,
  kStampLine = 2,
  kStampTextFile = 3,
};

// What a stamp node owns; each kind frees its own texts.
class StampDescriptor {
 public:
  virtual ~StampDescriptor() = default;
};

// A sheet's copy of a text stamp: its texts are memStrdup copies owned here.
class TextStampDescriptor final : public StampDescriptor {
 public:
  explicit TextStampDescriptor(const StampSpec& source);
  ~TextStampDescriptor() override;
  TextStampDescriptor(const TextStampDescriptor&) = delete;
  TextStampDescriptor& operator=(const TextStampDescriptor&) = delete;

  StampSpec spec;
};

// Sheet copies of the other kinds: their texts are memStrdup copies owned here.
class LineStampDescriptor final : public StampDescriptor {
 public:
  explicit LineStampDescriptor(const LineStampSpec& source) : spec(source) {}
  LineStampSpec spec;
};

class ImageStampDescriptor final : public StampDescriptor {
 public:
  explicit ImageStampDescriptor(const ImageStampSpec& source);
  ~ImageStampDescriptor() override;
  ImageStampDescriptor(const ImageStampDescriptor&) = delete;
  ImageStampDescriptor& operator=(const ImageStampDescriptor&) = delete;

  ImageStampSpec spec;
};

class TextFileStampDescriptor final : public StampDescriptor {
 public:
  explicit TextFileStampDescriptor(const TextFileStampSpec& source);
  ~TextFileStampDescriptor() override;
  TextFileStampDescriptor(const TextFileStampDescriptor&) = delete;
  TextFileStampDescriptor& operator=(const TextFileStampDescriptor&) = delete;

  TextFileStampSpec spec;
};

struct StampNode {
  int32_t kind = kStampNone;
  std::unique_ptr<StampDescriptor> descriptor;
  std::unique_ptr<StampNode> next;
};

// The spec of a text node, null for any other node.
const StampSpec* textStampOf(const StampNode& node);
const LineStampSpec* lineStampOf(const StampNode& node);
const ImageStampSpec* imageStampOf(const StampNode& node);
const TextFileStampSpec* textFileStampOf(const StampNode& node);

class StampSheet {
 public:
  StampSheet(int32_t paperType, int32_t width, int32_t height, int32_t rotation, int32_t margin0,
             int32_t margin1, int32_t margin2, int32_t margin3, int32_t spare);
  StampSheet();  // the defaults, as InitDefault
  ~StampSheet();
  StampSheet(const StampSheet&) = delete;
  StampSheet& operator=(const StampSheet&) = delete;

  void InitDefault();
  // Stores the geometry and empties the stamp list. Returns 1.
  int SetGeometry(int32_t paperType, int32_t width, int32_t height, int32_t rotation,
                  int32_t margin0, int32_t margin1, int32_t margin2, int32_t margin3,
                  int32_t spare);
  // Appends a copy of the spec (texts included). 1, or 0 without a font name or text.
  int AddTextStamp(const StampSpec& spec);
  // The same for the other kinds: 1, or 0 without the path (and font) they need.
  int AddLineStamp(const LineStampSpec& spec);
  int AddImageStamp(const ImageStampSpec& spec);
  int AddTextFileStamp(const TextFileStampSpec& spec);
  // value <= 0 reads the size; value > 0 sets a custom size and returns it.
  int32_t Width(int32_t value);
  int32_t Height(int32_t value);
  // value > 0 is stored first; the stored rotation is snapped to 0, 90, 180 or 270.
  int32_t NormalizeRotation(int32_t value);

  SheetGeometry geometry;
  StampNode head;
  StampNode* tail = &head;
  PdfStamper* pageSource = nullptr;
  int32_t pageNumber = 0;

 private:
  void freeStamps();
  void append(int32_t kind, std::unique_ptr<StampDescriptor> descriptor);
  int32_t side(int32_t value, bool width);
};

// Sizes of paper types 1..12: 1 with both set, else 0 with both left alone.
int GetPaperSize(int32_t type, int32_t* width, int32_t* height);

}  // namespace paxodor
