#include "core/compress/lzss_compress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/compress/lzss_tree.h"

namespace Vex {

namespace {

constexpr int kLevelWindow[10] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 2};
constexpr uint32_t kLevelGood[10] = {0, 8, 16, 32, 64, 128, 256, 64, 128, 256};

struct WindowInfo {
    int distanceBits;
    uint32_t size;
    int distanceSymbols;
    int distanceExtra;
};
constexpr WindowInfo kWindows[3] = {{8, 256, 16, 4}, {12, 4096, 64, 6}, {14, 16384, 64, 8}};

// Length codes: k = match length - 3; the extra bits hold k minus the code's first k.
constexpr uint16_t kLengthFirst[16] = {0, 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 7};

constexpr int kLiteralLeaves = 274;
constexpr int kEndSymbol = 272;
constexpr int kUnusedSymbol = 273;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kMaxRun = 258;
constexpr size_t kHistory = 32768;

struct LengthCodes {
    uint8_t code[256];
    constexpr LengthCodes() : code() {
        for (int k = 0; k < 256; ++k) {
            int c = 15;
            while (k < kLengthFirst[c]) --c;
            code[k] = static_cast<uint8_t>(c);
        }
    }
};
constexpr LengthCodes kLengthCodes;

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// ------------------------------------------------------------------------------ matcher
//
// The matcher walks, newest first, the positions entered under the hash of the three bytes
// at the position, as long as they lie less than one window behind it; the longest match
// wins (the newest among equals) and the walk stops at the first match of the good-enough
// length. Only true matches of 3 or more bytes are ever used, so once a match of K bytes is
// in hand, a longer one must share its first K bytes: the walk then continues along a second
// chain that links only the positions whose first K bytes hash alike. That chain holds the
// same positions in the same order minus ones that cannot win, so the choices are exactly
// those of the plain walk, at a fraction of the candidates.
//
// Positions are absolute. The working buffer of the format (2 x window + 258 bytes, slid
// forward by position - window once the position reaches twice the window) shows only in
// where it ends: a position is entered and searched only while more than 2 bytes of the
// buffer are left, and a match never runs past the buffer's end.

constexpr int kLongKeys = 5;
constexpr int kLongKey[kLongKeys] = {4, 8, 16, 32, 64};

inline uint32_t LongHash(const uint8_t* p, int key, int bits) {
    uint64_t h = key == 4 ? Load32(p) : Load64(p);
    for (int off = 8; off < key; off += 8) h = (h * 0x9E3779B97F4A7C15ull) ^ Load64(p + off);
    return static_cast<uint32_t>((h * 0xD6E8FEB86659FD93ull) >> (64 - bits));
}

class Matcher {
public:
    Matcher(const uint8_t* data, uint32_t length, int window, uint32_t good, std::vector<int32_t>& tables)
        : data_(data), length_(length), windowSize_(kWindows[window].size), good_(good) {
        bufferSize_ = std::min<uint32_t>(length, 2 * windowSize_ + 258);
        shift_ = bufferSize_ < 2000 ? 3 : bufferSize_ < 24000 ? 4 : 5;
        mask_ = 0xFFFFu >> (16 - 3 * shift_);
        ring_ = std::min<uint32_t>(2 * windowSize_, std::bit_ceil(std::max<uint32_t>(length, 2)));
        ringMask_ = ring_ - 1;
        longBits_ = std::clamp(static_cast<int>(std::bit_width(length)) + 1, 8, 16);
        size_t headSize = mask_ + 1;
        size_t longHead = size_t(1) << longBits_;
        tables.assign(headSize + ring_ + kLongKeys * (longHead + ring_), -1);
        int32_t* t = tables.data();
        head_ = t;
        t += headSize;
        chain_ = t;
        t += ring_;
        for (int i = 0; i < kLongKeys; ++i) {
            longHead_[i] = t;
            t += longHead;
            longChain_[i] = t;
            t += ring_;
        }
    }

