// The font file stream of an embedded Type 1 font, read from a PFA or PFB file: clear
// text, the encrypted part as binary, and the trailer, with their three lengths.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/report_error.h"
#include "writer/fonts/pw_font_dictionary.h"
#include "writer/fonts/pw_type1_embed.h"
#include "writer/pw_source.h"

namespace paxodor {

using namespace font_dictionary;

namespace {

struct Type1State {
  int section = 0;  // 0 clear text, 1 encrypted binary part, 2 trailer
  uint32_t lengths[3] = {0, 0, 0};
  FILE* file = nullptr;
  std::vector<uint8_t> piece;
  int pendingNibble = -1;  // an odd hex digit waiting for its partner on the next line
  bool failed = false;
  // A text file whose encrypted part is binary: the rest of the file after the eexec line,
  // and where its trailer begins.
  bool binary = false;
  std::vector<uint8_t> rest;
  size_t trailerStart = 0;
};

Type1State& stateOf(PwSource* source) { return *static_cast<Type1State*>(source->privateData); }

void fail(Type1State& state, const char* what) {
  reportWriterError(kPwOutput, "%s", what);
  if (state.file) std::fclose(state.file);
  state.file = nullptr;
  state.failed = true;
}

// One line with its line end made LF; false at the end of the file.
bool readLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\r') {
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      line += '\n';
      return true;
    }
    line += static_cast<char>(c);
    if (c == '\n') return true;
  }
  return !line.empty();
}

bool onlyZeros(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == '0') ++i;
  return i > 0 && (i == line.size() || line[i] == '\n');
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = std::toupper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void hand(PwSource* source, Type1State& state) {
  source->data = state.piece.data();
  source->count = state.piece.size();
}

// Zeros that begin the trailer of the encrypted part; binary ciphertext never holds a run
// this long.
constexpr size_t kTrailerZeros = 64;

// After the eexec line: the encrypted part is hex when its first four characters other
// than white space are hex digits, else binary. Binary, the rest of the file is read and
// split where the trailer's zeros begin; false when it has no trailer.
bool readBinaryPart(Type1State& state) {
  const long at = std::ftell(state.file);
  bool hex = true;
  for (int digits = 0; digits < 4 && hex;) {
    const int c = std::fgetc(state.file);
    if (c != EOF && std::isspace(c)) continue;
    hex = c != EOF && hexValue(c) >= 0;
    ++digits;
  }
  if (at < 0 || std::fseek(state.file, at, SEEK_SET) != 0) return true;
  if (hex) return true;
  state.binary = true;
  std::vector<uint8_t> chunk(64 * 1024);
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), state.file)) > 0)
    state.rest.insert(state.rest.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
  const std::string zeros(kTrailerZeros, '0');
  const auto trailer =
      std::search(state.rest.begin(), state.rest.end(), zeros.begin(), zeros.end());
  if (trailer == state.rest.end()) return false;
  state.trailerStart = static_cast<size_t>(trailer - state.rest.begin());
  return true;
}

// The binary encrypted part, then the trailer as it is.
int binaryPartFill(PwSource* source, Type1State& state) {
  if (state.section > 2) return 0;
  const auto begin = state.rest.begin();
  if (state.section == 1) {
    state.piece.assign(begin, begin + static_cast<long>(state.trailerStart));
  } else {
    state.piece.assign(begin + static_cast<long>(state.trailerStart), state.rest.end());
  }
  state.lengths[state.section] = static_cast<uint32_t>(state.piece.size());
  ++state.section;
  hand(source, state);
  return 1;
}

}  // namespace

uint32_t pw_read_le32(FILE* file) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) return value;
    value |= static_cast<uint32_t>(c) << (8 * i);
  }
  return value;
}

void pw_font_source_init(PwContext*, PwSource* source) {
  Type1State& state = stateOf(source);
  state.section = 0;
  state.lengths[0] = state.lengths[1] = state.lengths[2] = 0;
}

