/*
 * Tests the password rule and encryptionProblem. It checks which fault text each kind of password
 * gets, that conversion maps a multi-byte character to one byte, and that problems are reported
 * only with encryption on and never quote a password.
 */
#include "app/core/pdf_password.h"

#include <gtest/gtest.h>

#include <functional>

namespace paxodor {
namespace {

// What the engine's encryption accepts: at most 127 bytes of UTF-8, PDFDocEncoding only.
TEST(PdfPasswordTest, TheRuleIsTheEnginesOwn) {
  // An empty fault means the password is accepted.
  const struct {
    std::string password;
    const char* fault;
  } cases[] = {
      {"", ""},
      {"open sesame", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xC5\x93\xE2\x80\xA6", ""},  // é € œ …: all in PDFDocEncoding
      {std::string(127, 'p'), ""},
      {std::string(63, 'p') + "\xC3\xA9", ""},  // 65 bytes
      {std::string(128, 'p'), "is longer than 127 bytes"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "holds a character that PDF passwords cannot hold"},
      {"\xF0\x9F\x94\x91", "holds a character that PDF passwords cannot hold"},
      {"ab\xFF", "holds a character that PDF passwords cannot hold"},  // not UTF-8
      {"\xC3\xA9\xC3", "holds a character that PDF passwords cannot hold"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdfPasswordFault(c.password), c.fault) << c.password;
  }
  // A character of three UTF-8 bytes becomes a single byte, and ASCII stays as it is.
  EXPECT_EQ(pdfDocPassword("\xE2\x82\xAC"
                           "a"),
            std::string("\xA0"
                        "a"));
}

TEST(PdfPasswordTest, EncryptionProblemsNameTheReasonNeverThePassword) {
  PdfSettings pdf;
  pdf.encrypt = 1;
  pdf.userPassword = "user secret";
  pdf.ownerPassword = "owner secret";
  EXPECT_EQ(encryptionProblem(pdf, "quarbin"), "");

  // Each case changes one thing in the valid settings and names the default owner password to
  // check.
  const struct {
    std::function<void(PdfSettings&)> change;
    const char* defaultOwner;
    const char* problem;
  } cases[] = {
      {[](PdfSettings& p) { p.ownerPasswordError = "the desktop keyring did not answer"; },
       "quarbin", "the saved passwords could not be read: the desktop keyring did not answer"},
      {[](PdfSettings& p) { p.userPasswordError = "the password file /x is damaged"; }, "quarbin",
       "the saved passwords could not be read: the password file /x is damaged"},
      {[](PdfSettings& p) { p.userPassword += std::string(120, 'u'); }, "quarbin",
       "the user password is longer than 127 bytes"},
      {[](PdfSettings& p) { p.ownerPassword += "\xE6\x97\xA5"; }, "quarbin",
       "the owner password holds a character that PDF passwords cannot hold"},
      {[](PdfSettings& p) { p.ownerPassword.clear(); }, "\xE6\x97\xA5",
       "the default owner password (defopass) holds a character that PDF passwords cannot "
       "hold"},
      // A bad default owner password is never used while an owner password is set.
      {[](PdfSettings&) {}, "\xE6\x97\xA5", ""},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps one case's change from reaching the next.
    PdfSettings changed = pdf;
    c.change(changed);
    const std::string problem = encryptionProblem(changed, c.defaultOwner);
    EXPECT_EQ(problem, c.problem);
    // Both configured passwords contain "secret", so finding it in the text would mean the message
    // quotes a password.
    EXPECT_EQ(problem.find("secret"), std::string::npos);
    // With encryption off, the same broken settings give no problem, because encryptionProblem
    // returns before any check.
    changed.encrypt = 0;
    EXPECT_EQ(encryptionProblem(changed, c.defaultOwner), "");
  }
}

}  // namespace
}  // namespace paxodor
