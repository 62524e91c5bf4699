#include "base/BzBlockDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxCodeLength = 20;
constexpr int kFastBits = 10; // codes up to this long are found with one table look-up
constexpr int kMaxGroups = 6;
constexpr int kMaxAlphabet = 258;
constexpr int kGroupSize = 50;
constexpr uint32_t kMaxSelectors = 18002;
constexpr uint32_t kMaxRunDigitWeight = 2u << 20;
constexpr int kRunA = 0, kRunB = 1;
// Runs shorter than this are folded into the CRC a byte at a time.
constexpr size_t kMinFoldedRun = 32;

// The CRC is the MSB-first CRC-32 of polynomial 0x04C11DB7. One byte b turns the state c into
// c * x^8 + T[b] (mod P), so n copies of b turn it into c * x^(8n) + S, where S is what they make from 0.
constexpr uint32_t kPoly = 0x04C11DB7;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ kPoly : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t CrcByte(uint32_t c, uint8_t b) {
    return (c << 8) ^ kCrcTable[(c >> 24) ^ b];
}

// a * b mod P, both of degree below 32.
uint32_t MulMod(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int i = 31; i >= 0; --i) {
        r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0);
        if ((b >> i) & 1) r ^= a;
    }
    return r;
}

// For runs of up to 255 bytes (a count never asks for more): power[n] = x^(8n) and sum[n] = the sum of
// x^(8k) for k < n, so that n copies of b turn c into c * power[n] + T[b] * sum[n].
struct RunTables {
    std::array<uint32_t, 256> power{}, sum{};
    RunTables() {
        power[0] = 1;
        sum[0] = 0;
        for (size_t n = 1; n < 256; ++n) {
            power[n] = MulMod(power[n - 1], 0x100);
            sum[n] = sum[n - 1] ^ power[n - 1];
        }
    }
};

const RunTables& Runs() {
    static const RunTables tables;
    return tables;
}

// The CRC after n <= 255 copies of b.
uint32_t CrcRun(uint32_t c, uint8_t b, size_t n) {
    if (n < kMinFoldedRun) {
        for (size_t i = 0; i < n; ++i)
            c = CrcByte(c, b);
        return c;
    }
    const RunTables& t = Runs();
    c = MulMod(c, t.power[n]);
    return b ? c ^ MulMod(kCrcTable[b], t.sum[n]) : c;
}