    // Slides the working buffer when the position has reached twice the window.
    void Advance(uint32_t pos) {
        if (pos - base_ >= 2 * windowSize_) base_ = pos - windowSize_;
        end_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(base_) + bufferSize_, length_));
    }

    uint32_t Left(uint32_t pos) const { return end_ - pos; }

    uint32_t Hash(uint32_t p) const {
        const uint8_t* b = data_ + p;
        return ((uint32_t(b[0]) << (2 * shift_)) ^ (uint32_t(b[1]) << shift_) ^ b[2]) & mask_;
    }

    void Enter(uint32_t p) {
        uint32_t h = Hash(p);
        chain_[p & ringMask_] = head_[h];
        head_[h] = static_cast<int32_t>(p);
        uint32_t left = length_ - p;
        for (int i = 0; i < kLongKeys && left >= uint32_t(kLongKey[i]); ++i) {
            uint32_t lh = LongHash(data_ + p, kLongKey[i], longBits_);
            longChain_[i][p & ringMask_] = longHead_[i][lh];
            longHead_[i][lh] = static_cast<int32_t>(p);
        }
    }

    // The longest match at pos (0 when none); its distance in dist.
    uint32_t Search(uint32_t pos, uint32_t& dist) const {
        const uint32_t most = end_ - pos;
        const uint32_t enough = std::min(good_, most);
        const uint8_t* here = data_ + pos;
        uint32_t best = 0;
        int chainKey = -1;
        const int32_t* links = chain_;
        int32_t cand = head_[Hash(pos)];
        while (cand >= 0 && pos - uint32_t(cand) < windowSize_) {
            const uint8_t* there = data_ + cand;
            if (there[best] == here[best]) {
                uint32_t len = MatchLength(there, here, most);
                if (len > best) {
                    best = len;
                    dist = pos - uint32_t(cand);
                    if (len >= enough) break;
                    int key = chainKey;
                    while (key + 1 < kLongKeys && uint32_t(kLongKey[key + 1]) <= best) ++key;
                    if (key != chainKey) {
                        chainKey = key;
                        links = longChain_[key];
                    }
                }
            }
            cand = links[uint32_t(cand) & ringMask_];
        }
        return best;
    }

private:
    static uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t most) {
        uint32_t len = 0;
        while (len + 8 <= most) {
            uint64_t x = Load64(a + len) ^ Load64(b + len);
            if (x) return len + static_cast<uint32_t>(std::countr_zero(x) >> 3);
            len += 8;
        }
        while (len < most && a[len] == b[len]) ++len;
        return len;
    }

    const uint8_t* data_;
    uint32_t length_;
    uint32_t windowSize_;
    uint32_t good_;
    uint32_t bufferSize_;
    int shift_;
    uint32_t mask_;
    uint32_t ring_;
    uint32_t ringMask_;
    int longBits_;
    uint32_t base_ = 0;
    uint32_t end_ = 0;
    int32_t* head_;
    int32_t* chain_;
    int32_t* longHead_[kLongKeys];
    int32_t* longChain_[kLongKeys];
};

// Greedy parse: matches after the pending literals, literal runs of at most 258 bytes,
// matches longer than 258 split into pieces of 258 at the same distance.
template <class Emitter>
bool Parse(const uint8_t* data, uint32_t length, int window, uint32_t good, std::vector<int32_t>& tables,
           Emitter& emit) {
    Matcher m(data, length, window, good, tables);
    uint32_t pending = 0;
    uint32_t pos = 0;
    while (pos < length) {
        m.Advance(pos);
        uint32_t best = 0;
        uint32_t dist = 0;
        const bool searchable = m.Left(pos) > 2;
        if (searchable) best = m.Search(pos, dist);
        if (best >= 3) {
            if (pos > pending && !emit.Literals(data + pending, pos - pending)) return false;
            uint32_t done = 0;
            while (best - done > kMaxMatch) {
                if (!emit.Match(kMaxMatch, dist)) return false;
                done += kMaxMatch;
            }
            if (best - done >= 3) {
                if (!emit.Match(best - done, dist)) return false;
                done = best;
            }
            for (uint32_t p = pos; p < pos + done; ++p) {
                if (m.Left(p) > 2) m.Enter(p);
            }
            pos += done;
            pending = pos;
        } else {
            if (searchable) m.Enter(pos);
            ++pos;
            if (pos - pending > kMaxRun - 1) {
                if (!emit.Literals(data + pending, pos - pending)) return false;
                pending = pos;
            }
        }
    }
    if (pos > pending && !emit.Literals(data + pending, pos - pending)) return false;
    return emit.Finish();
}

