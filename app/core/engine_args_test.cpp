/*
 * Checks buildEngineArgs against complete expected vectors. Each case builds its PdfSettings with
 * a small lambda. The with helper places the expected middle switches between the fixed head and
 * the single input. A second test feeds very long values and inputs with spaces and shell
 * characters. It checks that each one comes back as a single unchanged element in its expected
 * place.
 */
#include "app/core/engine_args.h"

#include <gtest/gtest.h>

namespace paxodor {
namespace {

using Args = std::vector<std::string>;

// The six leading elements that every call below produces for the output /o/x.pdf.
const Args kHead = {"tolvane", "-dNOPAUSE",         "-dBATCH",
                    "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=/o/x.pdf"};

Args with(Args middle, const Args& tail = {"/in/a.xps"}) {
  Args out = kHead;
  out.insert(out.end(), middle.begin(), middle.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(EngineArgsTest, BuildsTheListInOrder) {
  // Applies one change to default settings, so each case lists only the fields it alters.
  const auto pdf = [](auto change) {
    PdfSettings p;
    change(p);
    return p;
  };
  const struct {
    const char* name;
    PdfSettings pdf;
    int pdfA;
    Args expected;
  } cases[] = {
      {"plain", PdfSettings{}, 0, with({})},
      {"default owner password, user password set", pdf([](PdfSettings& p) {
         // No owner password is set, so kDefaultOwnerPassword appears in the owner switch.
         p.encrypt = 1;
         p.userPassword = "u";
       }),
       0,
       with({"-sOwnerPassword=quarbin", "-sUserPassword=u", "-dEncryptionR=3", "-dKeyLength=128",
             "-dPermissions=60"})},
      {"owner only, 40-bit", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         p.ownerPassword = "o w";
         p.keyLevel = EncryptionLevel::Key40Bit;
       }),
       0, with({"-sOwnerPassword=o w", "-dEncryptionR=3", "-dKeyLength=40", "-dPermissions=60"})},
      {"level 5 is 128-bit", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         // An out-of-range level is not Key40Bit, so it gets 128-bit keys.
         p.keyLevel = static_cast<EncryptionLevel>(5);
       }),
       0,
       with({"-sOwnerPassword=quarbin", "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=60"})},
      {"no print, no copy", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         p.noPrint = 1;
         p.noCopy = 1;
       }),
       0,
       with({"-sOwnerPassword=quarbin", "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=40"})},
      {"every restriction", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         p.noPrint = p.noCopy = p.noChange = p.noAdd = 1;
       }),
       0,
       with({"-sOwnerPassword=quarbin", "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=0"})},
      {"flags count only as 1", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         // Only exactly 1 counts as a restriction, so 2 and -1 leave the permissions at 60.
         p.noPrint = 2;
         p.noAdd = -1;
       }),
       0,
       with({"-sOwnerPassword=quarbin", "-dEncryptionR=3", "-dKeyLength=128", "-dPermissions=60"})},
      {"restrictions without encryption", pdf([](PdfSettings& p) {
         // encrypt must be exactly 1. With 2, the restriction is ignored and no encryption switch
         // appears.
         p.encrypt = 2;
         p.noPrint = 1;
       }),
       0, with({})},
      {"rotation 2", pdf([](PdfSettings& p) { p.pageRotation = PageRotation::Rotate180; }), 0,
       with({"-wRotate=180"})},
      {"rotation 5 as read",
       pdf([](PdfSettings& p) { p.pageRotation = static_cast<PageRotation>(5); }), 0,
       with({"-wRotate=450"})},
      {"negative rotation adds nothing",
       pdf([](PdfSettings& p) { p.pageRotation = static_cast<PageRotation>(-1); }), 0, with({})},
      {"pdfa", PdfSettings{}, 1, with({"-dPDFA=1"})},
      {"pdfa 2 is not 1", PdfSettings{}, 2, with({})},
      {"everything", pdf([](PdfSettings& p) {
         p.encrypt = 1;
         p.ownerPassword = "o";
         p.userPassword = "u";
         p.keyLevel = EncryptionLevel::Key40Bit;
         // noChange alone gives 60 - 8 = 52. With PDF/A also on, both the encryption switches and
         // "-dPDFA=1" are listed.
         p.noChange = 1;
         p.pageRotation = PageRotation::Rotate270;
       }),
       1,
       with({"-sOwnerPassword=o", "-sUserPassword=u", "-dEncryptionR=3", "-dKeyLength=40",
             "-dPermissions=52", "-wRotate=270", "-dPDFA=1"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildEngineArgs(c.pdf, c.pdfA, kDefaultOwnerPassword, "/o/x.pdf", {"/in/a.xps"}),
              c.expected)
        << c.name;
  }
}

TEST(EngineArgsTest, KeepsLongValuesWholeAndInputsInOrder) {
  PdfSettings p;
  p.encrypt = 1;
  // A 600-character password and a 400-character file name must come through unshortened.
  p.userPassword = std::string(600, 'u');
  const std::string out = "/o/" + std::string(400, 'n') + ".pdf";
  // An unsorted order and a path with spaces, a semicolon and $(x) must appear unchanged, in this
  // order, at the end.
  const Args inputs = {"/in/3.xps", "/in/1.xps", "/in/2 with space;$(x).xps"};
  // With no owner password set, the passed default "setting" becomes the owner switch at index 6,
  // and the user password follows at index 7.
  const Args args = buildEngineArgs(p, 0, "setting", out, inputs);
  EXPECT_EQ(args[5], "-sOutputFile=" + out);
  EXPECT_EQ(args[6], "-sOwnerPassword=setting");
  EXPECT_EQ(args[7], "-sUserPassword=" + p.userPassword);
  EXPECT_EQ(Args(args.end() - 3, args.end()), inputs);
}

}  // namespace
}  // namespace paxodor