// Bits [start, end) of data, most significant first, as bzip2 writes them; zeros past the data.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, uint64_t start, uint64_t end)
        : data_(data), size_(size), next_(static_cast<size_t>(start / 8)), pos_(start), end_(end) {
        Refill();
        const int skip = static_cast<int>(start % 8);
        buf_ <<= skip;
        count_ -= skip;
    }

    // The next n bits (n <= 32), not consumed.
    uint32_t Peek(int n) {
        if (count_ < n) Refill();
        return static_cast<uint32_t>(buf_ >> (64 - n));
    }
    void Skip(int n) {
        buf_ <<= n;
        count_ -= n;
        pos_ += static_cast<uint64_t>(n);
    }
    uint32_t Get(int n) {
        uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    bool Overrun() const { return pos_ > end_; }
    bool AtEnd() const { return pos_ == end_; }

private:
    void Refill() {
        if (next_ + 8 <= size_) {
            // Whole bytes that fit go in; the bits after them are the stream's next ones too.
            uint64_t w = 0;
            for (int i = 0; i < 8; ++i)
                w = (w << 8) | data_[next_ + static_cast<size_t>(i)];
            buf_ |= w >> count_;
            const int take = (64 - count_) / 8;
            next_ += static_cast<size_t>(take);
            count_ += take * 8;
            return;
        }
        while (count_ <= 56) {
            const uint64_t b = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buf_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t next_;
    uint64_t buf_ = 0; // left-aligned
    int count_ = 0;    // valid bits in buf_
    uint64_t pos_;
    uint64_t end_;
};

// A canonical Huffman code of one group, as bzip2 assigns it: by length, then by symbol.
struct Code {
    uint16_t fast[1 << kFastBits];      // (symbol << 5) | length for codes up to kFastBits long, else 0
    uint32_t limit[kMaxCodeLength + 1]; // codes up to each length end below this, left-aligned to 20 bits
    int32_t base[kMaxCodeLength + 1];
    uint16_t perm[kMaxAlphabet];

    // False when the lengths ask for more codes than there are (libbz2 then reads its tables past the
    // alphabet). An incomplete code, which the encoder does not write but libbz2 reads, is taken: a bit
    // pattern that no symbol has ends the block as a refusal, as it ends libbz2's with an error.
    bool Build(const uint8_t* lengths, int alphabet) {
        uint32_t count[kMaxCodeLength + 1] = {};
        for (int i = 0; i < alphabet; ++i)
            ++count[lengths[i]];
        uint32_t kraft = 0;
        for (int l = 1; l <= kMaxCodeLength; ++l)
            kraft += count[l] << (kMaxCodeLength - l);
        if (kraft > 1u << kMaxCodeLength) return false;
        uint32_t first[kMaxCodeLength + 1] = {}, offset[kMaxCodeLength + 1] = {};
        uint32_t code = 0, index = 0;
        for (int l = 1; l <= kMaxCodeLength; ++l) {
            code <<= 1;
            first[l] = code;
            offset[l] = index;
            code += count[l];
            index += count[l];
            limit[l] = code << (kMaxCodeLength - l);
            base[l] = static_cast<int32_t>(offset[l]) - static_cast<int32_t>(first[l]);
        }
        std::memset(fast, 0, sizeof fast);
        uint32_t next[kMaxCodeLength + 1];
        std::memcpy(next, offset, sizeof next);
        for (int l = 1; l <= kMaxCodeLength; ++l)
            for (int s = 0; s < alphabet; ++s)
                if (lengths[s] == l) perm[next[l]++] = static_cast<uint16_t>(s);
        for (int l = 1; l <= kFastBits; ++l)
            for (uint32_t k = 0; k < count[l]; ++k) {
                const uint32_t c = first[l] + k;
                const uint16_t entry = static_cast<uint16_t>((perm[offset[l] + k] << 5) | l);
                for (uint32_t fill = 0; fill < (1u << (kFastBits - l)); ++fill)
                    fast[(c << (kFastBits - l)) | fill] = entry;
            }
        return true;
    }

    int Decode(BitReader& in) const {
        const uint32_t v = in.Peek(kMaxCodeLength);
        if (const uint16_t e = fast[v >> (kMaxCodeLength - kFastBits)]) {
            in.Skip(e & 31);
            return e >> 5;
        }
        for (int l = kFastBits + 1; l <= kMaxCodeLength; ++l)
            if (v < limit[l]) {
                in.Skip(l);
                return perm[base[l] + static_cast<int32_t>(v >> (kMaxCodeLength - l))];
            }
        return -1; // a pattern of no symbol (an incomplete code)
    }
};

#if defined(__SANITIZE_ADDRESS__)
#define ZORVA_TABLES_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVA_TABLES_ON_HEAP 1
#endif
#endif

// An array mapped for one block (the decoder's largest is 3.6 MB at level 9), so that it goes back to the
// system with the block rather than stay with the allocator of the pool thread that decoded it. Under
// AddressSanitizer it comes from the heap instead, whose bounds the sanitizer checks to the byte.
template <class T> class Mapped {
public:
    explicit Mapped(size_t count) : bytes_(std::max<size_t>(count * sizeof(T), 1)) {
#ifdef ZORVA_TABLES_ON_HEAP
        data_ = static_cast<T*>(::operator new(bytes_));
        std::memset(static_cast<void*>(data_), 0, bytes_);
#else
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
#endif
    }
#ifdef ZORVA_TABLES_ON_HEAP
    ~Mapped() {
        ::operator delete(data_);
    }
    void Release(size_t) {}
#else
    ~Mapped() {
        munmap(data_, bytes_);
    }
    // Gives the pages from the given byte on back to the system; they read as zeros if touched again.
    void Release(size_t from) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t begin = (from + page - 1) / page * page;
        if (begin < bytes_) madvise(reinterpret_cast<uint8_t*>(data_) + begin, bytes_ - begin, MADV_DONTNEED);
    }
#endif
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    T* data() {
        return data_;
    }

private:
    size_t bytes_;
    T* data_;
};

// The inverse BWT is a walk along a random cycle through the block, each step a cache miss. Walks from
// several rows at once keep that many misses in flight: each walk stops at a row where another began,
// and the pieces are then put in order.
constexpr uint32_t kWalks = 16;
constexpr uint32_t kWalkStart = 0x80000000u; // in an entry of tt: a walk begins at this row
constexpr uint32_t kIndexMask = 0x000FFFFFu; // rows are below 900,000
constexpr size_t kWalkPage = 4096;           // walks write their bytes in pages of this size

} // namespace