// ------------------------------------------------------------------------------ writers

// Flag groups: a 32-bit flag word, then the data of the items it describes. A group is
// complete as soon as its 32 flag bits are used; the data of the item whose flag bit
// completed it goes into the next group.
class GroupEmitter {
public:
    GroupEmitter(CompressWriteCursor& out, int window)
        : out_(out), formB_(window > 0), bits_(kWindows[window].distanceBits),
          ones_((1u << (16 - kWindows[window].distanceBits)) - 1) {}

    bool Literals(const uint8_t* p, uint32_t count) {
        if (formB_ && count >= 6) {
            Bit(0);
            Bit(1);
            Byte(static_cast<uint8_t>(count - 3));
            std::memcpy(group_ + 4 + used_, p, count);
            used_ += count;
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                Bit(0);
                if (formB_) Bit(0);
                Byte(p[i]);
            }
        }
        return !out_.Failed();
    }

    bool Match(uint32_t length, uint32_t dist) {
        uint32_t l = length - 3;
        Bit(1);
        if (!formB_) {
            uint32_t s = std::min<uint32_t>(l, 7);
            Bit(s & 1);
            Bit((s >> 1) & 1);
            Bit((s >> 2) & 1);
            if (s == 7) Byte(static_cast<uint8_t>(l));
            Byte(static_cast<uint8_t>(dist));
        } else {
            uint32_t s = std::min(l, ones_);
            uint32_t word = (s << bits_) | dist;
            Byte(static_cast<uint8_t>(word));
            Byte(static_cast<uint8_t>(word >> 8));
            if (s == ones_) Byte(static_cast<uint8_t>(l));
        }
        return !out_.Failed();
    }

    bool Finish() {
        if (count_ || used_) Flush();
        return out_.Flush();
    }

private:
    void Bit(uint32_t b) {
        flags_ |= b << count_;
        if (++count_ == 32) Flush();
    }
    void Byte(uint8_t v) { group_[4 + used_++] = v; }
    void Flush() {
        group_[0] = static_cast<uint8_t>(flags_);
        group_[1] = static_cast<uint8_t>(flags_ >> 8);
        group_[2] = static_cast<uint8_t>(flags_ >> 16);
        group_[3] = static_cast<uint8_t>(flags_ >> 24);
        out_.Write(group_, 4 + used_);
        flags_ = 0;
        count_ = 0;
        used_ = 0;
    }

    CompressWriteCursor& out_;
    bool formB_;
    uint32_t bits_;
    uint32_t ones_;
    uint32_t flags_ = 0;
    uint32_t count_ = 0;
    uint32_t used_ = 0;
    // A group's data: the items whose last flag bit falls in it (at most 33 of them, each at
    // most a raw run of 259 bytes).
    uint8_t group_[4 + 33 * 259];
};

// The Huffman stream: bits from bit 0 of each byte upward.
class HuffmanEmitter {
public:
    HuffmanEmitter(CompressWriteCursor& out, int window)
        : out_(out), literals_(kLiteralLeaves), distances_(kWindows[window].distanceSymbols),
          extra_(kWindows[window].distanceExtra) {}

    bool Literals(const uint8_t* p, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Symbol(literals_, p[i]);
        return !out_.Failed();
    }

    bool Match(uint32_t length, uint32_t dist) {
        uint32_t k = length - 3;
        int code = kLengthCodes.code[k];
        Symbol(literals_, 256 + code);
        Put(k - kLengthFirst[code], kLengthExtra[code]);
        Symbol(distances_, static_cast<int>(dist >> extra_));
        Put(dist & ((1u << extra_) - 1), extra_);
        return !out_.Failed();
    }

