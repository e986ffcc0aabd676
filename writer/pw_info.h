#pragma once

// The document information dictionary with its dates, and the page transition.

#include <string>
#include <string_view>

#include "writer/pw_context.h"

namespace paxodor {

void pw_reset_info(PwContext* ctx);
void pw_free_info(PwContext* ctx);
// Sets a slot (5..10, 12..14) to the bytes given; counted marks a UTF-16BE text that is
// written as lower-case hex. A null text clears the slot.
void pw_set_info(PwContext* ctx, int slot, const char* text, size_t n, bool counted = false);
void pw_set_info(PwContext* ctx, int slot, std::string_view text);
const PwInfoValue* pw_get_info(const PwContext* ctx, int slot);
void pw_write_info(PwContext* ctx);
void pw_write_update_info(PwContext* ctx);
void pw_write_info_string(PwContext* ctx, std::string_view key, const PwInfoValue* value);
// kind 0 /CreationDate, 1 /ModDate; a null date writes the current time.
void pw_write_date_entry(PwContext* ctx, const std::string* date, int kind);
// "D:YYYYMMDDHHmmSS" and the local zone's offset, "+HH'mm'" or "-HH'mm'".
std::string pw_current_date(PwContext* ctx);
// The local time from the context's clock, else the system's.
void pw_local_time(PwContext* ctx, PwLocalTime* out);
void pw_reset_transition(PwContext* ctx);
void pw_set_duration(PwContext* ctx, float duration);
void pw_write_transition(PwContext* ctx, std::string& pageText);

}  // namespace paxodor
