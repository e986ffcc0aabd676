// stamp_post [--password PW] [--title TEXT] FILE: does to FILE, in place, what the
// program's post-processing does to each output with the watermark switched on: six
// document information values (the title UTF-8, "Benchmark title" unless given), a text
// watermark on every page, and the change appended as an incremental update. The timed
// side of ours in compare_peers.py, and the update that sweep_variants.py checks. Exit 1
// with the post-processor's message when it fails.
#include <cstdio>
#include <string>

#include "app/core/stamper_post_processor.h"

using namespace paxodor;

int main(int argc, char** argv) {
  std::string file;
  PdfSettings pdf;
  pdf.title = "Benchmark title";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--password" && i + 1 < argc) {
      pdf.userPassword = argv[++i];
    } else if (std::string(argv[i]) == "--title" && i + 1 < argc) {
      pdf.title = argv[++i];
    } else {
      file = argv[i];
    }
  }
  if (file.empty()) {
    std::fputs("usage: stamp_post [--password PW] [--title TEXT] FILE\n", stderr);
    return 2;
  }
  pdf.author = "Benchmark author";
  pdf.subject = "Benchmark subject";
  pdf.keywords = "benchmark, stamp";
  pdf.creator = "stamp_post";
  pdf.producer = "stamp_post producer";
  WatermarkSettings watermark;
  watermark.use = 1;
  watermark.text = "PAXODOR WATERMARK";
  watermark.fontSize = 24;
  watermark.position = WatermarkPosition::Centre;
  const PostProcessResult result = StamperPostProcessor().process(file, pdf, watermark);
  if (!result.ok) {
    std::fprintf(stderr, "error: %s\n", result.reason.c_str());
    return 1;
  }
  return 0;
}
