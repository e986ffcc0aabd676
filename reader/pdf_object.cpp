/*
 * Implements PdfObject's out-of-line setters and its copying, resolving, releasing and printing,
 * plus the PdfArray and PdfDict containers. Values travel through caller-supplied out objects.
 * copyTo duplicates owned strings and texts and adds one count to a shared array, dictionary or
 * stream. resolve does the same but replaces a reference with what the table fetches. make places
 * a container and its fixed-capacity item list in one allocation, which the class's operator
 * delete frees as one block.
 */
#include "reader/pdf_object.h"

#include <cstring>
#include <utility>

#include "reader/common_names.h"
#include "reader/gmem.h"
#include "reader/pdf_stream.h"

namespace paxodor {

namespace {
// Indexed by PdfObjectType, so the order must follow the enum from kObjBoolean (0) through
// kObjNone (13).
constexpr const char* kTypeNames[] = {"boolean", "integer", "real",       "string", "name",
                                      "null",    "array",   "dictionary", "stream", "ref",
                                      "cmd",     "error",   "eof",        "none"};

// A block of ownerSize bytes followed by room for capacity items, and where the items go.
template <typename Item>
std::pair<void*, Item*> allocateWithItems(size_t ownerSize, int capacity) {
  // The items start right after the owner, which is why each caller static_asserts that the
  // owner's size is a multiple of the item alignment.
  void* block = ::operator new(ownerSize + static_cast<size_t>(capacity) * sizeof(Item));
  return {block, reinterpret_cast<Item*>(static_cast<char*>(block) + ownerSize)};
}
}  // namespace

PdfObject* PdfObject::setString(ByteString* s) {
  setType(kObjString);
  u_.string = s;
  return this;
}

PdfObject* PdfObject::setNameCopy(const char* text) { return setName(duplicateText(text)); }

PdfObject* PdfObject::setCommandCopy(const char* text) { return setCommand(duplicateText(text)); }

PdfObject* PdfObject::setNewArray(CrossRefResolver* table) {
  setType(kObjArray);
  u_.array = new PdfArray(table);
  return this;
}

PdfObject* PdfObject::setNewDict(CrossRefResolver* table) {
  setType(kObjDictionary);
  u_.dict = new PdfDict(table);
  return this;
}

PdfObject* PdfObject::setNewArray(CrossRefResolver* table, int capacity) {
  setType(kObjArray);
  u_.array = PdfArray::make(table, capacity);
  return this;
}

PdfObject* PdfObject::setNewDict(CrossRefResolver* table, int capacity) {
  setType(kObjDictionary);
  u_.dict = PdfDict::make(table, capacity);
  return this;
}

// The count is raised before setType releases the old value. Otherwise setting an object to the
// array it already holds could drop the count to zero and delete it midway. setDict does the same.
PdfObject* PdfObject::setArray(PdfArray* array) {
  array->incRef();
  setType(kObjArray);
  u_.array = array;
  return this;
}

PdfObject* PdfObject::setDict(PdfDict* dict) {
  dict->incRef();
  setType(kObjDictionary);
  u_.dict = dict;
  return this;
}

// No incRef here: the object takes over the reference the caller held.
PdfObject* PdfObject::setStream(PdfStream* stream) {
  setType(kObjStream);
  u_.stream = stream;
  return this;
}

// type_ is cleared directly rather than through release, so the text is not freed and ownership
// passes to the caller.
char* PdfObject::takeName() {
  if (type_ != kObjName) return nullptr;
  char* text = u_.text;
  type_ = kObjNone;
  return text;
}

// Copying onto itself returns early, because release would first free what is being copied. The
// union is copied bitwise, then only the owned parts are duplicated or counted. Common names stay
// shared, and numbers and references need nothing more.
PdfObject* PdfObject::copyTo(PdfObject* out) const {
  if (out == this) return out;
  out->release();
  out->type_ = type_;
  out->u_ = u_;
  switch (type_) {
    case kObjString:
      out->u_.string = ByteString::duplicate(*u_.string);
      break;
    case kObjName:
    case kObjCommand:
      if (!isCommonName(u_.text)) out->u_.text = memStrdup(u_.text);
      break;
    case kObjArray:
      u_.array->incRef();
      break;
    case kObjDictionary:
      u_.dict->incRef();
      break;
    case kObjStream:
      u_.stream->incRef();
      break;
    default:
      break;
  }
  return out;
}

// With no table, a reference is copied as a reference. depth goes on to fetch unchanged.
PdfObject* PdfObject::resolve(CrossRefResolver* table, PdfObject* out, int depth) const {
  if (type_ == kObjReference && table) {
    int number = u_.ref.number, generation = u_.ref.generation;  // out may be this
    out->release();
    return table->fetch(number, generation, out, depth);
  }
  return copyTo(out);
}

// A shared container is deleted only when its count reaches zero. The caller, release, resets
// type_.
void PdfObject::releaseOwned() {
  switch (type_) {
    case kObjString:
      delete u_.string;
      break;
    case kObjName:
    case kObjCommand:
      freeText(u_.text);
      break;
    case kObjArray:
      if (u_.array->decRef() == 0) delete u_.array;
      break;
    case kObjDictionary:
      if (u_.dict->decRef() == 0) delete u_.dict;
      break;
    case kObjStream:
      if (u_.stream->decRef() == 0) delete u_.stream;
      break;
    default:
      break;
  }
}

const char* PdfObject::typeName() const { return kTypeNames[type_]; }

// Containers print their raw values, so nested references appear as "n g R" and are not fetched.
// item is released after each element so it can be reused. String bytes are written between
// parentheses exactly as stored.
void PdfObject::print(FILE* file) const {
  PdfObject item;
  switch (type_) {
    case kObjBoolean:
      std::fprintf(file, "%s", u_.integer ? "true" : "false");
      break;
    case kObjInteger:
      std::fprintf(file, "%d", u_.integer);
      break;
    case kObjReal:
      std::fprintf(file, "%g", u_.real);
      break;
    case kObjString:
      std::fputc('(', file);
      std::fwrite(u_.string->text(), 1, static_cast<size_t>(u_.string->length()), file);
      std::fputc(')', file);
      break;
    case kObjName:
      std::fprintf(file, "/%s", u_.text);
      break;
    case kObjNull:
      std::fprintf(file, "null");
      break;
    case kObjArray:
      std::fputc('[', file);
      for (int i = 0; i < u_.array->length(); ++i) {
        if (i > 0) std::fputc(' ', file);
        u_.array->getRaw(i, &item)->print(file);
        item.release();
      }
      std::fputc(']', file);
      break;
    case kObjDictionary:
      std::fprintf(file, "<<");
      for (int i = 0; i < u_.dict->length(); ++i) {
        std::fprintf(file, " /%s ", u_.dict->keyAt(i));
        u_.dict->rawValueAt(i, &item)->print(file);
        item.release();
      }
      std::fprintf(file, " >>");
      break;
    case kObjStream:
      std::fprintf(file, "<stream>");
      break;
    case kObjReference:
      std::fprintf(file, "%d %d R", u_.ref.number, u_.ref.generation);
      break;
    case kObjCommand:
      std::fprintf(file, "%s", u_.text);
      break;
    case kObjError:
      std::fprintf(file, "<error>");
      break;
    case kObjEndOfFile:
      std::fprintf(file, "<EOF>");
      break;
    case kObjNone:
      std::fprintf(file, "<none>");
      break;
  }
}

PdfArray* PdfArray::make(CrossRefResolver* table, int capacity) {
  static_assert(sizeof(PdfArray) % alignof(PdfObject) == 0);
  auto [block, items] = allocateWithItems<PdfObject>(sizeof(PdfArray), capacity);
  return new (block) PdfArray(table, items, capacity);
}

void PdfArray::add(PdfObject* value) { elements_.push_back(std::move(*value)); }

PdfObject* PdfArray::get(int i, PdfObject* out, int depth) const {
  // An out-of-range index yields null rather than failing. get resolves references, while getRaw
  // copies them as they are.
  if (i < 0 || i >= length()) return out->setNull();
  return elements_[i].resolve(table_, out, depth);
}

PdfObject* PdfArray::getRaw(int i, PdfObject* out) const {
  if (i < 0 || i >= length()) return out->setNull();
  return elements_[i].copyTo(out);
}

// Only the keys are freed here. The values are destroyed with entries_.
PdfDict::~PdfDict() {
  for (Entry& e : entries_) freeText(e.key);
}

PdfDict* PdfDict::make(CrossRefResolver* table, int capacity) {
  static_assert(sizeof(PdfDict) % alignof(Entry) == 0);
  auto [block, items] = allocateWithItems<Entry>(sizeof(PdfDict), capacity);
  return new (block) PdfDict(table, items, capacity);
}

void PdfDict::add(char* key, PdfObject* value) {
  entries_.push_back(Entry{key, std::move(*value)});
}

// A linear scan in which the first match wins, so a repeated key never shadows an earlier one.
// Pointer equality catches shared common names cheaply, and the first-character test skips most
// strcmp calls.
const PdfDict::Entry* PdfDict::find(const char* key) const {
  for (const Entry& e : entries_)
    if (e.key == key || (e.key[0] == key[0] && std::strcmp(e.key, key) == 0)) return &e;
  return nullptr;
}

PdfObject* PdfDict::lookup(const char* key, PdfObject* out, int depth) const {
  const Entry* e = find(key);
  return e ? e->value.resolve(table_, out, depth) : out->setNull();
}

PdfObject* PdfDict::lookupRaw(const char* key, PdfObject* out) const {
  const Entry* e = find(key);
  return e ? e->value.copyTo(out) : out->setNull();
}

// The Type entry is compared as stored, so an indirect Type is not followed.
bool PdfDict::isType(const char* type) const {
  const Entry* e = find("Type");
  return e && e->value.isName(type);
}

// i must be in [0, length()). The value is resolved at depth 0.
PdfObject* PdfDict::valueAt(int i, PdfObject* out) const {
  return entries_[i].value.resolve(table_, out, 0);
}

PdfObject* PdfDict::rawValueAt(int i, PdfObject* out) const {
  return entries_[i].value.copyTo(out);
}

}  // namespace paxodor
