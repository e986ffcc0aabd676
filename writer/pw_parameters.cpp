/*
 * Maps parameter names onto the writer's state. A fixed table gives each name a modifier flag and
 * the scope masks where it may be set and read. pw_set_value and pw_get_value look the name up,
 * test the current scope against the row, then dispatch by comparing the name. Setting turns
 * numbers into checked whole values, forwards text and duration values to their setters, and
 * stores page sizes and boxes on the context. Reading pulls from the graphics and text state, the
 * font module's metrics or the image table; getters return 0 after a report.
 */
#include "writer/pw_parameters.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_graphics.h"
#include "writer/pw_image.h"
#include "writer/pw_info.h"
#include "writer/pw_text.h"

namespace paxodor {

namespace {

// Each row carries the modifierMustBeZero flag and the setScope and getScope masks tested against
// pw_current_scope. Rows whose flag is 0 (the font metrics and image sizes) take an index as
// modifier. pw_find_parameter scans in order, so a row's index is its position here.
constexpr PwParameter kParameters[] = {
    {"compress", 1, 0x3F, 0x3F},      {"flush", 1, 0x3F, 0x3F},
    {"resourcefile", 1, 0x3F, 0x3F},  {"debug", 1, 0x3F, 0x3F},
    {"nodebug", 1, 0x3F, 0x3F},       {"compatibility", 1, 0x01, 0x01},
    {"prefix", 1, 0x3F, 0x3F},        {"warning", 1, 0x3F, 0x3F},
    {"binding", 1, 0x3F, 0x3F},       {"inerror", 1, 0x3F, 0x3F},
    {"floatdigits", 1, 0x3F, 0x3F},   {"major", 1, 0x3F, 0x3F},
    {"minor", 1, 0x3F, 0x3F},         {"revision", 1, 0x3F, 0x3F},
    {"version", 1, 0x3F, 0x3F},       {"pagewidth", 1, 0x04, 0x04},
    {"pageheight", 1, 0x04, 0x04},    {"CropBox.llx", 1, 0x04, 0x04},
    {"CropBox.lly", 1, 0x04, 0x04},   {"CropBox.urx", 1, 0x04, 0x04},
    {"CropBox.ury", 1, 0x04, 0x04},   {"BleedBox.llx", 1, 0x04, 0x04},
    {"BleedBox.lly", 1, 0x04, 0x04},  {"BleedBox.urx", 1, 0x04, 0x04},
    {"BleedBox.ury", 1, 0x04, 0x04},  {"TrimBox.llx", 1, 0x04, 0x04},
    {"TrimBox.lly", 1, 0x04, 0x04},   {"TrimBox.urx", 1, 0x04, 0x04},
    {"TrimBox.ury", 1, 0x04, 0x04},   {"ArtBox.llx", 1, 0x04, 0x04},
    {"ArtBox.lly", 1, 0x04, 0x04},    {"ArtBox.urx", 1, 0x04, 0x04},
    {"ArtBox.ury", 1, 0x04, 0x04},    {"FontAFM", 1, 0x3F, 0x3F},
    {"FontPFM", 1, 0x3F, 0x3F},       {"FontOutline", 1, 0x3F, 0x3F},
    {"Encoding", 1, 0x3F, 0x3F},      {"textx", 1, 0x1C, 0x1C},
    {"texty", 1, 0x1C, 0x1C},         {"font", 1, 0x1C, 0x1C},
    {"fontsize", 1, 0x1C, 0x1C},      {"leading", 1, 0x1C, 0x1C},
    {"textrise", 1, 0x1C, 0x1C},      {"horizscaling", 1, 0x1E, 0x1E},
    {"textrendering", 1, 0x1C, 0x1C}, {"charspacing", 1, 0x1E, 0x1E},
    {"wordspacing", 1, 0x1E, 0x1E},   {"underline", 1, 0x1C, 0x1C},
    {"overline", 1, 0x1C, 0x1C},      {"strikeout", 1, 0x1C, 0x1C},
    {"fontname", 1, 0x1C, 0x1C},      {"fontencoding", 1, 0x1C, 0x1C},
    {"capheight", 0, 0x3F, 0x3F},     {"ascender", 0, 0x3F, 0x3F},
    {"descender", 0, 0x3F, 0x3F},     {"nativeunicode", 1, 0x3F, 0x3F},
    {"fontwarning", 1, 0x3F, 0x3F},   {"currentx", 1, 0x1C, 0x1C},
    {"currenty", 1, 0x1C, 0x1C},      {"fillrule", 1, 0x1C, 0x1C},
    {"imagewarning", 1, 0x3F, 0x3F},  {"inheritgstate", 1, 0x3F, 0x3F},
    {"passthrough", 1, 0x3F, 0x3F},   {"imagewidth", 0, 0x3E, 0x3E},
    {"imageheight", 0, 0x3E, 0x3E},   {"resx", 0, 0x3E, 0x3E},
    {"resy", 0, 0x3E, 0x3E},          {"openaction", 1, 0x1E, 0x1E},
    {"openmode", 1, 0x1E, 0x1E},      {"bookmarkdest", 1, 0x1E, 0x1E},
    {"transition", 1, 0x3F, 0x3F},    {"duration", 1, 0x3F, 0x3F},
    {"base", 1, 0x1E, 0x1E},
};

// b indexes pageBoxes' first dimension and c its second, so "TrimBox.urx" lands in
// pageBoxes[2][2].
constexpr const char* kBoxes[4] = {"CropBox.", "BleedBox.", "TrimBox.", "ArtBox."};
constexpr const char* kCorners[4] = {"llx", "lly", "urx", "ury"};

// Compatibility is major times ten plus minor. From 1.3 on the size must lie within 3 to 14400
// (kPwRange); at exactly 1.2 it must lie within 72 to 3240 (kPwState). pw_check_value then adds
// the 1.2 requirement and the above-zero check. A report does not stop the caller from storing the
// value.
void pageSizeChecks(PwContext* ctx, const char* name, float v) {
  if (ctx->compatibility >= 13) {
    if (v < 3 || v > 14400) reportWriterError(kPwRange, "%s out of range", name);
  } else if (ctx->compatibility == 12) {
    if (v < 72 || v > 3240) reportWriterError(kPwState, "%s out of range for PDF 1.2", name);
  }
  pw_check_value(ctx, name, v, 12);
}

// A numeric parameter as a whole number; a huge value stays far out of every range.
int wholeValue(float value) { return static_cast<int>(std::clamp(value, -1e6f, 1e6f)); }

// Sets *field to value, taken as a whole number, when that lies from low to high; else
// reports message.
void setWholeInRange(int* field, float value, int low, int high, const char* message) {
  // The clamp keeps the int cast defined for huge values. The cast truncates toward zero, so 3.9
  // becomes 3 and -0.5 becomes 0.
  const int v = wholeValue(value);
  if (v >= low && v <= high) {
    *field = v;
  } else {
    // The field keeps its previous value.
    reportWriterError(kPwValue, message);
  }
}

// The text-state parameters of the current level; none for other names.
std::optional<float> textValue(PwContext* ctx, std::string_view key) {
  // The font is an index, returned as a float. It and the size are answered before the text state
  // is fetched.
  if (key == "font") return static_cast<float>(pw_get_current_font(ctx));
  if (key == "fontsize") return pw_get_current_font_size(ctx);
  const PwTextState& t = pw_current_text_state(ctx);
  if (key == "textx") return t.textMatrix[4];
  if (key == "texty") return t.textMatrix[5];
  if (key == "wordspacing") return t.wordSpacing;
  if (key == "charspacing") return t.charSpacing;
  if (key == "horizscaling") return t.horizScaling;
  if (key == "textrise") return t.rise;
  if (key == "leading") return t.leading;
  if (key == "textrendering") return static_cast<float>(t.renderingMode);
  return std::nullopt;
}

// Cap height, ascender or descender of the font whose index is the modifier, in units
// of the font size; none for other names.
std::optional<float> fontMetricValue(PwContext* ctx, std::string_view key, float modifier) {
  if (key != "capheight" && key != "ascender" && key != "descender") return std::nullopt;
  const auto* fonts = dynamic_cast<PwTextFonts*>(pw_module(ctx, PW_MODULE_FONTS));
  PwTextFontMetrics m;
  // A non-finite modifier becomes index -1 instead of being cast.
  const int index = std::isfinite(modifier) ? wholeValue(modifier) : -1;
  // A missing fonts module or a failed lookup reports and returns 0 rather than nullopt, so
  // pw_get_value returns 0 without also reporting "cannot be read".
  if (!fonts || !fonts->textMetrics(index, m)) {
    reportWriterError(kPwValue, "font index %d not in the table", index);
    return 0.0f;
  }
  const int metric = key == "capheight"  ? m.capHeight
                     : key == "ascender" ? m.ascender
                                         : m.descender;
  // Metrics are in thousandths of the size, so 718 gives 0.718.
  return static_cast<float>(metric) * 0.001f;
}

}  // namespace

// Case-sensitive linear search; a null name gives -1.
int pw_find_parameter(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < std::size(kParameters); ++i) {
    if (std::strcmp(kParameters[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

const PwParameter* pw_parameter(int index) {
  if (index < 0 || static_cast<size_t>(index) >= std::size(kParameters)) return nullptr;
  return &kParameters[index];
}

// Only reports and always returns the value unchanged. For example, required 13 with compatibility
// 12 reports "needs PDF 1.3". !(value > 0) also catches NaN.
float pw_check_value(PwContext* ctx, const char* name, float value, int requiredCompatibility) {
  if (!pw_valid(ctx)) return value;
  if (ctx->compatibility < requiredCompatibility) {
    reportWriterError(kPwState, "%s needs PDF %d.%d", name, requiredCompatibility / 10,
                      requiredCompatibility % 10);
  }
  if (!(value > 0)) reportWriterError(kPwValue, "%s must be above 0", name);
  return value;
}

void pw_set_value(PwContext* ctx, const char* name, float value) {
  if (!pw_valid(ctx)) return;
  if (!name || !*name) {
    reportWriterError(kPwValue, "no parameter name");
    return;
  }
  const int index = pw_find_parameter(name);
  if (index < 0) {
    reportWriterError(kPwValue, "unknown parameter %s", name);
    return;
  }
  const PwParameter& row = kParameters[index];
  // Scope errors are reported with category 0.
  if ((pw_current_scope(ctx) & row.setScope) == 0) {
    // Setting a parameter outside its scope would touch state that is not there.
    reportWriterError(0, "parameter %s not allowed here", name);
    return;
  }
  const std::string_view key(name);
  // Non-finite values are rejected before any setter sees them.
  if (!std::isfinite(value)) {
    reportWriterError(kPwValue, "%s is not a finite number", name);
    return;
  }
  if (key == "compress") {
    int level = wholeValue(value);
    // An out-of-range level is reported, then clamped and still applied, so 12 becomes 9.
    if (level < 0 || level > 9) {
      reportWriterError(kPwValue, "compression level out of range");
      level = std::clamp(level, 0, 9);
    }
    // Inside a page with an open content stream, a changed level ends that stream and starts a new
    // one, so the next body is made at the new level. The restart happens only when ending closed
    // the stream, leaving contentState at 0.
    const bool inPage = pw_current_scope(ctx) == PW_SCOPE_PAGE && ctx->contentState != 0;
    if (inPage && level != ctx->compress) pw_end_content_stream(ctx);
    ctx->compress = level;
    if (inPage && ctx->contentState == 0) pw_begin_content_stream(ctx);
  } else if (key == "floatdigits") {
    setWholeInRange(&ctx->floatDigits, value, 3, 6, "floatdigits out of range");
  } else if (key == "compatibility") {
    setWholeInRange(&ctx->compatibility, value, 10, 18, "compatibility out of range");
  } else if (key == "pagewidth") {
    // The width is stored even when a check reported.
    pageSizeChecks(ctx, name, value);
    ctx->pageWidth = value;
  } else if (key == "pageheight") {
    pageSizeChecks(ctx, name, value);
    ctx->pageHeight = value;
  } else if (key == "duration") {
    pw_set_duration(ctx, value);
  } else if (key == "leading") {
    pw_set_leading(ctx, value);
  } else if (key == "textrise") {
    pw_set_text_rise(ctx, value);
  } else if (key == "horizscaling") {
    pw_set_horiz_scaling(ctx, value);
  } else if (key == "charspacing") {
    pw_set_char_spacing(ctx, value);
  } else if (key == "wordspacing") {
    pw_set_word_spacing(ctx, value);
  } else if (key == "textrendering") {
    pw_set_text_rendering(ctx, wholeValue(value));
  } else if (key == "imagewarning") {
    pw_image_table(ctx).imageWarning = value != 0;
  } else if (key == "inheritgstate") {
    ctx->inheritGState = value != 0;
  } else if (key == "openaction") {
    // The view a document that gained pages opens with: 0 none, 1 Fit, 2 FitH, 3 FitV,
    // 4 FitB.
    setWholeInRange(&ctx->openActionKind, value, 0, 4, "open action out of range");
  } else if (key == "openmode") {
    // 1 UseNone, 2 UseOutlines, 3 UseThumbs, 4 FullScreen.
    setWholeInRange(&ctx->pageMode, value, 1, 4, "open mode out of range");
  } else {
    // For example, "ArtBox.lly" matches b 3 and c 1. The CropBox corners need 1.2 and the other
    // boxes 1.3, and the value is stored whatever the check reports.
    for (int b = 0; b < 4; ++b) {
      const size_t prefix = std::strlen(kBoxes[b]);
      if (key.substr(0, prefix) != kBoxes[b]) continue;
      for (int c = 0; c < 4; ++c) {
        if (key.substr(prefix) == kCorners[c]) {
          pw_check_value(ctx, name, value, b == 0 ? 12 : 13);
          ctx->pageBoxes[b][c] = value;
          return;
        }
      }
    }
    // Keyword and text parameters, and the flags, have no setter.
    reportWriterError(kPwValue, "parameter %s cannot be set", name);
  }
}

float pw_get_value(PwContext* ctx, const char* name, float modifier) {
  if (name) {
    const std::string_view key(name);
    // These three always give 0, answered before the context is even checked.
    if (key == "major" || key == "minor" || key == "revision") return 0;
  }
  if (!pw_valid(ctx)) return 0;
  if (!name || !*name) {
    reportWriterError(kPwValue, "no parameter name");
    return 0;
  }
  const int index = pw_find_parameter(name);
  if (index < 0) {
    reportWriterError(kPwValue, "unknown parameter %s", name);
    return 0;
  }
  const PwParameter& row = kParameters[index];
  if ((pw_current_scope(ctx) & row.getScope) == 0) {
    reportWriterError(0, "parameter %s not allowed here", name);
    return 0;
  }
  // A non-zero modifier on these rows is reported, but the read goes on.
  if (row.modifierMustBeZero && modifier != 0) reportWriterError(kPwValue, "modifier must be 0");
  const std::string_view key(name);
  // The order matters only for reporting: current point, text state, font metrics, then images,
  // with unknown readable names falling through to the final report.
  if (key == "currentx") return pw_current_gstate(ctx).currentX;
  if (key == "currenty") return pw_current_gstate(ctx).currentY;
  if (std::optional<float> text = textValue(ctx, key)) return *text;
  if (std::optional<float> metric = fontMetricValue(ctx, key, modifier)) return *metric;
  if (key == "imagewidth" || key == "imageheight" || key == "resx" || key == "resy") {
    // The bound below 2e9 keeps the int cast defined. The index truncates, so 2.7 reads image 2.
    const bool index = std::isfinite(modifier) && modifier >= 0 && modifier < 2e9f;
    const PwImage* image = index ? pw_image(ctx, static_cast<int>(modifier)) : nullptr;
    if (!image) {
      reportWriterError(kPwValue, "image index outside the table");
      return 0;
    }
    // An image not in use is reported, yet its fields are still returned.
    if (!image->inUse) reportWriterError(kPwValue, "image not in use");
    if (key == "imagewidth") return image->width;
    if (key == "imageheight") return image->height;
    return key == "resx" ? image->resX : image->resY;
  }
  reportWriterError(kPwValue, "parameter %s cannot be read", name);
  return 0;
}

// which 1 is width and 2 is height. Any other which returns -1 without a report.
float pw_get_image_size(PwContext* ctx, int which, int image) {
  if (which == 1) return pw_get_value(ctx, "imagewidth", static_cast<float>(image));
  if (which == 2) return pw_get_value(ctx, "imageheight", static_cast<float>(image));
  return -1;
}

}  // namespace paxodor
