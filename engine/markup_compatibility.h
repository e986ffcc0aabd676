#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace paxodor::engine {

// Resolves the markup-compatibility elements and attributes of an XML part of a package
// (a page, a resource dictionary) into the markup that a reader of the XPS namespaces
// alone must see, in the order the part has it:
// - an AlternateContent element gives way to the children of its first Choice whose
//   Requires prefixes all name namespaces the engine reads, else to those of its
//   Fallback, else to nothing;
// - an element of a namespace declared Ignorable that the engine does not read is left
//   out with its content, or (named in ProcessContent) gives way to its children; such
//   an attribute is left out.
// Prefixes count by the namespace they are bound to, whatever they are.
//
// Returns the part rewritten (as UTF-8 when it was UTF-16), or nothing when there is
// nothing to resolve, or when the part is not well-formed markup or nests deeper than a
// page can be drawn: the reader then reads it as it is and reports what it finds.
std::optional<std::string> resolveMarkupCompatibility(std::string_view part);

}  // namespace paxodor::engine
