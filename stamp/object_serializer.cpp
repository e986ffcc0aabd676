/*
 * Turns reader objects back into PDF object text appended to a caller's string. SerializeObject
 * and SerializeCopiedObject each build a Serializer over that shared string and walk the object
 * recursively through value, array and dict; on any refusal the string is cut back to its length
 * at entry. Strings are encrypted again for the output's current object when the context encrypts.
 * References are written either as number and generation or by a ReferenceWriter. In the inline
 * mode, dictionary entries that refer to arrays are replaced by the fetched arrays, and the small
 * helpers format names and reals and edit object text in place.
 */
#include "stamp/object_serializer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "reader/byte_string.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "writer/pw_encryption.h"
#include "writer/pw_object_text.h"
#include "writer/pw_output.h"

namespace paxodor {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Each byte becomes two lowercase digits between angle brackets, so the bytes 0x61 0x00 give
// "<6100>".
void appendLowerHex(std::string& text, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  text += '<';
  for (size_t i = 0; i < n; ++i) {
    text += kLowerHex[p[i] >> 4];
    text += kLowerHex[p[i] & 15];
  }
  text += '>';
}

// Picks one of three forms, each followed by a space. On an encrypting output the sealed bytes are
// always written as hex, since ciphertext can hold any byte. A plaintext holding a zero byte is
// also written as hex. Anything else becomes a literal string with the writer's escapes.
void appendString(PwContext* ctx, const ByteString& s, std::string& text) {
  const size_t n = static_cast<size_t>(s.length());
  if (ctx->encryptionMode != 0) {
    // The reader decrypted the string with its source object's key; it is encrypted
    // again with the key of the object it is written into.
    const std::string sealed = pw_encrypt_object_bytes(ctx, ctx->output->objectNumber,
                                                       ctx->output->generation, s.text(), n);
    appendLowerHex(text, sealed.data(), sealed.size());
  } else if (std::memchr(s.text(), 0, n)) {
    appendLowerHex(text, s.text(), n);
  } else {
    pw_append_literal_string(text, s.text(), n);
  }
  text += ' ';
}

// Holds the caller's string by reference, so every nested call appends to the same text. The mode
// and the optional renumbering writer stay fixed for the whole walk.
class Serializer {
 public:
  // renumber, when given, writes every reference.
  Serializer(PdfDocument* document, PwContext* ctx, std::string& text, int mode,
             const ReferenceWriter* renumber = nullptr)
      : document_(document), ctx_(ctx), text_(text), mode_(mode), renumber_(renumber) {}

  // depth counts containers above this value, starting at 0 for the top object. The size check
  // runs before each value, so one value may take the text past the limit and only the next value
  // is refused.
  bool value(const PdfObject& object, int mark, int depth) {
    if (depth > kSerializeMaxNesting) {
      reportError(kErrSyntaxError, -1, "object nests too deep to be written again");
      return false;
    }
    if (text_.size() > kSerializeMaxText) {
      reportError(kErrSyntaxError, -1, "object text too large to be written again");
      return false;
    }
    switch (object.type()) {
      case kObjBoolean:
        text_ += object.boolValue() ? "true " : "false ";
        return true;
      case kObjInteger: {
        // A mark of -1 reaches an integer only as the marked entry of a stream's dictionary, or
        // inside an array standing there. Worked through: 100 gives (6 + 2) * 16 = 128, 16 gives
        // 48, and 0 gives 32.
        long v = object.intValue();
        // The length of that many bytes after AES-128: an initialisation vector and
        // padding to the next whole block.
        if (mark == -1) v = (v / 16 + 2) * 16;
        text_ += std::to_string(v);
        text_ += ' ';
        return true;
      }
      case kObjReal:
        AppendSerializedReal(object.realValue(), text_);
        text_ += ' ';
        return true;
      case kObjString:
        appendString(ctx_, *object.string(), text_);
        return true;
      case kObjName:
        text_ += '/';
        EscapeNameText(object.name(), text_);
        return true;
      case kObjNull:
        text_ += "null ";
        return true;
      case kObjArray:
        return array(*object.array(), mark, depth);
      case kObjDictionary:
        // A plain dictionary never carries a length mark, so only a stream's own dictionary can
        // have a marked entry.
        return dict(*object.dict(), 0, depth);
      case kObjStream: {
        PdfDict* d = object.stream()->dictionary();
        if (!d) {
          text_ += "<< >> ";
          return true;
        }
        // Here mark is used as the 1-based entry number of the dictionary. A stream is written as
        // its dictionary alone.
        return dict(*d, mark, depth);
      }
      case kObjReference:
        // With a writer given, it produces the whole reference text, generation included.
        if (renumber_) {
          (*renumber_)(object.refNumber(), object.refGeneration(), text_);
          return true;
        }
        text_ += std::to_string(object.refNumber());
        text_ += ' ';
        text_ += std::to_string(object.refGeneration());
        text_ += " R ";
        return true;
      default:
        // A stray token the parser kept (a command, an error): written as nothing, it
        // would leave a key without its value and shift every entry after it.
        text_ += "null ";
        return true;
    }
  }

