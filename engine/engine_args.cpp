/*
 * Turns the conversion program's argument list into EngineArgs, and maps its permission bits to a
 * PDF /P value. Arguments are read left to right from element 1: one without a leading dash is an
 * input path, and a switch is matched by exact text or by prefix. The first refused argument ends
 * parsing with a one-line message. A repeated switch overwrites the earlier value, and any
 * password, revision, key-length or permission switch turns encryption on. Output and inputs are
 * checked only after the whole list, so their order does not matter.
 */
#include "engine/engine_args.h"

#include <charconv>
#include <string_view>

namespace paxodor::engine {
namespace {

// The PDF writer keeps passwords in fixed 128-byte fields.
constexpr size_t kMaxPasswordBytes = 127;

bool parseInt(std::string_view text, long long& value) {
  if (text.empty()) return false;
  // from_chars stops at the first non-digit, so the end check rejects text such as 12x; an
  // out-of-range value fails through ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The part of a switch that may be echoed in a message (never a value).
std::string switchName(std::string_view arg) { return std::string(arg.substr(0, arg.find('='))); }

}  // namespace

std::optional<EngineArgs> parseEngineArgs(std::span<const char* const> argv, std::string& error) {
  EngineArgs args;
  bool haveOutput = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == nullptr) {
      error = "argument " + std::to_string(i) + " is missing";
      return std::nullopt;
    }
    std::string_view arg = argv[i];
    auto value = [&](std::string_view prefix) { return arg.substr(prefix.size()); };
    long long n = 0;
    if (arg.empty()) {
      error = "empty argument";
      return std::nullopt;
    }
    if (arg[0] != '-') {
      args.inputs.emplace_back(arg);
    } else if (arg == "-dNOPAUSE" || arg == "-dBATCH" || arg == "-dSAFER" ||
               arg == "-sDEVICE=pdfwrite") {
      // What the program always sends; nothing to do.
    } else if (arg.starts_with("-sOutputFile=")) {
      args.output = value("-sOutputFile=");
      // An empty value clears the flag, so -sOutputFile= on its own, or after a good one, counts
      // as no output.
      haveOutput = !args.output.empty();
    } else if (arg.starts_with("-sOwnerPassword=") || arg.starts_with("-sUserPassword=")) {
      bool owner = arg.starts_with("-sOwnerPassword=");
      std::string_view pw = value(owner ? "-sOwnerPassword=" : "-sUserPassword=");
      if (pw.size() > kMaxPasswordBytes) {
        // switchName keeps only the text before '=', so the message carries no password.
        error = switchName(arg) + " is longer than 127 bytes";
        return std::nullopt;
      }
      (owner ? args.ownerPassword : args.userPassword) = pw;
      args.encrypt = true;
    } else if (arg.starts_with("-dEncryptionR=")) {
      if (!parseInt(value("-dEncryptionR="), n) || n != 3) {
        error = "only -dEncryptionR=3 is supported";
        return std::nullopt;
      }
      args.encrypt = true;
    } else if (arg.starts_with("-dKeyLength=")) {
      if (!parseInt(value("-dKeyLength="), n) || (n != 40 && n != 128)) {
        error = "-dKeyLength must be 40 or 128";
        return std::nullopt;
      }
      args.keyLength = static_cast<int>(n);
      args.encrypt = true;
    } else if (arg.starts_with("-dPermissions=")) {
      // The bounds are checked so that the cast to int keeps the value.
      if (!parseInt(value("-dPermissions="), n) || n < INT32_MIN || n > INT32_MAX) {
        error = "-dPermissions needs an integer";
        return std::nullopt;
      }
      args.permissions = static_cast<int>(n);
      args.encrypt = true;
    } else if (arg.starts_with("-wRotate=")) {
      // The program sends the orientation index times 90 without a range rule.
      if (!parseInt(value("-wRotate="), n) || n % 90 != 0) {
        error = "-wRotate must be a multiple of 90";
        return std::nullopt;
      }
      // The value is brought into 0..359: -90 gives -90 % 360 = -90, plus 360 = 270, and 450 gives
      // 90.
      args.rotate = static_cast<int>(((n % 360) + 360) % 360);
    } else if (arg == "-dPDFA=1") {
      args.pdfa = true;
    } else {
      error = "unknown switch " + switchName(arg);
      return std::nullopt;
    }
  }
  if (!haveOutput) {
    error = "no output file (-sOutputFile=)";
    return std::nullopt;
  }
  if (args.inputs.empty()) {
    error = "no input file";
    return std::nullopt;
  }
  return args;
}

int32_t pdfPermissionValue(int programBits) {
  // The value is 0xFFFFF2C0 before the given bits. For 40 (8 + 32), 40 & 0x3C = 0x28 gives
  // 0xFFFFF2E8; then 32 adds 0x100 and 8 adds 0x400, ending at 0xFFFFF7E8.
  uint32_t p = 0xFFFFF000u | 0xC0u | 0x200u;  // reserved bits and accessibility
  p |= static_cast<uint32_t>(programBits) & 0x3Cu;
  if (programBits & 32) p |= 0x100u;  // fill in forms
  if (programBits & 8) p |= 0x400u;   // assemble
  if (programBits & 4) p |= 0x800u;   // high-quality print
  return static_cast<int32_t>(p);
}

}  // namespace paxodor::engine
