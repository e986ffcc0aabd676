/*
 * Decodes JBIG2 text-region segments, which place symbols from referred dictionaries into a region
 * bitmap. handleTextRegion parses the flags and collects the dictionaries' symbols and any code
 * tables. It then prepares either Huffman tables, including a symbol-ID table from
 * readSymbolIdTable, or the arithmetic contexts, and calls decodeTextRegionBitmap. The
 * symbol-dictionary decoder also calls that function for aggregated symbols, with parameters of
 * its own. The finished region is drawn at once or kept as a numbered segment.
 */
#include <algorithm>

#include "reader/decoders/jbig2_huffman.h"
#include "reader/decoders/jbig2_stream.h"
#include "reader/decoders/jbig2_symbols.h"

namespace paxodor {

namespace {

// Rounds v/2 toward minus infinity: 3 gives 1 and -3 gives -2, where plain division would give -1.
int64_t floorHalf(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Offsets beyond any bitmap read only zeros; clamping keeps them inside int.
int clampOffset(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); }

}  // namespace

// Builds the symbol-ID Huffman table in two steps. First, 35 run-code lengths of 4 bits define a
// code. That code then yields one prefix length per symbol, and the table ends with a terminator
// line.
bool Jbig2Stream::readSymbolIdTable(size_t numSyms, std::vector<Jbig2HuffmanLine>* table) {
  huff_.reset();
  Jbig2HuffmanLine runCode[36];
  for (int32_t i = 0; i < 35; ++i) {
    // Run codes 0 to 31 stand for their own value. Codes 32, 33 and 34 add 2, 3 or 7 extra bits to
    // the bases shown, giving values from 259, 515 and 523 upward.
    static constexpr int32_t kRunLow[3] = {0x103, 0x203, 0x20B};
    static constexpr int32_t kRunBits[3] = {2, 3, 7};
    runCode[i] = {i < 32 ? i : kRunLow[i - 32], huff_.readBits(4), i < 32 ? 0 : kRunBits[i - 32],
                  0};
  }
  runCode[35] = {0, 0, kJbig2HuffEnd, 0};
  Jbig2HuffmanDecoder::assignPrefixes(runCode, 35);
  table->assign(numSyms + 1, Jbig2HuffmanLine{0, 0, 0, 0});
  for (size_t i = 0; i < numSyms;) {
    int32_t v = 0;
    // A code that matches no line would be read again for ever.
    if (!huff_.decodeValue(&v, runCode)) {
      report("Bad symbol code lengths in JBIG2 text region");
      return false;
    }
    size_t repeat = 1;
    uint32_t length = 0;
    // A value above 512 gives v - 512 zero lengths, e.g. 515 gives three. A value from 257 to 512
    // repeats the previous length v - 256 times, and anything lower is the length itself. Repeats
    // are cut off at numSyms.
    if (v > 512) {
      repeat = static_cast<size_t>(v - 512);
    } else if (v > 256) {
      if (i == 0) {
        report("Bad symbol code lengths in JBIG2 text region");
        return false;
      }
      repeat = static_cast<size_t>(v - 256);
      length = (*table)[i - 1].prefixLen;
    } else {
      length = static_cast<uint32_t>(v);
    }
    for (size_t end = std::min(numSyms, i + repeat); i < end; ++i)
      (*table)[i] = {static_cast<int32_t>(i), length, 0, 0};
  }
  (*table)[numSyms] = {0, 0, kJbig2HuffEnd, 0};
  Jbig2HuffmanDecoder::assignPrefixes(table->data(), numSyms);
  huff_.reset();
  return true;
}

void Jbig2Stream::handleTextRegion(uint32_t number, bool immediate,
                                   const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint32_t flags = 0, selectors = 0, numInstances = 0;
  Jbig2TextRegionParams p;
  bool ok = readRegionInfo(&info) && getU16(&flags);
  p.huff = flags & 1;
  p.refine = (flags >> 1) & 1;
  p.logStrips = static_cast<int>((flags >> 2) & 3);
  p.refCorner = static_cast<int>((flags >> 4) & 3);
  p.transposed = (flags >> 6) & 1;
  p.combOp = static_cast<int>((flags >> 7) & 3);
  p.defPixel = static_cast<int>((flags >> 9) & 1);
  p.sOffset = static_cast<int>((flags >> 10) & 0x1F);
  // sOffset is a 5-bit signed field: 0x1F becomes -1, while 0x0F stays 15.
  if (p.sOffset & 0x10) p.sOffset -= 32;
  p.refTemplate = static_cast<int>((flags >> 15) & 1);
  if (ok && p.huff) ok = getU16(&selectors);
  for (int i = 0; ok && p.refine && p.refTemplate == 0 && i < 2; ++i)
    ok = getS8(&p.ratx[i]) && getS8(&p.raty[i]);
  if (!ok || !getU32(&numInstances)) {
    report("Unexpected EOF in JBIG2 stream");
    return;
  }
  p.numInstances = numInstances;
  p.width = info.width;
  p.height = info.height;

  std::vector<const Jbig2SymbolDict*> dicts;
  std::vector<const Jbig2CodeTable*> userTables;
  uint64_t numSyms = 0;
  // Unlike a symbol dictionary, a region rejects unknown references. IDs index the referred
  // dictionaries' symbols concatenated in referral order.
  for (uint32_t r : referred) {
    const Jbig2Segment* s = lookupSegment(r);
    if (!s) {
      report("Invalid segment reference in JBIG2 text region");
      return;
    }
    if (s->type() == kJbig2SegSymbolDict) {
      dicts.push_back(static_cast<const Jbig2SymbolDict*>(s));
      numSyms += dicts.back()->size();
      if (numSyms > kMaxSymbols) {
        report("Too many symbols for a JBIG2 text region");
        return;
      }
    } else if (s->type() == kJbig2SegCodeTable) {
      userTables.push_back(static_cast<const Jbig2CodeTable*>(s));
    }
  }
  p.symCodeLen = jbig2SymbolCodeLength(numSyms, p.huff);
  std::vector<const Jbig2Bitmap*> symbols;
  symbols.reserve(static_cast<size_t>(numSyms));
  for (const Jbig2SymbolDict* d : dicts)
    for (const auto& b : d->bitmaps) symbols.push_back(b.get());
  p.symbols = symbols;

  std::vector<Jbig2HuffmanLine> symbolIdTable;
  if (p.huff) {
    size_t nextUser = 0;
    bool missing = false;
    // Selector value v of a field picks standard table first + v below `users`, else the
    // next user table.
    const auto pick = [&](int shift, uint32_t mask, uint32_t users, int first) {
      const uint32_t v = (selectors >> shift) & mask;
      if (v < users) return jbig2StandardTable(first + static_cast<int>(v));
      if (nextUser < userTables.size()) return userTables[nextUser++]->table.data();
      missing = true;
      return static_cast<const Jbig2HuffmanLine*>(nullptr);
    };
    // For example, the ds field (bits 2-3) with value 2 picks standard table 10, while value 3
    // takes the next user table. User tables are taken in field order: fs, ds, dt, rdw, rdh, rdx,
    // rdy, rsize.
    p.fs = pick(0, 3, 2, 6);
    p.ds = pick(2, 3, 3, 8);
    p.dt = pick(4, 3, 3, 11);
    p.rdw = pick(6, 3, 2, 14);
    p.rdh = pick(8, 3, 2, 14);
    p.rdx = pick(10, 3, 2, 14);
    p.rdy = pick(12, 3, 2, 14);
    p.rsize = pick(14, 1, 1, 1);
    if (missing) {
      report("Missing code table in JBIG2 text region");
      return;
    }
    if (!charge(numSyms)) {
      report("Too much work in JBIG2 stream");
      return;
    }
    if (!readSymbolIdTable(static_cast<size_t>(numSyms), &symbolIdTable)) return;
    p.symbolIdTable = symbolIdTable.data();
  } else {
    prepareIntegerContexts(p.symCodeLen);
    arith_.start();
  }
  if (p.refine) prepareRefinementContexts(p.refTemplate, nullptr);

  std::unique_ptr<Jbig2Bitmap> region = decodeTextRegionBitmap(p);
  if (!region) return;
  if (immediate) {
    drawRegion(*region, info);
  } else {
    region->number = number;
    keepSegment(std::move(region));
  }
}

// Fills a new region with the default pixel and then decodes strips. In each strip, instances move
// along S, and each is placed by its reference corner and composed with combOp.
std::unique_ptr<Jbig2Bitmap> Jbig2Stream::decodeTextRegionBitmap(const Jbig2TextRegionParams& p) {
  std::unique_ptr<Jbig2Bitmap> region = newBitmap(p.width, p.height);
  if (!region) return nullptr;
  if (p.defPixel)
    region->fillOne();
  else
    region->fillZero();
  const uint32_t strips = 1u << p.logStrips;
  const auto decode = [this, &p](const Jbig2HuffmanLine* table, ArithDecoderStats* contexts) {
    int32_t v = 0;
    decodeInteger(p.huff, table, contexts, &v);
    return static_cast<uint32_t>(v);
  };
  // Positions follow the 32-bit arithmetic of the coded values, wrapping like them.
  uint32_t stripT = 0u - decode(p.dt, &ctxIADT_) * strips;
  uint32_t firstS = 0;
  uint64_t linesSeen = huff_.linesTried;
  for (uint32_t i = 0; i < p.numInstances;) {
    stripT += decode(p.dt, &ctxIADT_) * strips;
    firstS += decode(p.fs, &ctxIAFS_);
    // A strip's first S is the running sum of the fs deltas. Later instances in the strip continue
    // from the previous one's far edge.
    uint32_t s = firstS;
    for (;;) {
      // Each instance pays for the code-table lines it tried as well.
      const uint64_t cost = kItemCost + (huff_.linesTried - linesSeen);
      linesSeen = huff_.linesTried;
      if (!charge(cost)) {
        report("Too much work in JBIG2 stream");
        return nullptr;
      }
      uint32_t tOffset = 0;
      // With several strips, T is offset inside the strip by logStrips raw bits under Huffman
      // coding, or by an IAIT value otherwise.
      if (strips > 1)
        tOffset = p.huff ? huff_.readBits(static_cast<uint32_t>(p.logStrips))
                         : decode(nullptr, &ctxIAIT_);
      const uint32_t t = stripT + tOffset;
      uint32_t id;
      if (!p.huff) {
        id = arith_.decodeIaid(p.symCodeLen, ctxIAID_.get());
      } else if (p.symbolIdTable) {
        int32_t v = 0;
        id = huff_.decodeValue(&v, p.symbolIdTable) ? static_cast<uint32_t>(v) : 0xFFFFFFFF;
      } else {
        id = huff_.readBits(p.symCodeLen);
      }
      // An invalid ID is reported but still counts as an instance, and decoding continues with the
      // next delta S.
      if (id >= p.symbols.size()) {
        report("Invalid symbol number in JBIG2 text region");
      } else {
        const Jbig2Bitmap* symbol = p.symbols[id];
        const bool refined = p.refine && (p.huff ? huff_.readBit() : decode(nullptr, &ctxIARI_));
        std::unique_ptr<Jbig2Bitmap> refinedBitmap;
        if (refined) {
          const auto rdw = static_cast<int32_t>(decode(p.rdw, &ctxIARDW_));
          const auto rdh = static_cast<int32_t>(decode(p.rdh, &ctxIARDH_));
          const auto rdx = static_cast<int32_t>(decode(p.rdx, &ctxIARDX_));
          const auto rdy = static_cast<int32_t>(decode(p.rdy, &ctxIARDY_));
          if (p.huff) {
            decode(p.rsize, nullptr);
            huff_.reset();
            arith_.start();
          }
          // Refinement grows the symbol by rdw and rdh and shifts the reference by half the growth
          // plus rdx and rdy. For example, rdw = -3 with rdx = 1 gives an x offset of -2 + 1 = -1.
          const int64_t w = int64_t{rdw} + symbol->width(), h = int64_t{rdh} + symbol->height();
          if (!Jbig2Bitmap::sizeValid(w, h)) {
            report("JBIG2 bitmap size is out of range");
            return nullptr;
          }
          refinedBitmap = decodeRefinementBitmap(
              static_cast<int>(w), static_cast<int>(h), p.refTemplate, false, *symbol,
              clampOffset(floorHalf(rdw) + rdx), clampOffset(floorHalf(rdh) + rdy), p.ratx, p.raty);
          if (!refinedBitmap) return nullptr;
          symbol = refinedBitmap.get();
        }
        const int64_t bw = symbol->width() - 1, bh = symbol->height() - 1;
        const auto sPos = static_cast<int32_t>(s), tPos = static_cast<int32_t>(t);
        int64_t x, y;
        // Bit 0 of refCorner puts T at the top edge, else at the bottom. When transposed, bit 1
        // puts T at the right edge, else at the left. S then advances by the symbol's extent minus
        // one, e.g. width 10 at s = 5 moves s to 14.
        if (!p.transposed) {
          x = sPos;
          y = (p.refCorner & 1) ? tPos : tPos - bh;
          s += static_cast<uint32_t>(bw);
        } else {
          x = (p.refCorner & 2) ? tPos - bw : tPos;
          y = sPos;
          s += static_cast<uint32_t>(bh);
        }
        if (!charge(static_cast<uint64_t>(symbol->width()) *
                    static_cast<uint64_t>(symbol->height()))) {
          report("Too much work in JBIG2 stream");
          return nullptr;
        }
        // A placement outside int lies wholly outside the region.
        if (x > INT32_MIN && x <= INT32_MAX && y > INT32_MIN && y <= INT32_MAX)
          region->compose(*symbol, static_cast<int>(x), static_cast<int>(y), p.combOp);
      }
      ++i;
      // An out-of-band delta S ends the strip; otherwise s moves by sOffset plus ds. Reaching
      // numInstances stops decoding even in the middle of a strip.
      int32_t ds = 0;
      if (!decodeInteger(p.huff, p.ds, &ctxIADS_, &ds)) break;
      s += static_cast<uint32_t>(p.sOffset) + static_cast<uint32_t>(ds);
      if (i >= p.numInstances) break;
    }
  }
  return region;
}

}  // namespace paxodor
