#pragma once

#include <string>

namespace paxodor {

// The program's settings as the main dialog holds them, the Settings pages edit them and
// the worker receives them (as a copy taken at Start). Texts have no length limit here;
// the GUI limits its edits to kMaxEditChars characters.

enum class OutputMode : int {
  OutputCombineAll = 0,      // every listed file into one PDF
  OutputToFolder = 1,        // one PDF per file in the chosen folder
  OutputToSourceFolder = 2,  // one PDF per file beside its source
};

enum class ExistsPolicy : int {
  ExistsOverwrite = 0,
  ExistsCreateNew = 1,  // "<name>_001.pdf", "_002", ...
  ExistsSkip = 2,
};

// The values below are the indices of the Settings pages' lists and the numbers the
// settings file stores. A value read from the file is kept as it stands, also one that no
// list holds; each consumer says what such a value does.

enum class EncryptionLevel : int {
  Key40Bit = 0,
  Key128Bit = 1,  // so is any value other than Key40Bit
};

// The page orientation list "0", "90", "180", "270".
enum class PageRotation : int {
  Rotate0 = 0,
  Rotate90 = 1,
  Rotate180 = 2,
  Rotate270 = 3,
};

// The watermark page's position list, clockwise from the top left, then the centre.
enum class WatermarkPosition : int {
  TopLeft = 0,
  TopCentre = 1,
  TopRight = 2,
  RightCentre = 3,
  BottomRight = 4,
  BottomCentre = 5,
  BottomLeft = 6,
  LeftCentre = 7,
  Centre = 8,
};

// The edits of the main dialog and the Settings pages accept at most this many characters.
inline constexpr int kMaxEditChars = 255;

// The owner password handed to the engine when encryption is on and none is set; the
// "defopass" key of the settings file overrides it.
inline constexpr const char* kDefaultOwnerPassword = "quarbin";

struct PdfSettings {
  PageRotation pageRotation = PageRotation::Rotate0;  // used as read: 5 turns by 450
  int encrypt = 0;
  int noCopy = 0;
  int noPrint = 0;
  int noChange = 0;
  int noAdd = 0;
  EncryptionLevel keyLevel = EncryptionLevel::Key128Bit;
  std::string userPassword;
  std::string ownerPassword;
  // Why a saved password could not be read back (empty when it was). Such a password is
  // unknown, never taken as empty: saving the Security page keeps it as it is unless a new
  // one is typed, and no output is encrypted without it.
  std::string userPasswordError;
  std::string ownerPasswordError;
  std::string title;
  std::string subject;
  std::string author;
  std::string keywords;
  std::string creator;
  std::string producer;  // empty: the post-processing's default producer

  bool operator==(const PdfSettings&) const = default;
};

struct WatermarkSettings {
  int use = 0;
  std::string text = "watermark";
  int fontSize = 16;
  int color = 255;  // 0x00BBGGRR
  WatermarkPosition position = WatermarkPosition::TopLeft;
  int rotate = 0;
  int offsetX = 0;
  int offsetY = 0;
  int background = 0;

  bool operator==(const WatermarkSettings&) const = default;
};

struct Settings {
  OutputMode mode = OutputMode::OutputToFolder;
  std::string outputFile;    // combined mode: the PDF to write
  std::string outputFolder;  // folder mode: ends with '/'
  ExistsPolicy exists = ExistsPolicy::ExistsOverwrite;
  int pdfA = 0;
  PdfSettings pdf;
  WatermarkSettings watermark;
  std::string defaultOwnerPassword = kDefaultOwnerPassword;

  bool operator==(const Settings&) const = default;
};

}  // namespace paxodor
