/*
 * Reads the page sizes of an XPS package without drawing it. xpsPageSizes opens the archive, and
 * findSequence picks the part that the root relationships name as the fixed representation. Each
 * DocumentReference there leads through addDocument to PageContent parts, whose first bytes
 * addPage reads for a size. Walk shares the context, archive, output list and a failed flag that
 * ends every loop. Any MuPDF error or failure leaves an empty list.
 */
#include "engine/xps_page_sizes.h"

#include "engine/fixed_page.h"
#include "engine/zip_archive.h"

#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
#include <mupdf/fitz.h>
}

namespace paxodor::engine {
namespace {

constexpr size_t kNameMax = 1024;
constexpr size_t kHeadBytes = 8192;  // the FixedPage start tag is at the top of the part

// `ref` resolved against the folder of the part `base` (part names have no leading '/').
void resolve(const char* base, const char* ref, char* out) {
  // An absolute reference loses its '/', and a relative one joins base's folder:
  // 'Documents/1/FixedDoc.fdoc' with 'Pages/1.fpage' gives 'Documents/1/Pages/1.fpage'.
  // fz_cleanname then normalizes the name.
  if (ref[0] == '/') {
    fz_strlcpy(out, ref + 1, kNameMax);
  } else {
    const char* slash = std::strrchr(base, '/');
    const int dirLen = slash ? static_cast<int>(slash - base + 1) : 0;
    std::snprintf(out, kNameMax, "%.*s%s", dirLen, base, ref);
  }
  fz_cleanname(out);
}

struct Walk {
  fz_context* ctx;
  fz_archive* arch;
  std::vector<std::pair<float, float>>* sizes;
  bool failed = false;
};

fz_xml* readXml(Walk& w, const char* name) {
  // The buffer is dropped whether parsing succeeds or throws. Errors go on to the caller, which
  // owns the returned tree.
  fz_buffer* buf = fz_read_archive_entry(w.ctx, w.arch, name);
  fz_xml* xml = nullptr;
  fz_try(w.ctx) xml = fz_parse_xml(w.ctx, buf, 0);
  fz_always(w.ctx) fz_drop_buffer(w.ctx, buf);
  fz_catch(w.ctx) fz_rethrow(w.ctx);
  return xml;
}

void addPage(Walk& w, const char* name) {
  char head[kHeadBytes + 1];
  fz_stream* stm = fz_open_archive_entry(w.ctx, w.arch, name);
  size_t n = 0;
  fz_try(w.ctx) n = fz_read(w.ctx, stm, reinterpret_cast<unsigned char*>(head), kHeadBytes);
  fz_always(w.ctx) fz_drop_stream(w.ctx, stm);
  fz_catch(w.ctx) fz_rethrow(w.ctx);
  float width = 0, height = 0;
  // bad_alloc from readFixedPageSize is caught here and fails the walk the same way an unreadable
  // size does. The factor 0.75 turns 1/96-inch units into points, so 816 by 1056 becomes 612 by
  // 792.
  try {
    if (readFixedPageSize(std::string_view(head, n), width, height))
      w.sizes->emplace_back(width * 0.75f, height * 0.75f);
    else
      w.failed = true;
  } catch (const std::bad_alloc&) {
    w.failed = true;
  }
}

void addDocument(Walk& w, const char* fdoc) {
  fz_xml* xml = readXml(w, fdoc);
  fz_try(w.ctx) {
    fz_xml* root = fz_xml_root(xml);
    // The loop stops at the first failed page, and a PageContent without Source fails the walk.
    for (fz_xml* pc = fz_xml_find_down(root, "PageContent"); pc && !w.failed;
         pc = fz_xml_find_next(pc, "PageContent")) {
      const char* src = fz_xml_att(pc, "Source");
      if (!src) {
        w.failed = true;
        break;
      }
      char name[kNameMax];
      resolve(fdoc, src, name);
      addPage(w, name);
    }
  }
  fz_always(w.ctx) fz_drop_xml(w.ctx, xml);
  fz_catch(w.ctx) fz_rethrow(w.ctx);
}

// The part the package's root relationships name as its fixed representation.
bool findSequence(Walk& w, char* out) {
  fz_xml* rels = readXml(w, "_rels/.rels");
  bool found = false;
  fz_try(w.ctx) {
    // Only the first Relationship whose Type ends in '/fixedrepresentation' and has a Target
    // counts. That target is resolved from the package root.
    for (fz_xml* r = fz_xml_find_down(fz_xml_root(rels), "Relationship"); r && !found;
         r = fz_xml_find_next(r, "Relationship")) {
      const char* type = fz_xml_att(r, "Type");
      const char* target = fz_xml_att(r, "Target");
      const char* suffix = "/fixedrepresentation";
      const size_t tl = type ? std::strlen(type) : 0, sl = std::strlen(suffix);
      if (target && tl >= sl && std::strcmp(type + tl - sl, suffix) == 0) {
        resolve("", target, out);
        found = true;
      }
    }
  }
  fz_always(w.ctx) fz_drop_xml(w.ctx, rels);
  fz_catch(w.ctx) fz_rethrow(w.ctx);
  return found;
}

}  // namespace

std::vector<std::pair<float, float>> xpsPageSizes(fz_context* ctx, const char* path) {
  std::vector<std::pair<float, float>> sizes;
  Walk w{ctx, nullptr, &sizes};
  // fz_var keeps w.arch readable in fz_always after a throw, so an archive that was opened is
  // always dropped.
  fz_var(w.arch);
  fz_try(ctx) {
    w.arch = openZipArchive(ctx, path);
    char seq[kNameMax];
    if (!findSequence(w, seq)) fz_throw(ctx, FZ_ERROR_GENERIC, "no fixed representation");
    fz_xml* xml = readXml(w, seq);
    fz_try(ctx) {
      for (fz_xml* ref = fz_xml_find_down(fz_xml_root(xml), "DocumentReference"); ref && !w.failed;
           ref = fz_xml_find_next(ref, "DocumentReference")) {
        const char* src = fz_xml_att(ref, "Source");
        if (!src) fz_throw(ctx, FZ_ERROR_GENERIC, "document reference without source");
        char fdoc[kNameMax];
        resolve(seq, src, fdoc);
        addDocument(w, fdoc);
      }
    }
    fz_always(ctx) fz_drop_xml(ctx, xml);
    fz_catch(ctx) fz_rethrow(ctx);
  }
  fz_always(ctx) fz_drop_archive(ctx, w.arch);
  fz_catch(ctx) w.failed = true;
  // Partial lists are never returned.
  if (w.failed) sizes.clear();
  return sizes;
}

}  // namespace paxodor::engine
