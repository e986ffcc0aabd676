#pragma once

// The annotations of the page being written: links (to a page of this document, to a
// page of another PDF file, to a web address, to a file to launch), text notes and file
// attachments. They are collected while the page is open and written when it ends, or
// merged into an existing page object by a page rewrite.

#include <string>

#include "writer/pw_context.h"

namespace paxodor {

enum PwAnnotationKind : int {
  PW_ANNOT_TEXT = 0,
  PW_ANNOT_LOCAL_LINK = 1,
  PW_ANNOT_FILE_LINK = 2,
  PW_ANNOT_WEB_LINK = 3,
  PW_ANNOT_LAUNCH = 4,
  PW_ANNOT_FILE_ATTACHMENT = 5,
};

// One annotation. Records and their texts come from the context's allocator; the list
// owns them once they are appended.
struct PwAnnotation {
  int kind;
  float llx, lly, urx, ury;
  int objectNumber;    // taken when the page lists the annotation (without the base)
  int embeddedNumber;  // a file attachment's embedded-file stream (without the base)
  PwAnnotation* next;
  int icon;        // index into the icon names (notes and attachments)
  char* target;    // file name or URL
  char* contents;  // text string (PDFDocEncoding, or UTF-16BE with its FE FF mark)
  char* mimeType;
  char* title;  // text string
  int open;
  int destKind;     // 0 retain, 1 fitpage, 2 fitwidth, 3 fitheight, 4 fitbbox
  int page;         // 1-based
  int borderStyle;  // 0 solid, 1 dashed
  float borderWidth;
  float color[3];
  float dash[2];
};

// Public link operations (page scope).
void pw_add_local_link(PwContext* ctx, float llx, float lly, float urx, float ury, int page,
                       const char* dest);
void pw_add_file_link(PwContext* ctx, float llx, float lly, float urx, float ury,
                      const char* fileName, int page, const char* dest);
void pw_add_web_link(PwContext* ctx, float llx, float lly, float urx, float ury, const char* url);
void pw_add_launch_link(PwContext* ctx, float llx, float lly, float urx, float ury,
                        const char* fileName);
// Document or page scope: "solid" (or null) or "dashed", and the width of later borders.
void pw_set_border_style(PwContext* ctx, const char* style, float width);

void pw_init_annotation_defaults(PwContext* ctx);
// A zero-filled record of the kind with the rectangle, to be filled and appended.
PwAnnotation* pw_new_annotation(PwContext* ctx, int kind, float llx, float lly, float urx,
                                float ury);
// Takes the current border settings into the record and appends it to the page's list.
void pw_append_annotation(PwContext* ctx, PwAnnotation* record);
// The first annotation of the page, null when there is none.
PwAnnotation* pw_annotation_list(PwContext* ctx);
// Empties the list at the start of a page; records left from an earlier page are freed.
void pw_clear_annotations(PwContext* ctx);
// Appends "/Annots[...] " to a new page object's text, numbering the annotations.
void pw_write_annots_array(PwContext* ctx, std::string& pageText);
// Adds the annotations to the text of an existing page object ("N G obj << ... >>
// endobj"): into its direct /Annots array, into a new one, or, when /Annots refers to an
// array object of the source, into a new version of that object written at once.
void pw_merge_annots(PwContext* ctx, std::string& pageText);
// Writes the annotation objects of the list, then the attachments' embedded files.
void pw_write_annotations(PwContext* ctx);
void pw_write_border(PwContext* ctx, const PwAnnotation* record);
void pw_free_page_annotations(PwContext* ctx);

}  // namespace paxodor
