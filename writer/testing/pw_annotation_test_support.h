#pragma once

// Notes and attachments for the annotation tests: no public operation makes them, so the
// tests fill records and append them.

#include "writer/pw_annotation.h"
#include "writer/pw_output.h"

namespace paxodor::testing {

// Texts may be null; the copies belong to the record.
inline PwAnnotation* appendAnnotation(PwContext* ctx, int kind, const float (&rect)[4], int icon,
                                      const char* title, const char* contents,
                                      const char* file = nullptr, const char* mimeType = nullptr,
                                      bool open = false) {
  PwAnnotation* a = pw_new_annotation(ctx, kind, rect[0], rect[1], rect[2], rect[3]);
  a->icon = icon;
  a->open = open ? 1 : 0;
  a->title = pw_strdup(ctx, title);
  a->contents = pw_strdup(ctx, contents);
  a->target = pw_strdup(ctx, file);
  a->mimeType = pw_strdup(ctx, mimeType);
  pw_append_annotation(ctx, a);
  return a;
}

}  // namespace paxodor::testing
