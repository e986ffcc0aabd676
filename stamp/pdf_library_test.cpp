/*
 * Checks the library start-up and two helpers: repeated StartPdfLibrary calls keep the started
 * flag at 1 and leave JPX and JBIG2 decoders in the reader's filter chain; AddPermissionBit adds
 * bit values and ignores bad input; ResetStampDefaults resets the frame only when keepPage is 0.
 */
#include "stamp/pdf_library.h"

#include <gtest/gtest.h>

#include "reader/decoders/jbig2_stream.h"
#include "reader/decoders/jpx_stream.h"
#include "reader/testing/test_streams.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

TEST(PdfLibraryTest, StartsOnce) {
  StartPdfLibrary();
  EXPECT_EQ(g_pdfLibraryStarted(), 1);
  StartPdfLibrary();
  StartPdfLibrary();
  EXPECT_EQ(g_pdfLibraryStarted(), 1);
  // The start-up hands the image decoders to the reader's filter factory.
  EXPECT_NE(dynamic_cast<Jpeg2000Stream*>(testing::filtered("<< /Filter /JPXDecode >>", "").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<Jbig2Stream*>(testing::filtered("<< /Filter /JBIG2Decode >>", "").get()),
            nullptr);
}

TEST(PdfLibraryTest, PermissionBitsAdd) {
  int32_t word = 0;
  AddPermissionBit(&word, 3);
  AddPermissionBit(&word, 12);
  // Bit 3 adds 0x4 and bit 12 adds 0x800, giving 0x804.
  EXPECT_EQ(word, 0x804);
  AddPermissionBit(&word, 3);  // added, not ORed: carries into bit 4
  EXPECT_EQ(word, 0x808);
  // Bit 32 adds 0x80000000, making the signed word negative, so it is compared as unsigned.
  AddPermissionBit(&word, 32);
  EXPECT_EQ(static_cast<uint32_t>(word), 0x80000808u);
  // Bit numbers 0 and 33 and a null word each change nothing.
  AddPermissionBit(&word, 0);
  AddPermissionBit(&word, 33);
  AddPermissionBit(nullptr, 1);
  EXPECT_EQ(static_cast<uint32_t>(word), 0x80000808u);
}

TEST(PdfLibraryTest, StampDefaults) {
  PwContext* ctx = testing::newMemoryDocument();
  ctx->stampWidth = 612;
  ctx->stampHeight = 1008;
  ctx->stampRotation = 90;
  ctx->stampFontEncoding = "macroman";
  // keepPage 1 resets only the encoding; the 612 x 1008 frame and rotation 90 stay.
  ResetStampDefaults(ctx, 1);
  EXPECT_EQ(ctx->stampFontEncoding, "host");
  EXPECT_EQ(ctx->stampWidth, 612);
  EXPECT_EQ(ctx->stampHeight, 1008);
  EXPECT_EQ(ctx->stampRotation, 90);
  ResetStampDefaults(ctx, 0);
  EXPECT_EQ(ctx->stampWidth, 594);
  EXPECT_EQ(ctx->stampHeight, 792);
  EXPECT_EQ(ctx->stampRotation, 0);
  // A null context fails pw_valid and returns at once.
  ResetStampDefaults(nullptr, 0);
  pw_delete_context(ctx);
}

}  // namespace
}  // namespace paxodor
