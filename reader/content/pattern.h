// The pattern of a Pattern colour space as the graphics state holds it. Tiling and
// shading patterns derive from it; the state only needs to copy and delete them.
#pragma once

#include <memory>

namespace paxodor {

class Pattern {
 public:
  virtual ~Pattern() = default;
  virtual std::unique_ptr<Pattern> clone() const = 0;

 protected:
  Pattern() = default;
  Pattern(const Pattern&) = default;
  Pattern& operator=(const Pattern&) = delete;
};

}  // namespace paxodor
