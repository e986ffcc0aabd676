// Fuzz target: a hostile FixedPage converted as the engine converts a document. The input
// is the markup between <FixedPage> and </FixedPage>; the package around it holds a font
// (/R/f.ttf), an opaque picture (/R/a.png) and one with an alpha channel (/R/b.png). What
// fails must fail with a message; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/pdf_renderer.h"
#include "engine/testing/zip_test_archive.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

using paxodor::engine::EngineArgs;
using paxodor::engine::PdfRenderer;
using paxodor::engine::testing::makeZip;
using paxodor::engine::testing::TestZipEntry;

// A small picture, opaque or fading from transparent at its left edge, as a PNG.
std::string picture(fz_context* ctx, bool alpha) {
  std::string out;
  fz_pixmap* pix = nullptr;
  fz_buffer* png = nullptr;
  fz_var(pix);
  fz_var(png);
  fz_try(ctx) {
    pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), 16, 12, nullptr, alpha);
    unsigned char* s = fz_pixmap_samples(ctx, pix);
    const int n = fz_pixmap_components(ctx, pix);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x, s += n) {
        const int a = alpha ? x * 17 : 255;
        s[0] = static_cast<unsigned char>(x * 16 * a / 255);
        s[1] = static_cast<unsigned char>(y * 20 * a / 255);
        s[2] = static_cast<unsigned char>(200 * a / 255);
        if (alpha) s[3] = static_cast<unsigned char>(a);
      }
    }
    png = fz_new_buffer_from_pixmap_as_png(ctx, pix, fz_default_color_params);
    unsigned char* data = nullptr;
    const size_t len = fz_buffer_storage(ctx, png, &data);
    out.assign(reinterpret_cast<char*>(data), len);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, png);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) abort();
  return out;
}

// The package around a page's markup: every part but the page is the same each time.
std::string package(const std::string& markup) {
  static const std::vector<TestZipEntry> fixed = [] {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    int len = 0;
    const unsigned char* font = fz_lookup_base14_font(ctx, "Times-Roman", &len);
    std::vector<TestZipEntry> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"fdseq\" "
         "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
         "<Default Extension=\"fdoc\" "
         "ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
         "<Default Extension=\"fpage\" "
         "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>"
         "<Default Extension=\"ttf\" ContentType=\"application/vnd.ms-opentype\"/></Types>"},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" "
         "Target=\"/s.fdseq\" Id=\"R0\"/></Relationships>"},
        {"s.fdseq",
         "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
         "<DocumentReference Source=\"/d.fdoc\"/></FixedDocumentSequence>"},
        {"d.fdoc",
         "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
         "<PageContent Source=\"/p.fpage\"/></FixedDocument>"},
        {"R/f.ttf", std::string(reinterpret_cast<const char*>(font), static_cast<size_t>(len))},
        {"R/a.png", picture(ctx, false)},
        {"R/b.png", picture(ctx, true)},
    };
    fz_drop_context(ctx);
    return parts;
  }();
  std::vector<TestZipEntry> parts = fixed;
  parts.push_back({"p.fpage",
                   "<FixedPage Width=\"400\" Height=\"300\" "
                   "xmlns=\"http://schemas.microsoft.com/xps/2005/06\" xml:lang=\"en-US\">" +
                       markup + "</FixedPage>"});
  return makeZip(parts);
}

// A folder of our own for the package and the PDF, removed at exit.
struct Scratch {
  std::string folder, input, output;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/page-fuzz-XXXXXX";
    if (!mkdtemp(folder.data())) abort();
    input = folder + "/in.xps";
    output = folder + "/out.pdf";
  }
  ~Scratch() {
    unlink(input.c_str());
    unlink(output.c_str());
    rmdir(folder.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A conversion may take what a large document takes, not what the machine has.
  static const std::unique_ptr<PdfRenderer> renderer = PdfRenderer::create(size_t{1} << 30);
  static const Scratch scratch;
  if (!renderer) abort();
  std::ofstream(scratch.input, std::ios::binary | std::ios::trunc)
      << package(std::string(reinterpret_cast<const char*>(data), size));
  EngineArgs args;
  args.inputs = {scratch.input};
  renderer->render(args, scratch.output);
  unlink(scratch.output.c_str());
  return 0;
}
