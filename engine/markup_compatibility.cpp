#include "engine/markup_compatibility.h"

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace paxodor::engine {
namespace {

constexpr std::string_view kCompatibility =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
// What the engine reads: the pages and resource keys of XPS and OpenXPS, markup
// compatibility itself and xml:.
constexpr std::array<std::string_view, 6> kUnderstood = {
    "http://schemas.microsoft.com/xps/2005/06",
    "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key",
    "http://schemas.openxps.org/oxps/v1.0",
    "http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key",
    kCompatibility,
    kXml,
};
// Far deeper than the reader draws (it gives up after a few hundred canvases); a part
// nested deeper is left to it.
constexpr size_t kMaxNesting = 10000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A part marked as UTF-16 by its byte-order mark, in UTF-8; false when it is not valid
// UTF-16.
bool utf16ToUtf8(std::string_view part, std::string& out) {
  if (part.size() % 2) return false;
  const bool bigEndian = static_cast<unsigned char>(part[0]) == 0xFE;
  auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(part[i]), b = static_cast<unsigned char>(part[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  out.reserve(part.size() / 2 * 3);
  for (size_t i = 2; i < part.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xDC00 && c < 0xE000) return false;
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 2 >= part.size()) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, c);
  }
  return true;
}

// An attribute's value with the references of XML (the five named ones and numeric
// ones) replaced; others are kept as they are.
std::string attributeValue(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    if (semicolon == std::string_view::npos) {
      out += raw[i];
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    bool replaced = false;
    for (const auto& [name, c] : kNamed) {
      if (ref == name) {
        out += c;
        replaced = true;
      }
    }
    if (!replaced && ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      uint32_t c = 0;
      bool digits = ref.size() > (hex ? 2u : 1u);
      for (const char d : ref.substr(hex ? 2 : 1)) {
        const int v = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        if (v < 0 || c > 0x10FFFF) digits = false;
        if (!digits) break;
        c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
      if (digits && c <= 0x10FFFF) {
        appendUtf8(out, c);
        replaced = true;
      }
    }
    if (replaced)
      i = semicolon;
    else
      out += raw[i];
  }
  return out;
}

// The blank-separated items of a list attribute, one by one.
template <class Visit>
void forEachItem(std::string_view list, Visit visit) {
  size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && isSpace(list[pos])) ++pos;
    const size_t start = pos;
    while (pos < list.size() && !isSpace(list[pos])) ++pos;
    if (pos > start) visit(list.substr(start, pos - start));
  }
}

