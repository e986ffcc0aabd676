/*
 * Checks typed passwords against what the engine's PDF encryption can hold, and turns them into
 * PDFDocEncoding bytes. encryptionProblem checks the read errors first, then the user password,
 * then the owner password, or the default owner password when the owner password is empty. It
 * returns the first fault as text, and only when encryption is on.
 */
#include "app/core/pdf_password.h"

#include "reader/pdf_doc_encoding.h"
#include "writer/pw_output.h"

namespace paxodor {

std::optional<std::string> pdfDocPassword(std::string_view utf8) {
  // Text that is not valid UTF-8 gives no characters, and so no password.
  const auto characters = pw_utf8_characters(utf8);
  if (!characters) return std::nullopt;
  std::string out;
  for (const char32_t c : *characters) {
    // The first code that gives the character, as readers pick it when they authenticate.
    int code = 1;
    while (code < 256 && pdfDocEncodingTable[code] != c) ++code;
    // Fails on a character the table lacks at codes 1 to 255, and on NUL in any case.
    if (code == 256 || c == 0) return std::nullopt;
    out += static_cast<char>(code);
  }
  return out;
}

std::string pdfPasswordFault(std::string_view utf8) {
  // The length is counted in UTF-8 bytes before conversion, so 64 two-byte characters (128 bytes)
  // already fail here.
  if (utf8.size() > kMaxPdfPasswordBytes) return "is longer than 127 bytes";
  if (!pdfDocPassword(utf8)) return "holds a character that PDF passwords cannot hold";
  return {};
}

std::string encryptionProblem(const PdfSettings& pdf, std::string_view defaultOwnerPassword) {
  if (pdf.encrypt != 1) return {};
  // A read error on either password wins over any check of the values themselves.
  for (const std::string* error : {&pdf.userPasswordError, &pdf.ownerPasswordError}) {
    if (!error->empty()) return "the saved passwords could not be read: " + *error;
  }
  if (std::string fault = pdfPasswordFault(pdf.userPassword); !fault.empty()) {
    return "the user password " + fault;
  }
  if (pdf.ownerPassword.empty()) {
    if (std::string fault = pdfPasswordFault(defaultOwnerPassword); !fault.empty()) {
      return "the default owner password (defopass) " + fault;
    }
  } else if (std::string fault = pdfPasswordFault(pdf.ownerPassword); !fault.empty()) {
    return "the owner password " + fault;
  }
  return {};
}

}  // namespace paxodor
