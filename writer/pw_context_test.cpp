/*
 * Tests for the writer context. They cover the defaults of a fresh context and the routing of
 * every allocation through custom callbacks. They also cover error reports when creation fails,
 * the silent handling of null or zero-filled contexts, and scope checks that refuse out-of-order
 * calls. The rest check output closing on deletion, resource tags, the depth limit of the scope
 * stack, and small text helpers. Each test creates and deletes its own context. Error hooks either
 * silence reports or collect their categories for counting.
 */
#include "writer/pw_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "reader/report_error.h"
#include "writer/pw_document.h"
#include "writer/pw_output.h"
#include "writer/testing/pw_test_support.h"

namespace paxodor {
namespace {

// Counts what passes through the allocation callbacks.
struct CountingHeap {
  // live counts blocks still outstanding: alloc, and realloc from a null block, add one; freeing a
  // non-null block removes one. It must be back at 0 once the context is deleted.
  static inline int live = 0;
  static inline int calls = 0;
  // Asks calloc for at least one byte, so a zero-size request still yields a distinct block, which
  // free later counts down.
  static void* alloc(PwContext*, size_t size, const char*) {
    ++live;
    ++calls;
    return std::calloc(1, size ? size : 1);
  }
  // A null block makes this a fresh allocation, so it counts toward live; resizing an existing
  // block leaves live unchanged.
  static void* realloc(PwContext*, void* block, size_t size, const char*) {
    if (!block) {
      ++live;
    }
    ++calls;
    return std::realloc(block, size);
  }
  static void free(PwContext*, void* block) {
    if (block) --live;
    std::free(block);
  }
};

// Fails every request, so context creation itself runs out of memory.
void* failingAlloc(PwContext*, size_t, const char*) { return nullptr; }

TEST(PwContextTest, DefaultsOfANewContext) {
  PwContext* ctx = pw_create_context();
  ASSERT_NE(ctx, nullptr);
  // A zero-filled block, as used in DeadOrWrongContextsAreIgnored, carries no such magic value.
  EXPECT_EQ(ctx->magic, PW_CONTEXT_MAGIC);
  EXPECT_EQ(ctx->compatibility, 14);
  EXPECT_EQ(ctx->compress, 6);
  EXPECT_EQ(ctx->floatDigits, 4);
  EXPECT_EQ(ctx->flushMode, 1);
  EXPECT_EQ(ctx->permissions, -4);
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_OBJECT);
  EXPECT_EQ(ctx->calloc, pw_default_calloc);
  pw_delete_context(ctx);
}

TEST(PwContextTest, EveryAllocationGoesThroughTheCallbacks) {
  // The counters are static, so they keep their values from earlier tests unless reset here.
  CountingHeap::live = CountingHeap::calls = 0;
  PwContext* ctx = pw_create_context_ex(nullptr, CountingHeap::alloc, CountingHeap::realloc,
                                        CountingHeap::free, nullptr);
  ASSERT_NE(ctx, nullptr);
  testing::makeRepeatable(ctx);
  ctx->compress = 6;
  // A null name opens no file. pw_open_output_file then only resets the document tables and writes
  // the header.
  pw_open_output_file(ctx, nullptr);
  // Thirty compressed pages drive the tables, page objects and streams through many allocations,
  // which is why calls must exceed 10.
  for (int i = 0; i < 30; ++i) {
    pw_begin_page(ctx, 100, 100, 0);
    pw_puts(ctx, "0 0 m 10 10 l S ");
    pw_end_page(ctx);
  }
  EXPECT_EQ(pw_end_document(ctx), 1);
  EXPECT_GT(CountingHeap::calls, 10);
  {
    // Deletion may raise reports; this hook discards them so the test checks only the heap.
    ScopedErrorHook quiet([](const ErrorReport&) {});
    pw_delete_context(ctx);
  }
  // Every block taken through the callbacks has been returned through free.
  EXPECT_EQ(CountingHeap::live, 0);
}

TEST(PwContextTest, CreationFailuresReachTheErrorHandler) {
  // kinds is static so a capture-less lambda can reach it, which keeps the lambda convertible to a
  // plain function pointer.
  static int kinds = 0;
  auto handler = [](PwContext*, int kind, const char*) { kinds += kind; };
  kinds = 0;
  // failingAlloc makes the context allocation fail, which produces exactly one kPwMemory report.
  EXPECT_EQ(pw_create_context_ex(handler, failingAlloc, CountingHeap::realloc, CountingHeap::free,
                                 nullptr),
            nullptr);
  EXPECT_EQ(kinds, kPwMemory);
  // A custom allocator without its partners is refused rather than crashing later.
  EXPECT_EQ(pw_create_context_ex(handler, CountingHeap::alloc, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(kinds, 2 * kPwMemory);
  // A null alloc takes all three defaults whatever else is given.
  PwContext* ctx = pw_create_context_ex(nullptr, nullptr, CountingHeap::realloc, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->free, pw_default_free);
  pw_delete_context(ctx);
}

TEST(PwContextTest, DeadOrWrongContextsAreIgnored) {
  // Storage with PwContext's size and alignment that never held a live context.
  alignas(PwContext) unsigned char zeros[sizeof(PwContext)] = {};
  auto* fake = reinterpret_cast<PwContext*>(zeros);
  // -1 is what pw_open_output_file returns when its pw_check fails.
  EXPECT_EQ(pw_open_output_file(fake, nullptr), -1);
  pw_begin_page(fake, 100, 100, 0);
  pw_delete_context(fake);
  pw_delete_context(nullptr);
  EXPECT_EQ(pw_end_document(nullptr), 0);
}

TEST(PwContextTest, OperationsOutsideTheirScopeAreRefused) {
  PwContext* ctx = pw_new();
  std::vector<int> reports;
  ScopedErrorHook hook([&](const ErrorReport& r) { reports.push_back(r.category); });
  // Each of these three calls fails its scope check and adds one report. pw_begin_page and
  // pw_end_document need document scope, and pw_end_page needs page scope.
  pw_begin_page(ctx, 100, 100, 0);  // no document
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_OBJECT);
  pw_end_page(ctx);
  EXPECT_EQ(pw_end_document(ctx), 0);
  EXPECT_EQ(reports.size(), 3u);
  pw_delete_context(ctx);
}

TEST(PwContextTest, DeletingInDocumentScopeClosesTheOutputAndReportsLostMemoryOutput) {
  testing::TempDir dir;
  // pw_new_document opens the file and writes the header, leaving the context in document scope.
  PwContext* ctx = pw_new_document((dir / "a.pdf").c_str(), 14);
  ASSERT_NE(ctx, nullptr);
  pw_delete_context(ctx);  // the file is closed; nothing leaks under the sanitizer
  EXPECT_TRUE(std::filesystem::exists(dir / "a.pdf"));

  PwContext* memory = testing::newMemoryDocument();
  std::vector<int> reports;
  ScopedErrorHook hook([&](const ErrorReport& r) { reports.push_back(r.category); });
  pw_delete_context(memory);
  EXPECT_THAT(reports, ::testing::Contains(kPwState));
}

TEST(PwContextTest, ResourceTagIsFiveLettersAndNewForEveryDocument) {
  PwContext* ctx = pw_new();
  // A counting clock, so that successive tags have a chance to differ.
  static uint64_t tick = 0;
  ctx->tick = [](PwContext*) { return ++tick; };
  std::set<std::string> tags;
  for (int i = 0; i < 5; ++i) {
    pw_make_resource_tag(ctx);
    const std::string tag = ctx->resourceTag;
    ASSERT_EQ(tag.size(), 5u);
    // Every character of the tag must come from this alphabet.
    for (char c : tag) EXPECT_NE(std::strchr("XVUTEQYONMLGIHJZFSDCBARKWP", c), nullptr);
    tags.insert(tag);
  }
  // Only requires two or more distinct tags among the five, not that all five differ.
  EXPECT_GT(tags.size(), 1u);
  pw_delete_context(ctx);
}

TEST(PwContextTest, ScopeStackHoldsFourEntries) {
  PwContext* ctx = pw_new();
  // The base object scope plus these three pushes fill the four entries, so the fourth push fails.
  EXPECT_TRUE(pw_push_scope(ctx, PW_SCOPE_PATH));
  EXPECT_TRUE(pw_push_scope(ctx, PW_SCOPE_PATH));
  EXPECT_TRUE(pw_push_scope(ctx, PW_SCOPE_PATH));
  ScopedErrorHook quiet([](const ErrorReport&) {});
  EXPECT_FALSE(pw_push_scope(ctx, PW_SCOPE_PATH));
  // A refused push leaves the depth unchanged.
  EXPECT_EQ(ctx->scopeDepth, 3);
  for (int i = 0; i < 3; ++i) pw_pop_scope(ctx);
  EXPECT_EQ(pw_current_scope(ctx), PW_SCOPE_OBJECT);
  pw_delete_context(ctx);
}

TEST(PwContextTest, TextHelpers) {
  // The sign goes before the digits in any base: -255 in base 16 gives "-ff".
  EXPECT_EQ(pw_ltoa(-255, 16), "-ff");
  EXPECT_EQ(pw_ltoa(0, 10), "0");
  EXPECT_EQ(pw_stricmp("ProcSet", "PROCSET"), 0);
  EXPECT_EQ(pw_strnicmp("EndObj x", "endobj", 6), 0);
}

}  // namespace
}  // namespace paxodor
