// The XObject and inline-image operators: images with their masks, forms with their
// groups, and the form-content procedure that soft-mask groups share.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "reader/common_names.h"
#include "reader/content/content_interpreter.h"
#include "reader/content/image_color_map.h"
#include "reader/optional_content.h"
#include "reader/pdf_document.h"
#include "reader/pdf_stream.h"
#include "reader/report_error.h"
#include "reader/tokenizer.h"

namespace paxodor {

namespace {

// paintForm gives up once formDepth_ is past this. Soft-mask groups raise the same counter, so
// they also count toward form nesting.
constexpr int kMaxFormDepth = 100;
// applySoftMaskGroup checks this against formDepth_, the counter that forms also raise. A soft
// mask is therefore dropped when it is met more than 20 forms deep, even if no other soft mask
// encloses it.
constexpr int kMaxSoftMaskDepth = 20;
// Forms that draw other forms several times each would multiply the work at every level
// of nesting; a page runs at most this many form contents in all.
constexpr int64_t kMaxFormRuns = 100000;
// The work one image adds is width times height, capped at this. A 10x10 image counts 100; a
// 2000x3000 image and a 40x25 image both count 1000.
constexpr int64_t kMaxImageWork = 1000;
// One low/high pair for each of up to kMaxColorComps components, stored as low at even indices and
// high at odd ones.
constexpr int kMaxColorKeyEntries = 2 * kMaxColorComps;

// The full key first, its abbreviation when the full key is absent.
PdfObject* lookupKey(const PdfDict* dict, const char* key, const char* abbreviation,
                     PdfObject* out) {
  // The abbreviation is tried only when the full key yields null and an abbreviation is given; out
  // holds whatever the last lookup stored. Returning out lets callers test the result in the same
  // expression.
  if (dict->lookup(key, out)->isNull() && abbreviation) dict->lookup(abbreviation, out);
  return out;
}

// When neither key gives an integer, this returns false and leaves *value untouched, so the
// caller's starting value survives.
bool lookupInt(const PdfDict* dict, const char* key, const char* abbreviation, int* value) {
  PdfObject v;
  if (!lookupKey(dict, key, abbreviation, &v)->isInt()) return false;
  *value = v.intValue();
  return true;
}

// Decode [1 0] on a mask paints where the samples are 0 instead of 1. Returns false for
// a Decode value that is neither absent nor an array.
bool readMaskInvert(const PdfDict* dict, bool* invert) {
  // Only a first Decode element equal to exactly 1 sets invert. An empty array, or one whose first
  // element is not a number, leaves the mask uninverted and is still accepted.
  PdfObject decode;
  lookupKey(dict, "Decode", "D", &decode);
  *invert = false;
  if (decode.isNull()) return true;
  if (!decode.isArray()) return false;
  PdfObject first;
  if (decode.array()->length() > 0 && decode.array()->get(0, &first)->isNum())
    *invert = first.numValue() == 1;
  return true;
}

// Reads and drops the bytes of rows of an image that is not shown, stopping at the end of
// the data whatever the dimensions claim.
void skipImageRows(PdfStream* stream, int64_t rowBytes, int64_t rows) {
  // Rewinding first makes the skip start at the beginning of the image data; the stream is closed
  // once the bytes are dropped.
  stream->rewind();
  uint8_t buffer[4096];
  // The product is clamped to INT64_MAX where it would overflow, and the loop then simply reads
  // until the data run out. For example, 3 bytes per row over 2 rows gives 6.
  const int64_t total = rowBytes > 0 && rows > INT64_MAX / rowBytes ? INT64_MAX : rowBytes * rows;
  for (int64_t left = total; left > 0;) {
    const int n = static_cast<int>(std::min<int64_t>(left, sizeof buffer));
    const int got = stream->readBlock(buffer, n);
    // A read of zero or fewer bytes means the data ended early or failed; either way the skip
    // stops there.
    if (got <= 0) break;
    left -= got;
  }
  stream->close();
}

// A missing index or a non-number reads as 0, so a BBox of [0 0 612] yields a box whose last
// coordinate is 0.
double numberAt(const PdfArray* array, int i) {
  PdfObject element;
  if (i >= array->length() || !array->get(i, &element)->isNum()) return 0;
  return element.numValue();
}

}  // namespace

// ---- Operators ----

void ContentInterpreter::opXObject(PdfObject* args, int) { invokeXObject(args[0].name()); }

// ID and EI are normally consumed by opBeginImage's own reading of the inline image. Reaching
// dispatch here means they stood outside an image, so this is reported as internal.
void ContentInterpreter::opImageData(PdfObject*, int) {
  reportError(kErrInternal, streamPosition(), "Got 'ID' operator");
}

void ContentInterpreter::opEndImage(PdfObject*, int) {
  reportError(kErrInternal, streamPosition(), "Got 'EI' operator");
}

void ContentInterpreter::invokeXObject(const char* name) {
  // Hidden content is still walked when the device counts characters, because a form may hold
  // text. Images additionally need wantsNonText further down.
  if (!contentVisible_ && !device_->wantsCharCount()) return;
  PdfObject object;
  if (!resources_->findXObject(name, &object)) return;
  if (!object.isStream()) {
    reportError(kErrSyntaxError, streamPosition(), "XObject '{0:s}' is wrong type", name);
    return;
  }
  PdfDict* dict = object.stream()->dictionary();
  PdfObject subtype;
  // A stream without a dictionary leaves subtype null, which is reported as missing below.
  if (dict) dict->lookup("Subtype", &subtype);
  if (!subtype.isName()) {
    reportError(kErrSyntaxError, streamPosition(), "XObject subtype is missing or wrong type");
    return;
  }
  if (subtype.isName("Image")) {
    if (!device_->wantsNonText()) return;
    PdfObject reference;
    resources_->findXObjectRef(name, &reference);
    paintImage(&reference, object.stream(), false);
  } else if (subtype.isName("Form")) {
    PdfObject reference;
    resources_->findXObjectRef(name, &reference);
    // Devices that paint forms by reference receive only the object and generation numbers. A form
    // given directly rather than by reference is always interpreted here.
    if (device_->paintsFormsByReference() && reference.isRef())
      device_->paintFormByReference(reference.refNumber(), reference.refGeneration());
    else
      paintForm(object, &reference);
  } else if (subtype.isName("PS")) {
    PdfObject level1;
    dict->lookup("Level1", &level1);
    device_->passPostScriptXObject(object.stream(), level1.isStream() ? level1.stream() : nullptr);
  } else {
    reportError(kErrSyntaxError, streamPosition(), "Unknown XObject subtype '{0:s}'",
                subtype.name());
  }
}

// ---- Images ----

std::unique_ptr<ColorSpace> ContentInterpreter::imageColorSpace(const PdfObject& value) {
  // A name is first looked up among the page's colour-space resources; if it is not there, the
  // name itself is parsed, as for a device space named in place.
  if (value.isName()) {
    PdfObject resource;
    resources_->findColorSpace(value.name(), &resource);
    if (!resource.isNull()) return ColorSpace::parse(&resource, 0);
  }
  return ColorSpace::parse(&value, 0);
}

void ContentInterpreter::paintImage(const PdfObject* reference, PdfStream* stream, bool inlineImg) {
  int streamBits = 0;
  // Streams that know their colours overwrite this; -1 means they gave none.
  auto streamMode = static_cast<StreamColorMode>(-1);
  stream->imageColorParams(&streamBits, &streamMode);
  PdfDict* dict = stream->dictionary();
  // Every rejection in the checked path ends up as this single report; the image is then not
  // painted.
  if (!dict || !paintImageChecked(reference, stream, dict, streamBits, streamMode, inlineImg)) {
    reportError(kErrSyntaxError, streamPosition(), "Bad image parameters");
  }
}

bool ContentInterpreter::paintImageChecked(const PdfObject* reference, PdfStream* stream,
                                           PdfDict* dict, int streamBits,
                                           StreamColorMode streamMode, bool inlineImg) {
  int width = 0, height = 0;
  // Missing, non-integer, zero or negative dimensions all reject the image.
  if (!lookupInt(dict, "Width", "W", &width) || !lookupInt(dict, "Height", "H", &height) ||
      width <= 0 || height <= 0)
    return false;
  PdfObject v;
  lookupKey(dict, "ImageMask", "IM", &v);
  // ImageMask must be a boolean when present; any other type rejects the image rather than being
  // read as false.
  if (!v.isNull() && !v.isBool()) return false;
  const bool imageMask = v.isBool() && v.boolValue();
  int bits = streamBits;
  // Bits known from the stream itself take precedence over BitsPerComponent. An image mask without
  // either defaults to 1 bit, while any other image without either is rejected.
  if (bits == 0 && !lookupInt(dict, "BitsPerComponent", "BPC", &bits)) {
    if (!imageMask) return false;
    bits = 1;
  }

  if (imageMask) {
    bool invert = false;
    // Stencil masks must be 1 bit deep and have an absent or array Decode.
    if (bits != 1 || !readMaskInvert(dict, &invert)) return false;
    if (!contentVisible_) {
      // Hidden masks still consume their data, at one bit per pixel rounded up per row. A width of
      // 10 gives (10+7)/8 = 2 bytes per row.
      skipImageRows(stream, (static_cast<int64_t>(width) + 7) / 8, height);
    } else if (state_->fillColorSpace && state_->fillColorSpace->family() == kFamilyPattern) {
      fillImageMaskWithPattern(reference, stream, width, height, invert, inlineImg);
    } else {
      device_->paintStencilMask(state_, reference, stream, width, height, invert, inlineImg);
    }
  } else {
    std::unique_ptr<ColorSpace> space;
    lookupKey(dict, "ColorSpace", "CS", &v);
    // A ColorSpace entry wins over a colour mode reported by the stream. With neither, or with a
    // space that fails to parse, the image is rejected.
    if (!v.isNull()) {
      space = imageColorSpace(v);
    } else if (streamMode == kColorModeGray) {
      space = std::make_unique<DeviceGrayColorSpace>();
    } else if (streamMode == kColorModeRgb) {
      space = std::make_unique<DeviceRgbColorSpace>();
    } else if (streamMode == kColorModeCmyk) {
      space = std::make_unique<DeviceCmykColorSpace>();
    }
    if (!space) return false;
    const int components = space->componentCount();
    PdfObject decode;
    lookupKey(dict, "Decode", "D", &decode);
    auto colorMap = std::make_unique<ImageColorMap>(bits, &decode, std::move(space));
    if (!colorMap->isOk()) return false;

    // Soft mask first; an explicit or colour-key Mask counts only without one.
    PdfObject softMask, mask;
    dict->lookup("SMask", &softMask);
    dict->lookup("Mask", &mask);
    std::unique_ptr<ImageColorMap> softMaskMap;
    int softMaskWidth = 0, softMaskHeight = 0;
    PdfStream* maskStream = nullptr;
    int maskWidth = 0, maskHeight = 0;
    bool maskInvert = false;
    int colorKey[kMaxColorKeyEntries];
    bool haveColorKey = false;
    // SMask is checked before Mask, so an image with both is painted with the soft mask only.
    // Inline images reject mask streams in both the SMask and Mask branches.
    if (softMask.isStream()) {
      if (inlineImg) return false;
      PdfDict* maskDict = softMask.stream()->dictionary();
      int maskBits = 0;
      if (!maskDict || !lookupInt(maskDict, "Width", "W", &softMaskWidth) ||
          !lookupInt(maskDict, "Height", "H", &softMaskHeight) ||
          !lookupInt(maskDict, "BitsPerComponent", "BPC", &maskBits))
        return false;
      lookupKey(maskDict, "ColorSpace", "CS", &v);
      std::unique_ptr<ColorSpace> maskSpace = v.isNull() ? nullptr : imageColorSpace(v);
      // A soft mask must name a colour space that parses to DeviceGray; an absent ColorSpace
      // rejects it.
      if (!maskSpace || maskSpace->family() != kFamilyDeviceGray) return false;
      PdfObject maskDecode;
      lookupKey(maskDict, "Decode", "D", &maskDecode);
      softMaskMap = std::make_unique<ImageColorMap>(maskBits, &maskDecode, std::move(maskSpace));
      if (!softMaskMap->isOk()) return false;
    } else if (mask.isArray()) {
      // Unlisted components keep every sample value.
      const int maxSample = bits >= 31 ? INT32_MAX : (1 << bits) - 1;
      for (int i = 0; i < kMaxColorKeyEntries; i += 2) {
        colorKey[i] = 0;
        colorKey[i + 1] = maxSample;
      }
      haveColorKey = true;
      // Entries past kMaxColorKeyEntries and an odd trailing entry are ignored. For Mask [10 20]
      // on an 8-bit image, colorKey starts 10, 20, 0, 255, 0, 255, and so on.
      const int n = std::min(mask.array()->length(), kMaxColorKeyEntries);
      for (int i = 0; i + 1 < n; i += 2) {
        PdfObject low, high;
        mask.array()->get(i, &low);
        mask.array()->get(i + 1, &high);
        if (!low.isInt() || !high.isInt() || low.intValue() < 0 ||
            low.intValue() > high.intValue() || high.intValue() > maxSample) {
          // One bad pair drops the whole colour key, and the image is then painted unmasked rather
          // than rejected.
          haveColorKey = false;
          break;
        }
        colorKey[i] = low.intValue();
        colorKey[i + 1] = high.intValue();
      }
    } else if (mask.isStream()) {
      if (inlineImg) return false;
      PdfDict* maskDict = mask.stream()->dictionary();
      if (!maskDict || !lookupInt(maskDict, "Width", "W", &maskWidth) ||
          !lookupInt(maskDict, "Height", "H", &maskHeight))
        return false;
      lookupKey(maskDict, "ImageMask", "IM", &v);
      // A stencil Mask stream must itself declare ImageMask true and carry a readable Decode.
      if (!v.isBool() || !v.boolValue() || !readMaskInvert(maskDict, &maskInvert)) return false;
      maskStream = mask.stream();
    }

    if (!contentVisible_) {
      // The row size covers all components. Three components at 8 bits and width 5 give 120 bits,
      // which is 15 bytes.
      const int64_t rowBits = static_cast<int64_t>(components) * bits * width;
      skipImageRows(stream, (rowBits + 7) / 8, height);
    } else if (softMaskMap) {
      device_->paintImageWithSoftMask(state_, reference, stream, width, height, colorMap.get(),
                                      softMask.stream(), softMaskWidth, softMaskHeight,
                                      softMaskMap.get());
    } else if (maskStream) {
      device_->paintImageWithStencil(state_, reference, stream, width, height, colorMap.get(),
                                     maskStream, maskWidth, maskHeight, maskInvert);
    } else {
      device_->paintImage(state_, reference, stream, width, height, colorMap.get(),
                          haveColorKey ? colorKey : nullptr, inlineImg);
    }
  }
  // Work is counted for hidden images too, since their data are still read.
  addWork(std::min<int64_t>(static_cast<int64_t>(width) * height, kMaxImageWork));
  return true;
}

// ---- Inline images ----

void ContentInterpreter::opBeginImage(PdfObject*, int) {
  std::unique_ptr<PdfStream> stream = readInlineImage();
  if (!stream) return;
  // Inline images have no reference, so null is passed.
  paintImage(nullptr, stream.get(), true);
  // The data end at an "EI" between white space and white space or the end: binary
  // samples may hold the two letters anywhere.
  PdfStream* source = stream->undecoded();
  // A sliding window over the last three bytes. With prev3 ' ', prev2 'E', prev1 'I' and c a
  // newline, scanning stops with that newline consumed.
  int prev3 = ' ', prev2 = -1, prev1 = -1;
  for (int c = source->readChar();; c = source->readChar()) {
    if (prev2 == 'E' && prev1 == 'I' && isPdfWhitespace(prev3) && (c < 0 || isPdfWhitespace(c)))
      return;
    // Data that end without an EI end the scan at the end of the source.
    if (c < 0) return;
    prev3 = prev2;
    prev2 = prev1;
    prev1 = c;
  }
}

std::unique_ptr<PdfStream> ContentInterpreter::readInlineImage() {
  if (!parser_) return nullptr;
  PdfObject dict;
  // Key/value pairs collect here until the ID command ends the dictionary.
  dict.setNewDict(xref_);
  PdfObject object;
  for (;;) {
    parser_->readObject(&object);
    if (object.isCommand("ID")) break;
    if (object.isEndOfFile()) {
      reportError(kErrSyntaxError, streamPosition(), "End of file in inline image");
      return nullptr;
    }
    // A key that is not a name is reported and dropped, and reading carries on with the next
    // object.
    if (!object.isName()) {
      reportError(kErrSyntaxError, streamPosition(),
                  "Inline image dictionary key must be a name object");
      object.release();
      continue;
    }
    // takeName hands over the key text; every path that does not pass it to add frees it.
    char* key = object.takeName();
    PdfObject value;
    parser_->readObject(&value);
    if (value.isEndOfFile()) {
      reportError(kErrSyntaxError, streamPosition(), "End of file in inline image");
      freeText(key);
      return nullptr;
    }
    // An error value ends the dictionary early, and the image data are then taken to start at the
    // current position.
    if (value.isError()) {
      freeText(key);
      break;
    }
    dict.dict()->add(key, &value);
  }
  PdfStream* data = parser_->tokenizer()->currentStream();
  if (!data) {
    reportError(kErrSyntaxError, streamPosition(), "Invalid inline image data");
    return nullptr;
  }
  PdfObject sourceDict;
  // The source stream gets a copy of the dictionary, while the original chooses the filters that
  // decode it.
  dict.copyTo(&sourceDict);
  auto source = std::make_unique<EmbeddedSourceStream>(data, std::move(sourceDict), false, 0);
  return PdfStream::applyFilters(std::move(source), dict);
}

// ---- Forms ----

void ContentInterpreter::paintForm(const PdfObject& form, const PdfObject* reference) {
  if (formDepth_ > kMaxFormDepth || !form.isStream()) return;
  PdfDict* dict = form.stream()->dictionary();
  if (!dict) return;
  // A form that is already being drawn would draw itself again without end.
  const FormKey key = reference && reference->isRef()
                          ? FormKey{reference->refNumber(), reference->refGeneration()}
                          : FormKey{-1, reinterpret_cast<intptr_t>(form.stream())};
  // Skipping a form already on activeForms_ stops it from drawing itself endlessly; the same form
  // drawn at separate places is unaffected.
  if (std::find(activeForms_.begin(), activeForms_.end(), key) != activeForms_.end()) return;

  PdfObject v;
  // A FormType other than 1 is reported but the form is still drawn.
  if (!dict->lookup("FormType", &v)->isNull() && !(v.isInt() && v.intValue() == 1))
    reportError(kErrSyntaxError, streamPosition(), "Unknown form type");

  const bool visibleBefore = contentVisible_;
  PdfObject oc;
  dict->lookupRaw("OC", &oc);
  bool visible = true;
  // A form hidden by optional content returns unless the device counts characters. In that case it
  // runs with contentVisible_ false, which is restored afterwards on every later exit path.
  if (!oc.isNull() && document_ && document_->optionalContent() &&
      document_->optionalContent()->isVisible(oc, &visible) && !visible) {
    if (!device_->wantsCharCount()) return;
    contentVisible_ = false;
  }

  double bbox[4], matrix[6] = {1, 0, 0, 1, 0, 0};
  if (!readFormBoxAndMatrix(dict, bbox, matrix)) {
    contentVisible_ = visibleBefore;
    return;
  }
  PdfObject resources;
  dict->lookup("Resources", &resources);

  PdfObject group;
  bool transparencyGroup = false, isolated = false, knockout = false;
  std::unique_ptr<ColorSpace> blendingSpace;
  if (dict->lookup("Group", &group)->isDict()) {
    const PdfDict* groupDict = group.dict();
    if (groupDict->lookup("S", &v)->isName("Transparency")) {
      transparencyGroup = true;
      if (!groupDict->lookup("CS", &v)->isNull()) blendingSpace = ColorSpace::parse(&v, 0);
      isolated = groupDict->lookup("I", &v)->isBool() && v.boolValue();
      knockout = groupDict->lookup("K", &v)->isBool() && v.boolValue();
    }
  }

  // The key and depth are pushed just before the content runs and popped right after, so nested
  // calls unwind in order.
  activeForms_.push_back(key);
  ++formDepth_;
  paintFormContent(form, resources.isDict() ? resources.dict() : nullptr, matrix, bbox,
                   transparencyGroup, false, blendingSpace.get(), isolated, knockout, false,
                   nullptr, nullptr);
  --formDepth_;
  activeForms_.pop_back();
  contentVisible_ = visibleBefore;
}

bool ContentInterpreter::readFormBoxAndMatrix(const PdfDict* dict, double* bbox, double* matrix) {
  PdfObject v;
  if (!dict->lookup("BBox", &v)->isArray()) {
    reportError(kErrSyntaxError, streamPosition(), "Bad form bounding box");
    return false;
  }
  for (int i = 0; i < 4; ++i) bbox[i] = numberAt(v.array(), i);
  // The matrix stays the identity unless a Matrix array is present; missing elements read as 0.
  if (dict->lookup("Matrix", &v)->isArray()) {
    for (int i = 0; i < 6; ++i) matrix[i] = numberAt(v.array(), i);
  }
  return true;
}

void ContentInterpreter::paintFormContent(const PdfObject& form, PdfDict* resources,
                                          const double* matrix, const double* bbox,
                                          bool transparencyGroup, bool softMask,
                                          ColorSpace* blendingSpace, bool isolated, bool knockout,
                                          bool alpha, PdfFunction* transfer,
                                          const Color* backdrop) {
  // formRuns_ counts every form content run on the page, soft-mask groups included. The error is
  // reported only when the limit is first passed, not for each later run.
  if (++formRuns_ > kMaxFormRuns) {
    if (formRuns_ == kMaxFormRuns + 1)
      reportError(kErrSyntaxError, streamPosition(), "Too many forms on the page");
    return;
  }
  // Resources are pushed here and popped after the state snapshot is restored, so the form's names
  // resolve only inside its content.
  pushResources(resources);
  GraphicsState* snapshot = saveStateSnapshot();
  state_->clearPath();
  // display replaces parser_ with one for the form's content; the caller's parser is put back once
  // the form is done.
  ObjectParser* parser = parser_;

  // The form matrix is concatenated before the clip, so the bounding box is taken in form space.
  state_->concatCtm(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  device_->onMatrix(state_, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  state_->moveTo(bbox[0], bbox[1]);
  state_->lineTo(bbox[2], bbox[1]);
  state_->lineTo(bbox[2], bbox[3]);
  state_->lineTo(bbox[0], bbox[3]);
  state_->closePath();
  state_->clip();
  device_->clipPath(state_);
  state_->clearPath();

  const bool group = transparencyGroup || softMask;
  if (group) {
    // Blend mode, opacities and soft mask are reset before openGroup, so the group's contents are
    // not blended or faded a second time. The outer values come back with the snapshot and apply
    // when the group is composited.
    if (state_->blendMode != kBlendNormal) {
      state_->blendMode = kBlendNormal;
      device_->onBlendMode(state_);
    }
    if (state_->fillOpacity != 1) {
      state_->fillOpacity = 1;
      device_->onFillAlpha(state_);
    }
    if (state_->strokeOpacity != 1) {
      state_->strokeOpacity = 1;
      device_->onStrokeAlpha(state_);
    }
    device_->removeSoftMask(state_);
    device_->openGroup(state_, bbox, blendingSpace, isolated, knockout, softMask);
  }

  // For the form's content, baseMatrix_ is the CTM after the form matrix; the outer value is
  // restored afterwards.
  const std::array<double, 6> baseMatrix = baseMatrix_;
  baseMatrix_ = state_->ctm;
  display(form, false);
  if (group) device_->closeGroup(state_);

  baseMatrix_ = baseMatrix;
  parser_ = parser;
  restoreStateSnapshot(snapshot);
  popResources();

  // Installing or compositing happens after the snapshot is restored, so the result applies to the
  // outer graphics state. A missing backdrop passes a default Color.
  if (softMask) {
    const Color none;
    device_->installSoftMask(state_, bbox, alpha, transfer, backdrop ? *backdrop : none);
  } else if (transparencyGroup) {
    device_->compositeGroup(state_, bbox);
  }
}

void ContentInterpreter::applySoftMaskGroup(const PdfObject& group, bool alpha,
                                            std::unique_ptr<ColorSpace> blendingSpace,
                                            bool isolated, bool knockout, PdfFunction* transfer,
                                            const Color& backdrop) {
  if (formDepth_ > kMaxSoftMaskDepth) return;
  PdfDict* dict = group.isStream() ? group.stream()->dictionary() : nullptr;
  if (!dict) return;
  PdfObject v;
  if (!dict->lookup("FormType", &v)->isNull() && !(v.isInt() && v.intValue() == 1))
    reportError(kErrSyntaxError, streamPosition(), "Unknown form type");
  double bbox[4], matrix[6] = {1, 0, 0, 1, 0, 0};
  if (!readFormBoxAndMatrix(dict, bbox, matrix)) return;
  PdfObject resources;
  dict->lookup("Resources", &resources);
  ++formDepth_;
  // Soft-mask groups are always run as transparency groups with softMask set, and they skip the
  // recursion and optional-content checks that paintForm makes.
  paintFormContent(group, resources.isDict() ? resources.dict() : nullptr, matrix, bbox, true, true,
                   blendingSpace.get(), isolated, knockout, alpha, transfer, &backdrop);
  --formDepth_;
}

}  // namespace paxodor
