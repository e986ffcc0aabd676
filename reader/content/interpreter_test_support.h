/*
 * Test helpers for running content through the interpreter and checking what reached the device.
 * RecordingDevice turns each device callback it overrides into a short text entry, built from the
 * values it reads off the graphics state. deviceBox reduces a path to its device-space bounds.
 * PageRun joins a store, a recording device, error reports and an interpreter over resources given
 * as text, and run feeds it a content stream.
 */
#pragma once

// For the interpreter's tests: a device that records its calls as text, and a page run
// over content and resources written as PDF text.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "reader/content/content_interpreter.h"
#include "reader/content/content_test_support.h"
#include "reader/content/special_color_space.h"

namespace paxodor::testing {

// The path's device-space bounding box, rounded to 0.01, as "x0 y0 x1 y1".
inline std::string deviceBox(const GraphicsState* s) {
  // The first point seeds all four bounds, so a path without points prints as four zeros.
  bool first = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < s->path->n; ++i) {
    const GraphicsSubpath* sub = s->path->subpaths[i];
    for (int j = 0; j < sub->n; ++j) {
      const auto& m = s->ctm;
      // Maps the user-space point through the matrix: x' = a x + c y + e and y' = b x + d y + f.
      const double x = m[0] * sub->x[j] + m[2] * sub->y[j] + m[4];
      const double y = m[1] * sub->x[j] + m[3] * sub->y[j] + m[5];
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
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", x0, y0, x1, y1);
  return text;
}

// Tests compare calls, or its joined form, against the expected sequence of device events.
class RecordingDevice : public PageDevice {
 public:
  std::vector<std::string> calls;
  int flushes = 0;

  // Flushes are counted apart, so calls holds only state changes and painting.
  void flushOutput() override { ++flushes; }
  void pushState(GraphicsState*) override { calls.push_back("push"); }
  void popState(GraphicsState*) override { calls.push_back("pop"); }
  void onMatrix(GraphicsState*, double a, double b, double c, double d, double e,
                double f) override {
    calls.push_back("matrix " + nums({a, b, c, d, e, f}));
  }
  void onLineDash(GraphicsState* s) override {
    // The dash phase follows the dash entries, so dash [3 1] with phase 2 records "dash 3 1 2".
    std::vector<double> v = s->lineDash;
    v.push_back(s->lineDashStart);
    calls.push_back("dash " + nums(v));
  }
  void onFlatness(GraphicsState* s) override {
    // Integer and bool fields are multiplied by 1.0 so that nums can print them as doubles.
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
    // One mark for each of the four transfer slots: "f" where a function is set, "-" where none
    // is.
    for (const auto& f : s->transfer) t += f ? " f" : " -";
    calls.push_back(t);
  }
  void strokePath(GraphicsState* s) override { calls.push_back("stroke " + deviceBox(s)); }
  void fillPath(GraphicsState* s) override { calls.push_back("fill " + deviceBox(s)); }
  void fillPathEvenOdd(GraphicsState* s) override { calls.push_back("eofill " + deviceBox(s)); }
  void clipPath(GraphicsState* s) override { calls.push_back("clip " + deviceBox(s)); }
  void clipPathEvenOdd(GraphicsState* s) override { calls.push_back("eoclip " + deviceBox(s)); }
  void removeSoftMask(GraphicsState*) override { calls.push_back("nosmask"); }

  std::string joined() const {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : "; ") + c;
    return out;
  }

  // %g drops trailing zeros, so 1 prints as "1" and 0.5 as "0.5".
  static std::string nums(const std::vector<double>& v) {
    std::string out;
    char text[64];
    for (double x : v) {
      std::snprintf(text, sizeof text, "%g", x);
      out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
  }
  static std::string comps(const Color& c, const ColorSpace* space) {
    // For a pattern space the components come from the space under it. A null space or one without
    // components prints a single component.
    if (space && space->family() == kFamilyPattern)
      space = static_cast<const PatternColorSpace*>(space)->under();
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
  // Declared last, so it is destroyed before the store, device and resources it was given.
  std::unique_ptr<ContentInterpreter> interpreter;

  // Resources that do not parse as a dictionary give the interpreter null resources; each run
  // starts from a fresh page state.
  explicit PageRun(const std::string& resourcesText = "<< >>") {
    resources = store.parse(resourcesText);
    interpreter = std::make_unique<ContentInterpreter>(
        nullptr, &store, &device, std::make_unique<GraphicsState>(),
        resources.isDict() ? resources.dict() : nullptr);
  }
  void run(const std::string& content) {
    // Defines object 1 again on each call, as a stream with the given content.
    store.define(1, streamText("", content));
    PdfObject stream = store.parse("1 0 R");
    interpreter->display(stream, true);
  }
  GraphicsState* state() const { return interpreter->state(); }
};

}  // namespace paxodor::testing
