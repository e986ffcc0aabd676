#pragma once

// A fresh page of an uncompressed in-memory document, for the tests of the content
// operators.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/report_error.h"
#include "writer/pw_test_support.h"

namespace paxodor::testing {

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
