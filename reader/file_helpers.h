#pragma once

#include <cstdio>

#include "reader/byte_string.h"

namespace paxodor {

// Paths are UTF-8 byte strings passed to the system unchanged.

// $HOME, or "." when it is not set.
ByteString* homeDirectory();

// Replaces path with the absolute, lexically normalised form of path + "/" + name.
// Leaves the path empty when that form cannot be built (no current directory).
ByteString* appendPathComponent(ByteString* path, const char* name);

// The text before the last "/"; else before the last "\"; else up to and including the
// last ":"; else empty.
ByteString* directoryOfPath(const char* text);

// Replaces path with its absolute, lexically normalised form; empty on failure.
ByteString* makeAbsolutePath(ByteString* path);

FILE* openFileUtf8(const char* name, const char* mode);

// Reads one line with its line end (LF, CR or CR LF) into buffer, at most size - 1
// bytes, NUL-terminated. Returns null when nothing was read.
char* readTextLine(char* buffer, int size, FILE* file);

}  // namespace paxodor
