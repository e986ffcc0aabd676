#include "engine/pdfa_converter.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <vector>

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

namespace paxodor::engine {
namespace fs = std::filesystem;
namespace {

std::mutex gsMutex;

// Ghostscript's API, loaded on the first PDF/A conversion: most runs never need it, and
// loading it with its dependencies at start would cost every run.
struct GsApi {
  decltype(&gsapi_new_instance) newInstance = nullptr;
  decltype(&gsapi_delete_instance) deleteInstance = nullptr;
  decltype(&gsapi_set_stdio_with_handle) setStdio = nullptr;
  decltype(&gsapi_set_arg_encoding) setArgEncoding = nullptr;
  decltype(&gsapi_init_with_args) initWithArgs = nullptr;
  decltype(&gsapi_exit) exit = nullptr;

  bool ok() const {
    return newInstance && deleteInstance && setStdio && setArgEncoding && initWithArgs && exit;
  }
};

// Called with gsMutex held.
const GsApi& gsApi() {
  static GsApi api = [] {
    GsApi a;
    void* h = nullptr;
    for (const char* name : {"libgs.so.10", "libgs.so"})
      if ((h = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!h) return a;
    auto get = [h](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    };
    get(a.newInstance, "gsapi_new_instance");
    get(a.deleteInstance, "gsapi_delete_instance");
    get(a.setStdio, "gsapi_set_stdio_with_handle");
    get(a.setArgEncoding, "gsapi_set_arg_encoding");
    get(a.initWithArgs, "gsapi_init_with_args");
    get(a.exit, "gsapi_exit");
    return a;
  }();
  return api;
}

// The sRGB profile of Debian's Ghostscript, in its usual places.
std::optional<fs::path> findSrgbProfile() {
  std::error_code ec;
  const fs::path direct = "/usr/share/color/icc/ghostscript/srgb.icc";
  if (fs::is_regular_file(direct, ec)) return direct;
  for (const auto& entry : fs::directory_iterator("/usr/share/ghostscript", ec)) {
    fs::path p = entry.path() / "iccprofiles" / "srgb.icc";
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::string postScriptString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// The output intent for PDF/A-1b: an embedded sRGB profile. (Ghostscript's sample
// definition file also sets a placeholder title, which we do not want.)
std::string pdfaDefinition(const fs::path& icc) {
  return "/ICCProfile " + postScriptString(icc.string()) +
         " def\n"
         "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
         "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
         "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
         "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
         "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1\n"
         "  /DestOutputProfile {icc_PDFA} /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
         "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n";
}

// A private folder for the definition file, removed with this object.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvane-pdfa-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What Ghostscript prints, the first 64 KiB of each stream.
struct Capture {
  std::string out;
  std::string err;
};

void gather(std::string& into, const char* text, int len) {
  if (into.size() < 64 * 1024) into.append(text, static_cast<size_t>(len));
}
int gatherOut(void* handle, const char* text, int len) {
  gather(static_cast<Capture*>(handle)->out, text, len);
  return len;
}
int gatherErr(void* handle, const char* text, int len) {
  gather(static_cast<Capture*>(handle)->err, text, len);
  return len;
}
int noInput(void*, char*, int) { return 0; }

// The lines of `text` without their indent, empty ones left out.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto keep = [&] {
    const size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos) lines.push_back(line.substr(start));
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r')
      keep();
    else
      line += c;
  }
  keep();
  return lines;
}

// Why Ghostscript failed: the first error its interpreter printed on its output stream
// ("Error: /undefinedfilename in (...)"), else the last line of its error stream.
std::string failureReason(const Capture& cap) {
  for (const std::string& line : linesOf(cap.out))
    if (line.starts_with("Error:") || line.starts_with("**** Error")) return line;
  const auto err = linesOf(cap.err);
  return err.empty() ? std::string() : err.back();
}

// Ghostscript expands %d in an output name; ours is a plain path.
std::string escapePercent(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::optional<std::string> convertToPdfA(const std::string& input, const std::string& output) {
  const auto icc = findSrgbProfile();
  if (!icc) return "PDF/A: no sRGB colour profile found (is ghostscript installed?)";
  TempDir dir;
  if (dir.path().empty()) return "PDF/A: cannot create a temporary folder";
  const fs::path def = dir.path() / "pdfa_def.ps";
  {
    std::ofstream f(def, std::ios::binary);
    f << pdfaDefinition(*icc);
    if (!f.flush()) return "PDF/A: cannot write a temporary file";
  }
  std::vector<std::string> args = {
      "tolvane", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dQUIET", "-sDEVICE=pdfwrite",
      // PDF/A-1 forbids transparency: pages that use it are
      // flattened into an image at this resolution.
      "-r300", "-dPDFA=1", "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB",
      "-dAutoRotatePages=/None", "--permit-file-read=" + icc->string(),
      "-sOutputFile=" + escapePercent(output), def.string(), input};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::lock_guard<std::mutex> lock(gsMutex);
  const GsApi& api = gsApi();
  if (!api.ok()) return "PDF/A: cannot load Ghostscript (libgs)";
  void* gs = nullptr;
  if (api.newInstance(&gs, nullptr) < 0) return "PDF/A: cannot start Ghostscript";
  Capture cap;
  api.setStdio(gs, noInput, gatherOut, gatherErr, &cap);
  api.setArgEncoding(gs, GS_ARG_ENCODING_UTF8);
  int code = api.initWithArgs(gs, static_cast<int>(args.size()), argv.data());
  const int exitCode = api.exit(gs);
  api.deleteInstance(gs);
  if (code == gs_error_Quit) code = 0;
  // A file it cannot read at all still ends well, with a blank page written in place of
  // the document's; it says so on its output stream.
  if (code >= 0 && exitCode >= 0 && cap.out.find("No pages will be processed") != std::string::npos)
    return "PDF/A: Ghostscript found no pages in the file";
  if (code < 0 || exitCode < 0) {
    const std::string why = failureReason(cap);
    return "PDF/A: Ghostscript failed" + (why.empty() ? std::string() : ": " + why);
  }
  std::error_code ec;
  if (fs::file_size(output, ec) == 0 || ec) return "PDF/A: Ghostscript wrote no output";
  return std::nullopt;
}

}  // namespace paxodor::engine
