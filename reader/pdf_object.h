#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "reader/byte_string.h"
#include "reader/cross_ref_resolver.h"

namespace paxodor {

class PdfArray;
class PdfDict;
class PdfStream;

enum PdfObjectType : int32_t {
  kObjBoolean = 0,
  kObjInteger = 1,
  kObjReal = 2,
  kObjString = 3,
  kObjName = 4,
  kObjNull = 5,
  kObjArray = 6,
  kObjDictionary = 7,
  kObjStream = 8,
  kObjReference = 9,
  kObjCommand = 10,
  kObjError = 11,
  kObjEndOfFile = 12,
  kObjNone = 13,
};

// A tagged PDF value. It owns its string, name or command text and holds one counted
// reference to a shared array, dictionary or stream; the destructor releases it.
// Move-only: a second holder is made with copyTo.
class PdfObject {
 public:
  PdfObject() = default;
  ~PdfObject() { release(); }
  PdfObject(PdfObject&& other) noexcept : type_(other.type_), u_(other.u_) {
    other.type_ = kObjNone;
  }
  PdfObject& operator=(PdfObject&& other) noexcept {
    if (this != &other) {
      release();
      type_ = other.type_;
      u_ = other.u_;
      other.type_ = kObjNone;
    }
    return *this;
  }
  PdfObject(const PdfObject&) = delete;
  PdfObject& operator=(const PdfObject&) = delete;

  // Setters release what the value held before.
  PdfObject* setBool(bool b) {
    setType(kObjBoolean);
    u_.integer = b ? 1 : 0;
    return this;
  }
  PdfObject* setInt(int32_t i) {
    setType(kObjInteger);
    u_.integer = i;
    return this;
  }
  PdfObject* setReal(double x) {
    setType(kObjReal);
    u_.real = x;
    return this;
  }
  PdfObject* setString(ByteString* s);  // takes over s
  // Texts are a memAlloc/memStrdup copy or a shared common name (common_names.h).
  PdfObject* setName(char* text) {  // takes over text
    setType(kObjName);
    u_.text = text;
    return this;
  }
  PdfObject* setNameCopy(const char* text);
  PdfObject* setNull() { return setType(kObjNull); }
  PdfObject* setReference(int number, int generation) {
    setType(kObjReference);
    u_.ref.number = number;
    u_.ref.generation = generation;
    return this;
  }
  PdfObject* setCommand(char* text) {  // takes over text
    setType(kObjCommand);
    u_.text = text;
    return this;
  }
  PdfObject* setCommandCopy(const char* text);
  PdfObject* setError() { return setType(kObjError); }
  PdfObject* setEndOfFile() { return setType(kObjEndOfFile); }
  PdfObject* setNewArray(CrossRefResolver* table);
  PdfObject* setNewDict(CrossRefResolver* table);
  // The same with room for exactly capacity elements or entries (a parser that knows the
  // final length), allocated with the array or dictionary.
  PdfObject* setNewArray(CrossRefResolver* table, int capacity);
  PdfObject* setNewDict(CrossRefResolver* table, int capacity);
  PdfObject* setArray(PdfArray* array);     // shares: count + 1
  PdfObject* setDict(PdfDict* dict);        // shares: count + 1
  PdfObject* setStream(PdfStream* stream);  // takes over the caller's reference

  PdfObject* copyTo(PdfObject* out) const;
  // Hands a name's text (released with freeText) to the caller and leaves the value none; nullptr
  // for anything but a name.
  char* takeName();
  PdfObject* resolve(CrossRefResolver* table, PdfObject* out, int depth) const;
  void release() {
    if ((1u << type_) & kOwningTypes) releaseOwned();
    type_ = kObjNone;
  }
  const char* typeName() const;
  void print(FILE* file) const;

  PdfObjectType type() const { return type_; }
  bool isBool() const { return type_ == kObjBoolean; }
  bool isInt() const { return type_ == kObjInteger; }
  bool isReal() const { return type_ == kObjReal; }
  bool isNum() const { return type_ == kObjInteger || type_ == kObjReal; }
  bool isString() const { return type_ == kObjString; }
  bool isName() const { return type_ == kObjName; }
  bool isName(const char* text) const {
    return type_ == kObjName && u_.text[0] == text[0] && std::strcmp(u_.text, text) == 0;
  }
  bool isNull() const { return type_ == kObjNull; }
  bool isArray() const { return type_ == kObjArray; }
  bool isDict() const { return type_ == kObjDictionary; }
  bool isStream() const { return type_ == kObjStream; }
  bool isRef() const { return type_ == kObjReference; }
  bool isCommand() const { return type_ == kObjCommand; }
  bool isCommand(const char* text) const {
    return type_ == kObjCommand && u_.text[0] == text[0] && std::strcmp(u_.text, text) == 0;
  }
  // A command whose text is the shared text given (common_names.h). A text made by
  // duplicateText, as the tokenizer's are, is always the shared one for a common command.
  bool isSharedCommand(const char* shared) const {
    return type_ == kObjCommand && u_.text == shared;
  }
  bool isError() const { return type_ == kObjError; }
  bool isEndOfFile() const { return type_ == kObjEndOfFile; }
  bool isNone() const { return type_ == kObjNone; }

  bool boolValue() const { return u_.integer != 0; }
  int32_t intValue() const { return u_.integer; }
  double realValue() const { return u_.real; }
  double numValue() const { return type_ == kObjInteger ? u_.integer : u_.real; }
  ByteString* string() const { return u_.string; }
  const char* name() const { return u_.text; }
  const char* command() const { return u_.text; }
  PdfArray* array() const { return u_.array; }
  PdfDict* dict() const { return u_.dict; }
  PdfStream* stream() const { return u_.stream; }
  int refNumber() const { return u_.ref.number; }
  int refGeneration() const { return u_.ref.generation; }

