#ifndef PAXODOR_ENGINE_MERGE_OBJECTS_H
#define PAXODOR_ENGINE_MERGE_OBJECTS_H

struct fz_context;
struct pdf_document;

namespace paxodor::engine {

// Merges the equal objects of a document made in memory: each object that is equal to
// one before it (the same value, and for a stream the same stored data, references
// compared by number) is replaced, wherever the document refers to it, by the first of
// its kind, and is left for the writer's garbage collection. One pass over the objects,
// each hashed once, so that the work grows with their size and not their number's square.
// Returns how many objects were merged. May throw MuPDF exceptions.
int mergeEqualObjects(fz_context* ctx, pdf_document* doc);

}  // namespace paxodor::engine

#endif
