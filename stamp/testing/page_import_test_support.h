#pragma once

// Small PDF files written by hand for the page-import tests: cross-reference offsets are
// computed, so every file is well-formed apart from what a test puts into its objects.

#include <cstdio>
#include <string>
#include <vector>

namespace paxodor::testing {

// A PDF from object bodies (object i + 1 is bodies[i]; an empty body is a free entry),
// with a correct cross-reference table; generations[i], when given, is object i + 1's.
// The trailer names object 1 as the root and holds trailerExtra.
inline std::string makePdf(const std::vector<std::string>& bodies,
                           const std::vector<int>& generations = {},
                           const std::string& trailerExtra = "") {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto generation = [&](size_t i) { return i < generations.size() ? generations[i] : 0; };
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(bodies[i].empty() ? 0 : pdf.size());
    if (!bodies[i].empty()) {
      pdf += std::to_string(i + 1) + " " + std::to_string(generation(i)) + " obj\n" + bodies[i] +
             "\nendobj\n";
    }
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
  char entry[32];
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i]) {
      std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", offsets[i], generation(i));
    } else {
      std::snprintf(entry, sizeof entry, "0000000000 00001 f\r\n");
    }
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 " +
         std::to_string(generation(0)) + " R " + trailerExtra + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string stream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data +
         "\nendstream";
}

// A letter-size page under object 2 whose content is object `contents`, and a content
// that paints a small blue square.
inline std::string letterPage(int contents) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
         std::to_string(contents) + " 0 R >>";
}
inline std::string squareContent() { return stream("0 0 1 rg 10 10 50 50 re f"); }

}  // namespace paxodor::testing
