/*
 * Exercises parseEngineArgs and pdfPermissionValue. The parse helper puts a program name and the
 * four switches the program always sends ahead of each case's arguments, so every case also checks
 * that those pass without effect. The tests cover a full switch set, a bare conversion, rotation
 * wrapping, and each refusal's message, found as a substring and on one line. They also check that
 * no message quotes a password, that a null entry is refused, and the /P values for chosen bit
 * sets.
 */
#include "engine/engine_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paxodor::engine {
namespace {

std::optional<EngineArgs> parse(std::vector<std::string> tail, std::string& error) {
  std::vector<std::string> all = {"tolvane", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                  "-sDEVICE=pdfwrite"};
  all.insert(all.end(), tail.begin(), tail.end());
  std::vector<const char*> argv;
  // The pointers point into all, which is not changed again and outlives the call.
  for (const std::string& a : all) argv.push_back(a.c_str());
  return parseEngineArgs(argv, error);
}

TEST(EngineArgs, ReadsEverySwitchTheProgramSends) {
  std::string error;
  // -wRotate=450 is expected back as 90, and -dKeyLength=40 replaces the default 128.
  auto args = parse({"-sOutputFile=/out/a.pdf", "-sOwnerPassword=owner", "-sUserPassword=user",
                     "-dEncryptionR=3", "-dKeyLength=40", "-dPermissions=40", "-wRotate=450",
                     "-dPDFA=1", "/in/one.xps", "/in/two.oxps"},
                    error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(args->output, "/out/a.pdf");
  EXPECT_EQ(args->inputs, (std::vector<std::string>{"/in/one.xps", "/in/two.oxps"}));
  EXPECT_TRUE(args->encrypt);
  EXPECT_EQ(args->ownerPassword, "owner");
  EXPECT_EQ(args->userPassword, "user");
  EXPECT_EQ(args->keyLength, 40);
  EXPECT_EQ(args->permissions, 40);
  EXPECT_EQ(args->rotate, 90);  // the program sends index x 90 with no range rule
  EXPECT_TRUE(args->pdfa);
}

TEST(EngineArgs, PlainConversionHasNoEncryptionOrRotation) {
  std::string error;
  auto args = parse({"-sOutputFile=out.pdf", "in.xps"}, error);
  ASSERT_TRUE(args) << error;
  EXPECT_FALSE(args->encrypt);
  EXPECT_FALSE(args->pdfa);
  EXPECT_EQ(args->rotate, 0);
}

TEST(EngineArgs, RotationIsTakenModulo360) {
  // -90 checks the sign handling: C++ gives -90 % 360 = -90, which the parser lifts to 270; 900
  // wraps twice to 180.
  for (auto [text, want] : std::vector<std::pair<std::string, int>>{{"0", 0},
                                                                    {"90", 90},
                                                                    {"180", 180},
                                                                    {"270", 270},
                                                                    {"360", 0},
                                                                    {"450", 90},
                                                                    {"-90", 270},
                                                                    {"900", 180}}) {
    std::string error;
    auto args = parse({"-sOutputFile=o.pdf", "-wRotate=" + text, "i.xps"}, error);
    ASSERT_TRUE(args) << text << ": " << error;
    EXPECT_EQ(args->rotate, want) << text;
  }
}

TEST(EngineArgs, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> tail;
    std::string message;
  };
  // Messages are matched as substrings. An empty -sOutputFile= reports no output, and an empty
  // -wRotate= fails the integer parse and gets the multiple-of-90 message. -dPDFA=2 falls to the
  // unknown-switch path, because only the exact -dPDFA=1 is read.
  const std::vector<Case> cases = {
      {{"-sOutputFile=o.pdf", "-dFoo=1", "i.xps"}, "unknown switch -dFoo"},
      {{"-sOutputFile=o.pdf", "-sDEVICE=png16m", "i.xps"}, "unknown switch -sDEVICE"},
      {{"-sOutputFile=o.pdf", "-dPDFA=2", "i.xps"}, "unknown switch -dPDFA"},
      {{"i.xps"}, "no output file"},
      {{"-sOutputFile=", "i.xps"}, "no output file"},
      {{"-sOutputFile=o.pdf"}, "no input file"},
      {{"-sOutputFile=o.pdf", "-dKeyLength=64", "i.xps"}, "-dKeyLength must be 40 or 128"},
      {{"-sOutputFile=o.pdf", "-dKeyLength=abc", "i.xps"}, "-dKeyLength must be 40 or 128"},
      {{"-sOutputFile=o.pdf", "-dEncryptionR=2", "i.xps"}, "-dEncryptionR=3"},
      {{"-sOutputFile=o.pdf", "-wRotate=45", "i.xps"}, "multiple of 90"},
      {{"-sOutputFile=o.pdf", "-wRotate=", "i.xps"}, "multiple of 90"},
      {{"-sOutputFile=o.pdf", "-dPermissions=x", "i.xps"}, "needs an integer"},
      {{"-sOutputFile=o.pdf", "", "i.xps"}, "empty argument"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.tail, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(EngineArgs, MessagesNeverQuoteAPassword) {
  // The secret is 137 bytes, past the 127-byte limit, so both real password switches are refused
  // for length; the misspelt third is refused as unknown, and switchName cuts it at '=' before the
  // secret.
  const std::string secret = "s3cret-" + std::string(130, 'x');
  for (std::string sw : {"-sOwnerPassword=", "-sUserPassword=", "-sOwnerPasswrd="}) {
    std::string error;
    EXPECT_FALSE(parse({"-sOutputFile=o.pdf", sw + secret, "i.xps"}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

TEST(EngineArgs, NullArgumentIsRefused) {
  // The null sits before the input, so parsing stops there even though the rest would be valid.
  const char* argv[] = {"tolvane", "-sOutputFile=o.pdf", nullptr, "i.xps"};
  std::string error;
  EXPECT_FALSE(parseEngineArgs(argv, error));
}

TEST(EngineArgs, PermissionValueFollowsTheStandardLayout) {
  // Bits 1-2 clear, 7-8 and 13-32 set, accessibility (10) always; 9 with 32, 11 with 8,
  // 12 with 4.
  struct Case {
    int bits;
    uint32_t p;
  };
  // Traces: 4 gives 0xFFFFF2C0 | 0x4 | 0x800 = 0xFFFFFAC4; 63 loses bits 1 and 2 to the 0x3C mask
  // and so matches 60, at 0xFFFFFFFC.
  for (const Case c : {Case{60, 0xFFFFFFFCu}, Case{0, 0xFFFFF2C0u}, Case{4, 0xFFFFFAC4u},
                       Case{8, 0xFFFFF6C8u}, Case{16, 0xFFFFF2D0u}, Case{32, 0xFFFFF3E0u},
                       Case{40, 0xFFFFF7E8u}, Case{63, 0xFFFFFFFCu}}) {
    EXPECT_EQ(static_cast<uint32_t>(pdfPermissionValue(c.bits)), c.p) << c.bits;
  }
}

}  // namespace
}  // namespace paxodor::engine