    bool Finish() {
        uint64_t code;
        int n = literals_.Code(kEndSymbol, code);
        PutCode(code, n);
        Put(0, static_cast<int>((16 - total_ % 16) % 16));
        if (count_) Byte(static_cast<uint8_t>(acc_));
        Drain();
        return out_.Flush();
    }

private:
    void Symbol(LZSSTree& tree, int symbol) {
        uint64_t code;
        int n = tree.Code(symbol, code);
        PutCode(code, n);
        tree.Update(symbol);
    }
    void PutCode(uint64_t code, int n) {
        while (n > 32) {
            Put(code & 0xFFFFFFFFu, 32);
            code >>= 32;
            n -= 32;
        }
        Put(code, n);
    }
    void Put(uint64_t value, int n) {
        acc_ |= value << count_;
        count_ += n;
        total_ += static_cast<uint64_t>(n);
        while (count_ >= 8) {
            Byte(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Byte(uint8_t v) {
        buffer_[used_++] = v;
        if (used_ == sizeof(buffer_)) Drain();
    }
    void Drain() {
        if (used_) out_.Write(buffer_, used_);
        used_ = 0;
    }

    CompressWriteCursor& out_;
    LZSSTree literals_;
    LZSSTree distances_;
    int extra_;
    uint64_t acc_ = 0;
    int count_ = 0;
    uint64_t total_ = 0;
    size_t used_ = 0;
    uint8_t buffer_[1 << 14];
};

// ------------------------------------------------------------------------------ decoder

// Copies length bytes from dist bytes before to; the copy may overlap what it writes.
// Whole chunks no longer than the distance read only bytes already written; the last chunk
// may write up to 15 bytes past the end, into the slack the buffer keeps for it.
inline void CopyBack(uint8_t* to, uint32_t dist, uint32_t length) {
    const uint8_t* from = to - dist;
    if (dist >= 16) {
        for (uint32_t i = 0; i < length; i += 16) std::memcpy(to + i, from + i, 16);
    } else if (dist >= 8) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else {
        for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

// The decoded bytes: a buffer that keeps the last 32 KB written for back-references and
// passes the rest on to the output slave in large writes.
class History {
public:
    // The part beyond the kept history grows with the stream: a short stream gets a small
    // buffer.
    History(CompressSlave& out, size_t streamLength)
        : out_(out), capacity_(kHistory + std::clamp<size_t>(streamLength * 8, 4096, size_t(1) << 18)),
          buffer_(new uint8_t[capacity_ + kSlack]) {}

    // Bytes go from Cursor() up to Limit(); Room gives the position at which n more bytes
    // fit once the bytes up to at are counted (draining moves the kept history to the
    // front), nullptr when the write fails.
    uint8_t* Cursor() { return buffer_.get() + length_; }
    uint8_t* Limit() { return buffer_.get() + capacity_; }
    const uint8_t* Begin() const { return buffer_.get(); }
    uint8_t* Room(uint8_t* at, size_t n) {
        length_ = size_t(at - buffer_.get());
        if (length_ + n > capacity_ && !Drain()) return nullptr;
        return Cursor();
    }
    // Passes on everything up to at.
    bool Finish(uint8_t* at) {
        length_ = size_t(at - buffer_.get());
        return Flush();
    }

private:
    static constexpr size_t kSlack = 16;

    bool Flush() {
        size_t n = length_ - written_;
        if (n && out_.Write(buffer_.get() + written_, n) != n) return false;
        written_ = length_;
        return true;
    }

    bool Drain() {
        if (!Flush()) return false;
        size_t keep = std::min(length_, kHistory);
        std::memmove(buffer_.get(), buffer_.get() + length_ - keep, keep);
        length_ = keep;
        written_ = keep;
        return true;
    }

    CompressSlave& out_;
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t length_ = 0;
    size_t written_ = 0;
};

// A decoder's write position in the decoding buffer. It lives in the decoder's frame, so the
// position stays in a register; it goes back to the buffer only to drain it and at the end.
// After the first drain the buffer keeps 32 KB of history, more than any distance reaches, so
// the bytes before the position in the buffer stand for all bytes produced.
class Writer {
public:
    explicit Writer(History& out) : out_(out), at_(out.Cursor()), limit_(out.Limit()), begin_(out.Begin()) {}

    bool Byte(uint8_t c) {
        if (at_ == limit_ && !Room(1)) [[unlikely]]
            return false;
        *at_++ = c;
        return true;
    }
    bool Bytes(const uint8_t* p, size_t n) {
        if (size_t(limit_ - at_) < n && !Room(n)) return false;
        std::memcpy(at_, p, n);
        at_ += n;
        return true;
    }
    // A back-reference; false for a distance of 0 or beyond the bytes produced.
    bool Match(uint32_t dist, uint32_t length) {
        if (dist == 0 || dist > size_t(at_ - begin_)) return false;
        if (size_t(limit_ - at_) < length && !Room(length)) [[unlikely]]
            return false;
        CopyBack(at_, dist, length);
        at_ += length;
        return true;
    }
    bool Finish() { return out_.Finish(at_); }

private:
    bool Room(size_t n) {
        at_ = out_.Room(at_, n);
        return at_ != nullptr;
    }

    History& out_;
    uint8_t* at_;
    uint8_t* const limit_;
    const uint8_t* const begin_;
};

enum class Step { Ok, End, Bad };

// Flag groups, forms A (window 0) and B. Once the 32 bits of a flag word are used the next
// group begins, so its flag word is read before anything else. The input may end only
// between items (or inside the zero flag bits of a literal, which is how the last word
// ends); running out inside a back-reference or a raw run is damage.
class GroupReader {
public:
    GroupReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    Step Bit(bool started, uint32_t& bit) {
        Step s = Word(started);
        if (s != Step::Ok) return s;
        bit = word_ & 1;
        word_ >>= 1;
        --left_;
        return Step::Ok;
    }
    Step Byte(bool started, uint8_t& v) {
        Step s = Word(started);
        if (s != Step::Ok) return s;
        if (p_ == end_) return started ? Step::Bad : Step::End;
        v = *p_++;
        return Step::Ok;
    }
    // Up to n data bytes in place, without the flag word check (the caller has read one
    // byte of the item after the last flag bit).
    const uint8_t* Take(size_t n) {
        if (size_t(end_ - p_) < n) return nullptr;
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }

private:
    Step Word(bool started) {
        if (left_) return Step::Ok;
        if (p_ == end_) return started ? Step::Bad : Step::End;
        if (end_ - p_ < 4) return Step::Bad;
        word_ = Load32(p_);
        p_ += 4;
        left_ = 32;
        return Step::Ok;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint32_t word_ = 0;
    int left_ = 0;
};

#define LZSS_STEP(expr)                                          \
    do {                                                         \
        Step s_ = (expr);                                        \
        if (s_ == Step::End) return out.Finish();                \
        if (s_ == Step::Bad) return false;                       \
    } while (0)

bool DecodeGroups(const uint8_t* p, const uint8_t* end, int window, History& history) {
    GroupReader in(p, end);
    Writer out(history);
    const int bits = kWindows[window].distanceBits;
    const uint32_t ones = (1u << (16 - bits)) - 1;
    uint32_t f;
    uint8_t b0, b1;
    for (;;) {
        LZSS_STEP(in.Bit(false, f));
        if (window == 0) {
            if (!f) {
                LZSS_STEP(in.Byte(false, b0));
                if (!out.Byte(b0)) return false;
                continue;
            }
            uint32_t l = 0;
            for (int i = 0; i < 3; ++i) {
                LZSS_STEP(in.Bit(true, f));
                l |= f << i;
            }
            if (l == 7) {
                LZSS_STEP(in.Byte(true, b0));
                l = b0;
            }
            LZSS_STEP(in.Byte(true, b1));
            if (!out.Match(b1, l + 3)) return false;
            continue;
        }
        if (f) {
            LZSS_STEP(in.Byte(true, b0));
            LZSS_STEP(in.Byte(true, b1));
            uint32_t word = uint32_t(b0) | (uint32_t(b1) << 8);
            uint32_t l = word >> bits;
            if (l == ones) {
                LZSS_STEP(in.Byte(true, b0));
                l = b0;
            }
            if (!out.Match(word & ((1u << bits) - 1), l + 3)) return false;
            continue;
        }
        LZSS_STEP(in.Bit(false, f));
        if (f) {
            LZSS_STEP(in.Byte(true, b0));
            const uint8_t* run = in.Take(size_t(b0) + 3);
            if (!run || !out.Bytes(run, size_t(b0) + 3)) return false;
        } else {
            LZSS_STEP(in.Byte(false, b0));
            if (!out.Byte(b0)) return false;
        }
    }
}

#undef LZSS_STEP

// The Huffman stream. Bits come from bit 0 of each byte upward; past the end of the input
// the reader supplies zeros and counts them, so a symbol that needed them shows as damage.
// The state lives in locals of the loop so that the compiler keeps it in registers.
bool DecodeHuffman(const uint8_t* p, const uint8_t* end, int window, History& history) {
    const WindowInfo& w = kWindows[window];
    LZSSTree literals(kLiteralLeaves);
    LZSSTree distances(w.distanceSymbols);
    const uint32_t distanceMask = (1u << w.distanceBits) - 1;
    uint64_t buffer = 0;
    int avail = 0;
    int padding = 0;
    auto refill = [&]() __attribute__((always_inline)) {
        if (end - p >= 8) [[likely]] {
            buffer |= Load64(p) << avail;
            p += (63 - avail) >> 3;
            avail |= 56;
            return;
        }
        while (avail <= 56) {
            if (p < end) {
                buffer |= uint64_t(*p++) << avail;
            } else {
                padding += 8;
            }
            avail += 8;
        }
    };
    // n bits that the caller has made sure are in the buffer.
    auto bits = [&](int n) __attribute__((always_inline)) {
        uint32_t v = static_cast<uint32_t>(buffer & ((uint64_t(1) << n) - 1));
        buffer >>= n;
        avail -= n;
        return v;
    };
    literals.EnableLookup();
    distances.EnableLookup();
    constexpr int kTableBits = LZSSTree::kLookupBits;
    int32_t path[LZSSTree::kMaxNodes];
    LZSSTree::Entry entry;
    // Takes the first levels from the tree's table and walks on from there one bit per
    // level, keeping the path for the update. At least 48 bits are in the buffer on entry.
    auto symbol = [&](const LZSSTree& tree, int& depth) __attribute__((always_inline)) {
        const int32_t* links = tree.Links();
        const int32_t nodes = tree.Nodes();
        const uint32_t x = static_cast<uint32_t>(buffer) & ((1u << kTableBits) - 1);
        entry = tree.Lookup(x);
        int d = entry.bits;
        buffer >>= d;
        avail -= d;
        int32_t node = entry.node;
        int32_t link = links[node];
        while (link < nodes) {
            if (avail == 0) refill();
            node = link + static_cast<int32_t>(buffer & 1);
            buffer >>= 1;
            --avail;
            path[++d] = node;
            link = links[node];
        }
        depth = d;
        return link - nodes;
    };
    Writer out(history);
    for (;;) {
        refill();
        int depth;
        int s = symbol(literals, depth);
        if (padding > avail) return false;
        if (s < 256) {
            literals.UpdateDecoded(s, entry, path, depth);
            if (!out.Byte(static_cast<uint8_t>(s))) return false;
            continue;
        }
        if (s == kEndSymbol) return out.Finish();
        // The end symbol and the unused leaf are never counted.
        if (s == kUnusedSymbol) return false;
        literals.UpdateDecoded(s, entry, path, depth);
        int code = s - 256;
        refill();
        uint32_t length = kLengthFirst[code] + bits(kLengthExtra[code]) + 3;
        int d = symbol(distances, depth);
        distances.UpdateDecoded(d, entry, path, depth);
        if (avail < 8) refill();
        uint32_t dist = ((uint32_t(d) << w.distanceExtra) | bits(w.distanceExtra)) & distanceMask;
        if (padding > avail) return false;
        if (!out.Match(dist, length)) return false;
    }
}

} // namespace

bool LZSSCompress::Compress(CompressSlave& out, CompressSlave& in, uint64_t length, int level) {
    const uint64_t outStart = out.Tell();
    const uint64_t inStart = in.Tell();
    uint32_t lv = std::min<uint32_t>(static_cast<uint32_t>(level), 9);
    bool coded = false;
    // Positions are 32-bit inside the coder; longer inputs are stored.
    if (lv > 0 && length > 6 && length < 0x7FFFFFFFu) {
        int window = kLevelWindow[lv];
        if (length < 256) {
            window = 0;
            if (lv >= 7) lv = 6;
        }
        if (window > 0 && length <= kWindows[window - 1].size) --window;
        level_ = static_cast<int>(lv);
        window_ = window;
        input_.clear();
        CompressReadCursor reader(in);
        if (reader.ReadAll(input_, length) == length) {
            CompressWriteCursor writer(out);
            uint8_t header = static_cast<uint8_t>(window << 4 | lv);
            if (!writer.Write(&header, 1) || !writer.Flush()) {
                ReleaseBuffers();
                return false;
            }
            coded = Code(writer, input_.data(), static_cast<uint32_t>(length), static_cast<int>(lv), window);
        }
    }
    if (!coded) {
        if (!out.Seek(outStart) || !in.Seek(inStart)) {
            ReleaseBuffers();
            return false;
        }
        CompressWriteCursor writer(out);
        uint8_t header = 0;
        bool ok = writer.Write(&header, 1);
        if (ok && input_.size() == length) {
            ok = writer.Write(input_.data(), input_.size());
        } else if (ok) {
            std::vector<uint8_t> chunk(1 << 16);
            uint64_t left = length;
            while (ok && left) {
                size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
                size_t got = in.Read(chunk.data(), want);
                ok = got == want && writer.Write(chunk.data(), got);
                left -= got;
            }
        }
        ok = writer.Flush() && ok;
        ReleaseBuffers();
        return ok;
    }
    ReleaseBuffers();
    return true;
}

bool LZSSCompress::Code(CompressWriteCursor& out, const uint8_t* data, uint32_t length, int level, int window) {
    const uint32_t good = kLevelGood[level];
    if (level <= 6) {
        auto emit = std::make_unique<GroupEmitter>(out, window);
        return Parse(data, length, window, good, tables_, *emit);
    }
    auto emit = std::make_unique<HuffmanEmitter>(out, window);
    return Parse(data, length, window, good, tables_, *emit);
}

bool LZSSCompress::Decompress(CompressSlave& out, CompressSlave& in, uint64_t length) {
    if (length == 0) return false;
    input_.clear();
    CompressReadCursor reader(in);
    reader.ReadAll(input_, length);
    bool ok = false;
    if (!input_.empty()) {
        const uint8_t header = input_[0];
        const int level = header & 15;
        const int window = (header >> 4) & 3;
        const uint8_t* p = input_.data() + 1;
        const uint8_t* end = input_.data() + input_.size();
        if (window == 3) {
            ok = false;
        } else if (level == 0) {
            size_t n = size_t(end - p);
            ok = out.Write(p, n) == n;
        } else {
            level_ = level;
            window_ = window;
            History history(out, input_.size());
            if (window == 0 || level <= 6) {
                ok = DecodeGroups(p, end, window, history);
            } else {
                ok = DecodeHuffman(p, end, window, history);
            }
        }
    }
    ReleaseBuffers();
    return ok;
}

void LZSSCompress::ReleaseBuffers() {
    std::vector<uint8_t>().swap(input_);
    std::vector<int32_t>().swap(tables_);
}

} // namespace Vex
