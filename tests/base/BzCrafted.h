// bzip2 blocks written bit by bit, for the tests of the bzip2 readers: blocks that libbz2's encoder never
// writes (code lengths of the test's choosing, more selectors than a block uses, runs of any length) and
// streams put together from blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace bzcraft {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr int kRunA = 0, kRunB = 1;

class BitWriter {
public:
    void Put(uint64_t value, int bits) { // bits <= 64
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
            ++count_;
        }
    }
    // bits [from, to) of data, most significant first.
    void Copy(const Bytes& data, uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i)
            Put((data[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    uint64_t Count() const { return count_; }
    Bytes bytes;

private:
    uint64_t count_ = 0;
};

inline uint64_t Bits(const Bytes& d, uint64_t bit, int n) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | (bit / 8 + i < d.size() ? d[bit / 8 + i] : 0);
    return (v >> (64 - bit % 8 - n)) & ((uint64_t(1) << n) - 1);
}

// The bzip2 CRC (MSB-first CRC-32, polynomial 0x04C11DB7) of bytes.
inline uint32_t Crc(const Bytes& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        c ^= uint32_t(b) << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    }
    return ~c;
}

// A block as the symbols of its second run-length coding: RUNA/RUNB digits, MTF positions + 1; the end of
// block is added when written.
struct Symbols {
    std::vector<bool> used = std::vector<bool>(256);
    uint32_t origin = 0;
    std::vector<uint16_t> symbols;
};

// RUNA/RUNB digits of a run of n (bijective base 2, least significant first).
inline void PutRun(std::vector<uint16_t>& out, uint64_t n) {
    while (n > 0) {
        const uint16_t digit = (n & 1) ? kRunA : kRunB;
        out.push_back(digit);
        n = (n - (digit + 1)) / 2;
    }
}

// The symbols of a short sequence (the bytes the inverse BWT gives): sorted rotations, MTF, zero runs.
inline Symbols SymbolsOf(const Bytes& seq) {
    Symbols s;
    const size_t n = seq.size();
    std::vector<uint32_t> rows(n);
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        for (size_t k = 0; k < n; ++k) {
            const uint8_t x = seq[(a + k) % n], y = seq[(b + k) % n];
            if (x != y) return x < y;
        }
        return false;
    });
    for (uint8_t b : seq)
        s.used[b] = true;
    std::vector<uint8_t> mtf;
    for (int v = 0; v < 256; ++v)
        if (s.used[v]) mtf.push_back(static_cast<uint8_t>(v));
    uint64_t zeros = 0;
    for (size_t r = 0; r < n; ++r) {
        if (rows[r] == 0) s.origin = static_cast<uint32_t>(r);
        const uint8_t last = seq[(rows[r] + n - 1) % n];
        const size_t at = static_cast<size_t>(std::find(mtf.begin(), mtf.end(), last) - mtf.begin());
        if (at == 0) {
            ++zeros;
            continue;
        }
        PutRun(s.symbols, zeros);
        zeros = 0;
        s.symbols.push_back(static_cast<uint16_t>(at + 1));
        mtf.erase(mtf.begin() + static_cast<long>(at));
        mtf.insert(mtf.begin(), last);
    }
    PutRun(s.symbols, zeros);
    return s;
}

// The bytes a sequence gives once its first run-length coding is undone (a count after four equal ones).
inline Bytes Expand(const Bytes& seq) {
    Bytes out;
    int run = 0;
    for (size_t i = 0; i < seq.size(); ++i) {
        if (run == 4) {
            out.insert(out.end(), seq[i], out.back());
            run = 0;
            continue;
        }
        run = (run && seq[i] == out.back()) ? run + 1 : 1;
        out.push_back(seq[i]);
    }
    return out;
}

// Lengths of a complete code over an alphabet of `alphabet` symbols.
inline std::vector<uint8_t> CompleteLengths(int alphabet) {
    int l = 1;
    while ((1 << l) < alphabet)
        ++l;
    const int shorter = (1 << l) - alphabet; // this many take length l - 1
    std::vector<uint8_t> lengths(static_cast<size_t>(alphabet), static_cast<uint8_t>(l));
    for (int i = 0; i < shorter; ++i)
        lengths[static_cast<size_t>(i)] = static_cast<uint8_t>(l - 1);
    return lengths;
}

struct Options {
    std::vector<uint8_t> lengths; // per symbol, both groups; empty: a complete code
    uint32_t selectors = 0;       // written; 0: as many as the symbols use
    uint32_t crc = 0;
};

