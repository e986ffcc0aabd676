/*
 * Reads shading dictionaries and dispatches on ShadingType. Type 1 builds a FunctionShading, types
 * 2 and 3 build axial and radial shadings that share ParametricShading's entry reading, and types
 * 4 to 7 go to mesh shadings, which must be streams. Each subclass parse reads its own entries and
 * its functions, then calls readCommon for ColorSpace, Background and BBox, and returns null on
 * any failure. Copy constructors clone the color space and each function instead of sharing them.
 * A color is computed by evaluating each function and packing its outputs, in order, into color
 * components.
 */
#include "reader/content/shading.h"

#include <algorithm>

#include "reader/content/mesh_shading.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

// Element i of an array as a number; an element of another type counts as 0.
double numberAt(const PdfArray* array, int i) {
  PdfObject element;
  array->get(i, &element);
  return element.isNum() ? element.numValue() : 0.0;
}

// The array entry key when it has exactly count elements.
const PdfArray* arrayOfLength(PdfDict* dict, const char* key, int count, PdfObject* holder) {
  // holder keeps the looked-up object alive because the returned array points into it. Callers
  // reuse one holder, so each result is valid only until the next call with that holder.
  dict->lookup(key, holder);
  if (!holder->isArray() || holder->array()->length() != count) return nullptr;
  return holder->array();
}

}  // namespace

Shading::~Shading() = default;

// The color space is cloned rather than shared, and a null one stays null.
Shading::Shading(const Shading& other)
    : shadingType_(other.shadingType_),
      colorSpace_(other.colorSpace_ ? other.colorSpace_->clone() : nullptr),
      background_(other.background_),
      hasBackground_(other.hasBackground_),
      bbox_(other.bbox_),
      hasBBox_(other.hasBBox_) {}

std::unique_ptr<Shading> Shading::parse(const PdfObject* obj) {
  PdfDict* dict = nullptr;
  PdfStream* stream = nullptr;
  // For a stream, the entries live in its dictionary; only the mesh types use the stream itself.
  if (obj->isDict()) {
    dict = obj->dict();
  } else if (obj->isStream()) {
    stream = obj->stream();
    dict = stream->dictionary();
  }
  // Anything that is neither a dictionary nor a stream returns null without a report.
  if (!dict) return nullptr;
  PdfObject type;
  if (!dict->lookup("ShadingType", &type)->isInt()) {
    syntaxError("Invalid ShadingType in shading dictionary");
    return nullptr;
  }
  const int t = type.intValue();
  switch (t) {
    case 1:
      return FunctionShading::parse(dict);
    case 2:
      return AxialShading::parse(dict);
    case 3:
      return RadialShading::parse(dict);
    case 4:
    case 5:
    case 6:
    case 7:
      if (!stream) {
        static const char* const kMessages[] = {
            "Invalid Type 4 shading object", "Invalid Type 5 shading object",
            "Invalid Type 6 shading object", "Invalid Type 7 shading object"};
        // t is 4 to 7 here, so t - 4 indexes 0 to 3.
        syntaxError(kMessages[t - 4]);
        return nullptr;
      }
      if (t <= 5) return TriangleMeshShading::parse(t, dict, stream);
      return PatchMeshShading::parse(t, dict, stream);
    default:
      reportError(kErrSyntaxError, -1, "Unknown shading type {0:d}", t);
      return nullptr;
  }
}

bool Shading::readCommon(PdfDict* dict) {
  PdfObject entry;
  dict->lookup("ColorSpace", &entry);
  colorSpace_ = ColorSpace::parse(&entry, 0);
  if (!colorSpace_) {
    syntaxError("Bad color space in shading dictionary");
    return false;
  }
  // Background and BBox are reset first so a repeated read keeps no stale values. A malformed one
  // is reported, but the read still succeeds.
  background_ = Color();
  hasBackground_ = false;
  if (dict->lookup("Background", &entry)->isArray()) {
    const int n = colorSpace_->componentCount();
    // Background must have exactly one number per component of the color space, for example 3
    // numbers for a three-component space. At most kMaxColorComps of them are stored.
    if (entry.array()->length() == n) {
      hasBackground_ = true;
      for (int i = 0; i < n && i < kMaxColorComps; ++i)
        background_.c[i] = doubleToColorComp(numberAt(entry.array(), i));
    } else {
      syntaxError("Bad Background in shading dictionary");
    }
  }
  bbox_ = {};
  hasBBox_ = false;
  if (dict->lookup("BBox", &entry)->isArray()) {
    if (entry.array()->length() == 4) {
      hasBBox_ = true;
      for (int i = 0; i < 4; ++i) bbox_[i] = numberAt(entry.array(), i);
    } else {
      syntaxError("Bad BBox in shading dictionary");
    }
  }
  return true;
}

bool Shading::readFunctions(PdfDict* dict, bool required, Functions* out) {
  out->clear();
  PdfObject entry;
  dict->lookup("Function", &entry);
  // An absent optional Function yields an empty list. A required one that is absent falls through
  // to PdfFunction::parse with the null entry.
  if (!required && entry.isNull()) return true;
  if (entry.isArray()) {
    const int n = entry.array()->length();
    // An array longer than kMaxFunctions is refused before any element is parsed.
    if (n > kMaxFunctions) {
      syntaxError("Invalid Function array in shading dictionary");
      return false;
    }
    for (int i = 0; i < n; ++i) {
      PdfObject element;
      entry.array()->get(i, &element);
      std::unique_ptr<PdfFunction> func = PdfFunction::parse(&element, 0);
      // One bad element discards those already parsed, so out is empty on this failure.
      if (!func) {
        out->clear();
        return false;
      }
      out->push_back(std::move(func));
    }
    return true;
  }
  // A single non-array entry is one function that supplies all the components.
  std::unique_ptr<PdfFunction> func = PdfFunction::parse(&entry, 0);
  if (!func) return false;
  out->push_back(std::move(func));
  return true;
}

