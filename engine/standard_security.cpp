#include "engine/standard_security.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
}

namespace paxodor::engine {
namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::array<uint8_t, 32> padded(std::string_view password) {
  std::array<uint8_t, 32> out;
  const size_t n = std::min<size_t>(password.size(), 32);
  std::memcpy(out.data(), password.data(), n);
  std::memcpy(out.data() + n, kPadding, 32 - n);
  return out;
}

// Revision 3 hashes the first key bytes fifty more times.
void rehash(uint8_t digest[16], size_t keyBytes) {
  for (int i = 0; i < 50; ++i) {
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, digest, keyBytes);
    fz_md5_final(&md5, digest);
  }
}

// RC4 with the key, then nineteen more passes with the key XORed with 1..19.
void rc4Rounds(std::span<const uint8_t> key, uint8_t* data, size_t len) {
  std::vector<uint8_t> k(key.begin(), key.end());
  for (int round = 0; round < 20; ++round) {
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(key[i] ^ round);
    fz_arc4 rc4;
    fz_arc4_init(&rc4, k.data(), k.size());
    fz_arc4_encrypt(&rc4, data, data, len);
  }
}

}  // namespace

std::optional<std::string> pdfDocPassword(std::string_view utf8) {
  // fz_chartorune reads up to the terminating NUL, so it gets its own copy.
  const std::string text(utf8);
  std::string out;
  for (const char* p = text.c_str(); *p;) {
    int rune = 0;
    p += fz_chartorune(&rune, p);
    if (rune == FZ_REPLACEMENT_CHARACTER) return std::nullopt;  // not UTF-8
    // The first code that gives the character, the one MuPDF picks when it authenticates.
    int code = 1;
    while (code < 256 && fz_unicode_from_pdf_doc_encoding[code] != rune) ++code;
    if (code == 256) return std::nullopt;
    out += static_cast<char>(code);
  }
  return out;
}

Rc4Security computeRc4Security(std::string_view ownerPassword, std::string_view userPassword,
                               int keyBytes, int32_t permissions, std::span<const uint8_t> id0) {
  const size_t n = static_cast<size_t>(std::clamp(keyBytes, 5, 16));
  Rc4Security s;
  const auto user = padded(userPassword);

  // /O: the padded user password encrypted with a key from the owner password.
  uint8_t digest[16];
  const auto owner = padded(ownerPassword.empty() ? userPassword : ownerPassword);
  fz_md5 md5;
  fz_md5_init(&md5);
  fz_md5_update(&md5, owner.data(), owner.size());
  fz_md5_final(&md5, digest);
  rehash(digest, n);
  s.owner = user;
  rc4Rounds({digest, n}, s.owner.data(), s.owner.size());

  // The file key.
  const auto p = static_cast<uint32_t>(permissions);
  const uint8_t pBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
  fz_md5_init(&md5);
  fz_md5_update(&md5, user.data(), user.size());
  fz_md5_update(&md5, s.owner.data(), s.owner.size());
  fz_md5_update(&md5, pBytes, 4);
  fz_md5_update(&md5, id0.data(), id0.size());
  fz_md5_final(&md5, digest);
  rehash(digest, n);
  s.key.assign(digest, digest + n);

  // /U: the hash of the padding and the file identifier, encrypted with the file key;
  // the last 16 bytes are arbitrary.
  fz_md5_init(&md5);
  fz_md5_update(&md5, kPadding, sizeof kPadding);
  fz_md5_update(&md5, id0.data(), id0.size());
  fz_md5_final(&md5, digest);
  rc4Rounds(s.key, digest, 16);
  std::memcpy(s.user.data(), digest, 16);
  return s;
}

}  // namespace paxodor::engine
