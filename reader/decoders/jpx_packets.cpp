// Packets of a tile-part and the coding passes of each code-block.
#include <algorithm>

#include "reader/decoders/jpx_stream.h"
#include "reader/report_error.h"

namespace paxodor {

namespace {

constexpr int kContexts = 19;
constexpr uint32_t kUniformContext = 18, kRunContext = 17;
// Beyond this many bit-planes the magnitudes would no longer fit; later passes are
// skipped (their data still are).
constexpr uint32_t kMaxCleanupPasses = 30;

// Significance contexts by [orientation][h][v][min(d, 4)]; orientation 0 LL/LH, 1 HL, 2 HH.
struct SignificanceTable {
  uint8_t ctx[3][3][3][5];
  constexpr SignificanceTable() : ctx() {
    for (int h = 0; h < 3; ++h)
      for (int v = 0; v < 3; ++v)
        for (int d = 0; d < 5; ++d) {
          ctx[0][h][v][d] = lowHigh(h, v, d);
          ctx[1][h][v][d] = lowHigh(v, h, d);
          const int hv = h + v;
          ctx[2][h][v][d] = d >= 3   ? 8
                            : d == 2 ? (hv >= 1 ? 7 : 6)
                            : d == 1 ? (hv >= 2   ? 5
                                        : hv == 1 ? 4
                                                  : 3)
                                     : (hv >= 2   ? 2
                                        : hv == 1 ? 1
                                                  : 0);
        }
  }
  static constexpr uint8_t lowHigh(int h, int v, int d) {
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : d == 1 ? 1 : 0;
  }
};
constexpr SignificanceTable kSignificance;

// Sign contexts and XOR bits by the horizontal and vertical contributions (+1 each).
constexpr uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// Nodes across one level of a tag tree.
size_t tagTreeWidth(uint32_t leaves, int64_t level) {
  return static_cast<size_t>((uint64_t{leaves} + (uint64_t{1} << level) - 1) >> level);
}

// Whether resolution r of a tile-component has no area (its extent is the tile-component's
// reduced r levels short of the top).
bool emptyResolution(const Jpeg2000TileComponent& tc, uint32_t r) {
  const uint32_t k = tc.numDecompLevels - r;
  auto reduce = [k](uint32_t v) { return (uint64_t{v} + (uint64_t{1} << k) - 1) >> k; };
  return reduce(tc.x0) >= reduce(tc.x1) || reduce(tc.y0) >= reduce(tc.y1);
}

void initContexts(ArithDecoderStats* stats) {
  stats->reset();
  stats->setEntry(0, 4, 0);
  stats->setEntry(kRunContext, 3, 0);
  stats->setEntry(kUniformContext, 46, 0);
}

// A view of one code-block's coefficients and its flag map, which has a border of one
// never-set cell all round so that neighbours need no bounds checks.
class BlockView {
 public:
  BlockView(Jpeg2000TileComponent* tc, Jpeg2000CodeBlock* cb, bool causal)
      : data_(tc->data.data() + cb->coefficients),
        stride_(tc->width),
        w_(static_cast<int>(cb->x1 - cb->x0)),
        h_(static_cast<int>(cb->y1 - cb->y0)),
        fs_(static_cast<ptrdiff_t>(w_) + 2),
        flags_(cb->touched.data() + fs_ + 1),
        causal_(causal) {}
  int width() const { return w_; }
  int height() const { return h_; }
  int32_t& at(int x, int y) { return data_[static_cast<size_t>(y) * stride_ + x]; }
  uint8_t& flags(int x, int y) { return flags_[y * fs_ + x]; }
  bool isTouched(int x, int y) { return flags(x, y) & kJpxTouched; }
  bool isSignificant(int x, int y) { return flags(x, y) & kJpxSignificant; }
  void setSignificant(int x, int y, int sign) {
    at(x, y) = sign;
    flags(x, y) |= kJpxSignificant | (sign < 0 ? kJpxNegative : 0);
  }
  // The flags of a neighbour; the row below a causal stripe's last row counts as empty.
  uint8_t neighbour(int x, int y, int dx, int dy) {
    if (dy > 0 && causal_ && (y & 3) == 3) return 0;
    return flags(x + dx, y + dy);
  }
  bool sig(int x, int y, int dx, int dy) { return neighbour(x, y, dx, dy) & kJpxSignificant; }
  int significanceContext(int x, int y, int orientation) {
    const int h = sig(x, y, -1, 0) + sig(x, y, 1, 0);
    const int v = sig(x, y, 0, -1) + sig(x, y, 0, 1);
    const int d = sig(x, y, -1, -1) + sig(x, y, 1, -1) + sig(x, y, -1, 1) + sig(x, y, 1, 1);
    return kSignificance.ctx[orientation][h][v][d];
  }
  bool anySignificantNeighbour(int x, int y) {
    return sig(x, y, -1, -1) || sig(x, y, 0, -1) || sig(x, y, 1, -1) || sig(x, y, -1, 0) ||
           sig(x, y, 1, 0) || sig(x, y, -1, 1) || sig(x, y, 0, 1) || sig(x, y, 1, 1);
  }
  // +1 when 0 is decoded, -1 when 1, after the context's XOR bit.
  int decodeSign(int x, int y, ArithDecoder* d, ArithDecoderStats* s) {
    auto contribution = [](uint8_t a, uint8_t b) {
      auto one = [](uint8_t f) {
        return (f & kJpxSignificant) ? ((f & kJpxNegative) ? -1 : 1) : 0;
      };
      const int sum = one(a) + one(b);
      return sum < 0 ? 0 : sum == 0 ? 1 : 2;
    };
    const int hc = contribution(neighbour(x, y, -1, 0), neighbour(x, y, 1, 0));
    const int vc = contribution(neighbour(x, y, 0, -1), neighbour(x, y, 0, 1));
    const int bit = d->decodeBit(kSignContext[hc][vc], s) ^ kSignXor[hc][vc];
    return bit ? -1 : 1;
  }

