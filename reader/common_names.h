#pragma once

#include <cstddef>

namespace paxodor {

// The names and keywords that nearly every file repeats (Type, Page, Length, "<<", "R",
// the content operators ...) are kept once for the whole program, in read-only storage.
// A name or command value whose text is one of them points into that storage instead of
// owning an allocated copy; every other text is allocated with memAlloc as before.

// The shared text equal to the length bytes at text, or nullptr when it is not common.
const char* commonName(const char* text, size_t length);
// The shared text equal to the C string text, or nullptr.
const char* commonName(const char* text);
// True when text points into the shared storage (and must not be freed).
bool isCommonName(const char* text);

// A text for a name, command or dictionary key: the shared copy when the length bytes at
// text are common, else a memAlloc'd copy of them with a NUL after. Released with
// freeText.
char* duplicateText(const char* text, size_t length);
// The same for a C string.
char* duplicateText(const char* text);
// Frees a text from duplicateText, memAlloc or memStrdup; shared texts stay.
void freeText(char* text);

// The shared texts of the delimiter tokens and of the keywords the tokenizer and the
// object parser look for. The tokenizer gives its tokens exactly these texts, so they
// compare by address.
extern char* const kTextDictOpen;    // <<
extern char* const kTextDictClose;   // >>
extern char* const kTextArrayOpen;   // [
extern char* const kTextArrayClose;  // ]
extern char* const kTextReference;   // R
extern char* const kTextImageData;   // ID
extern char* const kTextStream;      // stream
extern char* const kTextTrue;        // true
extern char* const kTextFalse;       // false
extern char* const kTextNull;        // null

}  // namespace paxodor