int pw_pfa_source_fill(PwContext*, PwSource* source) {
  Type1State& state = stateOf(source);
  if (state.binary) return binaryPartFill(source, state);
  if (!state.file) return 0;
  std::string line;
  if (!readLine(state.file, line)) return 0;
  if (onlyZeros(line)) state.section = 2;
  state.piece.clear();
  if (state.section == 1) {
    for (char ch : line) {
      if (std::isspace(static_cast<unsigned char>(ch))) continue;
      const int v = hexValue(static_cast<unsigned char>(ch));
      if (v < 0) {
        fail(state, "bad character in the encrypted part of a Type 1 font file");
        return 0;
      }
      if (state.pendingNibble < 0) {
        state.pendingNibble = v;
      } else {
        state.piece.push_back(static_cast<uint8_t>(state.pendingNibble << 4 | v));
        state.pendingNibble = -1;
      }
    }
  } else {
    state.piece.assign(line.begin(), line.end());
  }
  state.lengths[state.section] += static_cast<uint32_t>(state.piece.size());
  if (state.section != 1 && line.rfind("currentfile eexec", 0) == 0) {
    state.section = 1;
    if (!readBinaryPart(state)) {
      fail(state, "no trailer after the binary encrypted part of a Type 1 font file");
      return 0;
    }
  }
  hand(source, state);
  return 1;
}

int pw_pfb_source_fill(PwContext*, PwSource* source) {
  Type1State& state = stateOf(source);
  if (!state.file || state.section > 2) return 0;
  static constexpr int kExpected[3] = {1, 2, 1};
  const int marker = std::fgetc(state.file);
  const int type = std::fgetc(state.file);
  if (marker != 0x80 || type != kExpected[state.section]) {
    fail(state, "bad segment header in a Type 1 font file");
    return 0;
  }
  const uint32_t length = pw_read_le32(state.file);
  // The segment is read in pieces, so that a length from the file allocates nothing
  // beyond what the file holds.
  state.piece.clear();
  std::vector<uint8_t> chunk(64 * 1024);
  uint32_t left = length;
  while (left > 0) {
    const size_t want = std::min<size_t>(left, chunk.size());
    const size_t got = std::fread(chunk.data(), 1, want, state.file);
    state.piece.insert(state.piece.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
    if (got != want) {
      fail(state, "short segment in a Type 1 font file");
      return 0;
    }
    left -= static_cast<uint32_t>(got);
  }
  state.lengths[state.section] = length;
  // After the third segment only the end-of-file header 0x80 0x03 follows.
  ++state.section;
  hand(source, state);
  return 1;
}

void pw_write_type1_font_file(PwContext* ctx, const PwFont& font, int fileNumber) {
  Type1State state;
  state.file = std::fopen(font.path.c_str(), "rb");
  if (!state.file) reportWriterError(kPwOutput, "cannot open font file %s", font.path.c_str());
  beginDictionary(ctx, fileNumber);
  const int length = pw_new_object_id(ctx);
  const int length1 = pw_new_object_id(ctx);
  const int length2 = pw_new_object_id(ctx);
  const int length3 = pw_new_object_id(ctx);
  pw_printf(ctx, "/Length %ld 0 R ", withBase(ctx, length));
  pw_printf(ctx, "/Length1 %ld 0 R ", withBase(ctx, length1));
  pw_printf(ctx, "/Length2 %ld 0 R ", withBase(ctx, length2));
  pw_printf(ctx, "/Length3 %ld 0 R ", withBase(ctx, length3));
  pw_puts(ctx, ">> ");
  pw_put_stream_keyword(ctx);
  const int64_t start = pw_tell(ctx);
  PwSource source;
  source.privateData = &state;
  source.init = pw_font_source_init;
  if (state.file) {
    const int first = std::fgetc(state.file);
    if (first != EOF) std::ungetc(first, state.file);
    source.fill = first == 0x80 ? pw_pfb_source_fill : pw_pfa_source_fill;
  }
  pw_copy_source_crypt(ctx, &source, fileNumber, 0);
  const int64_t streamLength = pw_tell(ctx) - start;
  pw_puts(ctx, "\rendstream ");
  pw_puts(ctx, "endobj ");
  const long values[] = {static_cast<long>(streamLength), static_cast<long>(state.lengths[0]),
                         static_cast<long>(state.lengths[1]), static_cast<long>(state.lengths[2])};
  const int numbers[] = {length, length1, length2, length3};
  for (int i = 0; i < 4; ++i) {
    pw_begin_object(ctx, numbers[i]);
    pw_printf(ctx, "%ld ", values[i]);
    pw_puts(ctx, "endobj ");
  }
  if (state.file) std::fclose(state.file);
}

}  // namespace paxodor
