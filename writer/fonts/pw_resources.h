#pragma once

// The font resource file, which maps font names to their metrics and outline files and
// encoding names to encoding files, and the encoding files themselves.

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "writer/pw_context.h"

namespace paxodor {

struct PwEncoding;

struct PwResourceEntry {
  std::string key;
  std::string path;
};

struct PwResourceCategory {
  std::string name;
  // A list, so that a path handed out stays where it is while entries are added.
  std::list<PwResourceEntry> entries;
};

// The resource lists of a context; they outlive its documents.
struct PwResources {
  std::list<PwResourceCategory> categories;  // in the order first read
  std::string fileName;                      // the context's own resource file; empty: none
  bool fileRead = false;
};

// Reads the resource file once per context; later calls do nothing.
void pw_read_resource_file(PwContext* ctx);
// Reads resource-file text from an open file into the lists.
void pw_parse_resource_file(PwContext* ctx, FILE* file);
// The path of key in category, or null. readFile: the resource file may be read first.
const char* pw_find_resource(PwContext* ctx, const char* category, const char* key, int readFile);
// One entry: a value that begins with "=" is taken without the prefix.
void pw_add_resource(PwContext* ctx, const char* category, const char* key, const char* value,
                     const char* prefix);
void pw_free_resources(PwContext* ctx);

// Reads an encoding file into the lowest empty encoding slot: the slot, or -3.
int pw_read_encoding_file(PwContext* ctx, const char* path, const char* name);
// The encoding an open encoding file defines, or null when a line is malformed; path only
// names the file in reports.
std::unique_ptr<PwEncoding> pw_parse_encoding_file(PwContext* ctx, FILE* file, const char* name,
                                                   const char* path);

}  // namespace paxodor
