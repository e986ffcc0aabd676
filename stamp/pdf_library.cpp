#include "stamp/pdf_library.h"

#include <atomic>

#include "reader/config/reader_config.h"
#include "reader/config/unicode_encoding_map.h"
#include "reader/decoders/jbig2_stream.h"
#include "reader/decoders/jpx_stream.h"
#include "reader/library_session.h"
#include "tables/base_font_metrics.h"
#include "tables/encoding_tables.h"
#include "tables/glyph_unicode_table.h"

namespace paxodor {

namespace {

std::atomic<int> g_started{0};

LibrarySession& startSession() {
  static LibrarySession session;
  // Modules whose texts are constants have no step here.
  initBaseFontWidthNames();
  initToUnicodeMapStrings();
  initCMapStrings();
  initConfigFileNames();
  initStandardEncodingNames();
  initReaderConfigStrings();
  initGlyphUnicodeNames();
  initUnicodeEncodingMapStrings();
  // The image decoders live above the reader and hand their makers to its filter chain.
  registerJpxDecoder(session);
  registerJbig2Decoder(session);
  LibrarySession::makeCurrent(&session);
  g_started = 1;
  return session;
}

}  // namespace

LibrarySession& StartPdfLibrary() {
  static LibrarySession& session = startSession();
  return session;
}

int g_pdfLibraryStarted() { return g_started.load(); }

void ResetStampDefaults(PwContext* ctx, int keepPage) {
  if (!pw_valid(ctx)) return;
  ctx->stampFontEncoding = "host";
  if (keepPage == 0) {
    ctx->stampWidth = 594;
    ctx->stampHeight = 792;
    ctx->stampRotation = 0;
  }
}

void AddPermissionBit(int32_t* word, int bit) {
  if (!word || bit < 1 || bit > 32) return;
  // Unsigned, so that bit 32 and a carry into it wrap instead of overflowing.
  *word = static_cast<int32_t>(static_cast<uint32_t>(*word) + (uint32_t{1} << (bit - 1)));
}

void InitBaseFontStrings() {}

}  // namespace paxodor
