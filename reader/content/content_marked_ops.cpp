// Handlers of the marked-content operators: optional-content sections, replacement text
// and marked points.

#include <cstdio>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/optional_content.h"
#include "reader/pdf_doc_encoding.h"
#include "reader/pdf_document.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Prints the tag name and, when a second operand is present, that operand as well.
void printMarked(const char* label, PdfObject* args, int count) {
  std::printf("  %s: %s ", label, args[0].name());
  if (count == 2) args[1].print(stdout);
  std::printf("\n");
  std::fflush(stdout);
}

// UTF-16BE with its byte-order mark, else PDFDocEncoding.
std::vector<uint32_t> unicodeOf(const ByteString& text) {
  const uint8_t* p = text.bytes();
  const int n = text.length();
  std::vector<uint32_t> out;
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    // Reads big-endian pairs after the mark; an odd last byte is dropped, so FEFF004100 yields
    // just 65.
    for (int i = 2; i + 1 < n; i += 2) out.push_back(static_cast<uint32_t>(p[i] << 8 | p[i + 1]));
  } else {
    for (int i = 0; i < n; ++i) out.push_back(pdfDocEncodingTable[p[i]]);
  }
  return out;
}

}  // namespace

void ContentInterpreter::opBeginMarkedContent(PdfObject* args, int count) {
  if (printOperators_) printMarked("marked content", args, count);
  MarkedContentKind kind = kMarkedOther;
  // Only an OC tag whose name is found in Properties becomes an optional section; visibility
  // changes only when the document's optional content can decide it, otherwise the current state
  // stays.
  if (args[0].isName("OC") && count == 2 && args[1].isName()) {
    PdfObject properties;
    if (resources_->findProperties(args[1].name(), &properties)) {
      OptionalContent* oc = document_ ? document_->optionalContent() : nullptr;
      bool visible = true;
      if (oc && oc->isVisible(properties, &visible)) contentVisible_ = visible;
      kind = kMarkedOptional;
    }
  } else if (args[0].isName("Span") && count == 2 && args[1].isDict()) {
    PdfObject actualText;
    args[1].dict()->lookup("ActualText", &actualText);
    if (actualText.isString()) {
      const std::vector<uint32_t> text = unicodeOf(*actualText.string());
      device_->openActualText(state_, text.data(), static_cast<int>(text.size()));
      kind = kMarkedActualText;
    }
  }
  // Every begin pushes a record, whatever its kind, so each EMC pops its own; the record holds the
  // visibility in force inside this section.
  markedContent_.push_back({kind, contentVisible_});
}

void ContentInterpreter::opEndMarkedContent(PdfObject*, int) {
  if (markedContent_.empty()) {
    reportError(kErrSyntaxWarning, streamPosition(), "Mismatched EMC operator");
    return;
  }
  const MarkedContentKind kind = markedContent_.back().kind;
  markedContent_.pop_back();
  // Ending an optional section brings back the enclosing section's visibility, or shown at top
  // level; other kinds leave visibility alone.
  if (kind == kMarkedOptional)
    contentVisible_ = markedContent_.empty() ? true : markedContent_.back().contentVisible;
  else if (kind == kMarkedActualText)
    device_->closeActualText(state_);
}

void ContentInterpreter::opMarkPoint(PdfObject* args, int count) {
  // A marked point only prints; it changes no state.
  if (printOperators_) printMarked("mark point", args, count);
}

}  // namespace paxodor
