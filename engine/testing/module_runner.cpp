/*
 * Loads libtolvane.so once with dlopen and resolves its five entry points, then drives each engine
 * run through new_instance, init_with_args, exit and delete_instance. When standard error is
 * captured, descriptor 2 is pointed at a temporary file for the run and read back afterwards; a
 * mutex makes such runs take turns, since descriptor 2 belongs to the whole process. It also
 * builds the pdfwrite switches, finds fixtures, and runs outside programs through fork and execvp,
 * with one pipe gathering their output.
 */
#include "engine/testing/module_runner.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "engine/tolvane_api.h"
#include "testing/temp_dir.h"

namespace paxodor::engine::testing {
namespace fs = std::filesystem;
namespace {

struct Module {
  tolvane_new_instance_fn newInstance = nullptr;
  tolvane_init_with_args_fn initWithArgs = nullptr;
  tolvane_exit_fn exit = nullptr;
  tolvane_delete_instance_fn deleteInstance = nullptr;
  tolvane_last_message_fn lastMessage = nullptr;
};

// The lambda runs on the first call only, and the language makes that first run thread-safe. If it
// throws, the static stays uninitialized and the next call tries the load again.
const Module& module() {
  static Module m = [] {
    const std::string path = std::string(PAXODOR_BINARY_DIR) + "/bin/libtolvane.so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    Module mod;
    mod.newInstance = reinterpret_cast<tolvane_new_instance_fn>(dlsym(h, "tolvane_new_instance"));
    mod.initWithArgs =
        reinterpret_cast<tolvane_init_with_args_fn>(dlsym(h, "tolvane_init_with_args"));
    mod.exit = reinterpret_cast<tolvane_exit_fn>(dlsym(h, "tolvane_exit"));
    mod.deleteInstance =
        reinterpret_cast<tolvane_delete_instance_fn>(dlsym(h, "tolvane_delete_instance"));
    mod.lastMessage = reinterpret_cast<tolvane_last_message_fn>(dlsym(h, "tolvane_last_message"));
    // All five entry points are required. A build without delete_instance or last_message makes
    // module() throw instead of running.
    if (!mod.newInstance || !mod.initWithArgs || !mod.exit || !mod.deleteInstance ||
        !mod.lastMessage)
      throw std::runtime_error("libtolvane.so lacks an entry point");
    return mod;
  }();
  return m;
}

// Standard error is one per process: runs that capture it take turns.
std::mutex stderrMutex;

}  // namespace

std::vector<std::string> baseArgs(const fs::path& output) {
  return {"-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
          "-sOutputFile=" + output.string()};
}

EngineRun runEngine(const std::vector<std::string>& args, bool captureStderr) {
  const Module& m = module();
  std::vector<std::string> all = {"tolvane"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must stay unchanged until the call is over.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  EngineRun run;
  auto call = [&] {
    void* instance = nullptr;
    run.result = m.newInstance(&instance, nullptr);
    // A negative result means there is no instance to clean up. A positive one skips init but
    // still exits and deletes the instance; for example, new_instance giving 1 leaves run.result
    // at 1.
    if (run.result >= 0) {
      if (run.result == 0) {
        run.result = m.initWithArgs(instance, static_cast<int>(all.size()), argv.data());
        // The message belongs to the instance, so it is copied before exit and delete.
        if (const char* message = m.lastMessage(instance)) run.lastMessage = message;
      }
      m.exit(instance);
      m.deleteInstance(instance);
    }
  };
  if (!captureStderr) {
    call();
    return run;
  }
  std::lock_guard<std::mutex> lock(stderrMutex);
  // Flushing first keeps output buffered before the run out of the capture file.
  std::fflush(stderr);
  char name[] = "/tmp/tolvane-stderr-XXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(2);
  dup2(fd, 2);
  call();
  // Flushing again sends output still buffered in stdio during the run into the file before
  // descriptor 2 is restored.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  run.stderrText = paxodor::testing::readFile(name);
  unlink(name);
  return run;
}

fs::path fixture(const std::string& name) {
  return fs::path(PAXODOR_TEST_SRC_DIR) / "testdata" / name;
}

CommandResult runCommand(const std::vector<std::string>& argv) {
  int pipefd[2];
  // If the pipe fails, the result keeps its defaults: status -1 and no output.
  if (pipe(pipefd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // This is reached only when execvp fails. _exit skips flushing the stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent closes its write end so that read returns end-of-file once the child has exited.
  close(pipefd[1]);
  CommandResult r;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gets status -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace paxodor::engine::testing
