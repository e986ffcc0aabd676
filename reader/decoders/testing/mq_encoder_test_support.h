/*
 * Encodes binary decisions with the MQ arithmetic coder so tests can produce byte streams for the
 * decoder to read. Each context keeps an index into kTable and an MPS bit. encode narrows the
 * interval register a_, adds to the code register c_, and renormalises both, and byteOut moves a
 * byte out of c_ whenever the bit counter ct_ runs down. setState gives contexts a starting index
 * before the first encode, and finish flushes c_ after the last one.
 */
#pragma once

// An MQ encoder written from the standard's flow charts, for tests and benchmarks that
// need arithmetic-coded data the decoder must read.
#include <cstdint>
#include <string>
#include <vector>

namespace paxodor::testing {

// The probability estimation table as published: Qe (16 bits), NMPS, NLPS, SWITCH.
struct QeRow {
  uint16_t qe;
  uint8_t nmps, nlps, sw;
};
// Rows are indexed by a context's state. Every nmps and nlps entry lies within 0..46, so index_
// never leaves the table.
constexpr QeRow kTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};

// The MQ encoder (INITENC, ENCODE, RENORME, BYTEOUT, FLUSH).
class MqEncoder {
 public:
  // Every context starts in state 0 with MPS 0. A cx passed later must be below contexts.
  explicit MqEncoder(size_t contexts) : index_(contexts, 0), mps_(contexts, 0) {}
  // Sets only the state index and leaves the MPS at 0, matching decoder stats set with
  // setEntry(cx, i, 0).
  void setState(size_t cx, int i) { index_[cx] = static_cast<uint8_t>(i); }

  // The MPS takes the upper part of the interval and the LPS the lower part of size Qe. If A is
  // still at least 0x8000 after an MPS, no renormalisation or state change is needed.
  void encode(size_t cx, int d) {
    const QeRow& row = kTable[index_[cx]];
    a_ -= row.qe;
    if (d == mps_[cx]) {
      if (a_ & 0x8000) {
        c_ += row.qe;
        return;
      }
      // Conditional exchange: when the MPS part would be smaller than Qe, the symbols swap
      // sub-intervals, and the LPS branch below mirrors this.
      if (a_ < row.qe)
        a_ = row.qe;
      else
        c_ += row.qe;
      index_[cx] = row.nmps;
    } else {
      if (a_ < row.qe)
        c_ += row.qe;
      else
        a_ = row.qe;
      // A SWITCH row turns the context's MPS over after an LPS.
      if (row.sw) mps_[cx] = static_cast<uint8_t>(1 - mps_[cx]);
      index_[cx] = row.nlps;
    }
    // Doubles A and C until A's bit 15 is set again. ct_ counts the shifts left before a byte is
    // ready.
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) byteOut();
    } while (!(a_ & 0x8000));
  }

  // Sets as many low bits of C as the interval allows. If C | 0xFFFF reaches C + A, 0x8000 is
  // taken off so C stays inside the interval. Two shifts and byte outputs then push out what is
  // left.
  std::string finish() {
    const uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    std::string out(out_.begin() + 1, out_.end());
    // A trailing 0xFF is removed, so the returned stream never ends in 0xFF.
    if (!out.empty() && static_cast<uint8_t>(out.back()) == 0xFF) out.pop_back();
    return out;
  }

 private:
  // After a 0xFF byte only 7 bits follow (c_ >> 20). A carry in bit 27 is added into the previous
  // byte, and if that makes it 0xFF the carry is cleared and 7 bits follow.
  void byteOut() {
    uint8_t& b = out_.back();
    if (b == 0xFF) {
      emit(static_cast<uint8_t>(c_ >> 20), 0xFFFFF, 7);
    } else if (c_ < 0x8000000) {
      emit(static_cast<uint8_t>(c_ >> 19), 0x7FFFF, 8);
    } else {
      ++b;
      if (b == 0xFF) {
        c_ &= 0x7FFFFFF;
        emit(static_cast<uint8_t>(c_ >> 20), 0xFFFFF, 7);
      } else {
        emit(static_cast<uint8_t>(c_ >> 19), 0x7FFFF, 8);
      }
    }
  }
  // Keeps only the bits of c_ below those just written and restarts the counter at 7 or 8.
  void emit(uint8_t byte, uint32_t keep, int ct) {
    out_.push_back(byte);
    c_ &= keep;
    ct_ = ct;
  }

  std::vector<uint8_t> index_, mps_;
  // The initial values of INITENC: A = 0x8000, C = 0, and 12 shifts before the first byte.
  uint32_t a_ = 0x8000, c_ = 0;
  int ct_ = 12;
  std::vector<uint8_t> out_{0};  // the byte before the first, never written out
};

}  // namespace paxodor::testing