struct BzBlockDecoder::State {
    const uint8_t* bytes;
    size_t size;
    int shift;
    uint64_t bits;
    uint32_t maxSymbols;

    bool started = false;
    bool failed = false;
    // While decoding: low byte the symbol, above it the row that follows (the inverse BWT), and the top bit
    // kWalkStart. Then: the block's bytes before the last run-length decoding, in order, as bytes.
    std::unique_ptr<Mapped<uint32_t>> tt;

    // Giving out the block.
    const uint8_t* sequence = nullptr;
    uint32_t length = 0;
    uint32_t at = 0;
    uint32_t runLength = 0; // equal bytes given in a row, up to 4 (then a count follows)
    uint8_t last = 0;
    uint32_t pending = 0; // copies of last still to give, from a count
    uint32_t crc = 0xFFFFFFFFu;

    bool DecodeSymbols();
    bool Order(uint32_t first, uint32_t n);
    void Give(uint8_t* out, size_t capacity, size_t& produced);
};

// Reads the block's tables and symbols into tt and sets up the order of its bytes. False for anything
// the encoder does not write, or that libbz2 would refuse.
bool BzBlockDecoder::State::DecodeSymbols() {
    BitReader in(bytes, size, static_cast<uint64_t>(shift) + 80, static_cast<uint64_t>(shift) + bits);
    if (in.Get(1)) return false; // randomised: not written by any encoder still in use
    const uint32_t origin = in.Get(24);

    uint8_t seqToUnseq[256];
    int inUse = 0;
    const uint32_t used16 = in.Get(16);
    for (int i = 0; i < 16; ++i) {
        if (!(used16 & (0x8000u >> i))) continue;
        const uint32_t used = in.Get(16);
        for (int j = 0; j < 16; ++j)
            if (used & (0x8000u >> j)) seqToUnseq[inUse++] = static_cast<uint8_t>(i * 16 + j);
    }
    if (inUse == 0) return false;
    const int alphabet = inUse + 2;
    const int endOfBlock = inUse + 1;

    const int groups = static_cast<int>(in.Get(3));
    if (groups < 2 || groups > kMaxGroups) return false;
    // Some encoders round the count up past what a block can use; libbz2 reads such selectors and keeps
    // the first kMaxSelectors, and so does this.
    const uint32_t written = in.Get(15);
    if (written < 1) return false;
    const uint32_t selectorCount = std::min(written, kMaxSelectors);
    auto selectors = std::make_unique<uint8_t[]>(selectorCount);
    uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < written; ++i) {
        int j = 0;
        while (in.Get(1))
            if (++j >= groups) return false;
        const uint8_t g = order[j];
        for (; j > 0; --j)
            order[j] = order[j - 1];
        order[0] = g;
        if (i < selectorCount) selectors[i] = g;
    }
    if (in.Overrun()) return false;

    auto codes = std::make_unique<Code[]>(static_cast<size_t>(groups));
    for (int t = 0; t < groups; ++t) {
        uint8_t lengths[kMaxAlphabet];
        int current = static_cast<int>(in.Get(5));
        for (int i = 0; i < alphabet; ++i) {
            for (;;) {
                if (current < 1 || current > kMaxCodeLength) return false;
                if (!in.Get(1)) break;
                current += in.Get(1) ? -1 : 1;
            }
            lengths[i] = static_cast<uint8_t>(current);
        }
        if (in.Overrun() || !codes[t].Build(lengths, alphabet)) return false;
    }

    tt = std::make_unique<Mapped<uint32_t>>(maxSymbols);
    uint32_t* symbols = tt->data();
    uint32_t counts[256] = {};
    uint8_t mtf[256];
    for (int i = 0; i < 256; ++i)
        mtf[i] = static_cast<uint8_t>(i);
    uint32_t group = 0, groupLeft = 0;
    const Code* code = nullptr;
    auto nextSymbol = [&]() -> int {
        if (groupLeft == 0) {
            if (group >= selectorCount) return -1;
            code = &codes[selectors[group++]];
            groupLeft = kGroupSize;
        }
        --groupLeft;
        return in.Overrun() ? -1 : code->Decode(in);
    };
    uint32_t n = 0;
    int symbol = nextSymbol();
    for (;;) {
        if (symbol < 0) return false;
        if (symbol == endOfBlock) break;
        if (symbol == kRunA || symbol == kRunB) {
            // A run of the front byte, its length written in bijective base 2 (RUNA 1, RUNB 2).
            uint32_t run = 0;
            for (uint32_t weight = 1; symbol == kRunA || symbol == kRunB; weight <<= 1) {
                if (weight >= kMaxRunDigitWeight) return false;
                run += (static_cast<uint32_t>(symbol) + 1) * weight;
                symbol = nextSymbol();
            }
            if (symbol < 0 || run > maxSymbols - n) return false;
            const uint8_t b = seqToUnseq[mtf[0]];
            counts[b] += run;
            for (uint32_t k = 0; k < run; ++k)
                symbols[n + k] = b;
            n += run;
            continue;
        }
        if (n >= maxSymbols) return false;
        const int index = symbol - 1;
        const uint8_t v = mtf[index];
        std::memmove(mtf + 1, mtf, static_cast<size_t>(index));
        mtf[0] = v;
        const uint8_t b = seqToUnseq[v];
        ++counts[b];
        symbols[n++] = b;
        symbol = nextSymbol();
    }
    // The block's bits end where the next magic was found.
    if (!in.AtEnd() || origin >= n) return false;

    // Inverse BWT: each entry learns the row that follows it.
    uint32_t start[256];
    uint32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        start[i] = sum;
        sum += counts[i];
    }
    for (uint32_t i = 0; i < n; ++i)
        symbols[start[symbols[i] & 0xFF]++] |= i << 8;
    return Order(symbols[origin] >> 8, n);
}

