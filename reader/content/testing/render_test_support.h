#pragma once

// For oracle tests: one-page PDFs written from object texts, and rows of mutool's
// rendering of them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace paxodor::testing {

// A PDF whose objects 1, 2, ... are the texts given, with a cross-reference table; the
// first object is the catalog.
inline std::string pdfFromObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The middle row of mutool's rendering of pdf at 72 dpi, as RGB bytes; empty when the
// rendering fails or is not width by height pixels. The files are kept under name.
inline std::vector<uint8_t> renderMiddleRow(const std::string& name, const std::string& pdf,
                                            int width, int height) {
  const std::string base = std::string(PAXODOR_BINARY_DIR) + "/" + name;
  std::ofstream(base + ".pdf", std::ios::binary) << pdf;
  const std::string command =
      "mutool draw -q -r 72 -o " + base + ".ppm " + base + ".pdf 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  if (magic != "P6" || w != width || h != height || !in) return {};
  const size_t row = static_cast<size_t>(h / 2) * w * 3;
  return std::vector<uint8_t>(pixels.begin() + row, pixels.begin() + row + w * 3);
}

}  // namespace paxodor::testing
