/*
 * Executes content streams. display checks that the content resolves to a stream or an array of
 * streams, then run reads objects and collects operands until an operator appears. execOperator
 * finds the operator in the sorted constant table, checks operand counts and kinds, and calls the
 * member handler. Graphics states form a save chain mirrored to the device with pushState and
 * popState. Resource scopes form a parent chain searched innermost first. Work counts drive output
 * flushes and abort polling.
 */
#include "reader/content/content_interpreter.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/tokenizer.h"

namespace paxodor {

namespace {

using CI = ContentInterpreter;

// After this many units of work, run flushes the device output and resets workCount_.
constexpr int kFlushWork = 20000;
// The abort check is called only once more than this many units have passed since the last poll.
constexpr int kAbortPollWork = 10;

// op{} zeroes the name, and strncpy copies at most 3 bytes, so the name always ends in a zero
// byte. kinds is filled with kOperandNone first so positions past the list fail checkArgType. The
// list must not exceed kMaxOperands entries.
ContentOperator row(const char* name, int argCount, std::initializer_list<OperandKind> kinds,
                    ContentOperator::Handler handler) {
  ContentOperator op{};
  std::strncpy(op.name, name, sizeof op.name - 1);
  op.argCount = argCount;
  op.kinds.fill(kOperandNone);
  int i = 0;
  for (OperandKind k : kinds) op.kinds[i++] = k;
  op.handler = handler;
  return op;
}

// An at-most row whose every position takes the same kind.
ContentOperator rowUpTo(const char* name, int maxCount, OperandKind kind,
                        ContentOperator::Handler handler) {
  // A negative argCount marks an at-most row: "SC" becomes -4 with four number kinds.
  ContentOperator op = row(name, -maxCount, {}, handler);
  for (int i = 0; i < maxCount; ++i) op.kinds[i] = kind;
  return op;
}

constexpr OperandKind N = kOperandNumber;

// Sorted by name in byte order: findOperator searches it by halves.
std::array<ContentOperator, 73> buildContentOperatorTable() {
  // The byte order puts '"' (0x22) and '\'' (0x27) before capitals, and capitals before lower
  // case. Any new row must keep this order or findOperator will miss names. "F" and "f" both reach
  // opFill.
  return {{
      row("\"", 3, {N, N, kOperandString}, &CI::opMoveSetShowText),
      row("'", 1, {kOperandString}, &CI::opMoveShowText),
      row("B", 0, {}, &CI::opFillStroke),
      row("B*", 0, {}, &CI::opEOFillStroke),
      row("BDC", 2, {kOperandName, kOperandProps}, &CI::opBeginMarkedContent),
      row("BI", 0, {}, &CI::opBeginImage),
      row("BMC", 1, {kOperandName}, &CI::opBeginMarkedContent),
      row("BT", 0, {}, &CI::opBeginText),
      row("BX", 0, {}, &CI::opBeginIgnoreUndef),
      row("CS", 1, {kOperandName}, &CI::opSetStrokeColorSpace),
      row("DP", 2, {kOperandName, kOperandProps}, &CI::opMarkPoint),
      row("Do", 1, {kOperandName}, &CI::opXObject),
      row("EI", 0, {}, &CI::opEndImage),
      row("EMC", 0, {}, &CI::opEndMarkedContent),
      row("ET", 0, {}, &CI::opEndText),
      row("EX", 0, {}, &CI::opEndIgnoreUndef),
      row("F", 0, {}, &CI::opFill),
      row("G", 1, {N}, &CI::opSetStrokeGray),
      row("ID", 0, {}, &CI::opImageData),
      row("J", 1, {kOperandInt}, &CI::opSetLineCap),
      row("K", 4, {N, N, N, N}, &CI::opSetStrokeCmyk),
      row("M", 1, {N}, &CI::opSetMiterLimit),
      row("MP", 1, {kOperandName}, &CI::opMarkPoint),
      row("Q", 0, {}, &CI::opRestore),
      row("RG", 3, {N, N, N}, &CI::opSetStrokeRgb),
      row("S", 0, {}, &CI::opStroke),
      rowUpTo("SC", 4, N, &CI::opSetStrokeColor),
      rowUpTo("SCN", kMaxOperands, kOperandColorComp, &CI::opSetStrokeColorN),
      row("T*", 0, {}, &CI::opTextNextLine),
      row("TD", 2, {N, N}, &CI::opTextMoveSet),
      row("TJ", 1, {kOperandArray}, &CI::opShowSpaceText),
      row("TL", 1, {N}, &CI::opSetTextLeading),
      row("Tc", 1, {N}, &CI::opSetCharSpacing),
      row("Td", 2, {N, N}, &CI::opTextMove),
      row("Tf", 2, {kOperandName, N}, &CI::opSetFont),
      row("Tj", 1, {kOperandString}, &CI::opShowText),
      row("Tm", 6, {N, N, N, N, N, N}, &CI::opSetTextMatrix),
      row("Tr", 1, {kOperandInt}, &CI::opSetTextRender),
      row("Ts", 1, {N}, &CI::opSetTextRise),
      row("Tw", 1, {N}, &CI::opSetWordSpacing),
      row("Tz", 1, {N}, &CI::opSetHorizScaling),
      row("W", 0, {}, &CI::opClip),
      row("W*", 0, {}, &CI::opEOClip),
      row("b", 0, {}, &CI::opCloseFillStroke),
      row("b*", 0, {}, &CI::opCloseEOFillStroke),
      row("c", 6, {N, N, N, N, N, N}, &CI::opCurveTo),
      row("cm", 6, {N, N, N, N, N, N}, &CI::opConcat),
      row("cs", 1, {kOperandName}, &CI::opSetFillColorSpace),
      row("d", 2, {kOperandArray, N}, &CI::opSetDash),
      row("d0", 2, {N, N}, &CI::opSetCharWidth),
      row("d1", 6, {N, N, N, N, N, N}, &CI::opSetCacheDevice),
      row("f", 0, {}, &CI::opFill),
      row("f*", 0, {}, &CI::opEOFill),
      row("g", 1, {N}, &CI::opSetFillGray),
      row("gs", 1, {kOperandName}, &CI::opSetExtGState),
      row("h", 0, {}, &CI::opClosePath),
      row("i", 1, {N}, &CI::opSetFlatness),
      row("j", 1, {kOperandInt}, &CI::opSetLineJoin),
      row("k", 4, {N, N, N, N}, &CI::opSetFillCmyk),
      row("l", 2, {N, N}, &CI::opLineTo),
      row("m", 2, {N, N}, &CI::opMoveTo),
      row("n", 0, {}, &CI::opEndPath),
      row("q", 0, {}, &CI::opSave),
      row("re", 4, {N, N, N, N}, &CI::opRectangle),
      row("rg", 3, {N, N, N}, &CI::opSetFillRgb),
      row("ri", 1, {kOperandName}, &CI::opSetRenderingIntent),
      row("s", 0, {}, &CI::opCloseStroke),
      rowUpTo("sc", 4, N, &CI::opSetFillColor),
      rowUpTo("scn", kMaxOperands, kOperandColorComp, &CI::opSetFillColorN),
      row("sh", 1, {kOperandName}, &CI::opShFill),
      row("v", 4, {N, N, N, N}, &CI::opCurveTo1),
      row("w", 1, {N}, &CI::opSetLineWidth),
      row("y", 4, {N, N, N, N}, &CI::opCurveTo2),
  }};
}

// Built before main runs and read-only afterwards.
const std::array<ContentOperator, 73> kOperatorTable = buildContentOperatorTable();

int compareNames(const char* a, const char* b) {
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// Used only by run's operator tracing when printOperators_ is on.
void printObject(const PdfObject& object) { object.print(stdout); }

}  // namespace

// ---- Resource scopes ----

ResourceScope::ResourceScope(PdfDict* resources, ResourceScope* parent) : parent_(parent) {
  // With null resources every entry stays null, so find skips this scope and goes on to the
  // parent.
  if (!resources) return;
  // The key order must match the Entry enum, because entries_ is indexed by it.
  static constexpr const char* kKeys[kEntryCount] = {"XObject", "ColorSpace", "Pattern",
                                                     "Shading", "ExtGState",  "Properties"};
  // Font is read raw, unlike the six other entries, which are resolved through lookup.
  resources->lookupRaw("Font", &fontEntry_);
  for (int i = 0; i < kEntryCount; ++i) resources->lookup(kKeys[i], &entries_[i]);
}

// Walks from this scope to the outermost one. Scopes whose entry is not a dictionary are skipped.
// raw chooses lookupRaw, which keeps references as written, instead of lookup.
bool ResourceScope::find(Entry entry, const char* name, bool raw, PdfObject* out) const {
  for (const ResourceScope* scope = this; scope; scope = scope->parent_) {
    const PdfObject& dict = scope->entries_[entry];
    if (!dict.isDict()) continue;
    if (raw)
      dict.dict()->lookupRaw(name, out);
    else
      dict.dict()->lookup(name, out);
    // A name that maps to null in an inner scope does not hide an outer scope's value.
    if (!out->isNull()) return true;
  }
  // out is set to null here even when no scope had a dictionary at all.
  out->setNull();
  return false;
}

bool ResourceScope::findXObject(const char* name, PdfObject* out) const {
  if (find(kXObject, name, false, out)) return true;
  reportError(kErrSyntaxError, -1, "XObject '{0:s}' is unknown", name);
  return false;
}

bool ResourceScope::findXObjectRef(const char* name, PdfObject* out) const {
  // Kept raw so the caller gets the reference as written, not the stream it points to.
  if (find(kXObject, name, true, out)) return true;
  reportError(kErrSyntaxError, -1, "XObject '{0:s}' is unknown", name);
  return false;
}

void ResourceScope::findColorSpace(const char* name, PdfObject* out) const {
  // No report is made here; an unknown name just leaves out null.
  find(kColorSpace, name, false, out);
}

bool ResourceScope::findExtGState(const char* name, PdfObject* out) const {
  if (find(kExtGState, name, false, out)) return true;
  reportError(kErrSyntaxError, -1, "ExtGState '{0:s}' is unknown", name);
  return false;
}

bool ResourceScope::findProperties(const char* name, PdfObject* out) const {
  // Properties are looked up raw, like the XObject reference.
  if (find(kProperties, name, true, out)) return true;
  reportError(kErrSyntaxError, -1, "Properties '{0:s}' is unknown", name);
  return false;
}

bool ResourceScope::findPatternObject(const char* name, PdfObject* out) const {
  if (find(kPattern, name, false, out)) return true;
  reportError(kErrSyntaxError, -1, "Unknown pattern '{0:s}'", name);
  return false;
}

bool ResourceScope::findShadingObject(const char* name, PdfObject* out) const {
  if (find(kShading, name, false, out)) return true;
  reportError(kErrSyntaxError, -1, "Unknown shading '{0:s}'", name);
  return false;
}

// ---- The interpreter ----

ContentInterpreter::ContentInterpreter(PdfDocument* document, CrossRefResolver* xref,
                                       PageDevice* device, std::unique_ptr<GraphicsState> state,
                                       PdfDict* resources)
    : document_(document), xref_(xref), device_(device), state_(state.release()) {
  // Taken from the initial matrix before any cm operator changes it.
  baseMatrix_ = state_->ctm;
  // The page resources become the outermost scope; null gives a scope with no entries.
  pushResources(resources);
}

// Unwinds every saved state, then deletes the bottom one, and pops all scopes. The device is not
// told about these pops.
ContentInterpreter::~ContentInterpreter() {
  while (state_->hasSaved()) state_ = state_->restore();
  delete state_;
  while (resources_) popResources();
}

const ContentOperator* ContentInterpreter::findOperator(const char* name) {
  // lo and hi are exclusive bounds. A match sets both to mid, which ends the loop with cmp == 0.
  // Without a match, the last comparison is non-zero and the result is null.
  int lo = -1, hi = static_cast<int>(kOperatorTable.size());
  int cmp = 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    cmp = compareNames(kOperatorTable[mid].name, name);
    if (cmp < 0)
      lo = mid;
    else if (cmp > 0)
      hi = mid;
    else
      lo = hi = mid;
  }
  return cmp == 0 ? &kOperatorTable[lo] : nullptr;
}

bool ContentInterpreter::checkArgType(const PdfObject& arg, OperandKind kind) {
  switch (kind) {
    case kOperandBool:
      return arg.isBool();
    case kOperandInt:
      return arg.isInt();
    case kOperandNumber:
      return arg.isNum();
    case kOperandString:
      return arg.isString();
    case kOperandName:
      return arg.isName();
    case kOperandArray:
      return arg.isArray();
    case kOperandProps:
      // Props accepts a name as well as an inline dictionary. ColorComp also takes names, which
      // scn uses for pattern names.
      return arg.isDict() || arg.isName();
    case kOperandColorComp:
      return arg.isNum() || arg.isName();
    case kOperandNone:
      return false;
  }
  return false;
}

int64_t ContentInterpreter::streamPosition() const {
  // -1 means no position is known: there is no parser, or no current stream.
  if (!parser_) return -1;
  PdfStream* stream = parser_->tokenizer()->currentStream();
  return stream ? stream->tell() : -1;
}

void ContentInterpreter::execOperator(const PdfObject& command, PdfObject* args, int count) {
  const char* name = command.command();
  const ContentOperator* op = findOperator(name);
  if (!op) {
    // Inside BX/EX (compatDepth_ > 0), unknown operators are dropped without a report.
    if (compatDepth_ == 0)
      reportError(kErrSyntaxError, streamPosition(), "Unknown operator '{0:s}'", name);
    return;
  }
  if (op->argCount >= 0) {
    if (count < op->argCount) {
      reportError(kErrSyntaxError, streamPosition(), "Too few ({0:d}) args to '{1:s}' operator",
                  count, name);
      return;
    }
    // Exact-count operators use the last argCount operands. For "1 2 3 m", args moves forward by
    // one so m sees 2 and 3, and the extra leading operand is ignored.
    args += count - op->argCount;
    count = op->argCount;
  } else if (count > -op->argCount) {
    reportError(kErrSyntaxError, streamPosition(), "Too many ({0:d}) args to '{1:s}' operator",
                count, name);
    return;
  }
  // The first operand of the wrong kind cancels the whole operator.
  for (int i = 0; i < count; ++i) {
    if (!checkArgType(args[i], op->kinds[i])) {
      reportError(kErrSyntaxError, streamPosition(),
                  "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", i, name,
                  args[i].typeName());
      return;
    }
  }
  (this->*op->handler)(args, count);
}

void ContentInterpreter::releaseOperands(PdfObject* args, int count) {
  for (int i = 0; i < count; ++i) args[i].release();
}

void ContentInterpreter::run(bool topLevel) {
  // Without a parser, which display sets, there is nothing to read.
  if (!parser_) return;
  PdfObject args[kMaxOperands];
  int count = 0;
  // Both counters start at 1, and lastPoll starts at 0. With no addWork, pollWork_ reaches 11
  // after ten operators, and 11 - 0 > 10 triggers the first poll.
  workCount_ = 1;
  // Polls count all work since the last poll, whatever the flushes reset.
  pollWork_ = 1;
  int64_t lastPoll = 0;
  PdfObject object;
  for (;;) {
    parser_->readObject(&object);
    if (object.isEndOfFile()) break;
    if (object.isCommand()) {
      if (printOperators_) {
        printObject(object);
        for (int i = 0; i < count; ++i) {
          std::fputc(' ', stdout);
          printObject(args[i]);
        }
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }
      execOperator(object, args, count);
      // Both the operator and its operands are released after each operator, so operands never
      // carry over to the next one.
      object.release();
      releaseOperands(args, count);
      count = 0;
      ++pollWork_;
      // workCount_ can also grow through addWork, so it may jump past kFlushWork rather than land
      // on it.
      if (++workCount_ >= kFlushWork) {
        device_->flushOutput();
        workCount_ = 0;
      }
      if (abortCheck_ && pollWork_ - lastPoll > kAbortPollWork) {
        if (abortCheck_(abortData_)) break;
        lastPoll = pollWork_;
      }
    } else if (count < kMaxOperands) {
      args[count++] = std::move(object);
    } else {
      reportError(kErrSyntaxError, streamPosition(), "Too many args in content stream");
      if (printOperators_) {
        std::fputs("throwing away arg: ", stdout);
        printObject(object);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }
      object.release();
    }
  }
  // Operands left at the end with no operator are reported and released.
  if (count > 0) {
    reportError(kErrSyntaxError, streamPosition(), "Leftover args in content stream");
    if (printOperators_) {
      std::printf("%d leftovers:", count);
      for (int i = 0; i < count; ++i) {
        std::fputc(' ', stdout);
        printObject(args[i]);
      }
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    releaseOperands(args, count);
  }
  // The final flush happens only at top level, and is skipped when the last operator had just
  // flushed and reset workCount_ to 0.
  if (topLevel && workCount_ > 0) device_->flushOutput();
}

void ContentInterpreter::display(const PdfObject& content, bool topLevel) {
  PdfObject resolved;
  content.resolve(xref_, &resolved, 0);
  // One non-stream element rejects the whole array, and nothing is drawn.
  if (resolved.isArray()) {
    for (int i = 0; i < resolved.array()->length(); ++i) {
      PdfObject element;
      resolved.array()->get(i, &element);
      if (!element.isStream()) {
        reportError(kErrSyntaxError, -1, "Weird page contents");
        return;
      }
    }
  } else if (!resolved.isStream()) {
    reportError(kErrSyntaxError, -1, "Weird page contents");
    return;
  }
  // The tokenizer reads the resolved stream or array as one input.
  ObjectParser parser(xref_, std::make_unique<Tokenizer>(xref_, resolved), false);
  // parser is local, so parser_ must be cleared after run; streamPosition then returns -1.
  parser_ = &parser;
  run(topLevel);
  parser_ = nullptr;
}

void ContentInterpreter::saveState() {
  // The device receives the state that is about to be saved before the copy becomes current.
  device_->pushState(state_);
  state_ = state_->save();
  ++saveDepth_;
}

void ContentInterpreter::restoreState() {
  // saveDepth_ drops only when there is a saved state to return to, so it never goes below the
  // number of saves.
  if (state_->hasSaved()) --saveDepth_;
  state_ = state_->restore();
  device_->popState(state_);
}

// The caller keeps the returned state and must hand it to restoreStateSnapshot. Until then the
// copy is current and the returned state is not part of its save chain.
GraphicsState* ContentInterpreter::saveStateSnapshot() {
  device_->pushState(state_);
  GraphicsState* previous = state_;
  state_ = state_->copy(true);
  return previous;
}

void ContentInterpreter::restoreStateSnapshot(GraphicsState* snapshot) {
  while (state_->hasSaved()) restoreState();
  delete state_;
  state_ = snapshot;
  device_->popState(state_);
}

void ContentInterpreter::pushResources(PdfDict* resources) {
  // The new scope links to the current one as its parent. Every push needs a matching
  // popResources, or the destructor pops what remains.
  resources_ = new ResourceScope(resources, resources_);
}

void ContentInterpreter::popResources() {
  // The parent is read before delete, because the scope does not own it.
  ResourceScope* parent = resources_->parent();
  delete resources_;
  resources_ = parent;
}

}  // namespace paxodor
