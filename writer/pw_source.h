#pragma once

// Data sources: the pull interface through which stream contents (images, fonts,
// embedded files) reach the output, and the four ways of copying them.

#include <cstdint>
#include <cstdio>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

struct PwSource;
using PwSourceFn = void (*)(PwContext* ctx, PwSource* source);
using PwSourceFillFn = int (*)(PwContext* ctx, PwSource* source);

struct PwSource {
  const uint8_t* data = nullptr;  // the current piece, set by fill
  size_t count = 0;
  PwSourceFn init = nullptr;
  PwSourceFillFn fill = nullptr;
  PwSourceFn end = nullptr;
  uint8_t* buffer = nullptr;
  size_t bufferSize = 0;
  void* privateData = nullptr;  // the owner's (an image loader's record)
  std::string fileName;         // a file source's file
  FILE* file = nullptr;
  int64_t startOffset = 0;  // where a file source starts
  int64_t lengthLimit = 0;  // bytes a file source reads; 0 to the end
  int64_t bytesRead = 0;
};

void pw_copy_source(PwContext* ctx, PwSource* source);
void pw_copy_source_compressed(PwContext* ctx, PwSource* source, int number, int generation);
// Unchanged bytes, encrypted for the object when the document is encrypted.
void pw_copy_source_crypt(PwContext* ctx, PwSource* source, int number, int generation);
void pw_copy_source_hex(PwContext* ctx, PwSource* source);

void pw_file_source_init(PwContext* ctx, PwSource* source);
int pw_file_source_fill(PwContext* ctx, PwSource* source);
void pw_file_source_end(PwContext* ctx, PwSource* source);
int pw_memory_source_fill(PwContext* ctx, PwSource* source);
void pw_source_free_buffer(PwContext* ctx, PwSource* source);

}  // namespace paxodor
