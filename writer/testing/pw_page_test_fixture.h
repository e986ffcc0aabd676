#pragma once

// A fresh page of an uncompressed in-memory document, for the tests of the content
// operators.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/report_error.h"
#include "writer/pw_pattern.h"
#include "writer/pw_xref.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor::testing {

// The writer has no operation that defines a pattern; the tests enter one into the table
// and write its object (a 10 x 10 tile drawn by content), outside any page. Returns its
// index.
inline int addTilingPattern(PwContext* ctx, int paintType, const std::string& content) {
  PwPattern pattern;
  pattern.paintType = paintType;
  pattern.number = pw_begin_object(ctx, 0);
  pw_printf(ctx,
            "<</Type/Pattern/PatternType 1/PaintType %d/TilingType 1/BBox[0 0 10 10]/XStep 10"
            "/YStep 10/Resources<<>>/Length %d>>",
            paintType, static_cast<int>(content.size()));
  pw_put_stream_keyword(ctx);
  pw_puts(ctx, content);
  pw_puts(ctx, "\rendstream endobj ");
  auto& table = pw_pattern_table(ctx).entries;
  table.push_back(pattern);
  return static_cast<int>(table.size() - 1);
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = newMemoryDocument();
    pw_begin_page(ctx, 200, 200, 0);
  }
  void TearDown() override {
    Quiet quiet;
    pw_delete_context(ctx);
  }

  // The bytes an action adds to the output.
  std::string written(const std::function<void()>& action) {
    const size_t at = buffered(ctx).size();
    action();
    return buffered(ctx).substr(at);
  }

  // The report kinds an action makes (0 for scope errors).
  static std::vector<int> kinds(const std::function<void()>& action) {
    std::vector<int> seen;
    ScopedErrorHook hook([&](const ErrorReport& r) { seen.push_back(r.category); });
    action();
    return seen;
  }

  // A resource name of this document: prefix, resource tag, index.
  std::string resource(const char* prefix, int index) const {
    return prefix + std::string(ctx->resourceTag) + std::to_string(index);
  }

  PwContext* ctx = nullptr;
};

}  // namespace paxodor::testing
