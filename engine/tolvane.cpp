// The four C entry points of libtolvane.so.
#include "engine/tolvane_api.h"

#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "engine/engine_args.h"
#include "engine/output_file.h"
#include "engine/pdf_renderer.h"
#include "engine/pdfa_converter.h"

namespace paxodor::engine {
namespace {

struct Instance {
  std::unique_ptr<PdfRenderer> renderer;
  std::string lastMessage;  // of the current or last init_with_args call
};

// The instance whose init_with_args runs on this thread: its messages are kept for
// tolvane_last_message. Per thread, so instances used on several threads at once keep
// their own.
thread_local Instance* tReporting = nullptr;

class ReportingFor {
 public:
  explicit ReportingFor(Instance& inst) : previous_(tReporting) {
    inst.lastMessage.clear();
    tReporting = &inst;
  }
  ~ReportingFor() { tReporting = previous_; }
  ReportingFor(const ReportingFor&) = delete;
  ReportingFor& operator=(const ReportingFor&) = delete;

 private:
  Instance* previous_;
};

// One line on standard error, and the instance's last message; control characters from
// file names or library messages must not break it.
void report(std::string message) {
  for (char& c : message)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  std::fprintf(stderr, "tolvane: %s\n", message.c_str());
  if (tReporting) tReporting->lastMessage = std::move(message);
}

int convert(Instance& inst, int argc, char** argv) {
  std::string error;
  auto args = parseEngineArgs(std::span<const char* const>(argv, static_cast<size_t>(argc)), error);
  if (!args) {
    report(error);
    return 1;
  }
  OutputFile pdf(args->output);
  if (pdf.path().empty()) {
    report(pdf.error());
    return 1;
  }
  // Ghostscript would turn rotated pages into turned content with a new box; the
  // PDF/A pass therefore gets upright pages and the rotation is set afterwards.
  const bool pdfa = args->pdfa && !args->encrypt;
  EngineArgs renderArgs = *args;
  if (pdfa) renderArgs.rotate = 0;
  if (auto err = inst.renderer->render(renderArgs, pdf.path())) {
    report(*err);
    return 1;
  }
  if (args->pdfa && args->encrypt) {
    report("note: PDF/A does not allow encryption; the output is encrypted and not PDF/A");
  } else if (pdfa) {
    OutputFile pdfaFile(args->output);
    if (pdfaFile.path().empty()) {
      report(pdfaFile.error());
      return 1;
    }
    if (auto err = convertToPdfA(pdf.path(), pdfaFile.path())) {
      report(*err);
      return 1;
    }
    if (args->rotate) {
      if (auto err = inst.renderer->rotatePages(pdfaFile.path(), args->rotate)) {
        report(*err);
        return 1;
      }
    }
    if (auto err = pdfaFile.commit()) {
      report(*err);
      return 1;
    }
    return 0;
  }
  if (auto err = pdf.commit()) {
    report(*err);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace paxodor::engine

using paxodor::engine::Instance;

extern "C" {

int tolvane_new_instance(void** instance, void*) {
  if (!instance) return -1;
  *instance = nullptr;
  try {
    auto inst = std::make_unique<Instance>();
    inst->renderer = paxodor::engine::PdfRenderer::create();
    if (!inst->renderer) return -1;
    *instance = inst.release();
    return 0;
  } catch (...) {
    return -1;
  }
}

int tolvane_init_with_args(void* instance, int argc, char** argv) {
  if (!instance || argc < 1 || !argv) {
    paxodor::engine::report("no instance or no arguments");
    return -1;
  }
  Instance& inst = *static_cast<Instance*>(instance);
  const paxodor::engine::ReportingFor reporting(inst);
  try {
    return paxodor::engine::convert(inst, argc, argv);
  } catch (const std::bad_alloc&) {
    paxodor::engine::report("out of memory");
  } catch (const std::exception& e) {
    paxodor::engine::report(e.what());
  } catch (...) {
    paxodor::engine::report("internal error");
  }
  return -1;
}

const char* tolvane_last_message(void* instance) {
  if (!instance) return nullptr;
  const std::string& message = static_cast<Instance*>(instance)->lastMessage;
  return message.empty() ? nullptr : message.c_str();
}

int tolvane_exit(void*) { return 0; }

void tolvane_delete_instance(void* instance) { delete static_cast<Instance*>(instance); }

}  // extern "C"
