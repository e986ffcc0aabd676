/*
 * Decodes a JBIG2 symbol-dictionary segment into a Jbig2SymbolDict that later segments look up by
 * number. handleSymbolDictionary reads the flags and header and gathers the symbols of referred
 * dictionaries and any referred code tables. It then decodes new symbols one height class at a
 * time, either directly, by refinement or aggregation, or with Huffman coding as slices of one
 * collective bitmap per class. An alternating run-length list then picks which input and new
 * symbols are exported. The decoders and context tables are Jbig2Stream members shared with the
 * text-region code, so each path prepares them before its first decode.
 */
#include "reader/decoders/jbig2_symbols.h"

#include "reader/decoders/jbig2_huffman.h"
#include "reader/decoders/jbig2_stream.h"

namespace paxodor {

// Clears every integer-decoding context and sizes the symbol-ID contexts to 2^(symCodeLen+1)
// entries, e.g. 16 for a 3-bit code. The ID table is reused when its size already matches and is
// reallocated otherwise. Both segment handlers call this before arith_.start().
void Jbig2Stream::prepareIntegerContexts(uint32_t symCodeLen) {
  for (ArithDecoderStats* table :
       {&ctxIADH_, &ctxIADW_, &ctxIAEX_, &ctxIAAI_, &ctxIADT_, &ctxIAIT_, &ctxIAFS_, &ctxIADS_,
        &ctxIARDX_, &ctxIARDY_, &ctxIARDW_, &ctxIARDH_, &ctxIARI_})
    table->reset();
  const int n = 1 << (symCodeLen + 1);
  if (ctxIAID_->contextSize() == n)
    ctxIAID_->reset();
  else
    ctxIAID_ = std::make_unique<ArithDecoderStats>(n);
}

// Sends one integer read either to the Huffman decoder with table or to the arithmetic decoder
// with contexts; the other argument is ignored. value is written even on failure, and callers
// treat false as the end of a run, as in the width and delta-S loops.
bool Jbig2Stream::decodeInteger(bool huff, const Jbig2HuffmanLine* table,
                                ArithDecoderStats* contexts, int32_t* value) {
  int v = 0;
  const bool ok = huff ? huff_.decodeValue(&v, table) : arith_.decodeInt(&v, contexts);
  *value = v;
  return ok;
}

bool Jbig2Stream::handleSymbolDictionary(uint32_t number, const std::vector<uint32_t>& referred) {
  uint32_t flags = 0;
  int atx[4] = {}, aty[4] = {}, ratx[2] = {}, raty[2] = {};
  bool ok = getU16(&flags);
  // Flag bits: 0 Huffman, 1 refinement/aggregation, 2-3 and 4-5 the height and width selectors, 6
  // and 7 the bitmap-size and aggregation selectors, 8 and 9 context use and retention, 10-11
  // generic template, 12 refinement template.
  const bool huff = flags & 1;
  const bool refAgg = (flags >> 1) & 1;
  const bool contextUsed = (flags >> 8) & 1;
  const bool contextRetained = (flags >> 9) & 1;
  const int templ = static_cast<int>((flags >> 10) & 3);
  const int refTemplate = static_cast<int>((flags >> 12) & 1);
  // Adaptive pixel offsets are read only with arithmetic coding: four pairs for template 0, one
  // pair otherwise. Refinement template 0 adds two more pairs.
  for (int i = 0; ok && !huff && i < (templ == 0 ? 4 : 1); ++i)
    ok = getS8(&atx[i]) && getS8(&aty[i]);
  for (int i = 0; ok && refAgg && refTemplate == 0 && i < 2; ++i)
    ok = getS8(&ratx[i]) && getS8(&raty[i]);
  uint32_t numExSyms = 0, numNewSyms = 0;
  if (!ok || !getU32(&numExSyms) || !getU32(&numNewSyms)) {
    report("Unexpected EOF in JBIG2 stream");
    return false;
  }

  std::vector<const Jbig2Bitmap*> symbols;
  std::vector<const Jbig2CodeTable*> userTables;
  const Jbig2SymbolDict* inputDict = nullptr;
  uint64_t numInputSyms = 0;
  // Referred dictionaries add their exported symbols in referral order, and unknown numbers are
  // skipped. inputDict ends as the last referred dictionary, whose contexts may be reused.
  for (uint32_t r : referred) {
    const Jbig2Segment* s = lookupSegment(r);
    if (!s) continue;
    if (s->type() == kJbig2SegSymbolDict) {
      inputDict = static_cast<const Jbig2SymbolDict*>(s);
      numInputSyms += inputDict->size();
      if (numInputSyms > 0xFFFFFFFF) {
        report("Too many input symbols in JBIG2 symbol dictionary");
        return false;
      }
    } else if (s->type() == kJbig2SegCodeTable) {
      userTables.push_back(static_cast<const Jbig2CodeTable*>(s));
    }
  }
  // Symbol IDs span input plus new symbols, so both limits apply to the sum. symCodeLen comes from
  // it, e.g. 5 symbols give 3 bits.
  const uint64_t total = numInputSyms + numNewSyms;
  if (total > 0xFFFFFFFF) {
    report("Too many input symbols in JBIG2 symbol dictionary");
    return false;
  }
  if (total > kMaxSymbols) {
    report("Too many symbols for a JBIG2 symbol dictionary");
    return false;
  }
  const uint32_t symCodeLen = jbig2SymbolCodeLength(total, huff);
  // Input symbols are borrowed; the new ones are appended as they are decoded.
  symbols.reserve(static_cast<size_t>(total));
  // The second pass fills symbols so that ID k is the k-th symbol across the referred
  // dictionaries, followed by new symbols in decoding order.
  for (uint32_t r : referred)
    if (const Jbig2Segment* s = lookupSegment(r); s && s->type() == kJbig2SegSymbolDict)
      for (const auto& b : static_cast<const Jbig2SymbolDict*>(s)->bitmaps)
        symbols.push_back(b.get());

  const Jbig2HuffmanLine *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr,
                         *aggTable = nullptr;
  if (huff) {
    size_t nextUser = 0;
    // Each non-standard selector takes the next referred code table, in the fixed order height,
    // width, bitmap size, aggregation count.
    const auto pick = [&](bool standard, int n) -> const Jbig2HuffmanLine* {
      if (standard) return jbig2StandardTable(n);
      return nextUser < userTables.size() ? userTables[nextUser++]->table.data() : nullptr;
    };
    // Height selector 0 or 1 picks standard table 4 or 5, and width selector 0 or 1 picks 2 or 3;
    // other values take a user table.
    const uint32_t dhSel = (flags >> 2) & 3, dwSel = (flags >> 4) & 3;
    dhTable = pick(dhSel < 2, dhSel == 0 ? 4 : 5);
    dwTable = pick(dwSel < 2, dwSel == 0 ? 2 : 3);
    bmSizeTable = pick(((flags >> 6) & 1) == 0, 1);
    aggTable = pick(((flags >> 7) & 1) == 0, 1);
    if (!dhTable || !dwTable || !bmSizeTable || !aggTable) {
      report("Missing code table in JBIG2 symbol dictionary");
      return false;
    }
    huff_.reset();
  } else {
    // Generic contexts are inherited only when the context-used flag is set and a dictionary was
    // referred; otherwise prepareGenericContexts gets null.
    const bool retained = contextUsed && inputDict;
    prepareGenericContexts(templ, retained ? inputDict->genericContexts.get() : nullptr);
    prepareIntegerContexts(symCodeLen);
    arith_.start();
  }
  if (refAgg)
    prepareRefinementContexts(
        refTemplate, contextUsed && inputDict ? inputDict->refinementContexts.get() : nullptr);

  // New symbols are owned here until they are exported (copied) or dropped.
  std::vector<std::unique_ptr<Jbig2Bitmap>> newSyms;
  const auto fail = [this](const char* message) {
    if (message) report(message);
    return false;
  };
  // Each height class, symbol and export run charges the shared work budget, which also bounds
  // loops over zero-length runs.
  const auto costs = [this](uint64_t pixels) {
    if (charge(kItemCost + pixels)) return true;
    report("Too much work in JBIG2 stream");
    return false;
  };
  int64_t symHeight = 0;
  std::vector<int64_t> widths;
  while (newSyms.size() < numNewSyms) {
    if (!costs(0)) return false;
    int32_t dh = 0;
    decodeInteger(huff, dhTable, &ctxIADH_, &dh);
    // The running height must stay positive: from height 5, dh = -4 gives 1, but dh = -5 is
    // rejected.
    if (dh < 0 && -int64_t{dh} >= symHeight)
      return fail("Bad delta-height value in JBIG2 symbol dictionary");
    symHeight += dh;
    int64_t symWidth = 0, totalWidth = 0;
    const size_t classStart = newSyms.size();
    widths.clear();
    for (;;) {
      int32_t dw = 0;
      // An out-of-band width ends the class. Otherwise widths accumulate like heights, e.g. width
      // 3 then dw = 2 gives 5.
      if (!decodeInteger(huff, dwTable, &ctxIADW_, &dw)) break;
      if (dw < 0 && -int64_t{dw} >= symWidth)
        return fail("Bad delta-width value in JBIG2 symbol dictionary");
      symWidth += dw;
      if (newSyms.size() >= numNewSyms) return fail("Too many symbols in JBIG2 symbol dictionary");
      if (!costs(0)) return false;
      // Huffman coding without aggregation only records the width and pushes a null placeholder,
      // so newSyms.size() still counts the symbol. The bitmap comes later from the class's
      // collective bitmap.
      if (huff && !refAgg) {
        widths.push_back(symWidth);
        totalWidth += symWidth;
        newSyms.push_back(nullptr);
        continue;
      }
      std::unique_ptr<Jbig2Bitmap> bitmap;
      if (refAgg) {
        int32_t instances = 0;
        if (!decodeInteger(huff, aggTable, &ctxIAAI_, &instances)) break;
        // An ID may name an input symbol or a new symbol decoded earlier here, never a later one.
        const uint64_t available = numInputSyms + newSyms.size();
        if (instances == 1) {
          uint32_t id = 0;
          int32_t refDx = 0, refDy = 0;
          // With Huffman coding the ID is a raw symCodeLen-bit field, and the offsets use standard
          // table 15. The size value read next is dropped, and the Huffman reader is reset before
          // the arithmetic decoder starts for the refinement data.
          if (huff) {
            id = huff_.readBits(symCodeLen);
            huff_.decodeValue(&refDx, jbig2StandardTable(15));
            huff_.decodeValue(&refDy, jbig2StandardTable(15));
            int32_t size = 0;
            huff_.decodeValue(&size, jbig2StandardTable(1));
            huff_.reset();
            arith_.start();
          } else {
            id = arith_.decodeIaid(symCodeLen, ctxIAID_.get());
            decodeInteger(false, nullptr, &ctxIARDX_, &refDx);
            decodeInteger(false, nullptr, &ctxIARDY_, &refDy);
          }
          if (id >= available) return fail("Invalid symbol ID in JBIG2 symbol dictionary");
          bitmap =
              decodeRefinementBitmap(static_cast<int>(std::min<int64_t>(symWidth, INT32_MAX)),
                                     static_cast<int>(std::min<int64_t>(symHeight, INT32_MAX)),
                                     refTemplate, false, *symbols[id], refDx, refDy, ratx, raty);
        } else {
          // Several instances turn the symbol into a text region of its own size, always refined,
          // using standard tables and the symbols available so far.
          Jbig2TextRegionParams p;
          p.huff = huff;
          p.refine = true;
          p.refCorner = 1;  // top-left
          p.width = symWidth;
          p.height = symHeight;
          p.numInstances = static_cast<uint32_t>(instances);
          p.symCodeLen = symCodeLen;
          p.symbols = std::span<const Jbig2Bitmap* const>(symbols.data(), available);
          p.fs = jbig2StandardTable(6);
          p.ds = jbig2StandardTable(8);
          p.dt = jbig2StandardTable(11);
          p.rdw = p.rdh = p.rdx = p.rdy = jbig2StandardTable(15);
          p.rsize = jbig2StandardTable(1);
          p.refTemplate = refTemplate;
          for (int k = 0; k < 2; ++k) p.ratx[k] = ratx[k], p.raty[k] = raty[k];
          bitmap = decodeTextRegionBitmap(p);
        }
      } else {
        bitmap =
            decodeGenericBitmap(false, static_cast<int>(std::min<int64_t>(symWidth, INT32_MAX)),
                                static_cast<int>(std::min<int64_t>(symHeight, INT32_MAX)), templ,
                                false, false, nullptr, atx, aty, 0);
      }
      // A symbol that cannot exist (its size was reported) or whose decoding ran out of
      // work ends the dictionary.
      if (!bitmap) return false;
      // symbols and newSyms grow together, so a new symbol's ID is numInputSyms plus its place in
      // newSyms.
      symbols.push_back(bitmap.get());
      newSyms.push_back(std::move(bitmap));
    }
    // At the end of a Huffman class, bmSize gives the byte length of one collective bitmap holding
    // all the class's symbols side by side. Zero means its rows are stored uncompressed.
    if (huff && !refAgg) {
      int32_t bmSize = 0;
      huff_.decodeValue(&bmSize, bmSizeTable);
      huff_.reset();
      if (bmSize < 0) return fail("Bad collective bitmap size in JBIG2 symbol dictionary");
      if (newSyms.size() == classStart) {
        // No symbol to cut: the class's data are passed over.
        if (bmSize > 0) skipSegmentData(static_cast<uint32_t>(bmSize));
        continue;
      }
      std::unique_ptr<Jbig2Bitmap> collective;
      if (bmSize == 0) {
        // Rows are read straight from the input, lineBytes times height bytes. An early end of
        // data leaves the remaining bytes untouched.
        collective = newBitmap(totalWidth, symHeight);
        if (!collective) return false;
        const size_t bytes = static_cast<size_t>(collective->lineBytes()) *
                             static_cast<size_t>(collective->height());
        uint8_t* data = collective->data();
        for (size_t k = 0; k < bytes; ++k) {
          const int c = input_->readChar();
          if (c < 0) break;
          data[k] = static_cast<uint8_t>(c);
          ++segmentBytes_;
        }
      } else {
        if (!Jbig2Bitmap::sizeValid(totalWidth, symHeight))
          return fail("JBIG2 bitmap size is out of range");
        collective =
            decodeGenericBitmap(true, static_cast<int>(totalWidth), static_cast<int>(symHeight), 0,
                                false, false, nullptr, atx, aty, static_cast<uint32_t>(bmSize));
        if (!collective) return false;
      }
      // Symbols are cut left to right at the recorded widths, replacing the placeholders. For
      // example, widths 3 and 5 give slices at x = 0 and x = 3 of an 8-pixel-wide bitmap.
      int64_t x = 0;
      for (size_t k = 0; k < widths.size(); ++k) {
        if (widths[k] <= 0) return fail("JBIG2 bitmap size is out of range");
        auto symbol = collective->extract(static_cast<int>(x), 0, static_cast<int>(widths[k]),
                                          collective->height());
        symbols.push_back(symbol.get());
        newSyms[classStart + k] = std::move(symbol);
        x += widths[k];
      }
    }
  }

  auto dict = std::make_unique<Jbig2SymbolDict>(number);
  dict->bitmaps.reserve(std::min<size_t>(numExSyms, symbols.size()));
  uint64_t index = 0;
  // Export flags are runs that alternate between not exported and exported, starting with not
  // exported. For example, with 10 symbols, runs 2, 3, 5 export IDs 2 to 4. A run past the end, or
  // past numExSyms exports, is rejected.
  for (bool exported = false; index < symbols.size(); exported = !exported) {
    if (!costs(0)) return false;
    int32_t run = 0;
    const bool gotRun = decodeInteger(huff, jbig2StandardTable(1), &ctxIAEX_, &run);
    if (!gotRun || run < 0 || index + static_cast<uint64_t>(run) > symbols.size() ||
        (exported && dict->bitmaps.size() + static_cast<uint64_t>(run) > numExSyms))
      return fail("Too many exported symbols in JBIG2 symbol dictionary");
    for (uint64_t end = index + static_cast<uint64_t>(run); exported && index < end; ++index) {
      const Jbig2Bitmap& s = *symbols[index];
      if (!costs(static_cast<uint64_t>(s.width()) * static_cast<uint64_t>(s.height())))
        return false;
      dict->bitmaps.push_back(std::make_unique<Jbig2Bitmap>(0, s));
    }
    if (!exported) index += static_cast<uint64_t>(run);
  }
  if (dict->bitmaps.size() < numExSyms) return fail("Too few symbols in JBIG2 symbol dictionary");
  // Contexts are saved only with arithmetic coding and only when requested, so a later dictionary
  // with the context-used flag can continue from them.
  if (!huff && contextRetained) {
    dict->genericContexts = genericContexts_->copy();
    if (refAgg) dict->refinementContexts = refinementContexts_->copy();
  }
  keepSegment(std::move(dict));
  return true;
}

}  // namespace paxodor
