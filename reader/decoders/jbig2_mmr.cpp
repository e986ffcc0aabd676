/*
 * Decodes MMR-coded (two-dimensional T.6) JBIG2 bitmaps. A bit buffer, fed one byte at a time from
 * the stream, supplies mode codes and white and black run lengths looked up in the CCITT fax
 * tables. decodeBitmap turns these, row by row, into lists of changing elements and then paints
 * them into the bitmap. Each row is coded against the previous row's list, which starts out empty
 * (all white). After the last row the reader either skips to the declared data length or checks
 * for the end-of-block code.
 */
#include "reader/decoders/jbig2_mmr.h"

#include <vector>

#include "reader/ccitt_fax_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

using Code = CcittFaxDecodeStream::Code;

// Mode values as decodeMode returns them; values 2 to 8 are the vertical modes that index
// kVerticalOffset.
enum Mode { kPass = 0, kHorizontal = 1 };
// Displacement of a1 from b1 for the vertical modes 2 to 8.
constexpr int kVerticalOffset[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};

}  // namespace

void Jbig2MmrDecoder::shiftInByte() {
  // At the end of the data c is -1, and the cast below turns it into 0xFF, so missing data reads
  // as one bits.
  const int c = source_ ? source_->readChar() : -1;
  // Only the newest bits matter; older ones are dropped so the buffer never overflows.
  bitBuffer_ = ((bitBuffer_ << 8) | static_cast<uint8_t>(c)) & 0xFFFFFFFFFFull;
  // The count is capped at 40 to match the 40-bit mask: bits shifted out above that are gone and
  // must not be counted.
  bitCount_ = bitCount_ + 8 > 40 ? 40 : bitCount_ + 8;
  ++bytesRead_;
  ++byteCount;
}

int Jbig2MmrDecoder::decodeMode() {
  constexpr int w = CcittFaxDecodeStream::kModeWidth;
  const auto& table = CcittFaxDecodeStream::codeTables().mode;
  for (;;) {
    const Code* code;
    if (bitCount_ >= w) {
      // With enough bits held, the top w unread bits index the table directly.
      code = &table[(bitBuffer_ >> (bitCount_ - w)) & ((1u << w) - 1)];
    } else {
      // With too few bits held, they are padded with zeros on the right. A hit is used only when
      // its code fits in the bits actually held; otherwise another byte is read and the lookup is
      // repeated.
      code = &table[(bitBuffer_ << (w - bitCount_)) & ((1u << w) - 1)];
      if (code->length == 0 || code->length > bitCount_) {
        shiftInByte();
        continue;
      }
    }
    if (code->length == 0) {
      reportError(kErrSyntaxError, position(), "Bad two dim code in JBIG2 MMR stream");
      return -1;
    }
    bitCount_ -= code->length;
    return code->value;
  }
}

int Jbig2MmrDecoder::decodeRun(bool black) {
  const int w = black ? CcittFaxDecodeStream::kBlackWidth : CcittFaxDecodeStream::kWhiteWidth;
  const Code* table = black ? CcittFaxDecodeStream::codeTables().black.data()
                            : CcittFaxDecodeStream::codeTables().white.data();
  const uint64_t mask = (uint64_t{1} << w) - 1;
  for (;;) {
    const Code* code;
    if (bitCount_ >= w) {
      code = &table[(bitBuffer_ >> (bitCount_ - w)) & mask];
    } else {
      code = &table[(bitBuffer_ << (w - bitCount_)) & mask];
      if (code->length == 0 || code->length > bitCount_) {
        shiftInByte();
        continue;
      }
    }
    if (code->length == 0) {
      reportError(
          kErrSyntaxError, position(),
          black ? "Bad black code in JBIG2 MMR stream" : "Bad white code in JBIG2 MMR stream");
      // One bit is dropped and a run of 1 is returned, so decoding moves on instead of stopping on
      // the same bits again.
      --bitCount_;
      return 1;
    }
    bitCount_ -= code->length;
    return code->value;
  }
}

uint32_t Jbig2MmrDecoder::peek24Bits() {
  while (bitCount_ < 24) shiftInByte();
  return static_cast<uint32_t>((bitBuffer_ >> (bitCount_ - 24)) & 0xFFFFFF);
}

// Bytes already pulled into the bit buffer count as read, so any bits left in the buffer are
// abandoned once length is reached.
void Jbig2MmrDecoder::skipToByte(int64_t length) {
  while (bytesRead_ < length) {
    if (!source_ || source_->readChar() < 0) {
      // The end of the data counts as read, all of it at once: a declared length of
      // gigabytes must not cost a loop over each missing byte.
      byteCount += length - bytesRead_;
      bytesRead_ = length;
      return;
    }
    ++bytesRead_;
    ++byteCount;
  }
}

