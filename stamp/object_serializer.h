#pragma once

// Source objects that an update writes again are turned into PDF object text, edited as
// text and written whole under their own number.

#include <functional>
#include <string>
#include <string_view>

#include "reader/pdf_object.h"
#include "writer/pw_context.h"

namespace paxodor {

class PdfDocument;

// Modes of SerializeObject.
enum SerializeMode : int {
  kSerializeAsWritten = 0,
  // A page being rewritten: a dictionary entry that refers to an array gets the array
  // itself, so that its elements can be edited in place.
  kSerializeInlineArrays = -1,
};

// Values nested deeper than this are not written: the object is refused.
inline constexpr int kSerializeMaxNesting = 100;
// An object text never grows beyond this; inlined arrays could otherwise multiply.
inline constexpr size_t kSerializeMaxText = size_t{64} << 20;

// Appends the PDF text of object to text. Strings are encrypted for the output's current
// object when the context encrypts. lengthMark > 0 names the 1-based entry of a stream's
// dictionary whose integer is written as the length after AES encryption; the stream
// data is the caller's business. False (text cut back to where it was) when the object
// nests too deep, grows too large or holds a reference that cannot be resolved where the
// mode needs it.
bool SerializeObject(PdfDocument* document, PwContext* ctx, const PdfObject& object,
                     std::string& text, int mode, int lengthMark = 0);

// Writes a reference of an object copied into another document.
using ReferenceWriter = std::function<void(int number, int generation, std::string& text)>;
// The same for a copy: every reference, however deep, is written by renumber.
bool SerializeCopiedObject(PdfDocument* document, PwContext* ctx, const PdfObject& object,
                           std::string& text, const ReferenceWriter& renumber);

// A name's characters with the writer's escapes, then a space.
void EscapeNameText(std::string_view name, std::string& text);

// Reals without exponent, at most 12 fraction digits, at least one ("2.0", "0.001").
void AppendSerializedReal(double value, std::string& text);

// Inserts insertion and a space right after the first case-insensitive occurrence of
// token (not looking past "endobj"). 0 when the token is absent.
int InsertAfterToken(std::string& text, std::string_view token, std::string_view insertion);
// Removes the first occurrence of token. 0 when the token is absent.
int RemoveToken(std::string& text, std::string_view token);

}  // namespace paxodor
