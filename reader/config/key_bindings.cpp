// The viewer key bindings of the configuration: the defaults and the "bind" and
// "unbind" commands.
#include <cstring>
#include <string_view>

#include "reader/config/reader_config.h"
#include "reader/config/viewer_key_binding.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Pairs a text with a code; kContextWords reuses it, with code holding a context bit.
struct NamedKey {
  const char* name;
  int32_t code;
};

// These names are compared exactly and case-sensitively before any other form, so "down" is
// accepted and "Down" is not. Both "space" and a single " " give 0x20.
constexpr NamedKey kNamedKeys[] = {
    {"space", 0x20},
    {"tab", kKeyTab},
    {"return", kKeyReturn},
    {"enter", kKeyEnter},
    {"backspace", kKeyBackspace},
    {"insert", kKeyInsert},
    {"delete", kKeyDelete},
    {"home", kKeyHome},
    {"end", kKeyEnd},
    {"pgup", kKeyPgUp},
    {"pgdn", kKeyPgDn},
    {"left", kKeyLeft},
    {"right", kKeyRight},
    {"up", kKeyUp},
    {"down", kKeyDown},
};

// Each word is matched as a prefix of the remaining text, and the first match is taken. This works
// because no word here is a prefix of another.
constexpr NamedKey kContextWords[] = {
    {"fullScreen", kContextFullScreen}, {"window", kContextWindow},
    {"continuous", kContextContinuous}, {"singlePage", kContextSinglePage},
    {"overLink", kContextOverLink},     {"offLink", kContextOffLink},
    {"outline", kContextOutline},       {"mainWin", kContextMainWin},
    {"scrLockOn", kContextScrLockOn},   {"scrLockOff", kContextScrLockOff},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// f1..f35 without a leading zero.
bool functionKey(std::string_view rest, int32_t& code) {
  // Only "f" followed by one or two digits can pass. A bare "f" fails here and later becomes the
  // printable 'f'.
  if (rest.size() < 2 || rest.size() > 3 || rest[0] != 'f') return false;
  if (rest.size() == 2) {
    if (rest[1] < '1' || rest[1] > '9') return false;
    code = kKeyF1 + (rest[1] - '0') - 1;
    return true;
  }
  if (!isDigit(rest[1]) || !isDigit(rest[2])) return false;
  // A two-digit number must start with 1, 2 or 3, and a 3 is allowed only up to 35. This rejects
  // "f05" and anything above f35.
  if (!(rest[1] == '1' || rest[1] == '2' || (rest[1] == '3' && rest[2] <= '5'))) return false;
  // Example: "f35" gives kKeyF1 + 3*10 + 5 - 1 = kKeyF1 + 34.
  code = kKeyF1 + (rest[1] - '0') * 10 + (rest[2] - '0') - 1;
  return true;
}

// prefix followed by one or two digits giving 1..32.
bool mouseButton(std::string_view rest, std::string_view prefix, int32_t base, int32_t& code) {
  if (rest.substr(0, prefix.size()) != prefix) return false;
  std::string_view digits = rest.substr(prefix.size());
  // At most two digits are accepted, so "01" reads as 1 but "001" is refused even though its value
  // is in range.
  if (digits.empty() || digits.size() > 2) return false;
  int value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 32) return false;
  // Example: "mouseRelease7" gives kKeyMouseRelease + 7. Buttons start at 1, so base itself is
  // never returned.
  code = base + value;
  return true;
}

}  // namespace