Shading::Functions Shading::cloneFunctions(const Functions& funcs) {
  Functions copy;
  copy.reserve(funcs.size());
  for (const auto& f : funcs) copy.push_back(f->clone());
  return copy;
}

// Function i writes its outputs starting at component i. One function with 3 outputs fills
// components 0 to 2, and three one-output functions fill 0, 1 and 2; where outputs overlap, a
// later function overwrites an earlier one.
void Shading::evaluateFunctions(const Functions& funcs, const double* in, Color* color) {
  double work[kMaxColorComps] = {};
  // The two given inputs are copied into a zeroed buffer of kMaxInputs, so every slot past the
  // second holds 0.
  double in32[PdfFunction::kMaxInputs] = {};
  std::copy_n(in, 2, in32);
  const int n = std::min(static_cast<int>(funcs.size()), kMaxColorComps);
  for (int i = 0; i < n; ++i) {
    double out[PdfFunction::kMaxOutputs] = {};
    funcs[i]->evaluate(in32, out);
    // The count is cut to the components left from i, and std::max keeps a negative output count
    // from reaching copy_n.
    const int count = std::min(funcs[i]->outputCount(), kMaxColorComps - i);
    std::copy_n(out, std::max(count, 0), work + i);
  }
  // Components that no function wrote stay at 0.
  for (int i = 0; i < kMaxColorComps; ++i) color->c[i] = doubleToColorComp(work[i]);
}

FunctionShading::FunctionShading(const FunctionShading& other)
    : Shading(other),
      domain_(other.domain_),
      matrix_(other.matrix_),
      funcs_(cloneFunctions(other.funcs_)) {}

std::unique_ptr<FunctionShading> FunctionShading::parse(PdfDict* dict) {
  std::unique_ptr<FunctionShading> shading(new FunctionShading());
  PdfObject holder;
  // A Domain or Matrix of the wrong length is ignored without a report, and the member keeps its
  // initial value.
  if (const PdfArray* a = arrayOfLength(dict, "Domain", 4, &holder)) {
    // Written as [xmin xmax ymin ymax].
    shading->domain_ = {numberAt(a, 0), numberAt(a, 2), numberAt(a, 1), numberAt(a, 3)};
  }
  if (const PdfArray* a = arrayOfLength(dict, "Matrix", 6, &holder)) {
    for (int i = 0; i < 6; ++i) shading->matrix_[i] = numberAt(a, i);
  }
  // Type 1 requires functions, and they are read before the common entries.
  if (!readFunctions(dict, true, &shading->funcs_)) return nullptr;
  if (!shading->readCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> FunctionShading::clone() const {
  return std::unique_ptr<Shading>(new FunctionShading(*this));
}

void FunctionShading::getColor(double x, double y, Color* color) const {
  const double in[2] = {x, y};
  evaluateFunctions(funcs_, in, color);
}

ParametricShading::ParametricShading(const ParametricShading& other)
    : Shading(other),
      t0_(other.t0_),
      t1_(other.t1_),
      funcs_(cloneFunctions(other.funcs_)),
      extend0_(other.extend0_),
      extend1_(other.extend1_) {}

// coordCount is 4 for axial and 6 for radial shadings. Coords is the only required array; Domain
// and Extend keep their initial values when they are absent or the wrong length.
bool ParametricShading::readEntries(PdfDict* dict, int coordCount, double* coords) {
  PdfObject holder;
  const PdfArray* a = arrayOfLength(dict, "Coords", coordCount, &holder);
  if (!a) {
    syntaxError("Missing or invalid Coords in shading dictionary");
    return false;
  }
  for (int i = 0; i < coordCount; ++i) coords[i] = numberAt(a, i);
  if ((a = arrayOfLength(dict, "Domain", 2, &holder))) {
    t0_ = numberAt(a, 0);
    t1_ = numberAt(a, 1);
  }
  if (!readFunctions(dict, true, &funcs_)) return false;
  if ((a = arrayOfLength(dict, "Extend", 2, &holder))) {
    bool* flags[2] = {&extend0_, &extend1_};
    for (int i = 0; i < 2; ++i) {
      PdfObject element;
      a->get(i, &element);
      *flags[i] = (element.isBool() || element.isInt()) && element.intValue() != 0;
    }
  }
  return true;
}

void ParametricShading::getColor(double t, Color* color) const {
  // The second input is filler, because evaluateFunctions always copies two values.
  const double in[2] = {t, 0};
  evaluateFunctions(funcs_, in, color);
}

std::unique_ptr<AxialShading> AxialShading::parse(PdfDict* dict) {
  std::unique_ptr<AxialShading> shading(new AxialShading());
  // An axial shading needs Coords with exactly 4 numbers, read into coords_ before the common
  // entries.
  if (!shading->readEntries(dict, 4, shading->coords_.data())) return nullptr;
  if (!shading->readCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> AxialShading::clone() const {
  return std::unique_ptr<Shading>(new AxialShading(*this));
}

std::unique_ptr<RadialShading> RadialShading::parse(PdfDict* dict) {
  std::unique_ptr<RadialShading> shading(new RadialShading());
  // A radial shading needs Coords with exactly 6 numbers.
  if (!shading->readEntries(dict, 6, shading->coords_.data())) return nullptr;
  if (!shading->readCommon(dict)) return nullptr;
  return shading;
}

std::unique_ptr<Shading> RadialShading::clone() const {
  return std::unique_ptr<Shading>(new RadialShading(*this));
}

}  // namespace paxodor