 private:
  int32_t* data_;
  size_t stride_;
  int w_, h_;
  ptrdiff_t fs_;
  uint8_t* flags_;
  bool causal_;
};

void significancePass(BlockView& b, int orientation, ArithDecoder* d, ArithDecoderStats* s) {
  for (int y0 = 0; y0 < b.height(); y0 += 4)
    for (int x = 0; x < b.width(); ++x)
      for (int y = y0; y < y0 + 4 && y < b.height(); ++y) {
        if (b.isSignificant(x, y)) continue;
        const int cx = b.significanceContext(x, y, orientation);
        if (cx == 0) continue;
        if (d->decodeBit(static_cast<uint32_t>(cx), s))
          b.setSignificant(x, y, b.decodeSign(x, y, d, s));
        b.flags(x, y) |= kJpxTouched;
      }
}

void refinementPass(BlockView& b, ArithDecoder* d, ArithDecoderStats* s) {
  for (int y0 = 0; y0 < b.height(); y0 += 4)
    for (int x = 0; x < b.width(); ++x)
      for (int y = y0; y < y0 + 4 && y < b.height(); ++y) {
        if ((b.flags(x, y) & (kJpxSignificant | kJpxTouched)) != kJpxSignificant) continue;
        int32_t& v = b.at(x, y);
        const uint32_t cx = (v == 1 || v == -1) ? (b.anySignificantNeighbour(x, y) ? 15 : 14) : 16;
        const int bit = d->decodeBit(cx, s);
        v = v > 0 ? 2 * v + bit : 2 * v - bit;
        b.flags(x, y) |= kJpxTouched;
      }
}

void cleanupPass(BlockView& b, int orientation, bool causal, ArithDecoder* d,
                 ArithDecoderStats* s) {
  for (int y0 = 0; y0 < b.height(); y0 += 4)
    for (int x = 0; x < b.width(); ++x) {
      int y = y0;
      if (y0 + 4 <= b.height()) {
        // Run mode: the column and every neighbour of it insignificant and untouched.
        bool run = true;
        for (int k = 0; k < 4 && run; ++k)
          run = !(b.flags(x, y0 + k) & (kJpxTouched | kJpxSignificant)) &&
                !b.sig(x, y0 + k, -1, 0) && !b.sig(x, y0 + k, 1, 0);
        for (int dx = -1; dx <= 1 && run; ++dx)
          run = !b.sig(x, y0, dx, -1) && (causal || !b.sig(x, y0 + 3, dx, 1));
        if (run) {
          if (!d->decodeBit(kRunContext, s)) continue;
          int r = d->decodeBit(kUniformContext, s) << 1;
          r |= d->decodeBit(kUniformContext, s);
          y = y0 + r;
          b.setSignificant(x, y, d->decodeBit(9, s) ? -1 : 1);
          ++y;
        }
      }
      for (; y < y0 + 4 && y < b.height(); ++y) {
        uint8_t& f = b.flags(x, y);
        if (f & kJpxTouched) {
          f &= static_cast<uint8_t>(~kJpxTouched);
          continue;
        }
        if (f & kJpxSignificant) continue;
        const int cx = b.significanceContext(x, y, orientation);
        if (d->decodeBit(static_cast<uint32_t>(cx), s))
          b.setSignificant(x, y, b.decodeSign(x, y, d, s));
      }
    }
  // Rows a run skipped are never touched, so every flag is clear now.
}

}  // namespace

void Jpeg2000Stream::beginPacketHeader(int64_t n) {
  bitCount_ = 0;
  afterFF_ = false;
  headerBytesLeft_ = n;
}

bool Jpeg2000Stream::readHeaderBits(int n, uint32_t* x) {
  while (bitCount_ < n) {
    if (headerBytesLeft_ <= 0) return false;
    const int c = lookAhead_->getChar();
    if (c < 0) return false;
    --headerBytesLeft_;
    if (afterFF_) {
      bitBuffer_ = (bitBuffer_ << 7) | static_cast<uint32_t>(c & 0x7F);
      bitCount_ += 7;
    } else {
      bitBuffer_ = (bitBuffer_ << 8) | static_cast<uint32_t>(c);
      bitCount_ += 8;
    }
    afterFF_ = c == 0xFF;
  }
  *x = static_cast<uint32_t>((bitBuffer_ >> (bitCount_ - n)) & ((uint64_t{1} << n) - 1));
  bitCount_ -= n;
  return true;
}

void Jpeg2000Stream::skipStartOfPacket() {
  if (headerBytesLeft_ >= 6 && peekAt(0) == 0xFF && peekAt(1) == 0x91) {
    skipBytes(6);
    headerBytesLeft_ -= 6;
    bitCount_ = 0;
    afterFF_ = false;
  }
}

void Jpeg2000Stream::skipEndOfPacketHeader() {
  const int k = afterFF_ ? 1 : 0;
  if (headerBytesLeft_ >= k + 2 && peekAt(k) == 0xFF && peekAt(k + 1) == 0x92) {
    skipBytes(k + 2);
    headerBytesLeft_ -= k + 2;
    bitCount_ = 0;
    afterFF_ = false;
  }
}

int64_t Jpeg2000Stream::endPacketHeader() {
  if (afterFF_) {
    skipBytes(1);
    --headerBytesLeft_;
    afterFF_ = false;
  }
  return headerBytesLeft_;
}

bool Jpeg2000Stream::readTagTree(std::vector<Jpeg2000TagTreeNode>* tree,
                                 const Jpeg2000Subband& band, uint32_t i, uint32_t j,
                                 uint32_t threshold, uint32_t* value) {
  // From the root down to leaf (i, j); a value above the threshold stops the descent.
  uint32_t v = 0;
  size_t base = 0;
  for (int64_t l = band.tagTreeLevels; l >= 0; --l) {
    const size_t lw = tagTreeWidth(band.numXCodeBlocks, l);
    Jpeg2000TagTreeNode& n = (*tree)[base + (j >> l) * lw + (i >> l)];
    base += lw * tagTreeWidth(band.numYCodeBlocks, l);
    if (!n.finished && n.value == 0)
      n.value = v;
    else
      v = n.value;
    while (!n.finished && v <= threshold) {
      uint32_t bit;
      if (!readHeaderBits(1, &bit)) return false;
      if (bit)
        n.finished = true;
      else
        ++v;
    }
    n.value = v;
    if (v > threshold) break;
  }
  *value = v;
  return true;
}

bool Jpeg2000Stream::decodePackets(uint32_t tileIndex, int64_t remaining, bool runsToEnd) {
  Jpeg2000Tile* tile = &img_.tiles[tileIndex];
  if (tile->numLayers == 0) tile->packetsDone = true;
  while (!tile->packetsDone && (runsToEnd || remaining > 0)) {
    if (!readPacket(tile, &remaining)) {
      if (runsToEnd && !workExceeded_) return true;
      reportError(kErrSyntaxError, position(), "Error in JPX stream");
      return false;
    }
    // The next packet by the tile's progression order; when the outermost counter wraps,
    // the tile has had all its packets.
    const uint32_t numRes = tile->maxDecompLevels + 1, numComps = img_.Csiz;
    auto step = [](uint32_t* counter, uint32_t bound) {
      if (++*counter < bound) return false;
      *counter = 0;
      return true;
    };
    bool wrapped = false;
    switch (tile->progressionOrder) {
      case 0:
        wrapped = step(&tile->comp, numComps) && step(&tile->res, numRes) &&
                  step(&tile->layer, tile->numLayers);
        break;
      case 1:
        wrapped = step(&tile->comp, numComps) && step(&tile->layer, tile->numLayers) &&
                  step(&tile->res, numRes);
        break;
      case 2:
        wrapped = step(&tile->layer, tile->numLayers) && step(&tile->comp, numComps) &&
                  step(&tile->res, numRes);
        break;
      case 3:
      case 4:
        // With one precinct to a level, every packet of a component lies at the tile's
        // first position, so both orders run component, level, layer.
        wrapped = step(&tile->layer, tile->numLayers) && step(&tile->res, numRes) &&
                  step(&tile->comp, numComps);
        break;
      default:
        break;
    }
    if (wrapped) tile->packetsDone = true;
  }
  return true;
}

bool Jpeg2000Stream::readPacket(Jpeg2000Tile* tile, int64_t* remaining) {
  if (!charge(1)) {
    workExceeded_ = true;
    return false;
  }
  Jpeg2000TileComponent* tc = &tile->tileComps[tile->comp];
  // A component with fewer levels than the tile's deepest has no packet here, nor has a
  // level of no area, which has no precinct.
  if (tile->res > tc->numDecompLevels) return true;
  const uint32_t res = tile->res;
  if (emptyResolution(*tc, res)) return true;
  Jpeg2000Precinct& precinct = tc->resLevels[res].precincts[0];
  beginPacketHeader(*remaining);
  if (tc->codingStyle & 2) skipStartOfPacket();
  uint32_t bit;
  if (!readHeaderBits(1, &bit)) return false;
  const bool nonEmpty = bit != 0;
  if (nonEmpty) {
    for (Jpeg2000Subband& band : precinct.subbands) {
      if (!charge(band.codeBlocks.size())) {
        workExceeded_ = true;
        return false;
      }
      for (uint32_t j = 0; j < band.numYCodeBlocks; ++j) {
        for (uint32_t i = 0; i < band.numXCodeBlocks; ++i) {
          Jpeg2000CodeBlock& cb = band.codeBlocks[size_t{j} * band.numXCodeBlocks + i];
          cb.included = false;
          if (cb.x0 >= cb.x1 || cb.y0 >= cb.y1) continue;
          if (cb.seen) {
            if (!readHeaderBits(1, &bit)) return false;
            cb.included = bit != 0;
          } else {
            uint32_t value;
            if (!readTagTree(&band.inclusionTree, band, i, j, tile->layer, &value)) return false;
            cb.included = value <= tile->layer;
          }
          if (!cb.included) continue;
          if (!cb.seen &&
              !readTagTree(&band.zeroBitPlaneTree, band, i, j, UINT32_MAX, &cb.zeroBitPlanes))
            return false;
          // The number of passes (1 to 164).
          uint32_t v;
          if (!readHeaderBits(1, &bit)) return false;
          if (!bit) {
            cb.numPasses = 1;
          } else if (!readHeaderBits(1, &bit)) {
            return false;
          } else if (!bit) {
            cb.numPasses = 2;
          } else if (!readHeaderBits(2, &v)) {
            return false;
          } else if (v < 3) {
            cb.numPasses = 3 + v;
          } else if (!readHeaderBits(5, &v)) {
            return false;
          } else if (v < 31) {
            cb.numPasses = 6 + v;
          } else if (!readHeaderBits(7, &v)) {
            return false;
          } else {
            cb.numPasses = 37 + v;
          }
          for (;;) {
            if (!readHeaderBits(1, &bit)) return false;
            if (!bit) break;
            if (++cb.lBlock > 32) return false;
          }
          if (tc->codeBlockStyle & 4) {
            if (cb.dataLengths.size() < cb.numPasses) cb.dataLengths.resize(cb.numPasses);
            for (uint32_t p = 0; p < cb.numPasses; ++p)
              if (!readHeaderBits(static_cast<int>(cb.lBlock), &cb.dataLengths[p])) return false;
          } else {
            int n = static_cast<int>(cb.lBlock);
            for (uint32_t p = cb.numPasses; p > 1; p >>= 1) ++n;
            if (n > 32 || !readHeaderBits(n, &cb.dataLengths[0])) return false;
          }
        }
      }
    }
  }
  if (tc->codingStyle & 4) skipEndOfPacketHeader();
  *remaining = endPacketHeader();
  if (!nonEmpty) return true;
  const bool lastLayer = tile->layer + 1 >= tile->numLayers;
  for (uint32_t b = 0; b < precinct.subbands.size(); ++b) {
    for (Jpeg2000CodeBlock& cb : precinct.subbands[b].codeBlocks) {
      if (!cb.included) continue;
      if (!takeCodeBlockData(tc, res, b, &cb, lastLayer)) return false;
      if (tc->codeBlockStyle & 4) {
        for (uint32_t p = 0; p < cb.numPasses; ++p) *remaining -= cb.dataLengths[p];
      } else {
        *remaining -= cb.dataLengths[0];
      }
      cb.seen = true;
      cb.included = false;
    }
  }
  return true;
}

bool Jpeg2000Stream::takeCodeBlockData(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                                       Jpeg2000CodeBlock* cb, bool lastLayer) {
  const uint32_t length = segmentLength(cb->dataLengths[0]);
  if ((tc->codeBlockStyle & 4) || (lastLayer && cb->pendingPasses == 0))
    return decodeCodeBlockPasses(tc, res, band, cb, lookAhead_.get(), length, cb->numPasses);
  // The encoder cuts a layer's data where a decoder that pads them with 0xFF bytes still
  // reads a few bytes on, so the last passes of a layer may decide differently once the
  // next layer's bytes follow. The passes wait until the block's code stream is whole: at
  // the last layer, or when the tile's packets have all been read.
  const uint8_t* data = lookAhead_->windowNext();
  cb->pendingData.insert(cb->pendingData.end(), data, data + length);
  skipBytes(length);
  cb->pendingPasses += cb->numPasses;
  return !lastLayer || decodePendingPasses(tc, res, band, cb);
}

bool Jpeg2000Stream::decodePendingPasses(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                                         Jpeg2000CodeBlock* cb) {
  const auto length = static_cast<uint32_t>(std::min<size_t>(cb->pendingData.size(), INT32_MAX));
  MemorySourceStream source(cb->pendingData.data(), 0, length, PdfObject());
  const bool ok = decodeCodeBlockPasses(tc, res, band, cb, &source, length, cb->pendingPasses);
  cb->pendingPasses = 0;
  std::vector<uint8_t>().swap(cb->pendingData);
  return ok;
}

bool Jpeg2000Stream::decodePendingCodeBlocks(Jpeg2000TileComponent* tc) {
  for (uint32_t r = 0; r < tc->resLevels.size(); ++r)
    for (Jpeg2000Precinct& precinct : tc->resLevels[r].precincts)
      for (uint32_t b = 0; b < precinct.subbands.size(); ++b)
        for (Jpeg2000CodeBlock& cb : precinct.subbands[b].codeBlocks)
          if (cb.pendingPasses > 0 && !decodePendingPasses(tc, r, b, &cb)) {
            reportError(kErrSyntaxError, position(), "Error in JPX stream");
            return false;
          }
  return true;
}

bool Jpeg2000Stream::decodeCodeBlockPasses(Jpeg2000TileComponent* tc, uint32_t res, uint32_t band,
                                           Jpeg2000CodeBlock* cb, PdfStream* source,
                                           uint32_t length, uint32_t numPasses) {
  const bool terminateEach = (tc->codeBlockStyle & 4) != 0;
  if (!cb->contexts) {
    cb->contexts = std::make_shared<ArithDecoderStats>(kContexts);
    initContexts(cb->contexts.get());
  }
  ArithDecoder decoder;
  ArithDecoder* d = &decoder;
  d->setStream(source, static_cast<int>(length));
  d->start();
  ArithDecoderStats* s = cb->contexts.get();
  const int orientation = (res == 0 || band == 1) ? 0 : band == 0 ? 1 : 2;
  const bool causal = (tc->codeBlockStyle & 8) != 0;
  BlockView view(tc, cb, causal);
  const uint64_t area = uint64_t{cb->x1 - cb->x0} * (cb->y1 - cb->y0);
  // The block's bit-planes: the subband's less the missing ones. Some encoders code samples
  // beyond the declared precision with more passes than that; passes past the last
  // bit-plane are ignored, as other decoders do (their data are still read over).
  const int64_t planes =
      std::max<int64_t>(magnitudeBitPlanes(*tc, res, band) - int64_t{cb->zeroBitPlanes}, 0);
  const int64_t decodedPlanes = std::min<int64_t>(planes, kMaxCleanupPasses);
  for (uint32_t i = 0; i < numPasses; ++i) {
    if (terminateEach && i > 0) {
      // Every pass is a segment of its own, read straight from the packet.
      d->setStream(source, static_cast<int>(segmentLength(cb->dataLengths[i])));
      d->start();
    }
    // The bit-plane of the next pass is the number of cleanup passes so far.
    if (cb->len >= planes && !extraPassesReported_) {
      reportError(kErrSyntaxWarning, position(),
                  "JPX code-block has coding passes past its last bit-plane");
      extraPassesReported_ = true;
    }
    if (cb->len < decodedPlanes) {
      if (!charge(area)) {
        workExceeded_ = true;
        return false;
      }
      if (cb->nextPass == 0) {
        significancePass(view, orientation, d, s);
        ++cb->nextPass;
      } else if (cb->nextPass == 1) {
        refinementPass(view, d, s);
        ++cb->nextPass;
      } else {
        cleanupPass(view, orientation, causal, d, s);
        ++cb->len;
        if (tc->codeBlockStyle & 0x20) {
          int symbol = 0;
          for (int k = 0; k < 4; ++k) symbol = (symbol << 1) | d->decodeBit(kUniformContext, s);
          if (symbol != 0xA)
            reportError(kErrSyntaxWarning, position(),
                        "Missing or invalid segmentation symbol in JPX stream");
        }
        cb->nextPass = 0;
      }
      if (tc->codeBlockStyle & 2) initContexts(s);
    }
    if (terminateEach) d->cleanup();
  }
  d->cleanup();
  return true;
}

}  // namespace paxodor
