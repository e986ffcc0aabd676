#pragma once

// The font file stream of an embedded Type 1 font (PFA or PFB file).

#include <cstdint>
#include <cstdio>

#include "writer/fonts/pw_font.h"
#include "writer/pw_source.h"

namespace paxodor {

uint32_t pw_read_le32(FILE* file);
void pw_font_source_init(PwContext* ctx, PwSource* source);
int pw_pfa_source_fill(PwContext* ctx, PwSource* source);
int pw_pfb_source_fill(PwContext* ctx, PwSource* source);
// The stream object of the record's font file (its path) with its four length objects;
// a file that cannot be read is reported and leaves the stream short.
void pw_write_type1_font_file(PwContext* ctx, const PwFont& font, int fileNumber);

}  // namespace paxodor
