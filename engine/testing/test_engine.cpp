// A stand-in for the rendering engine module, for the application's tests. It exports the
// entry points of engine/tolvane_api.h, logs every call with its arguments and writes a
// small valid PDF (one page per input) to the "-sOutputFile=" path. What it returns is set
// from the environment, read at every call:
//   TOLVANE_TEST_LOG          file to which each call is appended (one line per event:
//                             "new", "init", "arg=<argument>" per argument, "exit",
//                             "delete")
//   TOLVANE_TEST_NEW_RESULT   result of tolvane_new_instance (default 0)
//   TOLVANE_TEST_INIT_RESULT  result of tolvane_init_with_args (default 0)
//   TOLVANE_TEST_FAIL_INPUT   init fails (result 1, no output) when an input path
//                             contains this text
// Each failure of init leaves a one-line reason for tolvane_last_message, as the real
// engine does ("<input>: ..." when an input is to blame). The incomplete build lacks
// that entry point as well as tolvane_delete_instance.
#include "engine/tolvane_api.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

void logLine(const std::string& line) {
  const char* path = std::getenv("TOLVANE_TEST_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

std::string makePdf(size_t pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (size_t i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) +
                    " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    const std::string content = "BT /F1 12 Tf 20 100 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

int instanceToken;
thread_local std::string lastMessage;

int fail(int result, std::string message) {
  lastMessage = std::move(message);
  return result;
}

}  // namespace

extern "C" {

int tolvane_new_instance(void** instance, void* /*caller*/) {
  logLine("new");
  const int result = envInt("TOLVANE_TEST_NEW_RESULT", 0);
  *instance = result < 0 ? nullptr : &instanceToken;
  return result;
}

int tolvane_init_with_args(void* /*instance*/, int argc, char** argv) {
  logLine("init");
  lastMessage.clear();
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    logLine("arg=" + arg);
    if (i == 0) continue;
    if (arg.rfind("-sOutputFile=", 0) == 0) {
      output = arg.substr(13);
    } else if (arg.empty() || arg[0] != '-') {
      inputs.push_back(arg);
    }
  }
  if (argv[argc] != nullptr) return 9;  // the list must end with a null element
  const int forced = envInt("TOLVANE_TEST_INIT_RESULT", 0);
  if (forced != 0) return fail(forced, "told to fail with " + std::to_string(forced));
  const char* failOn = std::getenv("TOLVANE_TEST_FAIL_INPUT");
  for (const std::string& in : inputs) {
    if (failOn && *failOn && in.find(failOn) != std::string::npos)
      return fail(1, in + ": not an XPS document");
  }
  if (output.empty()) return fail(2, "no output file (-sOutputFile=)");
  if (inputs.empty()) return fail(2, "no input file");
  FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) return fail(3, "cannot create the output file " + output + ": " + std::strerror(errno));
  const std::string pdf = makePdf(inputs.size());
  const bool ok = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  return std::fclose(f) == 0 && ok ? 0 : fail(3, "cannot write " + output);
}

int tolvane_exit(void* /*instance*/) {
  logLine("exit");
  return 0;
}

#ifndef TOLVANE_TEST_INCOMPLETE
void tolvane_delete_instance(void* /*instance*/) { logLine("delete"); }

const char* tolvane_last_message(void* /*instance*/) {
  return lastMessage.empty() ? nullptr : lastMessage.c_str();
}
#endif

}  // extern "C"
