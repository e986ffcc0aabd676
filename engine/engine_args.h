#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace paxodor::engine {

// One conversion as the argument list describes it.
struct EngineArgs {
  std::string output;
  std::vector<std::string> inputs;
  bool encrypt = false;
  std::string ownerPassword;
  std::string userPassword;
  int keyLength = 128;   // 40 or 128, RC4 revision 3
  int permissions = 60;  // the program's bits: 4 print, 8 change, 16 copy, 32 annotate
  int rotate = 0;        // 0, 90, 180 or 270
  bool pdfa = false;
};

// Parses the argument list (element 0 is the program name). On a refusal returns
// nothing and sets `error` to a one-line message that never quotes a password.
std::optional<EngineArgs> parseEngineArgs(std::span<const char* const> argv, std::string& error);

// The /P value of the standard security handler for the program's permission bits:
// bits 1-2 clear, 7-8 and 13-32 set, 3-6 as given, and the revision-3 bits following
// their nearest older bit (fill forms with 32, assembly with 8, high-quality print with
// 4; accessibility always).
int32_t pdfPermissionValue(int programBits);

}  // namespace paxodor::engine
