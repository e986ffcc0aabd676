#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct fz_context;
struct pdf_document;

namespace paxodor::engine {

// An object of a document made in memory as the writer would write it: its value as
// printed (references as "n g R") and, for a stream, its stored data.
struct WrittenForm {
  std::string text;
  bool stream = false;
  std::string_view data;  // the document's
  bool operator==(const WrittenForm&) const = default;
};

// Fills `out` with the object `num`; false for an object that is not in memory (free, or a
// stream whose data lie in a file). `scratch` is space for the printing (a larger object
// is printed elsewhere). May throw MuPDF exceptions.
bool writtenForm(fz_context* ctx, pdf_document* doc, int num, std::vector<char>& scratch,
                 WrittenForm& out);

// A fast digest of two runs of bytes, and of a written form: equal objects have equal
// digests, and equal digests are confirmed by comparing the bytes.
uint64_t bytesDigest(std::string_view first, std::string_view second);
uint64_t formDigest(const WrittenForm& form);

// Merges the equal objects of a document made in memory: each object that is equal to
// one before it (the same value, and for a stream the same stored data, references
// compared by number) is replaced, wherever the document refers to it, by the first of
// its kind, and is left for the writer's garbage collection. Objects that become equal
// once their references are redirected (an image that names one of two equal soft masks)
// are merged too. Each object is hashed once, and again only when its references changed,
// so that the work grows with their size and not their number's square. Objects for which
// `distinct` is true (numbers within it) are known to have no equal and are not hashed.
// Returns how many objects were merged. May throw MuPDF exceptions.
int mergeEqualObjects(fz_context* ctx, pdf_document* doc,
                      const std::vector<bool>& distinct = std::vector<bool>());

}  // namespace paxodor::engine