// Installs a fresh list of 53 bindings in a fixed order, each (code, mods, context) triple once. A
// later "bind" removes its default and appends the replacement at the end, which shifts the
// bindings after it down by one.
void ReaderConfig::addDefaultKeyBindings() {
  keyBindings = std::make_unique<PtrList>();
  auto add = [this](int32_t code, int32_t mods, int32_t context, const char* cmd,
                    const char* cmd1 = nullptr) {
    keyBindings->append(cmd1 ? new ViewerKeyBinding(code, mods, context, cmd, cmd1)
                             : new ViewerKeyBinding(code, mods, context, cmd));
  };
  add(kKeyMousePress + 1, 0, kContextAny, "startSelection");
  add(kKeyMouseRelease + 1, 0, kContextAny, "endSelection", "followLinkNoSel");
  add(kKeyMousePress + 2, 0, kContextAny, "startPan");
  add(kKeyMouseRelease + 2, 0, kContextAny, "endPan");
  add(kKeyMousePress + 3, 0, kContextAny, "postPopupMenu");
  add(kKeyMousePress + 4, 0, kContextAny, "scrollUpPrevPage(16)");
  add(kKeyMousePress + 5, 0, kContextAny, "scrollDownNextPage(16)");
  add(kKeyMousePress + 6, 0, kContextAny, "scrollLeft(16)");
  add(kKeyMousePress + 7, 0, kContextAny, "scrollRight(16)");
  add(kKeyHome, kModCtrl, kContextAny, "gotoPage(1)");
  add(kKeyHome, 0, kContextAny, "scrollToTopLeft");
  add(kKeyEnd, kModCtrl, kContextAny, "gotoLastPage");
  add(kKeyEnd, 0, kContextAny, "scrollToBottomRight");
  add(kKeyPgUp, 0, kContextAny, "pageUp");
  add(kKeyBackspace, 0, kContextAny, "pageUp");
  add(kKeyDelete, 0, kContextAny, "pageUp");
  add(kKeyPgDn, 0, kContextAny, "pageDown");
  add(' ', 0, kContextAny, "pageDown");
  add(kKeyLeft, 0, kContextAny, "scrollLeft(16)");
  add(kKeyRight, 0, kContextAny, "scrollRight(16)");
  add(kKeyUp, 0, kContextAny, "scrollUp(16)");
  add(kKeyDown, 0, kContextAny, "scrollDown(16)");
  add('o', 0, kContextAny, "open");
  add('O', 0, kContextAny, "open");
  add('r', 0, kContextAny, "reload");
  add('R', 0, kContextAny, "reload");
  add('f', 0, kContextAny, "find");
  add('F', 0, kContextAny, "find");
  add('f', kModCtrl, kContextAny, "find");
  add('g', kModCtrl, kContextAny, "findNext");
  add('p', kModCtrl, kContextAny, "print");
  // n, N, p and P each get two bindings that differ only in context (scroll lock off and on), so
  // their triples stay distinct.
  add('n', 0, kContextScrLockOff, "nextPage");
  add('N', 0, kContextScrLockOff, "nextPage");
  add('n', 0, kContextScrLockOn, "nextPageNoScroll");
  add('N', 0, kContextScrLockOn, "nextPageNoScroll");
  add('p', 0, kContextScrLockOff, "prevPage");
  add('P', 0, kContextScrLockOff, "prevPage");
  add('p', 0, kContextScrLockOn, "prevPageNoScroll");
  add('P', 0, kContextScrLockOn, "prevPageNoScroll");
  add('v', 0, kContextAny, "goForward");
  add('b', 0, kContextAny, "goBackward");
  add('g', 0, kContextAny, "focusToPageNum");
  add('0', 0, kContextAny, "zoomPercent(125)");
  add('+', 0, kContextAny, "zoomIn");
  add('-', 0, kContextAny, "zoomOut");
  add('z', 0, kContextAny, "zoomFitPage");
  add('w', 0, kContextAny, "zoomFitWidth");
  add('f', kModAlt, kContextAny, "toggleFullScreenMode");
  add('l', kModCtrl, kContextAny, "redraw");
  add('w', kModCtrl, kContextAny, "closeWindow");
  add('?', 0, kContextAny, "about");
  add('q', 0, kContextAny, "quit");
  add('Q', 0, kContextAny, "quit");
}

