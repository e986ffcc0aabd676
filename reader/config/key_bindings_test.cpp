/*
 * Checks the default key bindings, parseKeySpec on key and context texts, and the "bind" and
 * "unbind" commands as read from configuration text. Each test builds its configuration inside an
 * IsolatedHome. ReportLog collects the message formats reported while it lives, so each case
 * asserts both its outcome and the exact messages, with an empty list where none are expected.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "reader/config/reader_config.h"
#include "reader/config/testing/config_test_support.h"
#include "reader/config/viewer_key_binding.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

// Reads the i-th entry of the public list without a bounds check, so i must be below its length.
const ViewerKeyBinding& binding(const ReaderConfig& c, int i) {
  return *static_cast<ViewerKeyBinding*>(c.keyBindings->get(i));
}

// Joins a binding's commands with commas; for example, the two-command left-button release gives
// "endSelection,followLinkNoSel".
std::string commands(const ViewerKeyBinding& b) {
  std::string out;
  for (int i = 0; i < b.cmds->length(); ++i)
    out += (i ? "," : "") + std::string(static_cast<ByteString*>(b.cmds->get(i))->text());
  return out;
}

using Key = std::tuple<int32_t, int32_t, int32_t>;
// Bind and unbind match a binding on all three of these values.
Key keyOf(const ViewerKeyBinding& b) { return {b.code, b.mods, b.context}; }

TEST(KeyBindingsTest, FiftyThreeDefaults) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  ASSERT_EQ(c.keyBindings->length(), 53);
  std::set<Key> keys;
  // Indexed by context value; the largest context among the defaults is kContextScrLockOff
  // (0x200), so 0x201 slots are needed.
  int byContext[0x201] = {};
  int ctrl = 0, alt = 0;
  for (int i = 0; i < 53; ++i) {
    const ViewerKeyBinding& b = binding(c, i);
    keys.insert(keyOf(b));
    ++byContext[b.context];
    ctrl += b.mods == kModCtrl;
    alt += b.mods == kModAlt;
  }
  // 53 distinct triples show that no default repeats another.
  EXPECT_EQ(keys.size(), 53u);
  // 45 + 4 + 4 = 53: only the n/N/p/P bindings use a scroll-lock context, and every other default
  // uses context 0.
  EXPECT_EQ(byContext[0], 45);
  EXPECT_EQ(byContext[kContextScrLockOff], 4);
  EXPECT_EQ(byContext[kContextScrLockOn], 4);
  // The Ctrl defaults are home, end, f, g, p, l and w; the single Alt default is alt-f.
  EXPECT_EQ(ctrl, 7);
  EXPECT_EQ(alt, 1);
  // Indexes follow the order of addDefaultKeyBindings: 9 is ctrl-home (0x1006, mods 2), 31 is n
  // with scroll lock off (0x200), and 34 is N with scroll lock on (0x100).
  const std::tuple<int, Key, const char*> spots[] = {
      {0, {0x2001, 0, 0}, "startSelection"},
      {1, {0x2101, 0, 0}, "endSelection,followLinkNoSel"},
      {9, {0x1006, 2, 0}, "gotoPage(1)"},
      {17, {0x20, 0, 0}, "pageDown"},
      {31, {'n', 0, 0x200}, "nextPage"},
      {34, {'N', 0, 0x100}, "nextPageNoScroll"},
      {42, {'0', 0, 0}, "zoomPercent(125)"},
      {47, {'f', 4, 0}, "toggleFullScreenMode"},
      {52, {'Q', 0, 0}, "quit"},
  };
  for (const auto& [index, key, cmds] : spots) {
    EXPECT_EQ(keyOf(binding(c, index)), key) << index;
    EXPECT_EQ(commands(binding(c, index)), cmds) << index;
  }
}

struct KeyCase {
  const char* key;
  int32_t code;  // -1: the key message
  int32_t mods;
};

TEST(KeyBindingsTest, KeyTexts) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  // With f1 at 0x1100, f10 is 0x1100 + 9 = 0x1109 and f35 is 0x1122; "f" alone falls through to
  // the printable character 'f'.
  const KeyCase cases[] = {
      {"f1", 0x1100, 0},
      {"f9", 0x1108, 0},
      {"f10", 0x1109, 0},
      {"f35", 0x1122, 0},
      {"f20", 0x1113, 0},
      {"f", 'f', 0},
      {"f0", -1, 0},
      {"f36", -1, 0},
      {"f05", -1, 0},
      {"mousePress1", 0x2001, 0},
      {"mousePress01", 0x2001, 0},
      {"mousePress32", 0x2020, 0},
      {"mousePress0", -1, 0},
      {"mousePress33", -1, 0},
      {"mousePress001", -1, 0},
      {"mouseRelease7", 0x2107, 0},
      {"mousePress", -1, 0},
      {"space", 0x20, 0},
      {" ", 0x20, 0},
      {"tab", 0x1000, 0},
      {"down", 0x100D, 0},
      {"Down", -1, 0},
      {"n", 0x6E, 0},
      {"shift-n", 0x6E, 1},
      {"N", 0x4E, 0},
      {"shift-ctrl-home", 0x1006, 3},
      {"ctrl-shift-ctrl-a", 'a', 3},
      {"alt-ctrl-shift-f35", 0x1122, 7},
      {"ctrl-", -1, 0},
      {"Ctrl-a", -1, 0},
      {"ctrl--", '-', 2},
      {"\x7F", -1, 0},
      {"\xE9", -1, 0},
      {"ab", -1, 0},
      {"~", '~', 0},
  };
  for (const KeyCase& k : cases) {
    ReportLog log;
    // -7 marks outputs that a successful call must overwrite.
    int32_t code = -7, mods = -7, context = -7;
    // The context "any" is always valid, so every failure here is a key failure, and a success
    // must return context 0.
    int ok = c.parseKeySpec(ByteString(k.key), ByteString("any"), code, mods, context, "bind",
                            ByteString("f"), 1);
    if (k.code < 0) {
      EXPECT_EQ(ok, 0) << k.key;
      EXPECT_EQ(
          log.formats,
          std::vector<std::string>{"Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})"})
          << k.key;
    } else {
      EXPECT_EQ(ok, 1) << k.key;
      EXPECT_EQ(code, k.code) << k.key;
      EXPECT_EQ(mods, k.mods) << k.key;
      EXPECT_EQ(context, 0) << k.key;
      EXPECT_TRUE(log.formats.empty()) << k.key;
    }
  }
}

TEST(KeyBindingsTest, ContextTexts) {
  IsolatedHome home;
  ReaderConfig c(nullptr);
  const std::pair<const char*, int32_t> cases[] = {
      {"any", 0},
      {"fullScreen", 0x1},
      {"window,fullScreen", 0x3},
      {"scrLockOn,scrLockOff", 0x300},
      {"mainWin,outline,offLink,overLink,singlePage,continuous", 0xFC},
      {"window,window", 0x2},
      {"window,", -1},
      {",window", -1},
      {"windows", -1},
      {"Window", -1},
      {"window,any", -1},
      {"any,window", -1},
      {"", -1},
      {"nowhere", -1},
  };
  for (auto [text, bits] : cases) {
    ReportLog log;
    int32_t code, mods, context;
    // The key "x" is always valid, so every failure here is a context failure.
    int ok = c.parseKeySpec(ByteString("x"), ByteString(text), code, mods, context, "unbind",
                            ByteString("f"), 1);
    EXPECT_EQ(ok, bits >= 0 ? 1 : 0) << text;
    if (bits >= 0) {
      EXPECT_EQ(context, bits) << text;
      EXPECT_TRUE(log.formats.empty()) << text;
    } else {
      EXPECT_EQ(
          log.formats,
          std::vector<std::string>{"Bad context in '{0:s}' config file command ({1:t}:{2:d})"})
          << text;
    }
  }
  // A bad key and a bad context give the key message alone.
  ReportLog log;
  int32_t code, mods, context;
  EXPECT_EQ(c.parseKeySpec(ByteString("nokey"), ByteString("nocontext"), code, mods, context,
                           "bind", ByteString("f"), 1),
            0);
  EXPECT_EQ(log.formats.size(), 1u);
}

TEST(KeyBindingsTest, BindAndUnbind) {
  IsolatedHome home;
  TempDir dir;
  struct Case {
    const char* lines;
    int length;
    const char* last;  // commands of the last binding
    std::vector<std::string> messages;
  };
  const std::string badBind = "Bad 'bind' config file command ({0:t}:{1:d})";
  const std::string badUnbind = "Bad 'unbind' config file command ({0:t}:{1:d})";
  const std::string badKey = "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})";
  const std::string badContext = "Bad context in '{0:s}' config file command ({1:t}:{2:d})";
  // Each case starts from the 53 defaults. Rebinding ctrl-home keeps 53. Binding n with context
  // 0x300 matches neither n default, so it adds one. Unbinding n with context 0 finds nothing and
  // reports nothing.
  const Case cases[] = {
      {"bind ctrl-home any myStart", 53, "myStart", {}},
      {"bind n scrLockOn,scrLockOff next", 54, "next", {}},
      {"bind x any 'a b' c", 54, "a b,c", {}},
      {"bind q any", 53, "quit", {badBind}},
      {"bind nokey any cmd", 53, "quit", {badKey}},
      {"bind q anyx cmd", 53, "quit", {badContext}},
      {"unbind q any", 52, "quit", {}},
      {"unbind n any", 53, "quit", {}},
      {"unbind q", 53, "quit", {badUnbind}},
      {"unbind q any extra", 53, "quit", {badUnbind}},
      {"unbind q nowhere", 53, "quit", {badContext}},
      {"bind x window,fullScreen one\nbind x fullScreen,window two", 54, "two", {}},
      {"bind x window,fullScreen one\nunbind x fullScreen,window", 53, "quit", {}},
  };
  for (const Case& k : cases) {
    ReportLog log;
    // A fresh configuration for each case keeps the cases independent.
    auto c = configFromText(dir, std::string(k.lines) + "\n");
    EXPECT_EQ(c->keyBindings->length(), k.length) << k.lines;
    EXPECT_EQ(commands(binding(*c, c->keyBindings->length() - 1)), k.last) << k.lines;
    EXPECT_EQ(log.formats, k.messages) << k.lines;
  }
  // Binding default 10 again moves it to the end; the n defaults stay in place.
  auto c = configFromText(dir, "bind ctrl-home any myStart\nbind n scrLockOn,scrLockOff next\n");
  // The ctrl-home default was removed from index 9 and appended, so it is now at 52, and the n
  // binding is at 53.
  EXPECT_EQ(keyOf(binding(*c, 52)), (Key{0x1006, 2, 0}));
  // Plain home has moved down from 10 to 9.
  EXPECT_EQ(keyOf(binding(*c, 9)), (Key{0x1006, 0, 0}));
  // The n defaults have shifted from 31 and 33 to 30 and 32.
  EXPECT_EQ(commands(binding(*c, 30)), "nextPage");
  EXPECT_EQ(commands(binding(*c, 32)), "nextPageNoScroll");
}

}  // namespace
}  // namespace paxodor
