#include "app/core/stamper_post_processor.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/pdf_password.h"
#include "reader/report_error.h"
#include "stamp/pdf_stamper.h"

namespace paxodor {

namespace {

// Cuts a partly written update off, so that the engine's PDF stays as it was.
void restoreEngineBytes(const std::string& path, uintmax_t sizeBefore) {
  std::error_code ec;
  std::filesystem::resize_file(path, sizeBefore, ec);
}

// Open as the settings allow: no password, then (owner, user), then the two swapped, for
// a user who typed them into each other's box.
int openForUpdate(PdfStamper& stamper, const std::string& path, const PdfSettings& pdf) {
  // The bytes the engine made the encryption entries from; a text that has no such form
  // goes as it is.
  const std::string owner = pdfDocPassword(pdf.ownerPassword).value_or(pdf.ownerPassword);
  const std::string user = pdfDocPassword(pdf.userPassword).value_or(pdf.userPassword);
  int r = stamper.Open(path.c_str(), nullptr, nullptr, nullptr, 0);
  if (r == -2) r = stamper.Open(path.c_str(), owner.c_str(), user.c_str(), nullptr, 0);
  if (r == -2) r = stamper.Open(path.c_str(), user.c_str(), owner.c_str(), nullptr, 0);
  return r;
}

}  // namespace

int32_t stampPositionCode(WatermarkPosition position) {
  // 64-bit, so that any index read from the file gives its code without overflow.
  return static_cast<int32_t>(-(int64_t{static_cast<int>(position)} + 1));
}

StampSpec watermarkStampSpec(const WatermarkSettings& watermark) {
  StampSpec spec;
  spec.fontName = "Times-Roman";
  spec.text = watermark.text.c_str();
  spec.x = spec.y = stampPositionCode(watermark.position);
  spec.color = static_cast<uint32_t>(watermark.color);
  spec.fontSize = watermark.fontSize;
  spec.outline = 0;
  spec.rotation = watermark.rotate;
  spec.background = watermark.background;
  spec.boxWidth = 0;
  spec.boxHeight = 0;
  spec.spare2 = -1;
  spec.alignment = 1;
  spec.offsetX = watermark.offsetX;
  spec.offsetY = watermark.offsetY;
  spec.linkKind = 0;
  spec.linkTarget = nullptr;
  spec.linkPage = 0;
  return spec;
}

PostProcessResult StamperPostProcessor::process(const std::string& pdfPath, const PdfSettings& pdf,
                                                const WatermarkSettings& watermark) {
  const SheetGeometry geometry;
  const StampSpec spec = watermarkStampSpec(watermark);
  std::error_code ec;
  const uintmax_t sizeBefore = std::filesystem::file_size(pdfPath, ec);
  if (ec) return {false, "the output file cannot be read: " + ec.message()};

  // What the library reports on the way; its first error completes a failure's reason.
  DiagnosticCollector diagnostics;
  const auto failure = [&diagnostics](std::string what) {
    const std::string detail = diagnostics.firstError();
    return PostProcessResult{false, detail.empty() ? what : what + " (" + detail + ")"};
  };
  PdfStamper stamper;
  const int opened = openForUpdate(stamper, pdfPath, pdf);
  if (opened == -2) return failure("no password in the settings opens the PDF");
  if (opened <= 0 && !stamper.OpenFailure().empty()) {
    return {false, stamper.OpenFailure() + "; the engine's PDF is kept as it was"};
  }
  if (opened <= 0) return failure("the PDF cannot be opened for an update");

  const int pages = stamper.GetPageCount();
  const char* producer = pdf.producer.empty() ? kDefaultProducer : pdf.producer.c_str();
  stamper.SetInfo(pdf.title.c_str(), pdf.author.c_str(), pdf.subject.c_str(), pdf.keywords.c_str(),
                  pdf.creator.c_str(), producer);
  bool cut = false;
  std::string missing;  // why a page would go without its watermark
  for (int page = 1; page <= pages && missing.empty(); ++page) {
    StampSheet sheet(geometry.paperType, geometry.width, geometry.height, geometry.rotation,
                     geometry.margins[0], geometry.margins[1], geometry.margins[2],
                     geometry.margins[3], geometry.spare);
    if (watermark.use == 1) sheet.AddTextStamp(spec);
    // A page the stamper refuses is passed over; the others still get the watermark.
    stamper.ApplySheet(&sheet, 1, page);
    const TextStampFit& fit = stamper.LastTextFit();
    cut = cut || fit.fit == StampTextFit::kCut;
    if (fit.fit == StampTextFit::kNothing) {
      missing = "the watermark at " + std::to_string(spec.fontSize) +
                " points is too large for page " + std::to_string(page) + " (" +
                std::to_string(fit.pageWidth) + " x " + std::to_string(fit.pageHeight) +
                " points): nothing of it fits; the engine's PDF is kept as it was";
    }
  }
  const bool saved = stamper.Save() == 1;
  if (!saved || !missing.empty()) restoreEngineBytes(pdfPath, sizeBefore);
  if (!missing.empty()) return {false, missing};
  if (!saved) return failure("the update could not be written");
  if (!cut) return {};
  return {true, "",
          "the watermark was cut to fit the page, as a word of it is wider than the page at " +
              std::to_string(spec.fontSize) + " points"};
}

}  // namespace paxodor
