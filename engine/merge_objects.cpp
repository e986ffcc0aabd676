#include "engine/merge_objects.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace paxodor::engine {

namespace {

using Digest = std::array<unsigned char, 32>;

struct DigestHash {
  size_t operator()(const Digest& d) const {
    size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// Direct objects nested deeper than this keep their references as they are: the objects
// they name then stay in the file beside their equals, which costs room, not correctness.
constexpr int kMaxNesting = 64;

// The digest of whether an object is a stream, of its value as the writer prints it
// (references as "n g R") and the length of that, and for a stream of its stored data.
// `text` is scratch space for the printing.
Digest digestOf(fz_context* ctx, const pdf_xref_entry* entry, std::vector<char>& text) {
  fz_sha256 sha;
  fz_sha256_init(&sha);
  size_t len = 0;
  char* printed = pdf_sprint_obj(ctx, text.data(), text.size(), &len, entry->obj, 1, 0);
  const uint64_t length = len;
  const unsigned char stream = entry->stm_buf ? 1 : 0;
  fz_sha256_update(&sha, &stream, 1);
  fz_sha256_update(&sha, reinterpret_cast<const unsigned char*>(&length), sizeof length);
  fz_sha256_update(&sha, reinterpret_cast<const unsigned char*>(printed), len);
  if (printed != text.data()) fz_free(ctx, printed);
  if (entry->stm_buf) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, entry->stm_buf, &data);
    fz_sha256_update(&sha, data, size);
  }
  Digest d;
  fz_sha256_final(&sha, d.data());
  return d;
}

// Points the references within `obj` (a direct value) at the objects kept in their place.
void redirect(fz_context* ctx, pdf_document* doc, pdf_obj* obj, const std::vector<int>& kept,
              int depth) {
  if (depth > kMaxNesting) return;
  const auto target = [&](pdf_obj* value) -> pdf_obj* {
    if (!pdf_is_indirect(ctx, value)) {
      if (pdf_is_dict(ctx, value) || pdf_is_array(ctx, value))
        redirect(ctx, doc, value, kept, depth + 1);
      return nullptr;
    }
    const int num = pdf_to_num(ctx, value);
    if (num <= 0 || static_cast<size_t>(num) >= kept.size() || kept[num] == num) return nullptr;
    return pdf_new_indirect(ctx, doc, kept[num], 0);
  };
  if (pdf_is_dict(ctx, obj)) {
    const int n = pdf_dict_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
      if (pdf_obj* ref = target(pdf_dict_get_val(ctx, obj, i)))
        pdf_dict_put_drop(ctx, obj, pdf_dict_get_key(ctx, obj, i), ref);
    }
  } else if (pdf_is_array(ctx, obj)) {
    const int n = pdf_array_len(ctx, obj);
    for (int i = 0; i < n; ++i) {
      if (pdf_obj* ref = target(pdf_array_get(ctx, obj, i))) pdf_array_put_drop(ctx, obj, i, ref);
    }
  }
}

// Adds the object `num` to those seen, or notes the earlier object it equals in `kept`;
// returns whether it had an equal. Throws MuPDF exceptions only.
bool note(fz_context* ctx, const pdf_xref_entry* entry, int num,
          std::unordered_map<Digest, int, DigestHash>& first, std::vector<int>& kept,
          std::vector<char>& text) {
  const Digest digest = digestOf(ctx, entry, text);
  try {
    const auto [it, added] = first.emplace(digest, num);
    kept[num] = it->second;
    return !added;
  } catch (const std::bad_alloc&) {
  }
  fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
}

}  // namespace

int mergeEqualObjects(fz_context* ctx, pdf_document* doc) {
  const int count = pdf_xref_len(ctx, doc);
  if (count <= 1) return 0;
  // The tables must be gone before an error leaves this frame (MuPDF errors are long
  // jumps), so the error is caught here and thrown again afterwards.
  int code = 0;
  char message[256] = "";
  int merged = 0;
  fz_var(merged);
  {
    std::vector<int> kept;  // kept[n]: the object that stands for object n
    std::unordered_map<Digest, int, DigestHash> first;
    std::vector<char> text;
    try {
      kept.resize(static_cast<size_t>(count));
      text.resize(4096);
    } catch (const std::bad_alloc&) {
      code = FZ_ERROR_MEMORY;
      fz_strlcpy(message, "out of memory", sizeof message);
    }
    if (!code) {
      fz_try(ctx) {
        for (int num = 1; num < count; ++num) {
          kept[num] = num;
          const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
          // Only what is in memory: a stream whose data lie in a file is not compared.
          if (!entry || entry->type != 'n' || !entry->obj ||
              (!entry->stm_buf && pdf_obj_num_is_stream(ctx, doc, num)))
            continue;
          if (note(ctx, entry, num, first, kept, text)) ++merged;
        }
        if (merged > 0) {
          for (int num = 1; num < count; ++num) {
            if (kept[num] != num) continue;
            const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
            if (entry && entry->type == 'n' && entry->obj) redirect(ctx, doc, entry->obj, kept, 0);
          }
          redirect(ctx, doc, pdf_trailer(ctx, doc), kept, 0);
        }
      }
      fz_catch(ctx) {
        code = fz_caught(ctx);
        fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
      }
    }
  }
  if (code) fz_throw(ctx, code, "%s", message);
  return merged;
}

}  // namespace paxodor::engine
