#pragma once

#include <optional>
#include <string>

namespace paxodor::engine {

// Rewrites the PDF `input` as PDF/A-1b into `output` with Ghostscript's pdfwrite, with
// an sRGB output intent. Ghostscript is one interpreter per process: calls are
// serialised. Returns a one-line error, or nothing on success.
std::optional<std::string> convertToPdfA(const std::string& input, const std::string& output);

}  // namespace paxodor::engine
