/*
 * Path and line helpers over ByteString and stdio. appendPathComponent and makeAbsolutePath both
 * go through absoluteForm, which works purely lexically (no symlink is resolved), and both clear
 * the path when it fails. homeDirectory and directoryOfPath return objects made with new that the
 * caller owns and must delete. readTextLine reads like fgets but also ends a line at a lone CR.
 */
#include "reader/file_helpers.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace paxodor {

namespace {

// Absolute and lexically normal, without touching the file system beyond asking for
// the current directory; no length limit, so a long path is never cut.
bool absoluteForm(const std::string& text, std::string* out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(text);
  // Only a relative path needs the working directory, so only it can fail here; the join puts the
  // current directory before it.
  if (p.is_relative()) {
    fs::path cwd = fs::current_path(ec);
    if (ec) return false;
    p = cwd / p;
  }
  *out = p.lexically_normal().string();
  // An empty result counts as failure, so callers clear the path instead of storing nothing as
  // success.
  return !out->empty();
}

void replaceWith(ByteString* path, const std::string& text) {
  path->clear();
  path->appendBytes(text.data(), static_cast<int>(text.size()));
}

}  // namespace

ByteString* homeDirectory() {
  const char* home = std::getenv("HOME");
  // The caller owns the returned object and must delete it.
  return new ByteString(home ? home : ".");
}

ByteString* appendPathComponent(ByteString* path, const char* name) {
  std::string text(path->text(), static_cast<size_t>(path->length()));
  text += '/';
  text += name;
  // The slash is added even when path already ends in one; lexically_normal collapses the repeat,
  // so "/tmp/" and "x" give "/tmp/x".
  std::string full;
  if (absoluteForm(text, &full))
    replaceWith(path, full);
  else
    path->clear();
  return path;
}

ByteString* directoryOfPath(const char* text) {
  // A forward slash wins over any backslash, so "a\b/c" cuts at the slash and gives "a\b"; a
  // backslash is used only when no slash exists.
  const char* cut = std::strrchr(text, '/');
  if (!cut) cut = std::strrchr(text, '\\');
  if (cut) return new ByteString(text, static_cast<int>(cut - text));
  cut = std::strrchr(text, ':');
  // A drive prefix keeps its colon: "C:file.pdf" gives "C:".
  if (cut) return new ByteString(text, static_cast<int>(cut - text) + 1);
  return new ByteString();
}

ByteString* makeAbsolutePath(ByteString* path) {
  std::string full;
  // An empty path stays empty rather than turning into the current directory.
  if (path->length() > 0 &&
      absoluteForm(std::string(path->text(), static_cast<size_t>(path->length())), &full))
    replaceWith(path, full);
  else
    path->clear();
  return path;
}

FILE* openFileUtf8(const char* name, const char* mode) { return std::fopen(name, mode); }

char* readTextLine(char* buffer, int size, FILE* file) {
  // With size 1 or less only the NUL fits, so nothing is read; the buffer is emptied when it has
  // room for that NUL.
  if (size - 1 <= 0) {
    if (size > 0) buffer[0] = '\0';
    return nullptr;
  }
  int stored = 0;
  while (stored < size - 1) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
    // A CR ends the line; the next byte is read to join a CR LF pair. Without room for the LF it
    // is pushed back, so with size 4 "ab\r\n" gives "ab\r", then "\n" on the next call.
    if (c == '\r') {
      int d = std::fgetc(file);
      if (d == '\n' && stored < size - 1)
        buffer[stored++] = '\n';
      else if (d != EOF)
        std::ungetc(d, file);
      break;
    }
  }
  buffer[stored] = '\0';
  // Null only when no byte was read, so a last line with no line end is still returned.
  return stored == 0 ? nullptr : buffer;
}

}  // namespace paxodor
