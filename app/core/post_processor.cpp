/*
 * Supplies the stamper-based post-processor as the program's default.
 */
#include "app/core/post_processor.h"

#include "app/core/stamper_post_processor.h"

namespace paxodor {

std::unique_ptr<PostProcessor> makeDefaultPostProcessor() {
  return std::make_unique<StamperPostProcessor>();
}

}  // namespace paxodor
