#pragma once

#include <memory>
#include <string>

#include "app/core/settings.h"

namespace paxodor {

// What runs on each PDF the engine produced successfully, before its row says "Succeed":
// the document information and the watermark, appended as an incremental update.
//
// An implementation reports a failure when the document does not open even after the
// password attempts, or when the update cannot be saved; the row then ends "Failed",
// shows the reason, and the engine's PDF stays as it was written. A document without
// pages gets its information all the same.
struct PostProcessResult {
  bool ok = true;
  std::string reason;  // why it failed, short enough for the list (one line)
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
