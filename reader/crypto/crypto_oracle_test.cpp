// MD5, SHA-256 and AES checked against independent implementations: Python's hashlib
// and the openssl command-line tool (skipped where it is not installed).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reader/crypto/aes_decrypt.h"
#include "reader/crypto/md5.h"
#include "reader/crypto/sha256.h"
#include "reader/crypto/testing/test_bytes.h"
#include "reader/crypto/testing/test_command.h"

namespace paxodor {
namespace {

using namespace paxodor::testing;

namespace fs = std::filesystem;

// Each test gets a temporary directory named after the process id and the test name, so concurrent
// runs and separate tests do not share files; TearDown removes the directory with all its
// contents.
class CryptoOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("paxodor_crypto_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the bytes into the test directory and returns the path; a file of the same name is
  // overwritten, which the AES test relies on when it reuses its names on every iteration.
  fs::path write(const std::string& name, const Bytes& data) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return path;
  }

  static Bytes read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs a command (its arguments are our own temporary paths and hex digits) and
  // returns its standard output, or nothing when it fails.
  static bool run(const std::string& command, std::string* output) {
    // The output is handed back even when the command fails; only a zero status counts as success.
    const CommandResult result = runCommand(command);
    if (output != nullptr) *output = result.output;
    return result.status == 0;
  }

  fs::path dir_;
};

// A seeded Mersenne Twister, so the same seed always gives the same bytes; each byte is the low 8
// bits of one 32-bit draw.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(generator());
  return out;
}

TEST_F(CryptoOracle, DigestsAgreeWithHashlib) {
  // Every length around the one- and two-block padding cases, and some longer ones.
  std::vector<std::size_t> lengths;
  // Lengths 0..200 cover the 55/56 and 119/120 points where the padding spills into one or two
  // extra 64-byte blocks.
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t n : {255, 256, 1000, 4095, 4096, 65537}) lengths.push_back(n);
  // Every length hashes a prefix of one random buffer, so the script and the C++ side see the same
  // bytes.
  const Bytes data = randomBytes(65537, 1234);
  const fs::path input = write("data.bin", data);

  std::ostringstream script;
  script << "import hashlib,sys\n"
         << "d=open(sys.argv[1],'rb').read()\n"
         << "for n in [";
  // The trailing comma after the last length is still a valid Python list.
  for (std::size_t n : lengths) script << n << ",";
  script << "]:\n"
         << "  print(hashlib.md5(d[:n]).hexdigest(), hashlib.sha256(d[:n]).hexdigest())\n";
  // The script prints one line per length, the MD5 and SHA-256 hex digests separated by a space,
  // in the order of `lengths`.
  std::ofstream(dir_ / "digests.py") << script.str();

  std::string output;
  ASSERT_TRUE(
      run("/usr/bin/python3 '" + (dir_ / "digests.py").string() + "' '" + input.string() + "'",
          &output));
  std::istringstream lines(output);
  for (std::size_t n : lengths) {
    std::string md5Expected, sha256Expected;
    // Reading word by word depends on that order; a missing line stops the test rather than
    // comparing later lengths against the wrong digests.
    ASSERT_TRUE(lines >> md5Expected >> sha256Expected) << "no line for length " << n;
    std::uint8_t md5[16], sha256[32];
    md5Digest(data.data(), static_cast<std::int64_t>(n), md5);
    sha256Digest(data.data(), static_cast<std::int64_t>(n), sha256);
    EXPECT_EQ(toHex(md5, 16), md5Expected) << n;
    EXPECT_EQ(toHex(sha256, 32), sha256Expected) << n;
  }
}

// openssl pads its AES-CBC output with PKCS#7; the reader's decryption takes the padding
// off the last block and gives the plain text back.
TEST_F(CryptoOracle, AesCbcAgreesWithOpenssl) {
  // A non-zero status from `openssl version` is taken to mean openssl is absent, and the test is
  // skipped rather than failed.
  if (!run("openssl version >/dev/null 2>&1", nullptr)) GTEST_SKIP() << "openssl not installed";
  const Bytes iv = randomBytes(16, 7);
  for (int keyLength : {16, 32}) {
    const Bytes key = randomBytes(static_cast<std::size_t>(keyLength), 11u + keyLength);
    // Lengths include 0 and exact multiples of 16, where PKCS#7 adds a whole block of padding.
    for (std::size_t n : {0, 1, 15, 16, 17, 100, 4096}) {
      SCOPED_TRACE("key " + std::to_string(keyLength) + ", length " + std::to_string(n));
      const Bytes plain = randomBytes(n, static_cast<unsigned>(n));
      const fs::path in = write("plain.bin", plain);
      const fs::path out = dir_ / "cipher.bin";
      ASSERT_TRUE(run(std::string("openssl enc -") +
                          (keyLength == 16 ? "aes-128-cbc" : "aes-256-cbc") + " -K " + toHex(key) +
                          " -iv " + toHex(iv) + " -in '" + in.string() + "' -out '" + out.string() +
                          "'",
                      nullptr));
      const Bytes cipher = read(out);
      // PKCS#7 always adds 1..16 bytes: n = 0 gives 16 bytes, n = 16 and n = 17 both give 32.
      ASSERT_EQ(cipher.size(), (n / 16 + 1) * 16);

      // Our encryption of the padded text gives the same bytes.
      Bytes padded = plain;
      // Every added byte equals the number of bytes added, e.g. n = 17 adds 15 bytes of value 15.
      padded.resize(cipher.size(), static_cast<std::uint8_t>(cipher.size() - n));
      Rijndael encryptor;
      ASSERT_TRUE(encryptor.makeKey(key.data(), keyLength, 16));
      // chain is a copy because encrypt overwrites it; the decrypting state then starts from the
      // untouched iv.
      Bytes chain = iv, ours(padded.size());
      ASSERT_TRUE(encryptor.encrypt(ChainMode::kCbc, chain.data(), padded.data(), ours.data(),
                                    ours.size()));
      EXPECT_EQ(toHex(ours), toHex(cipher));

      AesDecryptState state;
      if (keyLength == 16) {
        aesExpandKey(state, key.data());
      } else {
        aes256ExpandKey(state, key.data());
      }
      std::memcpy(state.cbc, iv.data(), 16);
      Bytes decrypted;
      for (std::size_t at = 0; at < cipher.size(); at += 16) {
        // Only the final block has its padding removed; every earlier block delivers all 16 bytes.
        const bool last = at + 16 == cipher.size();
        if (keyLength == 16) {
          aesDecryptBlock(state, cipher.data() + at, last);
        } else {
          aes256DecryptBlock(state, cipher.data() + at, last);
        }
        decrypted.insert(decrypted.end(), state.buf + state.bufIdx, state.buf + 16);
      }
      EXPECT_EQ(decrypted, plain);
    }
  }
}

}  // namespace
}  // namespace paxodor
