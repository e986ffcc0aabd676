/*
 * Type 4 PostScript-calculator functions: the constructor tokenizes the braced program with
 * nextToken and compiles it through parseCode into the flat array code_, and execute interprets
 * that array over a PsStack. Numbers become push entries and operators become numbered entries;
 * each block ends in a return entry, and an if or ifelse takes a three-slot header: the operator,
 * the else-block position and the position after the whole construct, followed by the then-block.
 * evaluate pushes the inputs as reals, runs from position 0, pops the outputs into out in reverse
 * and keeps the last result in cache_. Compile errors leave ok_ false; run-time errors are
 * reported and the failing stack operation does nothing.
 */
#include "reader/content/ps_function.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

// Sorted by byte comparison: the position is the operator number.
constexpr const char* kOperatorNames[] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};
// Equals the number of names; enum values 0 to 39 line up with kOperatorNames, so lookup position
// and operator number agree.
constexpr int kOperatorCount = 40;

enum Operator : int32_t {
  kOpAbs,
  kOpAdd,
  kOpAnd,
  kOpAtan,
  kOpBitshift,
  kOpCeiling,
  kOpCopy,
  kOpCos,
  kOpCvi,
  kOpCvr,
  kOpDiv,
  kOpDup,
  kOpEq,
  kOpExch,
  kOpExp,
  kOpFalse,
  kOpFloor,
  kOpGe,
  kOpGt,
  kOpIdiv,
  kOpIndex,
  kOpLe,
  kOpLn,
  kOpLog,
  kOpLt,
  kOpMod,
  kOpMul,
  kOpNe,
  kOpNeg,
  kOpNot,
  kOpOr,
  kOpPop,
  kOpRoll,
  kOpRound,
  kOpSin,
  kOpSqrt,
  kOpSub,
  kOpTrue,
  kOpTruncate,
  kOpXor,
  // If, ifelse and return come after the named operators, so name lookup can never produce them;
  // only block parsing stores them.
  kOpIf,
  kOpIfElse,
  kOpReturn
};

// Only reports; callers must return or carry on themselves.
void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// Integer arithmetic of the language wraps around at 32 bits.
int32_t wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }

// A real truncated to an integer, limited to the 32-bit range (NaN gives 0).
int32_t toInt(double x) {
  // NaN is the only value unequal to itself; saturation below means 3e9 gives 2147483647, and
  // other values truncate toward zero, so -2.7 gives -2.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// Used for the first character and every following one, so a number token is a run of digits, '.'
// and '-'.
bool isNumberStart(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

}  // namespace

// ---- stack

bool PsStack::checkOverflow(int n) {
  // n is 1 or a count copy has already checked to be non-negative, so the sum cannot go below
  // depth_.
  if (depth_ + n > kSize) {
    syntaxError("Stack overflow in PostScript function");
    return false;
  }
  return true;
}

bool PsStack::checkUnderflow() {
  if (depth_ == 0) {
    syntaxError("Stack underflow in PostScript function");
    return false;
  }
  return true;
}

// Looks only at the top entry; callers must check underflow first, as the pop methods do.
bool PsStack::checkType(Kind kind1, Kind kind2) {
  const Kind k = entries_[depth_ - 1].kind;
  if (k != kind1 && k != kind2) {
    syntaxError("Type mismatch in PostScript function");
    return false;
  }
  return true;
}

void PsStack::pushBool(bool b) {
  if (!checkOverflow(1)) return;
  entries_[depth_].kind = kBool;
  entries_[depth_++].b = b;
}

void PsStack::pushInt(int32_t i) {
  if (!checkOverflow(1)) return;
  entries_[depth_].kind = kInt;
  entries_[depth_++].i = i;
}

void PsStack::pushReal(double x) {
  if (!checkOverflow(1)) return;
  entries_[depth_].kind = kReal;
  entries_[depth_++].r = x;
}

bool PsStack::popBool() {
  // On an empty stack or wrong type nothing is removed and false is returned, so the offending
  // entry stays on the stack.
  if (!checkUnderflow() || !checkType(kBool, kBool)) return false;
  return entries_[--depth_].b;
}

int32_t PsStack::popInt() {
  if (!checkUnderflow() || !checkType(kInt, kInt)) return 0;
  return entries_[--depth_].i;
}

double PsStack::popNum() {
  // Accepts int or real and hands both back as a double; errors return 0.0 without popping.
  if (!checkUnderflow() || !checkType(kInt, kReal)) return 0.0;
  const Entry& e = entries_[--depth_];
  return e.kind == kInt ? e.i : e.r;
}

// Duplicates the top n entries above them: [a b c] with n 2 becomes [a b c b c]; n 0 changes
// nothing.
void PsStack::copy(int n) {
  if (n < 0 || n > depth_) {
    syntaxError("Stack underflow in PostScript function");
    return;
  }
  if (!checkOverflow(n)) return;
  std::copy_n(entries_.begin() + (depth_ - n), n, entries_.begin() + depth_);
  depth_ += n;
}

// n entries roll by j: [a b c] with n 3, j 1 becomes [c a b], and j -1 normalizes to 2, giving [b
// c a]. Too few entries or an out-of-range n leave the stack unchanged without a report.
void PsStack::roll(int n, int j) {
  if (n <= 0 || n > kSize) return;
  j %= n;
  if (j < 0) j += n;
  if (j == 0 || depth_ < n) return;
  auto end = entries_.begin() + depth_;
  std::rotate(end - n, end - j, end);
}

// Pushes a copy of the entry i below the top, so i 0 duplicates the top; the overflow check comes
// first because the copy needs one free slot.
void PsStack::index(int i) {
  if (!checkOverflow(1)) return;
  if (i < 0 || i >= depth_) {
    syntaxError("Stack underflow in PostScript function");
    return;
  }
  entries_[depth_] = entries_[depth_ - 1 - i];
  ++depth_;
}

void PsStack::pop() {
  if (checkUnderflow()) --depth_;
}

// ---- function

PostScriptFunction::PostScriptFunction(const PdfObject* object, PdfDict* dict) {
  // Domain and range come first, since evaluate needs m_, n_ and the range limits.
  if (!readDomainAndRange(dict)) return;
  if (!hasRange_) {
    syntaxError("Type 4 function is missing range");
    return;
  }
  if (!object->isStream()) {
    syntaxError("Type 4 function isn't a stream");
    return;
  }
  PdfStream* stream = object->stream();
  // Reading starts at the beginning of the stream, and the stream is closed whether parsing
  // succeeded or not.
  stream->rewind();
  std::string token;
  bool parsed = false;
  if (!nextToken(stream, &token) || token != "{") {
    syntaxError("Expected '{' at start of PostScript function");
  } else {
    int position = 0;
    // The outermost block compiles from position 0 with nesting 0, which is where evaluate starts
    // running; anything after its closing brace is never read.
    parsed = parseCode(stream, &position, 0);
  }
  stream->close();
  if (!parsed) return;
  // Runs only once code_ is complete, so the first evaluation at the domain minima fills cache_.
  primeCache();
  ok_ = true;
}

std::unique_ptr<PdfFunction> PostScriptFunction::clone() const {
  return std::unique_ptr<PdfFunction>(new PostScriptFunction(*this));
}

// Skips whitespace and % comments up to the end of the line; returns false at end of stream.
// Braces are one-character tokens; a number-start character collects the run of number characters,
// and any other character collects the letters and digits after it.
bool PostScriptFunction::nextToken(PdfStream* stream, std::string* token) {
  int c;
  for (;;) {
    c = stream->getChar();
    if (c < 0) return false;
    if (c == '%') {
      while ((c = stream->getChar()) >= 0 && c != '\n' && c != '\r') {
      }
      if (c < 0) return false;
    } else if (!std::isspace(c)) {
      break;
    }
  }
  token->assign(1, static_cast<char>(c));
  if (c == '{' || c == '}') return true;
  if (isNumberStart(c)) {
    while ((c = stream->lookChar()) >= 0 && isNumberStart(c)) {
      *token += static_cast<char>(stream->getChar());
    }
  } else {
    while ((c = stream->lookChar()) >= 0 && std::isalnum(c)) {
      *token += static_cast<char>(stream->getChar());
    }
  }
  return true;
}

bool PostScriptFunction::store(int position, Code code) {
  // kMaxCode bounds the compiled program however the stream is written.
  if (position >= kMaxCode) {
    syntaxError("PostScript function is too long");
    return false;
  }
  // Grows in steps of 64 entries; the filler slots keep default values until written.
  if (position >= static_cast<int>(code_.size())) code_.resize(static_cast<size_t>(position) + 64);
  code_[position] = code;
  return true;
}

// Compiles tokens into code_ from *position until the matching "}", which becomes a return entry;
// *position ends just past it. Nested braces recurse with nesting + 1, bounded by kMaxNesting,
// which also bounds the recursion depth of execute.
bool PostScriptFunction::parseCode(PdfStream* stream, int* position, int nesting) {
  if (nesting > kMaxNesting) {
    syntaxError("PostScript function nested too deeply");
    return false;
  }
  std::string token;
  for (;;) {
    if (!nextToken(stream, &token)) {
      syntaxError("Unexpected end of PostScript function stream");
      return false;
    }
    Code code{};
    if (isNumberStart(static_cast<unsigned char>(token[0]))) {
      // A '.' makes a real; otherwise the value is read as an integer and clamped, so 3000000000
      // becomes 2147483647.
      if (token.find('.') != std::string::npos) {
        code.kind = kCodeReal;
        code.r = std::strtod(token.c_str(), nullptr);
      } else {
        code.kind = kCodeInt;
        const long long v = std::strtoll(token.c_str(), nullptr, 10);
        code.i = static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
      }
      if (!store(*position, code)) return false;
      ++*position;
    } else if (token == "{") {
      const int op = *position;
      int elsePosition = -1;
      *position = op + 3;
      if (!parseCode(stream, position, nesting + 1)) return false;
      if (!nextToken(stream, &token)) {
        syntaxError("Unexpected end of PostScript function stream");
        return false;
      }
      if (token == "{") {
        elsePosition = *position;
        if (!parseCode(stream, position, nesting + 1)) return false;
        if (!nextToken(stream, &token)) {
          syntaxError("Unexpected end of PostScript function stream");
          return false;
        }
      }
      Code end{};
      end.kind = kCodeBlock;
      // The position after the last block, where execution continues once the chosen block
      // returns.
      end.position = *position;
      if (token == "if") {
        if (elsePosition >= 0) {
          syntaxError("Got 'if' operator with two blocks in PostScript function");
          return false;
        }
        code.kind = kCodeOp;
        code.op = kOpIf;
        // For if, the else slot at op + 1 is never written; execute reads only op + 2.
        if (!store(op, code) || !store(op + 2, end)) return false;
      } else if (token == "ifelse") {
        if (elsePosition < 0) {
          syntaxError("Got 'ifelse' operator with one block in PostScript function");
          return false;
        }
        code.kind = kCodeOp;
        code.op = kOpIfElse;
        Code other{};
        other.kind = kCodeBlock;
        other.position = elsePosition;
        if (!store(op, code) || !store(op + 1, other) || !store(op + 2, end)) return false;
      } else {
        syntaxError("Expected if/ifelse operator in PostScript function");
        return false;
      }
    } else if (token == "}") {
      code.kind = kCodeOp;
      code.op = kOpReturn;
      if (!store(*position, code)) return false;
      ++*position;
      return true;
    } else {
      // Binary search over the sorted names; a token that sorts between two names finds a
      // different name and is rejected by the equality check.
      auto found = std::lower_bound(
          std::begin(kOperatorNames), std::end(kOperatorNames), token,
          [](const char* name, const std::string& t) { return std::strcmp(name, t.c_str()) < 0; });
      if (found == std::end(kOperatorNames) || token != *found) {
        reportError(kErrSyntaxError, -1, "Unknown operator '{0:t}' in PostScript function", token);
        return false;
      }
      code.kind = kCodeOp;
      code.op = static_cast<int32_t>(found - std::begin(kOperatorNames));
      if (!store(*position, code)) return false;
      ++*position;
    }
  }
}

void PostScriptFunction::evaluate(const double* in, double* out) {
  // A repeated input returns the stored outputs without running the program.
  if (cache_.find(in, m_, out, n_)) return;
  PsStack stack;
  // Each call starts from an empty stack, so nothing carries over between evaluations.
  for (int j = 0; j < m_; ++j) stack.pushReal(in[j]);
  execute(&stack, 0);
  // The top of the stack is the last output: a final stack [r g b] gives out[0] = r, out[1] = g,
  // out[2] = b. Missing values pop as 0 with an error report.
  for (int i = n_ - 1; i >= 0; --i) out[i] = clipToRange(i, stack.popNum());
  cache_.store(in, m_, out, n_);
}

// Runs code_ from p until a return entry or the end of the array; nested blocks run through
// recursive calls.
void PostScriptFunction::execute(PsStack* stack, int p) {
  const int size = static_cast<int>(code_.size());
  while (p >= 0 && p < size) {
    const Code& code = code_[p];
    if (code.kind == kCodeInt) {
      stack->pushInt(code.i);
      ++p;
      continue;
    }
    if (code.kind == kCodeReal) {
      stack->pushReal(code.r);
      ++p;
      continue;
    }
    if (code.kind != kCodeOp) {
      syntaxError("Internal: bad object in PostScript function code");
      return;
    }
    // From here p points one past the operator, that is at the else slot of an if or ifelse
    // header.
    ++p;
    int32_t i1, i2;
    double r1, r2;
    bool b1, b2;
    switch (code.op) {
      case kOpIf:
        // Guards the read of the end slot at p + 1; the then-block starts at p + 2.
        if (p + 1 >= size) return;
        if (stack->popBool()) execute(stack, p + 2);
        p = code_[p + 1].position;
        break;
      case kOpIfElse:
        if (p + 1 >= size) return;
        if (stack->popBool()) {
          execute(stack, p + 2);
        } else {
          execute(stack, code_[p].position);
        }
        p = code_[p + 1].position;
        break;
      case kOpReturn:
        return;
      case kOpAbs:
        if (stack->topIsInt()) {
          i1 = stack->popInt();
          // The int minimum has no positive counterpart and wraps back to -2147483648.
          stack->pushInt(i1 < 0 ? wrap(-int64_t{i1}) : i1);
        } else {
          stack->pushReal(std::fabs(stack->popNum()));
        }
        break;
      case kOpAdd:
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          stack->pushInt(wrap(int64_t{i1} + i2));
        } else {
          r2 = stack->popNum();
          r1 = stack->popNum();
          stack->pushReal(r1 + r2);
        }
        break;
      case kOpAnd:
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          stack->pushInt(i1 & i2);
        } else {
          b2 = stack->popBool();
          b1 = stack->popBool();
          stack->pushBool(b1 && b2);
        }
        break;
      case kOpAtan: {
        r2 = stack->popNum();
        r1 = stack->popNum();
        // Arguments are num then den and the result is in degrees within [0, 360): 1 0 gives 90,
        // and -1 0 gives -90, moved to 270.
        double angle = std::atan2(r1, r2) / kRadiansPerDegree;
        if (angle < 0) angle += 360;
        stack->pushReal(angle);
        break;
      }
      case kOpBitshift: {
        i2 = stack->popInt();
        i1 = stack->popInt();
        // Shifts act on the unsigned bits, so a right shift brings in zeros: -8 -1 gives
        // 2147483644. Counts of 32 or more in either direction give 0.
        const uint32_t bits = static_cast<uint32_t>(i1);
        uint32_t shifted = bits;
        if (i2 > 0) shifted = i2 < 32 ? bits << i2 : 0;
        if (i2 < 0) shifted = i2 > -32 ? bits >> -i2 : 0;
        stack->pushInt(static_cast<int32_t>(shifted));
        break;
      }
      case kOpCeiling:
        // An int is left as it is; a real stays a real.
        if (!stack->topIsInt()) stack->pushReal(std::ceil(stack->popNum()));
        break;
      case kOpCopy:
        // A non-int count pops as 0 and copies nothing.
        stack->copy(stack->popInt());
        break;
      case kOpCos:
        stack->pushReal(std::cos(stack->popNum() * kRadiansPerDegree));
        break;
      case kOpCvi:
        // A real becomes an int through toInt; an int is left as it is.
        if (!stack->topIsInt()) stack->pushInt(toInt(stack->popNum()));
        break;
      case kOpCvr:
        if (!stack->topIsReal()) stack->pushReal(stack->popNum());
        break;
      case kOpDiv:
        r2 = stack->popNum();
        r1 = stack->popNum();
        // Always real: 1 2 gives 0.5, and a zero divisor follows floating-point rules.
        stack->pushReal(r1 / r2);
        break;
      case kOpDup:
        stack->copy(1);
        break;
      case kOpEq:
      case kOpNe: {
        bool equal;
        // Two ints compare as ints, mixed numbers as doubles, anything else as booleans.
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          equal = i1 == i2;
        } else if (stack->topTwoAreNums()) {
          r2 = stack->popNum();
          r1 = stack->popNum();
          equal = r1 == r2;
        } else {
          b2 = stack->popBool();
          b1 = stack->popBool();
          equal = b1 == b2;
        }
        stack->pushBool(code.op == kOpEq ? equal : !equal);
        break;
      }
      case kOpExch:
        // Rolling the top two by one swaps them.
        stack->roll(2, 1);
        break;
      case kOpExp:
        r2 = stack->popNum();
        r1 = stack->popNum();
        stack->pushReal(std::pow(r1, r2));
        break;
      case kOpFalse:
        stack->pushBool(false);
        break;
      case kOpFloor:
        if (!stack->topIsInt()) stack->pushReal(std::floor(stack->popNum()));
        break;
      case kOpGe:
      case kOpGt:
      case kOpLe:
      case kOpLt: {
        int order;  // -1, 0 or 1 as a compares with b; 2 when unordered (NaN)
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          order = i1 < i2 ? -1 : i1 > i2 ? 1 : 0;
        } else {
          r2 = stack->popNum();
          r1 = stack->popNum();
          order = r1 < r2 ? -1 : r1 > r2 ? 1 : r1 == r2 ? 0 : 2;
        }
        bool result = false;
        // The unordered case 2 makes all four comparisons false.
        if (code.op == kOpGe) result = order == 0 || order == 1;
        if (code.op == kOpGt) result = order == 1;
        if (code.op == kOpLe) result = order == 0 || order == -1;
        if (code.op == kOpLt) result = order == -1;
        stack->pushBool(result);
        break;
      }
      case kOpIdiv:
      case kOpMod:
        i2 = stack->popInt();
        i1 = stack->popInt();
        // A zero divisor yields 0; the one overflowing quotient wraps.
        if (i2 == 0) {
          stack->pushInt(0);
        } else if (code.op == kOpIdiv) {
          stack->pushInt(wrap(int64_t{i1} / i2));
        } else {
          // The 64-bit remainder avoids the one 32-bit case that overflows; the sign follows the
          // dividend, so -7 3 gives -1.
          stack->pushInt(static_cast<int32_t>(int64_t{i1} % i2));
        }
        break;
      case kOpIndex:
        stack->index(stack->popInt());
        break;
      case kOpLn:
        // Natural logarithm; log below is base 10.
        stack->pushReal(std::log(stack->popNum()));
        break;
      case kOpLog:
        stack->pushReal(std::log10(stack->popNum()));
        break;
      case kOpMul:
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          stack->pushInt(wrap(int64_t{i1} * i2));
        } else {
          r2 = stack->popNum();
          r1 = stack->popNum();
          stack->pushReal(r1 * r2);
        }
        break;
      case kOpNeg:
        if (stack->topIsInt()) {
          stack->pushInt(wrap(-int64_t{stack->popInt()}));
        } else {
          stack->pushReal(-stack->popNum());
        }
        break;
      case kOpNot:
        if (stack->topIsInt()) {
          // Ints take a bitwise complement, booleans a logical not.
          stack->pushInt(~stack->popInt());
        } else {
          stack->pushBool(!stack->popBool());
        }
        break;
      case kOpOr:
      case kOpXor:
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          stack->pushInt(code.op == kOpOr ? (i1 | i2) : (i1 ^ i2));
        } else {
          b2 = stack->popBool();
          b1 = stack->popBool();
          stack->pushBool(code.op == kOpOr ? (b1 || b2) : (b1 != b2));
        }
        break;
      case kOpPop:
        stack->pop();
        break;
      case kOpRoll:
        i2 = stack->popInt();
        // Operands are n then j, so j is popped first.
        i1 = stack->popInt();
        stack->roll(i1, i2);
        break;
      case kOpRound:
        if (!stack->topIsInt()) {
          r1 = stack->popNum();
          // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
          stack->pushReal(r1 >= 0 ? std::floor(r1 + 0.5) : std::ceil(r1 - 0.5));
        }
        break;
      case kOpSin:
        // Angles are in degrees, as for cos.
        stack->pushReal(std::sin(stack->popNum() * kRadiansPerDegree));
        break;
      case kOpSqrt:
        stack->pushReal(std::sqrt(stack->popNum()));
        break;
      case kOpSub:
        if (stack->topTwoAreInts()) {
          i2 = stack->popInt();
          i1 = stack->popInt();
          stack->pushInt(wrap(int64_t{i1} - i2));
        } else {
          r2 = stack->popNum();
          r1 = stack->popNum();
          stack->pushReal(r1 - r2);
        }
        break;
      case kOpTrue:
        stack->pushBool(true);
        break;
      case kOpTruncate:
        if (!stack->topIsInt()) {
          r1 = stack->popNum();
          // Drops the fraction toward zero while keeping a real: -2.7 gives -2.0.
          stack->pushReal(r1 >= 0 ? std::floor(r1) : std::ceil(r1));
        }
        break;
      default:
        syntaxError("Internal: bad object in PostScript function code");
        return;
    }
  }
}

}  // namespace paxodor