// Walks the cycle from row `first` and from rows spread over the block at once, then lays the pieces of
// the cycle through `first` out in order from `first` over the start of tt, repeated to n bytes.
bool BzBlockDecoder::State::Order(uint32_t first, uint32_t n) {
    uint32_t* next = tt->data();
    struct Walk {
        uint32_t start, row, end = 0;
        std::vector<uint32_t> pages; // in the arena; its first byte makes the first
        uint8_t* cursor = nullptr;   // in its last page
        uint8_t* pageEnd = nullptr;
    };
    std::vector<Walk> walks;
    walks.reserve(kWalks);
    auto begin = [&](uint32_t row) {
        if (next[row] & kWalkStart) return;
        next[row] |= kWalkStart;
        walks.push_back({row, row, 0, {}, nullptr, nullptr});
    };
    begin(first);
    for (uint32_t k = 1; k < kWalks; ++k)
        begin(static_cast<uint32_t>(uint64_t(n) * k / kWalks));

    // Every walk stays within the cycle it starts on and each row is visited once, so the pages the walks
    // fill hold n bytes at most, plus one part-filled page per walk.
    const size_t pageCount = n / kWalkPage + walks.size() + 1;
    Mapped<uint8_t> arena(pageCount * kWalkPage);
    size_t pagesUsed = 0;
    std::vector<uint32_t> active(walks.size());
    for (uint32_t w = 0; w < walks.size(); ++w)
        active[w] = w;
    size_t activeCount = walks.size();
    while (activeCount) {
        for (size_t i = 0; i < activeCount;) {
            Walk& walk = walks[active[i]];
            const uint32_t e = next[walk.row];
            if ((e & kWalkStart) && !walk.pages.empty()) { // another walk's piece begins here
                walk.end = walk.row;
                active[i] = active[--activeCount];
                continue;
            }
            if (walk.cursor == walk.pageEnd) {
                if (pagesUsed == pageCount) return false;
                walk.pages.push_back(static_cast<uint32_t>(pagesUsed));
                walk.cursor = arena.data() + pagesUsed++ * kWalkPage;
                walk.pageEnd = walk.cursor + kWalkPage;
            }
            *walk.cursor++ = static_cast<uint8_t>(e);
            walk.row = (e >> 8) & kIndexMask;
            ++i;
        }
    }

    // The pieces of the cycle through `first` in order: each ends where the next begins, the last at
    // `first`.
    auto* out = reinterpret_cast<uint8_t*>(next);
    uint32_t placed = 0;
    uint32_t w = 0; // walks[0] starts at first
    bool closed = false;
    for (size_t pieces = 0; pieces < walks.size() && !closed; ++pieces) {
        const Walk& walk = walks[w];
        for (size_t p = 0; p < walk.pages.size(); ++p) {
            const size_t fill =
                p + 1 < walk.pages.size() ? kWalkPage : kWalkPage - size_t(walk.pageEnd - walk.cursor);
            if (fill > n - placed) return false;
            std::memcpy(out + placed, arena.data() + walk.pages[p] * kWalkPage, fill);
            placed += static_cast<uint32_t>(fill);
        }
        closed = walk.end == first;
        w = 0;
        while (!closed && w < walks.size() && walks[w].start != walk.end)
            ++w;
        if (w == walks.size()) return false;
    }
    if (!closed || placed == 0) return false;
    // A block that repeats a shorter sequence (a block of zero runs is one) has a cycle per repetition.
    // libbz2 follows the cycle through `first` for all n steps, so it goes round it again: so does this.
    for (uint32_t copy; placed < n; placed += copy) {
        copy = std::min(placed, n - placed);
        std::memcpy(out + placed, out, copy);
    }
    tt->Release(n);
    sequence = out;
    length = n;
    return true;
}