 private:
  // Passes the same mark to every element, and each element is one level deeper.
  bool array(const PdfArray& a, int mark, int depth) {
    text_ += "[ ";
    for (int i = 0; i < a.length(); ++i) {
      PdfObject element;
      a.getRaw(i, &element);
      if (!value(element, mark, depth + 1)) return false;
    }
    text_ += "] ";
    return true;
  }

  // lengthEntry > 0: the 1-based entry written with the AES length mark.
  bool dict(const PdfDict& d, int lengthEntry, int depth) {
    text_ += "<< ";
    for (int i = 0; i < d.length(); ++i) {
      PdfObject raw;
      d.rawValueAt(i, &raw);
      text_ += '/';
      EscapeNameText(d.keyAt(i), text_);
      // For example, lengthEntry 2 gives -1 to the entry at i == 1, and 0 to every other entry.
      const int mark = lengthEntry > 0 && i + 1 == lengthEntry ? -1 : 0;
      // Needs a document with a cross-reference table. A target that is not an array falls
      // through, and the reference is written as it stands.
      if (mode_ == kSerializeInlineArrays && raw.isRef() && document_ && document_->table()) {
        PdfObject target;
        document_->table()->fetch(raw.refNumber(), raw.refGeneration(), &target);
        if (target.isArray()) {
          if (!array(*target.array(), mark, depth + 1)) return false;
          continue;
        }
      }
      if (!value(raw, mark, depth + 1)) return false;
    }
    text_ += ">> ";
    return true;
  }

  PdfDocument* document_;
  PwContext* ctx_;
  // The caller's string: both entry functions remember its size at entry and cut it back on
  // failure.
  std::string& text_;
  int mode_;
  const ReferenceWriter* renumber_;
};

}  // namespace

bool SerializeObject(PdfDocument* document, PwContext* ctx, const PdfObject& object,
                     std::string& text, int mode, int lengthMark) {
  // Nothing is written without a valid context that has an output.
  if (!pw_valid(ctx) || !ctx->output) return false;
  const size_t start = text.size();
  Serializer serializer(document, ctx, text, mode);
  // lengthMark goes in as the top value's mark: for a stream it names the entry, and -1 on an
  // integer applies the AES length directly.
  if (serializer.value(object, lengthMark, 0)) return true;
  text.resize(start);
  return false;
}

bool SerializeCopiedObject(PdfDocument* document, PwContext* ctx, const PdfObject& object,
                           std::string& text, const ReferenceWriter& renumber) {
  if (!pw_valid(ctx) || !ctx->output) return false;
  const size_t start = text.size();
  // Copies always use the as-written mode; array references stay references and go through
  // renumber.
  Serializer serializer(document, ctx, text, kSerializeAsWritten, &renumber);
  if (serializer.value(object, 0, 0)) return true;
  text.resize(start);
  return false;
}

void EscapeNameText(std::string_view name, std::string& text) {
  pw_append_name_chars(text, name.data(), name.size());
  text += ' ';
}

// Worked through: 612.5 prints as "612.500000000000" and trims to "612.5"; 2 trims only to "2.0",
// because the loop keeps one digit after the point. -1e-13 prints as "0.000000000000" and trims to
// "0.0", and the zero test stops a "-" being put in front of it.
void AppendSerializedReal(double value, std::string& text) {
  if (!std::isfinite(value)) {
    reportError(kErrSyntaxWarning, -1, "real number without a value written as 0");
    value = 0;
  }
  // The largest finite double has 309 integer digits, so with the point and 12 fraction digits the
  // text fits in 400 bytes.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.12f", std::fabs(value));
  std::string digits(buffer);
  const size_t point = digits.find('.');
  size_t last = digits.size();
  while (last > point + 2 && digits[last - 1] == '0') --last;
  digits.resize(last);
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  if (value < 0 && !zero) text += '-';
  text += digits;
}

// The search leaves cursor at the token's start, so the insertion goes directly after the token's
// last character with no space before it.
int InsertAfterToken(std::string& text, std::string_view token, std::string_view insertion) {
  size_t cursor = 0;
  if (!pw_text_find_in_object(text, cursor, token)) return 0;
  std::string inserted(insertion);
  inserted += ' ';
  text.insert(cursor + token.size(), inserted);
  return 1;
}

// Only the token's own characters go; the spaces around it stay, which can leave a double space.
int RemoveToken(std::string& text, std::string_view token) {
  size_t cursor = 0;
  if (!pw_text_find_in_object(text, cursor, token)) return 0;
  text.erase(cursor, token.size());
  return 1;
}

}  // namespace paxodor
