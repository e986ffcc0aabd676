#ifndef PAXODOR_ENGINE_MERGE_OBJECTS_H
#define PAXODOR_ENGINE_MERGE_OBJECTS_H

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

struct fz_context;
struct pdf_document;

namespace paxodor::engine {

using Digest = std::array<unsigned char, 32>;
struct DigestHash {
  size_t operator()(const Digest& d) const {
    size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// The digest of the object `num` of a document made in memory, as the writer would write
// it: whether it is a stream, its value as printed (references as "n g R") and, for a
// stream, its stored data. `text` is scratch space for the printing (a larger object is printed
// elsewhere). False for an object
// that is not in memory (free, or a stream whose data lie in a file).
bool objectDigest(fz_context* ctx, pdf_document* doc, int num, std::vector<char>& text,
                  Digest& out);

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

#endif
