#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine_args.h"

struct fz_context;

namespace paxodor::engine {

// Renders XPS and OpenXPS packages into one PDF through MuPDF. The MuPDF context is
// not shared: each engine instance owns one renderer.
class PdfRenderer {
 public:
  // Null when MuPDF cannot start. `memoryCap` bounds what one conversion may allocate.
  static std::unique_ptr<PdfRenderer> create(size_t memoryCap = size_t{3} << 30);
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // Renders every input of `args`, in order, into the PDF file `outPath` with the
  // encryption and rotation asked for. Returns a one-line error, or nothing on success.
  std::optional<std::string> render(const EngineArgs& args, const std::string& outPath);

  // Sets /Rotate on every page of the PDF file `path` and appends the change as an
  // incremental update, leaving the original bytes (and a PDF/A claim) as they are.
  std::optional<std::string> rotatePages(const std::string& path, int rotate);

  struct Allocator;

 private:
  PdfRenderer() = default;
  static void noteWarning(void* self, const char* message);

  std::unique_ptr<Allocator> alloc_;
  fz_context* ctx_ = nullptr;
  // The first warning of the page being rendered that says a part of it could not be
  // drawn (MuPDF draws on without it).
  char pageProblem_[256] = "";
};

}  // namespace paxodor::engine
