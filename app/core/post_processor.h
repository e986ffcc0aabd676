#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/core/settings.h"

namespace paxodor {

// What runs on each PDF the engine produced successfully, before its row says "Succeed":
// the document information and the watermark, appended as an incremental update.
//
// An implementation reports a failure when the document does not open even after the
// password attempts, when the update cannot be saved, or when nothing of the watermark
// fits a page; the row then ends "Failed", shows the reason, and the engine's PDF stays
// as it was written. A document without pages gets its information all the same. What
// went through but not quite as asked (a watermark word cut to fit the page) is a note:
// the row still says "Succeed", and shows the note as its reason.
struct PostProcessResult {
  PostProcessResult() = default;
  PostProcessResult(bool ok_, std::string reason_, std::string note_ = {})
      : ok(ok_), reason(std::move(reason_)), note(std::move(note_)) {}
  bool ok = true;
  std::string reason;  // why it failed, short enough for the list (one line)
  std::string note;    // with ok: what the output lacks, one line; empty when nothing
};

class PostProcessor {
 public:
  virtual ~PostProcessor() = default;
  // Called on the worker thread, one call at a time.
  virtual PostProcessResult process(const std::string& pdfPath, const PdfSettings& pdf,
                                    const WatermarkSettings& watermark) = 0;
};

// Leaves the engine's PDF as it is.
class NoPostProcessing : public PostProcessor {
 public:
  PostProcessResult process(const std::string&, const PdfSettings&,
                            const WatermarkSettings&) override {
    return {};
  }
};

// The post-processing the program uses: the stamper's (StamperPostProcessor).
std::unique_ptr<PostProcessor> makeDefaultPostProcessor();

}  // namespace paxodor
