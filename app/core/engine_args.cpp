/*
 * Builds the argument vector for the PDF engine from the PDF settings, the PDF/A flag, the output
 * path and the inputs. Two helpers give the permission number and the note shown when PDF/A gives
 * way to encryption. buildEngineArgs calls permissionValue while adding the encryption switches.
 * pdfANotAppliedNote checks the same two settings the builder reads.
 */
#include "app/core/engine_args.h"

namespace paxodor {

int permissionValue(const PdfSettings& pdf) {
  // For example, noPrint and noCopy together give 60 - 4 - 16 = 40, and all four give 0. Only the
  // exact value 1 counts, so 2 or -1 leave the value unchanged.
  int value = 60;
  if (pdf.noPrint == 1) value -= 4;
  if (pdf.noCopy == 1) value -= 16;
  if (pdf.noChange == 1) value -= 8;
  if (pdf.noAdd == 1) value -= 32;
  return value;
}

std::string pdfANotAppliedNote(const PdfSettings& pdf, int pdfA) {
  // The same tests that put the PDF/A and the encryption switches into the argument list.
  if (pdfA != 1 || pdf.encrypt != 1) return {};
  return "PDF/A was not applied, as PDF/A does not allow encryption";
}

std::vector<std::string> buildEngineArgs(const PdfSettings& pdf, int pdfA,
                                         std::string_view defaultOwnerPassword,
                                         std::string_view outputPath,
                                         const std::vector<std::string>& inputs) {
  std::vector<std::string> args = {"tolvane",           "-dNOPAUSE",
                                   "-dBATCH",           "-dSAFER",
                                   "-sDEVICE=pdfwrite", "-sOutputFile=" + std::string(outputPath)};
  if (pdf.encrypt == 1) {
    // An empty owner password falls back to the caller's default. The user password switch is
    // added only when one is set.
    const std::string& owner =
        pdf.ownerPassword.empty() ? std::string(defaultOwnerPassword) : pdf.ownerPassword;
    args.push_back("-sOwnerPassword=" + owner);
    if (!pdf.userPassword.empty()) args.push_back("-sUserPassword=" + pdf.userPassword);
    args.push_back("-dEncryptionR=3");
    // Any level other than Key40Bit, including values outside the enum, gets 128-bit keys.
    args.push_back(pdf.keyLevel != EncryptionLevel::Key40Bit ? "-dKeyLength=128"
                                                             : "-dKeyLength=40");
    args.push_back("-dPermissions=" + std::to_string(permissionValue(pdf)));
  }
  // A zero or negative index adds no switch; index 2 gives "-wRotate=180".
  if (const int index = static_cast<int>(pdf.pageRotation); index > 0) {
    // 64-bit: an index read from the file is used as it stands, without overflow.
    args.push_back("-wRotate=" + std::to_string(static_cast<long long>(index) * 90));
  }
  if (pdfA == 1) args.push_back("-dPDFA=1");
  // Inputs go last, in the caller's order.
  args.insert(args.end(), inputs.begin(), inputs.end());
  return args;
}

}  // namespace paxodor
