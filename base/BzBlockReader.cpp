#include "base/BzBlockReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kChunkSize = 1 << 20;
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
// Above this the compressed block is decoded as it streams in rather than held.
constexpr int64_t kMaxHeld = int64_t(256) << 20;

// The bits [bit, bit + n) of data, most significant first, as bzip2 writes them; n <= 56.
uint64_t Bits(const std::vector<uint8_t>& data, uint64_t bit, int n) {
    uint64_t v = 0;
    size_t byte = bit >> 3;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | (byte + i < data.size() ? data[byte + i] : 0);
    return (v >> (64 - (bit & 7) - n)) & ((uint64_t(1) << n) - 1);
}

// Every bit position at which the 48-bit magic starts.
void FindMagic(const std::vector<uint8_t>& data, uint64_t magic, std::vector<uint64_t>& out) {
    for (int shift = 0; shift < 8; ++shift) {
        // In a 7-byte window holding the magic at bit `shift`, bytes 1 to 4 lie wholly inside it.
        uint64_t window = magic << (8 - shift);
        uint8_t needle[4];
        for (int i = 0; i < 4; ++i)
            needle[i] = static_cast<uint8_t>(window >> (8 * (5 - i)));
        const uint8_t* begin = data.data();
        const uint8_t* end = begin + data.size();
        for (const uint8_t* p = begin + 1; p < end;) {
            p = static_cast<const uint8_t*>(memmem(p, static_cast<size_t>(end - p), needle, 4));
            if (!p) break;
            uint64_t bit = uint64_t(p - begin - 1) * 8 + shift;
            if (Bits(data, bit, 48) == magic) out.push_back(bit);
            ++p;
        }
    }
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint64_t value, int bits) { // bits <= 32
        acc_ = (acc_ << bits) | (value & ((uint64_t(1) << bits) - 1));
        n_ += bits;
        while (n_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_ >> (n_ - 8)));
            n_ -= 8;
        }
        acc_ &= (uint64_t(1) << n_) - 1;
    }
    void Pad() {
        if (n_) Put(0, 8 - n_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Zero runs shorter than this stay in the literals.
constexpr size_t kMinZeroRun = 16;

size_t ZerosFrom(const uint8_t* p, size_t i, size_t n) {
    size_t j = i;
    while (j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + j, 8);
        if (w) break;
        j += 8;
    }
    while (j < n && p[j] == 0)
        ++j;
    return j - i;
}

void PutU32(std::vector<uint8_t>& out, size_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// raw as records of (zeros, literal count, literal bytes).
std::vector<uint8_t> Compact(const uint8_t* raw, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t zeros = ZerosFrom(raw, i, n);
        size_t start = i + zeros, end = start;
        while (end < n) {
            if (raw[end]) {
                ++end;
                continue;
            }
            size_t run = ZerosFrom(raw, end, std::min(n, end + kMinZeroRun));
            if (run >= kMinZeroRun || end + run == n) break;
            end += run;
        }
        PutU32(out, zeros);
        PutU32(out, end - start);
        out.insert(out.end(), raw + start, raw + end);
        i = end;
    }
    return out;
}

} // namespace

BzBlockReader::BzBlockReader(ByteStream& source, int64_t compressedLength)
    : BzBlockReader(source, compressedLength, Options{}) {}

BzBlockReader::BzBlockReader(ByteStream& source, int64_t compressedLength, Options options)
    : source_(source), sourceStart_(source.CanSeek() ? source.Position() : 0), options_(options) {
    if (!source.CanSeek()) { // it cannot be read twice: decode it as it streams in
        sequential_ = std::make_unique<BzReader>(source_);
        return;
    }
    int64_t available = source.Length() - sourceStart_;
    int64_t take = std::min(compressedLength, available);
    if (take <= 0 || take > kMaxHeld || options_.workers < 1 || options_.bytesPerBlock < 1) {
        GoSequential();
        return;
    }
    data_.resize(static_cast<size_t>(take));
    size_t got = 0;
    while (got < data_.size()) {
        size_t n = source.Read(data_.data() + got, data_.size() - got);
        if (n == 0) break;
        got += n;
    }
    data_.resize(got);
    if (!FindBlocks()) {
        GoSequential();
        return;
    }
    int workers = std::min<int>(options_.workers, static_cast<int>(blocks_.size()));
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { Work(); });
}

