#pragma once

// The macros of stamp texts: a backslash and a letter, replaced by the time, the date,
// page numbers, document information or the document's file name.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "writer/pw_color.h"
#include "writer/pw_context.h"

namespace paxodor {

// What the macros of one text may add to it, at most.
constexpr size_t kStampMacroRoom = 10240;
// Longest number field of \b[...] and \B[...].
constexpr size_t kStampNumberFieldMax = 127;

// out becomes the text with its macros expanded; it never grows beyond the text's
// length plus kStampMacroRoom bytes (an expansion that would is cut there).
void ExpandStampMacros(PwContext* ctx, std::string_view text, PwString& out);

// One bracketed number macro whose backslash is at text[index]: appends base + n - 1,
// zero-padded to the field's width, and leaves index at the macro's last character.
// Without a closing bracket nothing is appended and index is left at the letter.
// Always 1.
int ExpandNumberMacro(std::string_view text, PwString& out, size_t& index, int64_t base);

}  // namespace paxodor