// One block, from its magic, as bits; `bits` is its length.
struct Block {
    Bytes bytes;
    uint64_t bits = 0;
    uint32_t crc = 0;
};

inline Block Write(const Symbols& s, const Options& o) {
    int inUse = 0;
    for (bool u : s.used)
        inUse += u;
    const int alphabet = inUse + 2;
    std::vector<uint16_t> symbols = s.symbols;
    symbols.push_back(static_cast<uint16_t>(inUse + 1)); // end of block
    std::vector<uint8_t> lengths = o.lengths.empty() ? CompleteLengths(alphabet) : o.lengths;
    // Canonical codes: by length, then by symbol.
    std::vector<uint32_t> codes(static_cast<size_t>(alphabet));
    uint32_t code = 0;
    for (int l = 1; l <= 20; ++l) {
        for (int i = 0; i < alphabet; ++i)
            if (lengths[static_cast<size_t>(i)] == l) codes[static_cast<size_t>(i)] = code++;
        code <<= 1;
    }
    const uint32_t needed = static_cast<uint32_t>((symbols.size() + 49) / 50);
    BitWriter w;
    w.Put(kBlockMagic, 48);
    w.Put(o.crc, 32);
    w.Put(0, 1); // not randomised
    w.Put(s.origin, 24);
    uint32_t used16 = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            if (s.used[static_cast<size_t>(i * 16 + j)]) used16 |= 0x8000u >> i;
    w.Put(used16, 16);
    for (int i = 0; i < 16; ++i) {
        if (!(used16 & (0x8000u >> i))) continue;
        uint32_t map = 0;
        for (int j = 0; j < 16; ++j)
            if (s.used[static_cast<size_t>(i * 16 + j)]) map |= 0x8000u >> j;
        w.Put(map, 16);
    }
    w.Put(2, 3); // two groups, the same code; every selector picks the first
    w.Put(o.selectors ? o.selectors : needed, 15);
    for (uint32_t i = 0; i < (o.selectors ? o.selectors : needed); ++i)
        w.Put(0, 1);
    for (int group = 0; group < 2; ++group) {
        int current = lengths[0];
        w.Put(static_cast<uint64_t>(current), 5);
        for (int i = 0; i < alphabet; ++i) {
            for (; current < lengths[static_cast<size_t>(i)]; ++current)
                w.Put(0b10, 2);
            for (; current > lengths[static_cast<size_t>(i)]; --current)
                w.Put(0b11, 2);
            w.Put(0, 1);
        }
    }
    for (uint16_t sym : symbols)
        w.Put(codes[sym], lengths[sym]);
    return {w.bytes, w.Count(), o.crc};
}

// The one byte "a" under a code with more codes than its lengths allow, which no encoder writes: RUNA and
// the end of block take one bit each, RUNB two. libbz2 reads it (the two symbols used decode), the block
// decoder refuses it.
inline Block OversubscribedA() {
    Symbols s;
    s.used['a'] = true;
    PutRun(s.symbols, 1);
    return Write(s, {{1, 2, 1}, 0, Crc({'a'})});
}

// The block of a one-block stream that libbz2 made: from bit 32 to the end marker, which is followed by
// the stream's CRC and at most 7 bits of padding.
inline Block BlockOf(const Bytes& stream) {
    Block b;
    for (uint64_t pad = 0; pad < 8; ++pad) {
        const uint64_t end = stream.size() * 8 - 80 - pad;
        if (Bits(stream, end, 48) == kEndMagic) {
            b.bits = end - 32;
            break;
        }
    }
    BitWriter w;
    w.Copy(stream, 32, 32 + b.bits);
    b.bytes = w.bytes;
    b.crc = static_cast<uint32_t>(Bits(stream, 32 + 48, 32));
    return b;
}

// A stream of the given blocks at level `level`, with the combined CRC they make.
inline Bytes Stream(const std::vector<Block>& blocks, char level) {
    BitWriter w;
    for (char c : {'B', 'Z', 'h', level})
        w.Put(static_cast<uint8_t>(c), 8);
    uint32_t combined = 0;
    for (const Block& b : blocks) {
        w.Copy(b.bytes, 0, b.bits);
        combined = ((combined << 1) | (combined >> 31)) ^ b.crc;
    }
    w.Put(kEndMagic, 48);
    w.Put(combined, 32);
    return w.bytes;
}

} // namespace bzcraft