BzBlockReader::~BzBlockReader() {
    Stop();
}

bool BzBlockReader::FindBlocks() {
    if (data_.size() < 14 || std::memcmp(data_.data(), "BZh", 3) != 0 || data_[3] < '1' || data_[3] > '9')
        return false;
    level_ = static_cast<char>(data_[3]);
    std::vector<uint64_t> starts, ends;
    FindMagic(data_, kBlockMagic, starts);
    FindMagic(data_, kEndMagic, ends);
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    if (starts.empty() || starts[0] != 32) return false;
    auto end = std::upper_bound(ends.begin(), ends.end(), starts[0]);
    if (end == ends.end() || *end + 80 > uint64_t(data_.size()) * 8) return false;
    uint64_t endBit = *end;
    starts.erase(std::lower_bound(starts.begin(), starts.end(), endBit), starts.end());
    if (starts.size() < 2) return false; // nothing to share out

    // The stream's combined CRC must follow from the blocks found, or a magic was a false match.
    uint32_t combined = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        auto b = std::make_unique<Block>();
        b->startBit = starts[i];
        b->endBit = i + 1 < starts.size() ? starts[i + 1] : endBit;
        if (b->endBit - b->startBit < 80) return false;
        b->crc = static_cast<uint32_t>(Bits(data_, b->startBit + 48, 32));
        combined = ((combined << 1) | (combined >> 31)) ^ b->crc;
        blocks_.push_back(std::move(b));
    }
    return combined == static_cast<uint32_t>(Bits(data_, endBit + 48, 32));
}

void BzBlockReader::Work() {
    for (;;) {
        size_t index = nextBlock_.fetch_add(1);
        if (index >= blocks_.size() || stop_) return;
        DecodeBlock(*blocks_[index]);
    }
}

void BzBlockReader::DecodeBlock(Block& block) {
    // The block as a one-block stream: header, the block's bits, end marker, and the block's CRC as the
    // combined CRC (that of a single block).
    std::vector<uint8_t> framed{'B', 'Z', 'h', static_cast<uint8_t>(level_)};
    uint64_t bits = block.endBit - block.startBit;
    framed.reserve(4 + bits / 8 + 16);
    size_t first = block.startBit >> 3;
    int shift = static_cast<int>(block.startBit & 7);
    for (uint64_t i = 0; i < bits / 8; ++i) {
        unsigned hi = data_[first + i];
        unsigned lo = first + i + 1 < data_.size() ? data_[first + i + 1] : 0;
        framed.push_back(static_cast<uint8_t>((hi << shift) | (lo >> (8 - shift))));
    }
    BitWriter w(framed);
    if (bits % 8)
        w.Put(Bits(data_, block.startBit + bits / 8 * 8, static_cast<int>(bits % 8)),
              static_cast<int>(bits % 8));
    w.Put(kEndMagic >> 16, 32);
    w.Put(kEndMagic & 0xFFFF, 16);
    w.Put(block.crc, 32);
    w.Pad();

    bz_stream bz{};
    bool ok = BZ2_bzDecompressInit(&bz, 0, 0) == BZ_OK;
    bz.next_in = reinterpret_cast<char*>(framed.data());
    bz.avail_in = static_cast<unsigned>(framed.size());
    bool ended = false;
    std::unique_ptr<uint8_t[]> raw(new uint8_t[kChunkSize]);
    while (ok && !ended && !stop_) {
        bz.next_out = reinterpret_cast<char*>(raw.get());
        bz.avail_out = kChunkSize;
        while (bz.avail_out > 0) {
            int rc = BZ2_bzDecompress(&bz);
            if (rc == BZ_STREAM_END) {
                ended = true;
                break;
            }
            if (rc != BZ_OK || (bz.avail_in == 0 && bz.avail_out > 0)) { // an error, or input that ends early
                ok = false;
                break;
            }
        }
        size_t size = kChunkSize - bz.avail_out;
        if (!ok) break;
        if (size == 0) continue;
        Chunk chunk{Compact(raw.get(), size)};
        std::unique_lock lock(block.m);
        block.cv.wait(lock, [&] { return block.held < options_.bytesPerBlock || stop_; });
        block.held += chunk.held.size();
        block.chunks.push_back(std::move(chunk));
        block.cv.notify_all();
    }
    BZ2_bzDecompressEnd(&bz);
    std::lock_guard lock(block.m);
    (ok ? block.done : block.failed) = true;
    block.cv.notify_all();
}

