#pragma once

// A fresh 612 x 792 page of an uncompressed in-memory document with the stamp defaults,
// for the painters' tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "stamp/pdf_library.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor::testing {

class StampPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = newMemoryDocument();
    ResetStampDefaults(ctx, 0);
    pw_begin_page(ctx, 612, 792, 0);
  }
  void TearDown() override {
    Quiet quiet;
    pw_delete_context(ctx);
  }

  // The bytes a painter adds to the output; its result is checked against expected.
  std::string drawn(const std::function<int()>& paint, int expected = 1) {
    const size_t at = buffered(ctx).size();
    EXPECT_EQ(paint(), expected);
    return buffered(ctx).substr(at);
  }

  PwContext* ctx = nullptr;
};

}  // namespace paxodor::testing