void Jbig2MmrDecoder::decodeBitmap(Jbig2Bitmap* bitmap, int64_t mmrDataLength) {
  const int width = bitmap->width();
  reset();
  // Changing elements of the row being coded: each even entry starts a black run, the odd entry
  // after it ends that run, and the first entry at or past width ends the list. Setting entry 0 to
  // width makes the first reference row empty.
  std::vector<int> codingLine(static_cast<size_t>(width) + 1);
  // Room for b1 to step past the row end by one more pair without leaving the list.
  std::vector<int> refLine(static_cast<size_t>(width) + 4);
  codingLine[0] = width;
  // Runs longer than the row are clamped, so every sum below stays in 64 bits.
  const auto readRun = [this](bool black) {
    int64_t total = 0;
    int code;
    do {
      // Make-up codes (64 and above) are followed by further codes until a terminating one below
      // 64; for example, 128 then 5 gives a run of 133.
      code = black ? decodeBlackRun() : decodeWhiteRun();
      total += code;
    } while (code >= 64);
    return total;
  };
  for (int y = 0; y < bitmap->height(); ++y) {
    size_t n = 0;
    while (codingLine[n] < width) refLine[n] = codingLine[n], ++n;
    // Upper bound for b1i, applied after each code, so that refLine[b1i + 1] stays within the
    // padding.
    const size_t refEnd = n + 1;
    for (size_t k = n; k < n + 4; ++k) refLine[k] = width;
    codingLine[0] = 0;
    size_t a0i = 0, b1i = 0;
    int colour = 0;
    // Places p as the end of the current run when colour parity matches `same`.
    const auto place = [&](int64_t p, bool same) {
      if (p <= codingLine[a0i]) return;
      if (p > width) {
        reportError(kErrSyntaxError, position(), "JBIG2 MMR row is wrong length ({0:d})", p);
        p = width;
      }
      // When a0i's parity shows that the entry at a0 already has the wanted colour, that entry is
      // moved; otherwise a new entry is started. For example, at a0i 0 with colour 0, a white run
      // of 5 sets entry 0 to 5, and a following black run of 3 sets entry 1 to 8.
      const int parity = static_cast<int>(a0i & 1);
      if (same ? parity != colour : parity == colour) ++a0i;
      codingLine[a0i] = static_cast<int>(p);
    };
    const auto advanceB1 = [&] {
      while (refLine[b1i] <= codingLine[a0i] && refLine[b1i] < width) b1i += 2;
    };
    while (codingLine[a0i] < width) {
      const int mode = decodeMode();
      if (mode == kPass) {
        // Pass mode: a0 moves to b2 and the colour is unchanged.
        place(refLine[b1i + 1], true);
        if (refLine[b1i + 1] < width) b1i += 2;
      } else if (mode == kHorizontal) {
        // Horizontal mode: the first run has the current colour, and the second is placed only if
        // the first stops short of the row end. The colour is left unchanged afterwards.
        const int64_t first = readRun(colour != 0);
        const int64_t second = readRun(colour == 0);
        place(codingLine[a0i] + first, true);
        if (codingLine[a0i] < width) place(codingLine[a0i] + second, false);
        advanceB1();
      } else if (mode >= 2 && mode <= 8 && kVerticalOffset[mode] >= 0) {
        place(int64_t{refLine[b1i]} + kVerticalOffset[mode], true);
        colour ^= 1;
        if (codingLine[a0i] < width) {
          ++b1i;
          advanceB1();
        }
      } else if (mode >= 2 && mode <= 8) {
        // A left vertical mode can put a1 left of a0. In that case, entries at or beyond p are
        // dropped by stepping a0i back, and a negative p is clamped to 0. b1 then steps back one
        // change before the search.
        int p = refLine[b1i] + kVerticalOffset[mode];
        if (p > codingLine[a0i]) {
          place(p, true);
        } else if (p < codingLine[a0i]) {
          if (p < 0) {
            reportError(kErrSyntaxError, position(), "Invalid JBIG2 MMR code");
            p = 0;
          }
          while (a0i > 0 && p <= codingLine[a0i - 1]) --a0i;
          codingLine[a0i] = p;
        }
        colour ^= 1;
        if (codingLine[a0i] < width) {
          if (b1i > 0)
            --b1i;
          else
            ++b1i;
          advanceB1();
        }
      } else {
        // Any other result, including -1, ends the row: the list is closed at width without
        // starting a black run, so the rest of the row stays white.
        if (a0i & 1) ++a0i;
        codingLine[a0i] = width;
      }
      if (b1i > refEnd) b1i = refEnd;
    }
    for (size_t k = 0; codingLine[k] < width; k += 2) {
      const int end = codingLine[k + 1];
      for (int x = codingLine[k]; x < end; ++x) bitmap->setPixel(x, y);
      if (end >= width) break;
    }
  }
  // With a known length, the bytes up to that length are skipped so that byteCount covers the
  // whole segment data. Otherwise the next 24 bits must be the end-of-block code.
  if (mmrDataLength >= 0) {
    skipToByte(mmrDataLength);
  } else if (peek24Bits() != 0x001001) {
    reportError(kErrSyntaxError, position(), "Missing EOFB in JBIG2 MMR bitmap data");
  }
}

}  // namespace paxodor