void BzBlockReader::Stop() {
    stop_ = true;
    for (auto& b : blocks_) {
        std::lock_guard lock(b->m);
        b->cv.notify_all();
    }
    for (auto& t : workers_)
        t.join();
    workers_.clear();
}

void BzBlockReader::GoSequential() {
    Stop();
    blocks_.clear();
    data_ = {};
    source_.SetPosition(sourceStart_);
    sequential_ = std::make_unique<BzReader>(source_);
    // Hand out nothing twice: the skip decodes what was already given, and fails where the stream fails.
    std::vector<uint8_t> scratch(std::min<uint64_t>(delivered_, kChunkSize));
    for (uint64_t left = delivered_; left > 0;) {
        size_t n =
            sequential_->Read(scratch.data(), static_cast<size_t>(std::min<uint64_t>(left, scratch.size())));
        if (n == 0) break;
        left -= n;
    }
}

size_t BzBlockReader::TakeFromFront(uint8_t* buffer, size_t count) {
    size_t given = 0;
    const std::vector<uint8_t>& held = front_.held;
    while (given < count) {
        if (zerosLeft_ == 0 && literalLeft_ == 0) {
            if (frontOffset_ + 8 > held.size()) break;
            zerosLeft_ = GetU32(held.data() + frontOffset_);
            literalLeft_ = GetU32(held.data() + frontOffset_ + 4);
            frontOffset_ += 8;
        }
        size_t z = std::min<size_t>(zerosLeft_, count - given);
        std::memset(buffer + given, 0, z);
        given += z;
        zerosLeft_ -= static_cast<uint32_t>(z);
        size_t l = std::min<size_t>(literalLeft_, count - given);
        std::memcpy(buffer + given, held.data() + frontOffset_, l);
        frontOffset_ += l;
        given += l;
        literalLeft_ -= static_cast<uint32_t>(l);
    }
    return given;
}

size_t BzBlockReader::Read(uint8_t* buffer, size_t count) {
    size_t given = 0;
    while (given < count) {
        if (sequential_) {
            size_t n = sequential_->Read(buffer + given, count - given);
            given += n;
            if (n == 0) break;
            continue;
        }
        size_t n = TakeFromFront(buffer + given, count - given);
        given += n;
        delivered_ += n;
        if (given == count) break;
        front_ = {};
        frontOffset_ = 0;
        if (current_ >= blocks_.size()) break; // the stream's end
        Block& block = *blocks_[current_];
        std::unique_lock lock(block.m);
        block.cv.wait(lock, [&] { return !block.chunks.empty() || block.done || block.failed; });
        if (!block.chunks.empty()) {
            front_ = std::move(block.chunks.front());
            block.chunks.pop_front();
            block.held -= front_.held.size();
            block.cv.notify_all();
        } else if (block.done) {
            ++current_;
        } else {
            lock.unlock();
            GoSequential();
        }
    }
    return given;
}
