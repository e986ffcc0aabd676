#pragma once

// The library's once-per-process start-up, the stamp values of a fresh writer context,
// and the permission word of the encryption settings.

#include <cstdint>

#include "writer/pw_context.h"

namespace paxodor {

class LibrarySession;

// The library's start-up: the first call makes the process's library session, hands it
// the image decoders, makes it current and prepares the constant texts of the reader's
// modules. Every call gives that session.
LibrarySession& StartPdfLibrary();
// 0 until the first StartPdfLibrary, then 1.
int g_pdfLibraryStarted();
// The standard fonts' encoding "host" for stamps; keepPage 0 also resets the page frame
// to 594 x 792, rotation 0.
void ResetStampDefaults(PwContext* ctx, int keepPage);
// word += 1 << (bit - 1), for bits 1..32; other bit numbers change nothing.
void AddPermissionBit(int32_t* word, int bit);
// The standard font names and "host" are constants; kept as the start-up step callers
// expect.
void InitBaseFontStrings();

}  // namespace paxodor