 private:
  // The types whose value owns text or holds a counted reference.
  static constexpr uint32_t kOwningTypes = (1u << kObjString) | (1u << kObjName) |
                                           (1u << kObjArray) | (1u << kObjDictionary) |
                                           (1u << kObjStream) | (1u << kObjCommand);
  void releaseOwned();
  PdfObject* setType(PdfObjectType type) {
    release();
    type_ = type;
    return this;
  }

  PdfObjectType type_ = kObjNone;
  union {
    int32_t integer;
    double real;
    ByteString* string;
    char* text;
    PdfArray* array;
    PdfDict* dict;
    PdfStream* stream;
    struct {
      int32_t number;
      int32_t generation;
    } ref;
  } u_{};
};

// The values of an array or the entries of a dictionary. A list made with its final
// length (as the parser makes them) lies in its owner's own allocation, right after it;
// one that grows by adding lies in a block of its own of 8, 16, 32 ... items.
template <typename T>
class PdfItems {
 public:
  PdfItems() = default;
  PdfItems(T* attached, int capacity) : items_(attached), capacity_(-capacity) {}
  ~PdfItems() {
    std::destroy_n(items_, size_);
    if (capacity_ > 0) ::operator delete(items_);
  }
  PdfItems(const PdfItems&) = delete;
  PdfItems& operator=(const PdfItems&) = delete;

  int size() const { return size_; }
  int capacity() const { return capacity_ < 0 ? -capacity_ : capacity_; }
  T& operator[](int i) { return items_[i]; }
  const T& operator[](int i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

  void push_back(T&& value) {
    if (size_ == capacity()) {
      const int64_t grown = size_ == 0 ? 8 : int64_t{size_} * 2;
      if (grown > INT32_MAX) throw std::bad_alloc();
      moveTo(static_cast<int>(grown));
    }
    new (items_ + size_) T(std::move(value));
    ++size_;
  }

 private:
  void moveTo(int capacity) {
    T* fresh = static_cast<T*>(::operator new(static_cast<size_t>(capacity) * sizeof(T)));
    std::uninitialized_move_n(items_, size_, fresh);
    std::destroy_n(items_, size_);
    if (capacity_ > 0) ::operator delete(items_);
    items_ = fresh;
    capacity_ = capacity;
  }

  T* items_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;  // negative: the items lie in the owner's allocation
};

// A reference-counted array of values; lookups follow references through its table.
class PdfArray {
 public:
  explicit PdfArray(CrossRefResolver* table) : table_(table) {}
  // A new array with room for exactly capacity elements, in the same allocation.
  static PdfArray* make(CrossRefResolver* table, int capacity);
  // An array from make is one block with its elements.
  static void operator delete(void* p) { ::operator delete(p); }
  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;

  int length() const { return elements_.size(); }
  int capacity() const { return elements_.capacity(); }
  CrossRefResolver* table() const { return table_; }

  // Takes over what value held; value is left kObjNone.
  void add(PdfObject* value);
  PdfObject* get(int i, PdfObject* out, int depth = 0) const;
  PdfObject* getRaw(int i, PdfObject* out) const;

  void incRef() { ++refCount_; }
  int decRef() { return --refCount_; }
  int refCount() const { return refCount_; }

 private:
  PdfArray(CrossRefResolver* table, PdfObject* attached, int capacity)
      : table_(table), elements_(attached, capacity) {}

  CrossRefResolver* table_;
  PdfItems<PdfObject> elements_;
  int refCount_ = 1;
};

// A reference-counted dictionary: an ordered list of (key, value) in which keys may
// repeat and the first entry wins.
class PdfDict {
  struct Entry {
    char* key;
    PdfObject value;
  };

 public:
  explicit PdfDict(CrossRefResolver* table) : table_(table) {}
  // A new dictionary with room for exactly capacity entries, in the same allocation.
  static PdfDict* make(CrossRefResolver* table, int capacity);
  // A dictionary from make is one block with its entries.
  static void operator delete(void* p) { ::operator delete(p); }
  ~PdfDict();
  PdfDict(const PdfDict&) = delete;
  PdfDict& operator=(const PdfDict&) = delete;

  int length() const { return entries_.size(); }
  int capacity() const { return entries_.capacity(); }
  CrossRefResolver* table() const { return table_; }
  void setTable(CrossRefResolver* table) { table_ = table; }

  // Takes over key (memAlloc'd or a shared common name) and what value held.
  void add(char* key, PdfObject* value);
  PdfObject* lookup(const char* key, PdfObject* out, int depth = 0) const;
  PdfObject* lookupRaw(const char* key, PdfObject* out) const;
  bool isType(const char* type) const;
  const char* keyAt(int i) const { return entries_[i].key; }
  PdfObject* valueAt(int i, PdfObject* out) const;
  PdfObject* rawValueAt(int i, PdfObject* out) const;

  void incRef() { ++refCount_; }
  int decRef() { return --refCount_; }
  int refCount() const { return refCount_; }

 private:
  PdfDict(CrossRefResolver* table, Entry* attached, int capacity)
      : table_(table), entries_(attached, capacity) {}
  const Entry* find(const char* key) const;

  CrossRefResolver* table_;
  PdfItems<Entry> entries_;
  int refCount_ = 1;
};

}  // namespace paxodor
