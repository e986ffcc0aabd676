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

// The edits of the main dialog and the Settings pages accept at most this many characters.
inline constexpr int kMaxEditChars = 255;

// The owner password handed to the engine when encryption is on and none is set; the
// "defopass" key of the settings file overrides it.
inline constexpr const char* kDefaultOwnerPassword = "quarbin";

struct PdfSettings {
  int pageRotation = 0;  // index into "0", "90", "180", "270" (used as read: 5 gives 450)
  int encrypt = 0;
  int noCopy = 0;
  int noPrint = 0;
  int noChange = 0;
  int noAdd = 0;
  int keyLevel = 1;  // 0: 40-bit key, anything else: 128-bit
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
  int color = 255;   // 0x00BBGGRR
  int position = 0;  // 0 top-left .. 8 centre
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
