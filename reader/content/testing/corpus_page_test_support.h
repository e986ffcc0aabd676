#pragma once

// For the interpreter's oracle tests: a corpus page run over a device in mutool's device
// space.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/config/testing/config_test_support.h"
#include "reader/content/content_interpreter.h"
#include "reader/content/testing/content_test_support.h"
#include "reader/doc_catalog.h"
#include "reader/page_attrs.h"
#include "reader/testing/document_test_support.h"

namespace paxodor::testing {

// Runs page `page` of the file over the device with a matrix from default user space to
// mutool's device space (y down from the top of the MediaBox). Fails the test on a file
// it cannot run, and on reports that name operators or their operands.
inline void runCorpusPage(const std::string& path, int page, PageDevice* device) {
  // As in a conversion, a configuration is current: composite fonts find their CMaps
  // through it, the identity ones included.
  CurrentConfig config;
  auto opened = openBytes(readFile(path));
  ASSERT_TRUE(opened->doc->ok());
  DocCatalog* catalog = opened->doc->catalog();
  ASSERT_GE(catalog->pageCount(), page);
  Page* p = catalog->page(page);
  const PageAttrs* attrs = p->attributes();
  ASSERT_EQ(attrs->rotate, 0);
  auto state = std::make_unique<GraphicsState>();
  state->setCtm(1, 0, 0, -1, -attrs->mediaBox.x1, attrs->mediaBox.y2);
  Reports reports;
  ContentInterpreter interpreter(opened->doc.get(), p->xref(), device, std::move(state),
                                 attrs->resources.isDict() ? attrs->resources.dict() : nullptr);
  interpreter.display(p->contents(), true);
  for (const auto& f : reports.formats) {
    EXPECT_EQ(f.find("operator"), std::string::npos) << f;
    EXPECT_EQ(f.find("args"), std::string::npos) << f;
  }
}

}  // namespace paxodor::testing