// Undoes the first run-length coding: after four equal bytes the next one is a count of further copies.
void BzBlockDecoder::State::Give(uint8_t* out, size_t capacity, size_t& produced) {
    size_t n = 0;
    uint32_t c = crc;
    while (n < capacity) {
        if (pending) {
            const size_t k = std::min<size_t>(pending, capacity - n);
            std::memset(out + n, last, k);
            c = CrcRun(c, last, k);
            n += k;
            pending -= static_cast<uint32_t>(k);
            continue;
        }
        if (at == length) break;
        const uint8_t b = sequence[at++];
        if (runLength == 4) {
            pending = b;
            runLength = 0;
            continue;
        }
        out[n++] = b;
        c = CrcByte(c, b);
        if (runLength && b == last) {
            ++runLength;
        } else {
            last = b;
            runLength = 1;
        }
    }
    crc = c;
    produced = n;
}

BzBlockDecoder::BzBlockDecoder(const uint8_t* bytes, size_t size, int shift, uint64_t bits, char level)
    : s_(std::make_unique<State>()) {
    s_->bytes = bytes;
    s_->size = size;
    s_->shift = shift;
    s_->bits = bits;
    s_->failed = level < '1' || level > '9' || shift < 0 || shift > 7 || bits < 80 ||
                 (uint64_t(shift) + bits + 7) / 8 > size; // the bytes must hold the whole block
    s_->maxSymbols = 100000u * static_cast<uint32_t>(level - '0');
}

BzBlockDecoder::~BzBlockDecoder() = default;

bool BzBlockDecoder::Next(uint8_t* out, size_t capacity, size_t& produced) {
    produced = 0;
    if (s_->failed) return false;
    if (!s_->started) {
        s_->started = true;
        s_->failed = !s_->DecodeSymbols();
        if (s_->failed) return false;
    }
    s_->Give(out, capacity, produced);
    // Four equal bytes at the very end lack the count the encoder always writes after them.
    if (Ended() && s_->runLength == 4) return !(s_->failed = true);
    return true;
}

bool BzBlockDecoder::Ended() const {
    return s_->started && !s_->failed && s_->at == s_->length && s_->pending == 0;
}

uint32_t BzBlockDecoder::Crc() const {
    return ~s_->crc;
}
