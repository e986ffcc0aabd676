// A test helper: the program's secret store in a process of its own, so that tests can
// show what one process keeps and the next one reads.
//   secret_store_probe place      prints "keyring" or "file"
//   secret_store_probe set KEY    stores the first line of standard input under KEY
//   secret_store_probe get KEY    prints the value; exit status 3 and the reason when it
//                                 cannot be read
#include <cstdio>
#include <iostream>
#include <string>

#include "app/platform/secret_store.h"

int main(int argc, char** argv) {
  using namespace paxodor;
  const std::string command = argc > 1 ? argv[1] : "";
  const auto store = openSecretStore(secretFilePath(), std::chrono::milliseconds(5000));
  if (command == "place" && argc == 2) {
    std::puts(store->place() == SecretPlace::kKeyring ? "keyring" : "file");
    return 0;
  }
  if (command == "set" && argc == 3) {
    std::string value;
    std::getline(std::cin, value);
    const std::string error = store->set(argv[2], value);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return error.empty() ? 0 : 3;
  }
  if (command == "get" && argc == 3) {
    const SecretRead read = store->get(argv[2]);
    if (!read.error.empty()) {
      std::fprintf(stderr, "%s\n", read.error.c_str());
      return 3;
    }
    std::puts(read.value.c_str());
    return 0;
  }
  std::fputs("usage: secret_store_probe place | set KEY | get KEY\n", stderr);
  return 2;
}
