#pragma once

#include <utility>
#include <vector>

struct fz_context;

namespace paxodor::engine {

// The exact page sizes of an XPS package in points, in page order, following the
// package's FixedDocumentSequence. MuPDF reads page sizes as whole XPS units; we use
// these instead. Empty when the package cannot be followed (the caller then keeps
// MuPDF's sizes). Never throws.
std::vector<std::pair<float, float>> xpsPageSizes(fz_context* ctx, const char* path);

}  // namespace paxodor::engine
