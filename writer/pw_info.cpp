/*
 * Builds and writes the document information dictionary and the page transition entry. Text values
 * live in ctx->info, indexed by slot - 5, and custom pairs live in ctx->customInfo. writeBody
 * emits them in a fixed order. Unencrypted values are written as escaped literal or hex strings
 * and are also fed to ctx->docDigest. When encryption is on, they are encrypted with the key of
 * the Info object's number instead. pw_write_info opens a new object, while pw_write_update_info
 * reuses the source's Info number or takes a new one past objectBase.
 */
#include "writer/pw_info.h"

#include <ctime>

#include "writer/pw_encryption.h"
#include "writer/pw_output.h"
#include "writer/pw_xref.h"

namespace paxodor {

namespace {

// Indexed by ctx->transition; entry 0 is never read because pw_write_transition accepts only 1..7.
constexpr const char* kTransitions[] = {nullptr, "Split",    "Blinds",  "Box",
                                        "Wipe",  "Dissolve", "Glitter", "R"};
// Stored dates longer than this are cut to this many bytes by pw_write_date_entry.
constexpr size_t kMaxDate = 255;

// tm_year counts from 1900 and tm_mon from 0, hence the adjustments below; tm_gmtoff gives the
// zone's offset in seconds east of UTC.
void systemClock(PwContext*, PwLocalTime* out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  out->utcOffsetSeconds = local.tm_gmtoff;
}

// The number the Info object is written under.
long infoObjectNumber(const PwContext* ctx) {
  // In update mode infoNumber already holds the final number, because pw_write_update_info either
  // reuses the source number or adds objectBase itself. Otherwise the base is added here, so with
  // objectBase 30 and infoNumber 1 the key is built for object 31.
  return ctx->updateMode ? ctx->infoNumber : static_cast<long>(ctx->infoNumber) + ctx->objectBase;
}

// True when the bytes start with the UTF-16BE byte-order mark FE FF.
bool isUtf16(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
         static_cast<uint8_t>(bytes[1]) == 0xFF;
}

// A terminated value adds one zero byte, or two when it is UTF-16, after its bytes; "t" feeds
// 't',0.
void feedDigest(PwContext* ctx, std::string_view bytes, bool withTerminator) {
  pw_md5_update(&ctx->docDigest, bytes.data(), bytes.size());
  if (withTerminator) {
    static constexpr uint8_t kZeros[2] = {0, 0};
    pw_md5_update(&ctx->docDigest, kZeros, isUtf16(bytes) ? 2 : 1);
  }
}

// Encrypts with the Info object's number and source generation and writes the result as hex in
// upper or lower case; nothing reaches the digest.
void putEncrypted(PwContext* ctx, std::string_view bytes, bool upper) {
  const long number = infoObjectNumber(ctx);
  const std::string encrypted = pw_encrypt_object_bytes(
      ctx, static_cast<int>(number), pw_source_generation(ctx, number), bytes.data(), bytes.size());
  pw_puts(ctx, "<");
  pw_put_hex(ctx, encrypted.data(), encrypted.size(), upper);
  pw_puts(ctx, ">");
}

// Order is Title, Author, Subject, Keywords, Creator, Producer, custom pairs, CreationDate,
// ModDate; an unset slot writes nothing.
void writeBody(PwContext* ctx) {
  pw_puts(ctx, " <<");
  static constexpr struct {
    const char* key;
    int slot;
  } kEntries[] = {{"/Title ", PW_INFO_TITLE},
                  {"/Author ", PW_INFO_AUTHOR},
                  {"/Subject ", PW_INFO_SUBJECT},
                  {"/Keywords ", PW_INFO_KEYWORDS},
                  {"/Creator ", PW_INFO_CREATOR}};
  for (const auto& entry : kEntries)
    pw_write_info_string(ctx, entry.key, pw_get_info(ctx, entry.slot));
  const PwInfoValue* producer = pw_get_info(ctx, PW_INFO_PRODUCER);
  // Used only when no producer is set; it is written and digested like any plain value, so 23
  // spaces plus one zero reach the digest.
  const PwInfoValue defaultProducer{std::string(23, ' '), false};
  pw_write_info_string(ctx, "/Producer ", producer ? producer : &defaultProducer);
  for (const PwInfoEntry& entry : ctx->customInfo) {
    pw_puts(ctx, "/");
    pw_put_name_chars(ctx, entry.key.data(), entry.key.size());
    pw_puts(ctx, " ");
    // A Trapped value is written as a name, so it is neither encrypted nor digested.
    if (entry.key == "Trapped") {
      pw_puts(ctx, "/");
      pw_put_name_chars(ctx, entry.value.data(), entry.value.size());
    } else if (ctx->encryptionMode == 0) {
      pw_put_literal_string(ctx, entry.value.data(), entry.value.size());
      feedDigest(ctx, entry.value, true);
    } else {
      putEncrypted(ctx, entry.value, true);
    }
    // Each custom entry ends with a carriage return rather than a space.
    pw_putc(ctx, '\r');
  }
  // Reads the slot directly with the same slot - 5 indexing as pw_get_info.
  const auto& created = ctx->info[PW_INFO_CREATION_DATE - 5];
  pw_write_date_entry(ctx, created ? &created->bytes : nullptr, 0);
  // ModDate always takes the current time, even when a date is stored.
  pw_write_date_entry(ctx, nullptr, 1);
  pw_puts(ctx, ">> endobj ");
}

}  // namespace

// Zeroing infoNumber makes the next write allocate a fresh object number.
void pw_reset_info(PwContext* ctx) {
  for (auto& slot : ctx->info) slot.reset();
  ctx->customInfo.clear();
  ctx->infoNumber = 0;
}

void pw_free_info(PwContext* ctx) { pw_reset_info(ctx); }

void pw_set_info(PwContext* ctx, int slot, const char* text, size_t n, bool counted) {
  // Only slots 5..10 and 12..14 are stored; any other slot, or an invalid context, is ignored
  // silently.
  if (!pw_valid(ctx) || slot < 5 || slot > 14 || slot == 11) return;
  auto& value = ctx->info[slot - 5];
  if (!text) {
    value.reset();
    return;
  }
  // Copies exactly n bytes, so embedded zeros survive, as in "a\0b".
  value = PwInfoValue{std::string(text, n), counted};
}

void pw_set_info(PwContext* ctx, int slot, std::string_view text) {
  // A view with null data becomes an empty value rather than clearing the slot, so an empty
  // Subject still writes "()".
  pw_set_info(ctx, slot, text.data() ? text.data() : "", text.size(), false);
}

const PwInfoValue* pw_get_info(const PwContext* ctx, int slot) {
  if (slot < 5 || slot > 14 || slot == 11) return nullptr;
  const auto& value = ctx->info[slot - 5];
  return value ? &*value : nullptr;
}

// Counted UTF-16 is written as lower-case hex and digested without a terminator. Other text is
// written as an escaped literal string with a terminator. Under encryption, both go out as hex
// through putEncrypted.
void pw_write_info_string(PwContext* ctx, std::string_view key, const PwInfoValue* value) {
  if (!value) return;
  pw_puts(ctx, key);
  if (value->countedUtf16) {
    if (ctx->encryptionMode == 0) {
      pw_puts(ctx, "<");
      pw_put_hex(ctx, value->bytes.data(), value->bytes.size(), false);
      pw_puts(ctx, ">");
      feedDigest(ctx, value->bytes, false);
    } else {
      putEncrypted(ctx, value->bytes, false);
    }
  } else if (ctx->encryptionMode == 0) {
    pw_put_literal_string(ctx, value->bytes.data(), value->bytes.size());
    feedDigest(ctx, value->bytes, true);
  } else {
    putEncrypted(ctx, value->bytes, true);
  }
  pw_puts(ctx, " ");
}

void pw_local_time(PwContext* ctx, PwLocalTime* out) {
  (ctx->clock ? ctx->clock : systemClock)(ctx, out);
}

// The offset is split into sign and magnitude: -19800 seconds gives 330 minutes, written
// "-05'30'".
std::string pw_current_date(PwContext* ctx) {
  PwLocalTime now;
  pw_local_time(ctx, &now);
  const long offset = static_cast<long>(now.utcOffsetSeconds);
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::string date = pw_sprintf(ctx, "D:%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day,
                                now.hour, now.minute, now.second);
  date += pw_sprintf(ctx, "%c%02ld'%02ld'", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return date;
}

// Any kind other than 0 or 1 writes nothing; dates are never fed to the digest.
void pw_write_date_entry(PwContext* ctx, const std::string* date, int kind) {
  if (kind != 0 && kind != 1) return;
  const char* key = kind == 0 ? "/CreationDate " : "/ModDate ";
  std::string text = date ? date->substr(0, kMaxDate) : pw_current_date(ctx);
  pw_puts(ctx, key);
  if (ctx->encryptionMode == 0) {
    // A stored date comes from outside: written as an escaped string like any text.
    pw_put_literal_string(ctx, text.data(), text.size());
  } else {
    putEncrypted(ctx, text, true);
  }
  pw_puts(ctx, " ");
}

void pw_write_info(PwContext* ctx) {
  // pw_begin_object returns the number used, which is kept for later writes.
  ctx->infoNumber = pw_begin_object(ctx, ctx->infoNumber);
  writeBody(ctx);
}

void pw_write_update_info(PwContext* ctx) {
  if (!pw_check(ctx, PW_SCOPE_DOCUMENT, "pw_write_update_info")) return;
  // A known number is reused with the generation the source gives it, and the header is printed
  // directly.
  if (ctx->infoNumber != 0) {
    pw_printf(ctx, "%ld %d obj ", static_cast<long>(ctx->infoNumber),
              pw_source_generation(ctx, ctx->infoNumber));
  } else {
    // A new number is offset by objectBase: with base 30 and a returned 1 it becomes 31, and the
    // trailer is pointed at it.
    ctx->infoNumber = pw_begin_object(ctx, 0) + ctx->objectBase;
    ctx->trailerInfoRef = ctx->infoNumber;
  }
  writeBody(ctx);
}

void pw_reset_transition(PwContext* ctx) {
  ctx->transition = 0;
  ctx->duration = 0;
}

void pw_set_duration(PwContext* ctx, float duration) {
  if (pw_valid(ctx)) ctx->duration = duration;
}

void pw_write_transition(PwContext* ctx, std::string& pageText) {
  // Values outside 1..7 append nothing; otherwise "/Trans <</S/name>> " is appended to the page
  // text.
  if (ctx->transition <= 0 || ctx->transition > 7) return;
  pageText += "/Trans";
  pageText += " <<";
  pageText += "/S/";
  pageText += kTransitions[ctx->transition];
  pageText += ">> ";
}

}  // namespace paxodor
