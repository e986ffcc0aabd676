#include "engine/merge_objects.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdint>
#include <functional>
#include <new>
#include <unordered_map>
#include <vector>

namespace paxodor::engine {

bool writtenForm(fz_context* ctx, pdf_document* doc, int num, std::vector<char>& scratch,
                 WrittenForm& out) {
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
  // Only what is in memory: a stream whose data lie in a file is not compared.
  if (!entry || entry->type != 'n' || !entry->obj ||
      (!entry->stm_buf && pdf_obj_num_is_stream(ctx, doc, num)))
    return false;
  size_t len = 0;
  char* printed = pdf_sprint_obj(ctx, scratch.data(), scratch.size(), &len, entry->obj, 1, 0);
  bool failed = false;
  try {
    out.text.assign(printed, len);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (printed != scratch.data()) fz_free(ctx, printed);
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  out.stream = entry->stm_buf != nullptr;
  out.data = {};
  if (entry->stm_buf) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, entry->stm_buf, &data);
    out.data = {reinterpret_cast<const char*>(data), size};
  }
  return true;
}

uint64_t bytesDigest(std::string_view first, std::string_view second) {
  const std::hash<std::string_view> hash;
  const uint64_t a = hash(first), b = hash(second);
  return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

uint64_t formDigest(const WrittenForm& form) {
  return bytesDigest(form.text, form.data) ^ form.stream;
}

namespace {

// Direct objects nested deeper than this keep their references as they are: the objects
// they name then stay in the file beside their equals, which costs room, not correctness.
constexpr int kMaxNesting = 64;

// Points the references within `obj` (a direct value) at the objects kept in their place;
// returns whether any changed.
bool redirect(fz_context* ctx, pdf_document* doc, pdf_obj* obj, const std::vector<int>& kept,
              int depth) {
  if (depth > kMaxNesting) return false;
  bool changed = false;
  const auto target = [&](pdf_obj* value) -> pdf_obj* {
    if (!pdf_is_indirect(ctx, value)) {
      if (pdf_is_dict(ctx, value) || pdf_is_array(ctx, value))
        changed = redirect(ctx, doc, value, kept, depth + 1) || changed;
      return nullptr;
    }
    const int num = pdf_to_num(ctx, value);
    if (num <= 0 || static_cast<size_t>(num) >= kept.size() || kept[num] == num) return nullptr;
    changed = true;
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
  return changed;
}

// The objects of a document as they are merged: which object stands for which, and the
// digest under which each kept object is known.
struct Merging {
  std::vector<int> kept;  // kept[n]: the object that stands for object n
  std::vector<uint64_t> digests;
  std::vector<char> known;  // whether object n is in `first` under digests[n]
  std::unordered_multimap<uint64_t, int> first;
  std::vector<char> scratch;
  WrittenForm form, other;
};

// Takes the object `num` (anew, when its references changed) and notes the kept object it
// equals; returns whether it had one. Throws MuPDF exceptions only.
bool note(fz_context* ctx, pdf_document* doc, int num, Merging& m) {
  // A page is a page of its own however like another it is: a page tree that names one
  // page twice is broken.
  const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
  if (entry && entry->obj &&
      pdf_name_eq(ctx, pdf_dict_get(ctx, entry->obj, PDF_NAME(Type)), PDF_NAME(Page)))
    return false;
  if (m.known[num]) {
    const auto [from, to] = m.first.equal_range(m.digests[num]);
    for (auto it = from; it != to; ++it) {
      if (it->second == num) {
        m.first.erase(it);
        break;
      }
    }
    m.known[num] = false;
  }
  if (!writtenForm(ctx, doc, num, m.scratch, m.form)) return false;
  const uint64_t digest = formDigest(m.form);
  const auto [from, to] = m.first.equal_range(digest);
  for (auto it = from; it != to; ++it) {
    if (writtenForm(ctx, doc, it->second, m.scratch, m.other) && m.other == m.form) {
      m.kept[num] = it->second;
      return true;
    }
  }
  bool failed = false;
  try {
    m.first.emplace(digest, num);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
  m.digests[num] = digest;
  m.known[num] = true;
  return false;
}

}  // namespace

int mergeEqualObjects(fz_context* ctx, pdf_document* doc, const std::vector<bool>& distinct) {
  const int count = pdf_xref_len(ctx, doc);
  if (count <= 1) return 0;
  // The tables must be gone before an error leaves this frame (MuPDF errors are long
  // jumps), so the error is caught here and thrown again afterwards.
  int code = 0;
  char message[256] = "";
  int merged = 0;
  fz_var(merged);
  {
    Merging m;
    std::vector<int> todo, changed;  // objects to hash (again)
    try {
      m.kept.resize(static_cast<size_t>(count));
      m.digests.resize(static_cast<size_t>(count));
      m.known.resize(static_cast<size_t>(count));
      m.scratch.resize(4096);
      todo.reserve(static_cast<size_t>(count));
      changed.reserve(static_cast<size_t>(count));
      for (int num = 1; num < count; ++num) {
        m.kept[num] = num;
        if (static_cast<size_t>(num) >= distinct.size() || !distinct[num]) todo.push_back(num);
      }
    } catch (const std::bad_alloc&) {
      code = FZ_ERROR_MEMORY;
      fz_strlcpy(message, "out of memory", sizeof message);
    }
    if (!code) {
      fz_try(ctx) {
        // Objects that differ only in which of two equal objects they refer to are equal
        // once the references are redirected: those are hashed again, round after round,
        // until a round merges nothing (as many rounds as objects refer to one another
        // in a chain, an image and its soft mask two).
        while (!todo.empty()) {
          int merges = 0;
          for (const int num : todo)
            if (m.kept[num] == num && note(ctx, doc, num, m)) ++merges;
          if (merges == 0) break;
          merged += merges;
          changed.clear();
          for (int num = 1; num < count; ++num) {
            if (m.kept[num] != num) continue;
            const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
            if (entry && entry->type == 'n' && entry->obj &&
                redirect(ctx, doc, entry->obj, m.kept, 0))
              changed.push_back(num);  // within the capacity reserved
          }
          redirect(ctx, doc, pdf_trailer(ctx, doc), m.kept, 0);
          todo.swap(changed);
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