// "prefix:local" split at its colon; no prefix is "".
std::pair<std::string_view, std::string_view> splitName(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {"", name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

// The namespaces in force at a place in the part. Each namespace is numbered once, so
// that what is decided about an element does not cost the length of its namespace's name.
class Scope {
 public:
  static constexpr int kNone = 0;  // no namespace
  static constexpr int kUndeclared = -1;

  Scope() {
    number("");
    bind("xml", number(kXml));
    compatibility_ = number(kCompatibility);
  }

  int compatibility() const { return compatibility_; }

  int number(std::string_view uri) {
    const auto found = numbers_.find(uri);
    if (found != numbers_.end()) return found->second;
    const int n = static_cast<int>(understood_.size());
    numbers_.emplace(std::string(uri), n);
    bool known = false;
    for (std::string_view u : kUnderstood) known = known || u == uri;
    understood_.push_back(known);
    ignorable_.push_back(0);
    return n;
  }

  void bind(std::string_view prefix, int ns) {
    auto it = bound_.find(prefix);
    if (it == bound_.end()) it = bound_.emplace(std::string(prefix), std::vector<int>()).first;
    it->second.push_back(ns);
    bindings_.push_back(&it->first);
  }

  // The namespace of a prefix ("" for the default one).
  int lookup(std::string_view prefix) const {
    const auto it = bound_.find(prefix);
    if (it != bound_.end() && !it->second.empty()) return it->second.back();
    return prefix.empty() ? kNone : kUndeclared;
  }

  bool understood(int ns) const { return ns >= 0 && understood_[ns]; }
  // Of a namespace declared Ignorable that the engine does not read.
  bool ignored(int ns) const { return ns >= 0 && ignorable_[ns] > 0 && !understood_[ns]; }

  void makeIgnorable(int ns) {
    ++ignorable_[ns];
    ignorables_.push_back(ns);
  }

  void processContent(int ns, std::string_view local) {
    std::string key = processKey(ns, local);
    ++processed_[key];
    processedLog_.push_back(std::move(key));
  }
  bool processesContent(int ns, std::string_view local) const {
    for (std::string_view l : {local, std::string_view("*")}) {
      const auto it = processed_.find(processKey(ns, l));
      if (it != processed_.end() && it->second > 0) return true;
    }
    return false;
  }

  struct Mark {
    size_t bindings, ignorables, processed;
  };
  Mark mark() const { return {bindings_.size(), ignorables_.size(), processedLog_.size()}; }
  void restore(Mark m) {
    for (; bindings_.size() > m.bindings; bindings_.pop_back())
      bound_.find(*bindings_.back())->second.pop_back();
    for (; ignorables_.size() > m.ignorables; ignorables_.pop_back())
      --ignorable_[ignorables_.back()];
    for (; processedLog_.size() > m.processed; processedLog_.pop_back())
      --processed_.find(processedLog_.back())->second;
  }

 private:
  static std::string processKey(int ns, std::string_view local) {
    std::string key = std::to_string(ns);
    key += ':';
    key += local;
    return key;
  }

  int compatibility_ = kNone;
  StringMap<int> numbers_;
  std::vector<bool> understood_;
  std::vector<int> ignorable_;  // how many Ignorable declarations in force name it
  StringMap<std::vector<int>> bound_;
  std::vector<const std::string*> bindings_;  // prefixes bound, in order (keys of bound_)
  std::vector<int> ignorables_;               // namespaces made ignorable, in order
  StringMap<int> processed_;
  std::vector<std::string> processedLog_;
};

// What becomes of an element.
enum class Role : uint8_t {
  kKeep,
  kUnwrap,     // its tags go, its content stays
  kAlternate,  // an AlternateContent: its tags go, its chosen child gives way to its content
  kDrop,       // it goes with its content
};

struct Frame {
  std::string_view name;
  size_t begin;  // of its start tag
  Scope::Mark mark;
  Role role;
  bool chosen;  // of an AlternateContent: a child has been chosen
};

struct Attribute {
  std::string_view name, value;  // the value as written
  size_t begin, end;             // with the blanks before it
};

class Resolver {
 public:
  explicit Resolver(std::string_view text) : text_(text) {}

  // False when the text is not well-formed markup, or nests too deep.
  bool run() {
    while (pos_ < text_.size()) {
      const size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) {
        other(pos_, text_.size());
        break;
      }
      if (lt > pos_) other(pos_, lt);
      const std::string_view rest = text_.substr(lt);
      bool ok = true;
      if (rest.starts_with("<!--"))
        ok = skipPast(lt, "-->");
      else if (rest.starts_with("<![CDATA["))
        ok = skipPast(lt, "]]>");
      else if (rest.starts_with("<?"))
        ok = skipPast(lt, "?>");
      else if (rest.starts_with("<!"))
        return false;  // a document type, which pages do not have
      else if (rest.starts_with("</"))
        ok = endTag(lt);
      else
        ok = startTag(lt);
      if (!ok) return false;
    }
    return frames_.empty();
  }

  bool changed() const { return !cuts_.empty(); }

  std::string result() const {
    std::string out;
    size_t from = 0, kept = text_.size();
    for (const auto& [begin, end] : cuts_) kept -= end - begin;
    out.reserve(kept);
    for (const auto& [begin, end] : cuts_) {
      out.append(text_.substr(from, begin - from));
      from = end;
    }
    out.append(text_.substr(from));
    return out;
  }

 private:
  Frame* parent() { return frames_.empty() ? nullptr : &frames_.back(); }
  bool dropping() const { return !frames_.empty() && frames_.back().role == Role::kDrop; }

  void cut(size_t begin, size_t end) { cuts_.emplace_back(begin, end); }

  // Text, a comment, CDATA or a processing instruction: within an AlternateContent it
  // goes with the element's tags.
  void other(size_t begin, size_t end) {
    if (const Frame* p = parent(); p && p->role == Role::kAlternate) cut(begin, end);
  }

  bool skipPast(size_t begin, std::string_view close) {
    const size_t end = text_.find(close, begin + 2);
    if (end == std::string_view::npos) return false;
    pos_ = end + close.size();
    other(begin, pos_);
    return true;
  }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  std::string_view readName(std::string_view stops) {
    const size_t start = pos_;
    while (pos_ < text_.size() && !isSpace(text_[pos_]) && stops.find(text_[pos_]) == stops.npos)
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // The attributes of the start tag whose name ends at pos_; false when the tag is not
  // well formed. Leaves pos_ past the tag.
  bool readAttributes(bool& empty) {
    attributes_.clear();
    for (;;) {
      const size_t before = pos_;
      skipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '>' || text_.substr(pos_).starts_with("/>")) {
        empty = text_[pos_] == '/';
        pos_ += empty ? 2 : 1;
        return true;
      }
      const std::string_view name = readName("=/>");
      skipSpace();
      if (name.empty() || pos_ >= text_.size() || text_[pos_] != '=') return false;
      ++pos_;
      skipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
      const size_t close = text_.find(text_[pos_], pos_ + 1);
      if (close == std::string_view::npos) return false;
      attributes_.push_back({name, text_.substr(pos_ + 1, close - pos_ - 1), before, close + 1});
      pos_ = close + 1;
    }
  }

  const Attribute* attribute(std::string_view name) const {
    for (const Attribute& a : attributes_)
      if (a.name == name) return &a;
    return nullptr;
  }

  // Declares the namespaces of the start tag, and what its markup-compatibility
  // attributes say.
  void declare() {
    for (const Attribute& a : attributes_) {
      if (a.name == "xmlns")
        scope_.bind("", scope_.number(attributeValue(a.value)));
      else if (a.name.starts_with("xmlns:"))
        scope_.bind(a.name.substr(6), scope_.number(attributeValue(a.value)));
    }
    for (const Attribute& a : attributes_) {
      const auto [prefix, local] = splitName(a.name);
      if (prefix.empty() || prefix == "xmlns" || scope_.lookup(prefix) != scope_.compatibility())
        continue;
      const std::string list = attributeValue(a.value);
      if (local == "Ignorable") {
        forEachItem(list, [&](std::string_view p) {
          if (const int ns = scope_.lookup(p); ns >= 0) scope_.makeIgnorable(ns);
        });
      } else if (local == "ProcessContent") {
        forEachItem(list, [&](std::string_view item) {
          const auto [p, l] = splitName(item);
          if (const int ns = scope_.lookup(p); ns >= 0) scope_.processContent(ns, l);
        });
      }
    }
  }

  // Whether every prefix a Choice requires names a namespace the engine reads.
  bool requirementsMet() const {
    const Attribute* required = attribute("Requires");
    if (!required) return false;
    bool any = false, met = true;
    forEachItem(attributeValue(required->value), [&](std::string_view p) {
      any = true;
      met = met && scope_.understood(scope_.lookup(p));
    });
    return any && met;
  }

  Role decide(std::string_view name) {
    const auto [prefix, local] = splitName(name);
    const int ns = scope_.lookup(prefix);
    const bool compatibility = ns == scope_.compatibility();
    if (Frame* p = parent(); p && p->role == Role::kAlternate) {
      // Only its first Choice that the engine can read, or its Fallback, is read.
      const bool take = compatibility && !p->chosen &&
                        ((local == "Choice" && requirementsMet()) || local == "Fallback");
      p->chosen = p->chosen || take;
      return take ? Role::kUnwrap : Role::kDrop;
    }
    if (compatibility && local == "AlternateContent") return Role::kAlternate;
    if (scope_.ignored(ns)) return scope_.processesContent(ns, local) ? Role::kUnwrap : Role::kDrop;
    for (const Attribute& a : attributes_) {
      const auto [p, l] = splitName(a.name);
      if (!p.empty() && p != "xmlns" && scope_.ignored(scope_.lookup(p))) cut(a.begin, a.end);
    }
    return Role::kKeep;
  }

  bool startTag(size_t begin) {
    pos_ = begin + 1;
    const std::string_view name = readName("/>");
    bool empty = false;
    if (name.empty() || !readAttributes(empty)) return false;
    const Scope::Mark mark = scope_.mark();
    Role role = Role::kDrop;
    if (!dropping()) {
      declare();
      role = decide(name);
      if (role == Role::kUnwrap || role == Role::kAlternate || (role == Role::kDrop && empty))
        cut(begin, pos_);
    }
    if (empty) {
      scope_.restore(mark);
      return true;
    }
    if (frames_.size() >= kMaxNesting) return false;
    frames_.push_back({name, begin, mark, role, false});
    return true;
  }

  bool endTag(size_t begin) {
    pos_ = begin + 2;
    const std::string_view name = readName(">");
    skipSpace();
    if (frames_.empty() || frames_.back().name != name || pos_ >= text_.size() ||
        text_[pos_] != '>')
      return false;
    ++pos_;
    const Frame f = frames_.back();
    frames_.pop_back();
    scope_.restore(f.mark);
    if (f.role == Role::kUnwrap || f.role == Role::kAlternate)
      cut(begin, pos_);
    else if (f.role == Role::kDrop && !dropping())
      cut(f.begin, pos_);
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  Scope scope_;
  std::vector<Frame> frames_;
  std::vector<Attribute> attributes_;            // of the start tag being read
  std::vector<std::pair<size_t, size_t>> cuts_;  // in order, apart
};

bool isUtf16(std::string_view part) {
  if (part.size() < 2) return false;
  const auto a = static_cast<unsigned char>(part[0]), b = static_cast<unsigned char>(part[1]);
  return (a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE);
}

}  // namespace

std::optional<std::string> resolveMarkupCompatibility(std::string_view part) {
  std::string utf8;
  if (isUtf16(part)) {
    // Pages may be written in UTF-16; only one that names markup compatibility is read
    // in UTF-8.
    const bool bigEndian = static_cast<unsigned char>(part[0]) == 0xFE;
    std::string wide;
    for (const char c : kCompatibility) {
      wide += bigEndian ? '\0' : c;
      wide += bigEndian ? c : '\0';
    }
    if (part.find(wide) == std::string_view::npos || !utf16ToUtf8(part, utf8)) return std::nullopt;
    part = utf8;
  }
  if (part.find(kCompatibility) == std::string_view::npos) return std::nullopt;
  Resolver resolver(part);
  if (!resolver.run() || !resolver.changed()) return std::nullopt;
  return resolver.result();
}

}  // namespace paxodor::engine