int ReaderConfig::parseKeySpec(const ByteString& keyText, const ByteString& contextText,
                               int32_t& code, int32_t& mods, int32_t& context,
                               const char* commandName, const ByteString& fileName,
                               int lineNumber) {
  std::string_view rest(keyText.text(), static_cast<size_t>(keyText.length()));
  mods = 0;
  // Strips "shift-", "ctrl-" and "alt-" in any order and any number of times, ORing their bits;
  // "ctrl-shift-ctrl-a" gives mods 3 and leaves "a". The match is case-sensitive, so "Ctrl-a"
  // fails.
  for (bool more = true; more;) {
    more = false;
    for (auto [prefix, bit] : {std::pair<std::string_view, int32_t>{"shift-", kModShift},
                               {"ctrl-", kModCtrl},
                               {"alt-", kModAlt}}) {
      if (rest.substr(0, prefix.size()) == prefix) {
        mods |= bit;
        rest.remove_prefix(prefix.size());
        more = true;
        break;
      }
    }
  }
  bool known = false;
  for (const NamedKey& key : kNamedKeys) {
    if (rest == key.name) {
      code = key.code;
      known = true;
      break;
    }
  }
  // functionKey and mouseButton write code only when they succeed.
  if (!known) {
    known = functionKey(rest, code) || mouseButton(rest, "mousePress", kKeyMousePress, code) ||
            mouseButton(rest, "mouseRelease", kKeyMouseRelease, code);
  }
  // As a last resort, a single printable ASCII character is its own code. DEL, high bytes and the
  // empty rest left by "ctrl-" are rejected. "ctrl--" leaves "-" and binds Ctrl with '-'.
  if (!known && rest.size() == 1 && rest[0] >= 0x20 && rest[0] <= 0x7E) {
    code = rest[0];
    known = true;
  }
  if (!known) {
    reportError(kErrConfig, -1, "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})",
                commandName, fileName, lineNumber);
    // Returning here, before the context is read, means a bad key plus a bad context gives one
    // report.
    return 0;
  }

  std::string_view words(contextText.text(), static_cast<size_t>(contextText.length()));
  context = 0;
  // "any" counts only as the whole text; "window,any" fails.
  if (words == "any") return 1;
  // The words' bits are ORed, so duplicates are harmless and order does not matter:
  // "fullScreen,window" equals "window,fullScreen".
  for (;;) {
    const NamedKey* found = nullptr;
    for (const NamedKey& word : kContextWords) {
      if (words.substr(0, std::strlen(word.name)) == word.name) {
        found = &word;
        break;
      }
    }
    if (!found) break;
    context |= found->code;
    words.remove_prefix(std::strlen(found->name));
    if (words.empty()) return 1;
    // A word must end the text or be followed by a comma. "windows" fails after matching "window".
    // A trailing comma fails because no word matches the empty text that follows it.
    if (words[0] != ',') break;
    words.remove_prefix(1);
  }
  reportError(kErrConfig, -1, "Bad context in '{0:s}' config file command ({1:t}:{2:d})",
              commandName, fileName, lineNumber);
  return 0;
}

namespace {

ByteString* token(PtrList& tokens, int i) { return static_cast<ByteString*>(tokens.get(i)); }

// Removes and deletes the first binding with these values; false when there is none.
bool removeBinding(PtrList& bindings, int32_t code, int32_t mods, int32_t context) {
  // Stops at the first match. The defaults hold each triple once, and parseBind removes before it
  // appends, so one removal clears a triple.
  for (int i = 0; i < bindings.length(); ++i) {
    auto* binding = static_cast<ViewerKeyBinding*>(bindings.get(i));
    if (binding->code == code && binding->mods == mods && binding->context == context) {
      delete static_cast<ViewerKeyBinding*>(bindings.removeAt(i));
      return true;
    }
  }
  return false;
}

}  // namespace

void ReaderConfig::parseBind(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  // The command word, a key, a context and at least one command are required.
  if (tokens.length() < 4) {
    reportError(kErrConfig, -1, "Bad 'bind' config file command ({0:t}:{1:d})", fileName,
                lineNumber);
    return;
  }
  int32_t code, mods, context;
  if (!parseKeySpec(*token(tokens, 1), *token(tokens, 2), code, mods, context, "bind", fileName,
                    lineNumber))
    return;
  // Removing any old binding with this triple first makes a rebinding a replacement, and the new
  // binding ends up last.
  removeBinding(*keyBindings, code, mods, context);
  auto* cmds = new PtrList();
  // Each token from index 3 on becomes one command, copied so the binding does not depend on the
  // token list.
  for (int i = 3; i < tokens.length(); ++i) cmds->append(ByteString::duplicate(*token(tokens, i)));
  keyBindings->append(new ViewerKeyBinding(code, mods, context, cmds));
}

void ReaderConfig::parseUnbind(PtrList& tokens, const ByteString& fileName, int lineNumber) {
  if (tokens.length() != 3) {
    reportError(kErrConfig, -1, "Bad 'unbind' config file command ({0:t}:{1:d})", fileName,
                lineNumber);
    return;
  }
  int32_t code, mods, context;
  if (!parseKeySpec(*token(tokens, 1), *token(tokens, 2), code, mods, context, "unbind", fileName,
                    lineNumber))
    return;
  // Unbinding a triple that has no binding reports nothing.
  removeBinding(*keyBindings, code, mods, context);
}

}  // namespace paxodor
