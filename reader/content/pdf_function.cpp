/*
 * Builds PDF functions from a dictionary, a stream or the name Identity, and evaluates them. parse
 * reads FunctionType and constructs a sampled (0), exponential (2), stitching (3) or PostScript
 * (4) function, and returns null when the result is not valid. Each constructor shown first calls
 * readDomainAndRange to fill m_, n_, domain_ and range_, then reads its own entries. It sets ok_
 * only as its last step, so any early return leaves the object invalid. Stitching functions parse
 * their subfunctions through parse with depth + 1. Sampled functions read every sample up front
 * and keep recent results in cache_. Errors are reported as syntax errors at position -1.
 */
#include "reader/content/pdf_function.h"

#include <algorithm>
#include <cmath>

#include "reader/content/ps_function.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

void syntaxError(const char* message) { reportError(kErrSyntaxError, -1, message); }

// Element i of an array as a number; false when it is of another type.
bool numberAt(const PdfArray* array, int i, double* value) {
  PdfObject element;
  array->get(i, &element);
  if (!element.isNum()) return false;
  *value = element.numValue();
  return true;
}

// Reads count numbers of a dictionary array into pairs; false on a non-number.
template <typename Pairs>
bool readPairs(const PdfArray* array, int count, Pairs& pairs) {
  // Pair i comes from elements 2i and 2i+1: Domain [0 1 -1 2] with count 2 gives {0,1} and {-1,2}.
  for (int i = 0; i < count; ++i) {
    if (!numberAt(array, 2 * i, &pairs[i][0]) || !numberAt(array, 2 * i + 1, &pairs[i][1]))
      return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<PdfFunction> PdfFunction::parse(const PdfObject* object, int depth) {
  // Only stitching functions call back in with a larger depth. This bound stops a function that
  // reaches itself through /Functions.
  if (depth > kMaxDepth) {
    syntaxError("Loop detected in function objects");
    return nullptr;
  }
  PdfDict* dict = nullptr;
  if (object->isStream()) {
    dict = object->stream()->dictionary();
  } else if (object->isDict()) {
    dict = object->dict();
  } else if (object->isName("Identity")) {
    return std::make_unique<IdentityFunction>();
  }
  if (!dict) {
    syntaxError("Expected function dictionary or stream");
    return nullptr;
  }
  PdfObject type;
  dict->lookup("FunctionType", &type);
  if (!type.isInt()) {
    syntaxError("Function type is missing or wrong type");
    return nullptr;
  }
  std::unique_ptr<PdfFunction> function;
  switch (type.intValue()) {
    case 0:
      function = std::make_unique<SampledFunction>(object, dict);
      break;
    case 2:
      function = std::make_unique<ExponentialFunction>(object, dict);
      break;
    case 3:
      function = std::make_unique<StitchingFunction>(object, dict, depth);
      break;
    case 4:
      function = std::make_unique<PostScriptFunction>(object, dict);
      break;
    default:
      reportError(kErrSyntaxError, -1, "Unimplemented function type ({0:d})", type.intValue());
      return nullptr;
  }
  // Constructors report their own errors and leave the function invalid. Returning null keeps
  // half-built functions from callers.
  if (!function->isValid()) return nullptr;
  return function;
}

bool PdfFunction::readDomainAndRange(PdfDict* dict) {
  PdfObject domain;
  dict->lookup("Domain", &domain);
  if (!domain.isArray()) {
    syntaxError("Function is missing domain");
    return false;
  }
  // An odd length ignores the last element: five entries give m_ = 2.
  m_ = domain.array()->length() / 2;
  if (m_ > kMaxInputs) {
    reportError(kErrSyntaxError, -1, "Functions with more than {0:d} inputs are unsupported",
                kMaxInputs);
    return false;
  }
  if (!readPairs(domain.array(), m_, domain_)) {
    syntaxError("Illegal value in function domain array");
    return false;
  }
  hasRange_ = false;
  // Without Range, n_ stays 0; the exponential constructor then takes its output count from C0.
  n_ = 0;
  PdfObject range;
  dict->lookup("Range", &range);
  if (range.isArray()) {
    hasRange_ = true;
    n_ = range.array()->length() / 2;
    if (n_ > kMaxOutputs) {
      reportError(kErrSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported",
                  kMaxOutputs);
      return false;
    }
    if (!readPairs(range.array(), n_, range_)) {
      syntaxError("Illegal value in function range array");
      return false;
    }
  }
  return true;
}

// Evaluates once at the lower corner of the domain; for a sampled function, this first result goes
// into cache_.
void PdfFunction::primeCache() {
  std::array<double, kMaxInputs> in{};
  std::array<double, kMaxOutputs> out{};
  for (int j = 0; j < m_; ++j) in[j] = domain_[j][0];
  evaluate(in.data(), out.data());
}

// ---- identity

IdentityFunction::IdentityFunction() {
  // Accepts the maximum input and output counts. evaluate copies kMaxOutputs values, so in must
  // hold at least that many.
  m_ = kMaxInputs;
  n_ = kMaxOutputs;
  for (auto& d : domain_) d = {0.0, 1.0};
}

std::unique_ptr<PdfFunction> IdentityFunction::clone() const {
  return std::make_unique<IdentityFunction>();
}

void IdentityFunction::evaluate(const double* in, double* out) {
  std::copy_n(in, kMaxOutputs, out);
}

// ---- sampled

SampledFunction::SampledFunction(const PdfObject* object, PdfDict* dict) {
  if (!readDomainAndRange(dict)) return;
  if (!hasRange_) {
    syntaxError("Type 0 function is missing range");
    return;
  }
  if (m_ > kMaxSampledInputs) {
    reportError(kErrSyntaxError, -1,
                "Sampled functions with more than {0:d} inputs are unsupported", kMaxSampledInputs);
    return;
  }
  // One slot per corner of the interpolation cell: 2^m values, reused by every evaluate.
  corners_.resize(size_t{1} << m_);
  if (!object->isStream()) {
    syntaxError("Type 0 function isn't a stream");
    return;
  }

  PdfObject sizes;
  dict->lookup("Size", &sizes);
  if (!sizes.isArray() || sizes.array()->length() != m_) {
    syntaxError("Function has missing or invalid size array");
    return;
  }
  // The table's size is known before any sample is read: refuse what cannot be held.
  int64_t count = n_;
  for (int j = 0; j < m_; ++j) {
    PdfObject size;
    sizes.array()->get(j, &size);
    if (!size.isInt()) {
      syntaxError("Illegal value in function size array");
      return;
    }
    if (size.intValue() <= 0) {
      syntaxError("Illegal non-positive value in function size array");
      return;
    }
    size_[j] = size.intValue();
    count *= size_[j];
    if (count > kMaxSamples) {
      syntaxError("Sampled function table is too large");
      return;
    }
  }

  // Bit j of corner q picks the upper neighbour in dimension j. stride is the product of the
  // earlier sizes, and a dimension of size 1 keeps the same sample. Size [2 3] with one output
  // gives corner 3 the offset 1 + 2 = 3. The result is scaled by n_ because the outputs of a grid
  // point are stored together.
  cornerOffsets_.assign(size_t{1} << m_, 0);
  for (size_t q = 0; q < cornerOffsets_.size(); ++q) {
    int64_t offset = 0;
    int64_t stride = 1;
    for (int j = 0; j < m_; ++j) {
      if (((q >> j) & 1) && size_[j] > 1) offset += stride;
      stride *= size_[j];
    }
    cornerOffsets_[q] = offset * n_;
  }

  PdfObject bits;
  dict->lookup("BitsPerSample", &bits);
  // Widths beyond 32 bits cannot be read; a width of 0 would have no samples.
  if (!bits.isInt() || bits.intValue() < 1 || bits.intValue() > 32) {
    syntaxError("Function has missing or invalid BitsPerSample");
    return;
  }

  PdfObject encode;
  dict->lookup("Encode", &encode);
  if (encode.isArray() && encode.array()->length() == 2 * m_) {
    if (!readPairs(encode.array(), m_, encode_)) {
      syntaxError("Illegal value in function encode array");
      return;
    }
  } else {
    // The default Encode maps the domain onto sample indices 0 to size - 1.
    for (int j = 0; j < m_; ++j) encode_[j] = {0.0, size_[j] - 1.0};
  }
  for (int j = 0; j < m_; ++j) {
    // Domain [0 1] with Encode [0 9] gives a factor of 9.
    inputMul_[j] = (encode_[j][1] - encode_[j][0]) / (domain_[j][1] - domain_[j][0]);
  }

  PdfObject decode;
  dict->lookup("Decode", &decode);
  if (decode.isArray() && decode.array()->length() == 2 * n_) {
    if (!readPairs(decode.array(), n_, decode_)) {
      syntaxError("Illegal value in function decode array");
      return;
    }
  } else {
    // Without a usable Decode, samples scale into Range.
    std::copy_n(range_.begin(), n_, decode_.begin());
  }

  readSamples(object->stream(), bits.intValue(), count);

  primeCache();
  ok_ = true;
}

void SampledFunction::readSamples(PdfStream* stream, int bitsPerSample, int64_t count) {
  // Normalizes a raw sample to 0..1: for 8 bits, the multiplier is 1/255.
  const double multiplier = 1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0);
  const uint64_t mask = (uint64_t{1} << bitsPerSample) - 1;
  // Grown as samples arrive, so a short stream costs only what it holds.
  samples_.reserve(static_cast<size_t>(std::min<int64_t>(count, 65536)));
  stream->rewind();
  uint64_t buffer = 0;
  int buffered = 0;
  bool ended = false;
  // Samples are packed high bit first across byte boundaries, and buffered counts the unread low
  // bits of buffer. With 12 bits, the first sample pulls in 2 bytes, uses the top 12 bits and
  // leaves 4.
  for (int64_t i = 0; i < count; ++i) {
    while (buffered < bitsPerSample && !ended) {
      const int c = stream->getChar();
      ended = c < 0;
      buffer = (buffer << 8) | static_cast<unsigned>(c & 0xFF);
      buffered += 8;
    }
    // At end of stream the loop stops, so a short stream leaves fewer than count values in
    // samples_.
    if (ended) break;
    buffered -= bitsPerSample;
    samples_.push_back(static_cast<double>((buffer >> buffered) & mask) * multiplier);
    // Keeps only the bits not yet used, so the next shift brings in fresh bytes.
    buffer &= (uint64_t{1} << buffered) - 1;
  }
  stream->close();
}

std::unique_ptr<PdfFunction> SampledFunction::clone() const {
  return std::unique_ptr<PdfFunction>(new SampledFunction(*this));
}

void SampledFunction::evaluate(const double* in, double* out) {
  if (cache_.find(in, m_, out, n_)) return;
  std::array<double, kMaxSampledInputs> f{};
  int64_t base = 0;
  int64_t stride = n_;
  for (int j = 0; j < m_; ++j) {
    // Maps the input into sample-index space: (in - d0) * inputMul_ + e0.
    double x = (in[j] - domain_[j][0]) * inputMul_[j] + encode_[j][0];
    // NaN fails both comparisons and would otherwise reach the index.
    if (!(x > 0)) x = 0;
    if (x > size_[j] - 1) x = size_[j] - 1;
    int e = static_cast<int>(std::floor(x));
    // At the last grid index, uses the cell below with weight 1 so the upper corner stays inside
    // the table: size 4 and x = 3 give e = 2 and f = 1.
    if (e == size_[j] - 1 && size_[j] > 1) e = size_[j] - 2;
    f[j] = x - e;
    // base is measured in samples, since stride starts at n_.
    base += e * stride;
    stride *= size_[j];
  }
  const size_t corners = cornerOffsets_.size();
  for (int i = 0; i < n_; ++i) {
    for (size_t q = 0; q < corners; ++q) corners_[q] = sample(cornerOffsets_[q] + base + i);
    // Multilinear interpolation: each pass blends corner pairs that differ in the lowest remaining
    // bit, which is dimension j, by f[j], halving the count. After m passes, corners_[0] holds the
    // interpolated value.
    for (int j = 0, t = static_cast<int>(corners); j < m_; ++j, t >>= 1) {
      for (int q = 0; q < t; q += 2) {
        corners_[q >> 1] = f[j] * corners_[q + 1] + (1 - f[j]) * corners_[q];
      }
    }
    // Maps the 0..1 result into the Decode interval, then clips it to Range.
    out[i] = clipToRange(i, corners_[0] * (decode_[i][1] - decode_[i][0]) + decode_[i][0]);
  }
  cache_.store(in, m_, out, n_);
}

// ---- exponential

ExponentialFunction::ExponentialFunction(const PdfObject*, PdfDict* dict) {
  if (!readDomainAndRange(dict)) return;
  if (m_ != 1) {
    syntaxError("Exponential function with more than one input");
    return;
  }
  PdfObject c0;
  dict->lookup("C0", &c0);
  if (c0.isArray()) {
    const int length = c0.array()->length();
    // When Range is present, C0 must have one entry per range pair.
    if (hasRange_ && length != n_) {
      syntaxError("Function's C0 array is wrong length");
      return;
    }
    if (length > kMaxOutputs) {
      reportError(kErrSyntaxError, -1, "Functions with more than {0:d} outputs are unsupported",
                  kMaxOutputs);
      return;
    }
    n_ = length;
    for (int i = 0; i < n_; ++i) {
      if (!numberAt(c0.array(), i, &c0_[i])) {
        syntaxError("Illegal value in function C0 array");
        return;
      }
    }
  } else {
    if (hasRange_ && n_ != 1) {
      syntaxError("Function's C0 array is wrong length");
      return;
    }
    // Missing C0 and C1 default to [0] and [1], a single output.
    n_ = 1;
    c0_[0] = 0;
  }
  PdfObject c1;
  dict->lookup("C1", &c1);
  if (c1.isArray()) {
    if (c1.array()->length() != n_) {
      syntaxError("Function's C1 array is wrong length");
      return;
    }
    for (int i = 0; i < n_; ++i) {
      if (!numberAt(c1.array(), i, &c1_[i])) {
        syntaxError("Illegal value in function C1 array");
        return;
      }
    }
  } else {
    if (n_ != 1) {
      syntaxError("Function's C1 array is wrong length");
      return;
    }
    c1_[0] = 1;
  }
  PdfObject exponent;
  dict->lookup("N", &exponent);
  if (!exponent.isNum()) {
    syntaxError("Function has missing or invalid N");
    return;
  }
  e_ = exponent.numValue();
  ok_ = true;
}

std::unique_ptr<PdfFunction> ExponentialFunction::clone() const {
  return std::unique_ptr<PdfFunction>(new ExponentialFunction(*this));
}

void ExponentialFunction::evaluate(const double* in, double* out) {
  // Computes C0 + x^N (C1 - C0) with x clipped to the domain. C0 [0], C1 [1], N 2 and x = 0.5 give
  // 0.25.
  const double x = clipToDomain(0, in[0]);
  const double t = std::pow(x, e_);
  for (int i = 0; i < n_; ++i) {
    out[i] = c0_[i] + t * (c1_[i] - c0_[i]);
    if (hasRange_) out[i] = clipToRange(i, out[i]);
  }
}

// ---- stitching

StitchingFunction::StitchingFunction(const PdfObject*, PdfDict* dict, int depth) {
  if (!readDomainAndRange(dict)) return;
  if (m_ != 1) {
    syntaxError("Stitching function with more than one input");
    return;
  }
  PdfObject functions;
  dict->lookup("Functions", &functions);
  if (!functions.isArray()) {
    syntaxError("Missing 'Functions' entry in stitching function");
    return;
  }
  const int k = functions.array()->length();
  for (int i = 0; i < k; ++i) {
    PdfObject element;
    functions.array()->get(i, &element);
    // A failed subfunction returns here with ok_ still false; its own error has been reported.
    auto sub = PdfFunction::parse(&element, depth + 1);
    if (!sub) return;
    // Every subfunction takes one input and gives as many outputs as the first one.
    if (sub->inputCount() != 1 || (i > 0 && sub->outputCount() != funcs_[0]->outputCount())) {
      syntaxError("Incompatible subfunctions in stitching function");
      return;
    }
    // A nested stitching function adds its whole treeSize() and any other subfunction adds 1,
    // which bounds the total work over the nesting.
    treeSize_ += sub->kind() == 3 ? static_cast<StitchingFunction*>(sub.get())->treeSize() : 1;
    if (treeSize_ > kMaxTreeSize) {
      syntaxError("Too many functions in stitching function");
      return;
    }
    funcs_.push_back(std::move(sub));
  }
  PdfObject bounds;
  dict->lookup("Bounds", &bounds);
  if (!bounds.isArray() || bounds.array()->length() != k - 1) {
    syntaxError("Missing or invalid 'Bounds' entry in stitching function");
    return;
  }
  // Domain ends are placed around Bounds so that subdomain i spans bounds_[i] to bounds_[i+1]:
  // Domain [0 1] with Bounds [0.5] gives {0, 0.5, 1}.
  bounds_.resize(static_cast<size_t>(k) + 1);
  bounds_[0] = domain_[0][0];
  bounds_[k] = domain_[0][1];
  for (int i = 1; i < k; ++i) {
    if (!numberAt(bounds.array(), i - 1, &bounds_[i])) {
      syntaxError("Invalid type in 'Bounds' array in stitching function");
      return;
    }
  }
  PdfObject encode;
  dict->lookup("Encode", &encode);
  if (!encode.isArray() || encode.array()->length() != 2 * k) {
    syntaxError("Missing or invalid 'Encode' entry in stitching function");
    return;
  }
  encode_.resize(2 * static_cast<size_t>(k));
  for (int i = 0; i < 2 * k; ++i) {
    if (!numberAt(encode.array(), i, &encode_[i])) {
      syntaxError("Invalid type in 'Encode' array in stitching function");
      return;
    }
  }
  scale_.resize(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) {
    // Maps each subdomain onto its Encode pair: 0.5..1 with Encode [0 1] gives 2. A zero-width
    // subdomain gets 0 and so maps to its Encode start.
    scale_[i] = bounds_[i] == bounds_[i + 1]
                    ? 0
                    : (encode_[2 * i + 1] - encode_[2 * i]) / (bounds_[i + 1] - bounds_[i]);
  }
  ok_ = true;
}

StitchingFunction::StitchingFunction(const StitchingFunction& other)
    : PdfFunction(other),
      bounds_(other.bounds_),
      encode_(other.encode_),
      scale_(other.scale_),
      treeSize_(other.treeSize_),
      ok_(other.ok_) {
  // funcs_ owns its subfunctions, so a copy clones each one instead of sharing it.
  for (const auto& f : other.funcs_) funcs_.push_back(f->clone());
}

std::unique_ptr<PdfFunction> StitchingFunction::clone() const {
  return std::unique_ptr<PdfFunction>(new StitchingFunction(*this));
}

void StitchingFunction::evaluate(const double* in, double* out) {
  const double x = clipToDomain(0, in[0]);
  const int k = static_cast<int>(funcs_.size());
  int i = 0;
  while (i < k - 1 && x >= bounds_[i + 1]) ++i;
  std::array<double, kMaxInputs> sub{};
  sub[0] = (x - bounds_[i]) * scale_[i] + encode_[2 * i];
  // The subfunction writes straight into out, and this function applies no Range clip of its own.
  funcs_[i]->evaluate(sub.data(), out);
}

}  // namespace paxodor
