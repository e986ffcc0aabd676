#pragma once

// Font records from metrics files: Adobe Font Metrics (text) and printer font metrics
// (binary).

#include <cstdio>
#include <string>

#include "writer/fonts/pw_font.h"

namespace paxodor {

// 1 when the record was filled from the file.
int pw_load_afm_font(PwContext* ctx, PwFont* font, const char* name, int encoding,
                     const char* path);
int pw_load_pfm_font(PwContext* ctx, PwFont* font, const char* name, int encoding,
                     const char* path);

// 1 success, 0 failure.
int pw_parse_afm(PwContext* ctx, FILE* file, PwFont* font);
int pw_parse_pfm(PwContext* ctx, FILE* file, PwFont* font);

// AFM reading: the next token (false at the end of the file), the rest of the line, and
// the keyword number of a token (-1: none).
bool pw_afm_token(FILE* file, std::string& token);
std::string pw_afm_line(FILE* file);
int pw_afm_keyword(const std::string& token);

}  // namespace paxodor
