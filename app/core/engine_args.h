#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings.h"

namespace paxodor {

// The engine's argument list, in order: "tolvane", the four fixed switches, the output
// file, the encryption switches (when encrypting), the rotation and PDF/A switches, then
// the input paths. Each argument is one element: nothing is ever joined or passed
// through a shell, and no element is shortened.
std::vector<std::string> buildEngineArgs(const PdfSettings& pdf, int pdfA,
                                         std::string_view defaultOwnerPassword,
                                         std::string_view outputPath,
                                         const std::vector<std::string>& inputs);

// What a row converted with these settings lacks although it succeeds, or empty. PDF/A
// does not allow encryption: asked for both, the engine writes an encrypted PDF that is
// not PDF/A, and the row says so.
std::string pdfANotAppliedNote(const PdfSettings& pdf, int pdfA);

// The "-dPermissions=" value: 60 less 4 (no print), 16 (no copy), 8 (no change) and
// 32 (no add) for each restriction that holds exactly 1.
int permissionValue(const PdfSettings& pdf);

}  // namespace paxodor
