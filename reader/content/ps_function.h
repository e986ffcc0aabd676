#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/content/pdf_function.h"

namespace paxodor {

// The operand stack of one calculator-function evaluation. Faults (overflow, underflow,
// a wrong type) are reported and the operation yields false, 0 or 0.0.
class PsStack {
 public:
  static constexpr int kSize = 100;

  void pushBool(bool b);
  void pushInt(int32_t i);
  void pushReal(double x);
  bool popBool();
  int32_t popInt();
  double popNum();
  void copy(int n);
  void roll(int n, int j);
  void index(int i);
  void pop();

  int depth() const { return depth_; }
  bool topIsInt() const { return depth_ >= 1 && entries_[depth_ - 1].kind == kInt; }
  bool topIsReal() const { return depth_ >= 1 && entries_[depth_ - 1].kind == kReal; }
  bool topTwoAreInts() const {
    return depth_ >= 2 && entries_[depth_ - 1].kind == kInt && entries_[depth_ - 2].kind == kInt;
  }
  bool topTwoAreNums() const {
    return depth_ >= 2 && entries_[depth_ - 1].kind != kBool && entries_[depth_ - 2].kind != kBool;
  }

 private:
  enum Kind : int32_t { kBool = 0, kInt = 1, kReal = 2 };
  struct Entry {
    Kind kind;
    union {
      bool b;
      int32_t i;
      double r;
    };
  };
  bool checkOverflow(int n);
  bool checkUnderflow();
  bool checkType(Kind kind1, Kind kind2);

  std::array<Entry, kSize> entries_;
  int depth_ = 0;
};

// Type 4: a program of the PostScript calculator language, compiled once into flat code.
class PostScriptFunction : public PdfFunction {
 public:
  // Bounds on what a program may compile to: brace nesting (each level is one level of
  // recursion while parsing and running) and code entries.
  static constexpr int kMaxNesting = 100;
  static constexpr int kMaxCode = 1 << 20;

  PostScriptFunction(const PdfObject* object, PdfDict* dict);
  std::unique_ptr<PdfFunction> clone() const override;
  int kind() const override { return 4; }
  void evaluate(const double* in, double* out) override;
  bool isValid() const override { return ok_; }

 private:
  PostScriptFunction(const PostScriptFunction&) = default;

  enum CodeKind : int32_t { kCodeInt = 1, kCodeReal = 2, kCodeOp = 3, kCodeBlock = 4 };
  struct Code {
    CodeKind kind;
    union {
      int32_t i;
      double r;
      int32_t op;
      int32_t position;
    };
  };
  static bool nextToken(PdfStream* stream, std::string* token);
  bool parseCode(PdfStream* stream, int* position, int nesting);
  bool store(int position, Code code);
  void execute(PsStack* stack, int position);

  std::vector<Code> code_;
  Cache cache_;
  bool ok_ = false;
};

}  // namespace paxodor
