/*
 * Lets interpreter tests check, as one string, what a content stream makes the interpreter ask of
 * its output device. RecordingDevice turns each device call into a short line of text in calls,
 * printing the state that call sees through deviceBox, ctm, nums and the other helpers, and joined
 * puts the lines together with "; ". PageRun connects an ObjectStore, a RecordingDevice and the
 * parsed resources to a ContentInterpreter, and run stores the content as object 1 before
 * displaying it. runCallCases builds a fresh PageRun for each case, lets setup define the named
 * objects first, and compares the joined calls and the reports.
 */
#pragma once

// For the interpreter's tests: a device that records its calls as text, and a page run
// over content and resources written as PDF text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/content/image_color_map.h"
#include "reader/content/special_color_space.h"
#include "reader/content/testing/content_test_support.h"

namespace paxodor::testing {

// The path's device-space bounding box, rounded to 0.01, as "x0 y0 x1 y1".
inline std::string deviceBox(const GraphicsState* s) {
  // Stays true until the first point is seen, so a path with no points prints "0.00 0.00 0.00
  // 0.00".
  bool first = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < s->path->n; ++i) {
    const GraphicsSubpath* sub = s->path->subpaths[i];
    for (int j = 0; j < sub->n; ++j) {
      const auto& m = s->ctm;
      // Maps the point through the CTM [a b c d e f] as x' = a*x + c*y + e and y' = b*x + d*y + f;
      // for example, CTM 2 0 0 2 10 0 sends (1,1) to (12,2).
      const double x = m[0] * sub->x[j] + m[2] * sub->y[j] + m[4];
      const double y = m[1] * sub->x[j] + m[3] * sub->y[j] + m[5];
      // The first point sets both corners. Without this, the zero start would count as a point,
      // and a path lying wholly in 5..10 would report 0 as its minimum.
      if (first) {
        x0 = x1 = x;
        y0 = y1 = y;
        first = false;
      }
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  char text[128];
  // %.2f rounds each edge to 0.01, so small floating-point differences from the matrix product
  // leave the expected text unchanged.
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", x0, y0, x1, y1);
  return text;
}

// A PageDevice that appends one text line to calls for each call, in call order. flushOutput is
// counted in flushes and not recorded, so flushes never show up in the expected call strings.
class RecordingDevice : public PageDevice {
 public:
  std::vector<std::string> calls;
  int flushes = 0;

  void flushOutput() override { ++flushes; }
  void pushState(GraphicsState*) override { calls.push_back("push"); }
  void popState(GraphicsState*) override { calls.push_back("pop"); }
  void onMatrix(GraphicsState*, double a, double b, double c, double d, double e,
                double f) override {
    calls.push_back("matrix " + nums({a, b, c, d, e, f}));
  }
  void onLineDash(GraphicsState* s) override {
    // Records the dash array followed by its start; for example, array 3 1 with start 2 records
    // "dash 3 1 2".
    std::vector<double> v = s->lineDash;
    v.push_back(s->lineDashStart);
    calls.push_back("dash " + nums(v));
  }
  void onFlatness(GraphicsState* s) override {
    // Multiplying by 1.0 turns the field into a double so that nums can print it; %g prints 2 as
    // "2".
    calls.push_back("flat " + nums({1.0 * s->flatness}));
  }
  void onLineJoin(GraphicsState* s) override {
    calls.push_back("join " + nums({1.0 * s->lineJoin}));
  }
  void onLineCap(GraphicsState* s) override { calls.push_back("cap " + nums({1.0 * s->lineCap})); }
  void onMiterLimit(GraphicsState* s) override {
    calls.push_back("miter " + nums({s->miterLimit}));
  }
  void onLineWidth(GraphicsState* s) override { calls.push_back("width " + nums({s->lineWidth})); }
  void onStrokeAdjust(GraphicsState* s) override {
    calls.push_back("sa " + nums({1.0 * s->strokeAdjust}));
  }
  void onFillColorSpace(GraphicsState* s) override {
    // The colour space family is printed as its integer value.
    calls.push_back("fillcs " + std::to_string(s->fillColorSpace->family()));
  }
  void onStrokeColorSpace(GraphicsState* s) override {
    calls.push_back("strokecs " + std::to_string(s->strokeColorSpace->family()));
  }
  void onFillColor(GraphicsState* s) override {
    calls.push_back("fillcolor " + comps(s->fillColor, s->fillColorSpace.get()));
  }
  void onStrokeColor(GraphicsState* s) override {
    calls.push_back("strokecolor " + comps(s->strokeColor, s->strokeColorSpace.get()));
  }
  void onBlendMode(GraphicsState* s) override {
    calls.push_back("bm " + nums({1.0 * s->blendMode}));
  }
  void onFillAlpha(GraphicsState* s) override { calls.push_back("ca " + nums({s->fillOpacity})); }
  void onStrokeAlpha(GraphicsState* s) override {
    calls.push_back("CA " + nums({s->strokeOpacity}));
  }
  void onFillOverprint(GraphicsState* s) override {
    calls.push_back("op " + nums({1.0 * s->fillOverprint}));
  }
  void onStrokeOverprint(GraphicsState* s) override {
    calls.push_back("OP " + nums({1.0 * s->strokeOverprint}));
  }
  void onOverprintMode(GraphicsState* s) override {
    calls.push_back("opm " + nums({1.0 * s->overprintMode}));
  }
  void onTransfer(GraphicsState* s) override {
    std::string t = "transfer";
    // Prints one entry for each element of transfer: "f" when it is set and "-" when it is empty.
    // This shows which functions are present without printing them.
    for (const auto& f : s->transfer) t += f ? " f" : " -";
    calls.push_back(t);
  }
  // Each path operation records the device-space box of the current path, so a test sees both the
  // operator and where the CTM put the path.
  void strokePath(GraphicsState* s) override { calls.push_back("stroke " + deviceBox(s)); }
  void fillPath(GraphicsState* s) override { calls.push_back("fill " + deviceBox(s)); }
  void fillPathEvenOdd(GraphicsState* s) override { calls.push_back("eofill " + deviceBox(s)); }
  void clipPath(GraphicsState* s) override { calls.push_back("clip " + deviceBox(s)); }
  void clipPathEvenOdd(GraphicsState* s) override { calls.push_back("eoclip " + deviceBox(s)); }
  void removeSoftMask(GraphicsState*) override { calls.push_back("nosmask"); }

  // Images: size, the CTM at the draw, and what describes the samples.
  void paintStencilMask(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                        bool invert, bool inlineImg) override {
    calls.push_back("mask " + size(width, height) + (invert ? " invert" : "") +
                    (inlineImg ? " inline" : "") + " at " + ctm(s));
  }
  void paintImage(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                  ImageColorMap* map, const int* colorKey, bool inlineImg) override {
    std::string key;
    // A colour key has two values for each component, so a three-component map prints six numbers
    // after "key".
    if (colorKey) {
      key = " key";
      for (int i = 0; i < 2 * map->nComps(); ++i) key += " " + std::to_string(colorKey[i]);
    }
    calls.push_back("image " + size(width, height) + " " + mapText(map) + key +
                    (inlineImg ? " inline" : "") + " at " + ctm(s));
  }
  void paintImageWithStencil(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                             ImageColorMap* map, PdfStream*, int maskWidth, int maskHeight,
                             bool maskInvert) override {
    calls.push_back("image " + size(width, height) + " " + mapText(map) + " stencil " +
                    size(maskWidth, maskHeight) + (maskInvert ? " invert" : "") + " at " + ctm(s));
  }
  void paintImageWithSoftMask(GraphicsState* s, const PdfObject*, PdfStream*, int width, int height,
                              ImageColorMap* map, PdfStream*, int maskWidth, int maskHeight,
                              ImageColorMap* maskMap) override {
    calls.push_back("image " + size(width, height) + " " + mapText(map) + " smask " +
                    size(maskWidth, maskHeight) + " " + mapText(maskMap) + " at " + ctm(s));
  }
  void paintFormByReference(int number, int generation) override {
    calls.push_back("formref " + std::to_string(number) + " " + std::to_string(generation));
  }
  void passPostScriptXObject(PdfStream*, PdfStream* level1) override {
    calls.push_back(level1 ? "ps level1" : "ps");
  }
  void openGroup(GraphicsState*, const double* bbox, ColorSpace* space, bool isolated,
                 bool knockout, bool forSoftMask) override {
    // Prints the four bbox values, then appends only the options that apply; for example, an
    // isolated group with no colour space prints "group 0 0 10 10 isolated".
    calls.push_back("group " + nums({bbox[0], bbox[1], bbox[2], bbox[3]}) +
                    (space ? " cs " + std::to_string(space->family()) : "") +
                    (isolated ? " isolated" : "") + (knockout ? " knockout" : "") +
                    (forSoftMask ? " forsmask" : ""));
  }
  void closeGroup(GraphicsState*) override { calls.push_back("endgroup"); }
  void compositeGroup(GraphicsState*, const double*) override { calls.push_back("composite"); }
  void installSoftMask(GraphicsState*, const double*, bool alpha, PdfFunction* transfer,
                       const Color& backdrop) override {
    // Only the first backdrop component is printed, which is enough to tell backdrops apart in
    // single-component tests.
    calls.push_back(std::string("smask ") + (alpha ? "alpha" : "luminosity") +
                    (transfer ? " tr" : "") + " bc " + std::to_string(backdrop.c[0]));
  }

  std::string joined() const {
    std::string out;
    // A separator goes only between entries: {"push", "pop"} joins to "push; pop", and no calls
    // gives an empty string.
    for (const auto& c : calls) out += (out.empty() ? "" : "; ") + c;
    return out;
  }

  static std::string size(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
  }
  static std::string ctm(const GraphicsState* s) {
    return nums({s->ctm[0], s->ctm[1], s->ctm[2], s->ctm[3], s->ctm[4], s->ctm[5]});
  }
  // The colour space family, its components and the bits per component.
  static std::string mapText(const ImageColorMap* map) {
    return "cs " + std::to_string(map->colorSpace()->family()) + "/" +
           std::to_string(map->nComps()) + " bpc " + std::to_string(map->bits());
  }
  static std::string nums(const std::vector<double>& v) {
    std::string out;
    char text[64];
    for (double x : v) {
      // %g drops trailing zeros, so 0.5 prints as "0.5" and 1 as "1". Values of a million or more,
      // or below 0.0001, print in exponent form.
      std::snprintf(text, sizeof text, "%g", x);
      out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
  }
  static std::string comps(const Color& c, const ColorSpace* space) {
    // For a pattern space, the component count is taken from the space under it.
    if (space && space->family() == kFamilyPattern)
      space = static_cast<const PatternColorSpace*>(space)->under();
    // Uses one component when there is no space or its count is 0 or less, so at least c.c[0] is
    // always printed.
    const int n = space && space->componentCount() > 0 ? space->componentCount() : 1;
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(c.c[i]);
    return out;
  }
};

// Content and resources as PDF text, run with an identity page matrix. Object 1 is the
// content stream; further objects can be defined before run.
struct PageRun {
  ObjectStore store;
  RecordingDevice device;
  Reports reports;
  PdfObject resources;
  std::unique_ptr<ContentInterpreter> interpreter;

  // If the resources text does not parse to a dictionary, the interpreter gets null resources
  // rather than a failure.
  explicit PageRun(const std::string& resourcesText = "<< >>") {
    resources = store.parse(resourcesText);
    interpreter = std::make_unique<ContentInterpreter>(
        nullptr, &store, &device, std::make_unique<GraphicsState>(),
        resources.isDict() ? resources.dict() : nullptr);
  }
  void run(const std::string& content) {
    // The content is stored as object 1 and displayed through the reference "1 0 R", as a page's
    // contents would be.
    store.define(1, streamText("", content));
    PdfObject stream = store.parse("1 0 R");
    interpreter->display(stream, true);
  }
  GraphicsState* state() const { return interpreter->state(); }
};

// One case: the content text, the joined calls it must produce, and a text that one report must
// contain.
struct CallCase {
  const char* content;
  const char* calls;
  const char* report;  // null: none
};

// Runs each content on a fresh page over resources, after setup has defined the objects
// they name, and checks the device calls and the report.
inline void runCallCases(const std::string& resources, std::initializer_list<CallCase> cases,
                         const std::function<void(PageRun&)>& setup) {
  for (const CallCase& c : cases) {
    // A fresh page for each case, so calls, state and reports from one case never reach the next.
    PageRun page(resources);
    // Runs before the content, so the objects the content names exist when the interpreter looks
    // them up.
    setup(page);
    page.run(c.content);
    EXPECT_EQ(page.device.joined(), c.calls) << c.content;
    // Colour spaces and functions may add reports of their own.
    if (c.report)
      EXPECT_TRUE(page.reports.has(c.report)) << c.content;
    else
      EXPECT_TRUE(page.reports.formats.empty()) << c.content << ": " << page.reports.formats[0];
  }
}

}  // namespace paxodor::testing
