#include "app/core/post_processor.h"

namespace paxodor {

std::unique_ptr<PostProcessor> makeDefaultPostProcessor() {
  return std::make_unique<NoPostProcessing>();
}

}  // namespace paxodor
