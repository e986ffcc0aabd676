#pragma once

// Settings without an operation of their own, read and written by name.

#include "writer/pw_context.h"

namespace paxodor {

struct PwParameter {
  const char* name;
  int modifierMustBeZero;  // 1: the modifier of pw_get_value must be 0; 0: it is an index
  int getScope;
  int setScope;
};

int pw_find_parameter(const char* name);
const PwParameter* pw_parameter(int index);
void pw_set_value(PwContext* ctx, const char* name, float value);
float pw_get_value(PwContext* ctx, const char* name, float modifier);
float pw_check_value(PwContext* ctx, const char* name, float value, int requiredCompatibility);
float pw_get_image_size(PwContext* ctx, int which, int image);

}  // namespace paxodor
