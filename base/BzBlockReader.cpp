#include "base/BzBlockReader.h"

#include "base/BzBlockDecoder.h"
#include "engine/core/Errors.h"
#include "engine/tasks/ThreadPool.h"

#include <bzlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/mman.h>

namespace {

constexpr size_t kChunkSize = 256 << 10;
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
// A magic and the 32 bits after it lie within 11 bytes of its first byte; a scan window leaves this many
// bytes to the next one, so that nothing is found twice or cut off.
constexpr size_t kScanOverlap = 15;
// Beyond these the stream is read in sequence: a real block codes at most 900,000 bytes in well under
// 4 MiB, and no patch comes near 65,536 blocks; hostile bytes full of magics are not worth listing.
constexpr uint64_t kMaxBlockBytes = 4u << 20;
constexpr size_t kMaxMagics = 1 << 16;

// The bits [bit, bit + n) of data[0, size), most significant first, as bzip2 writes them, zeros past the
// end; n <= 56.
uint64_t Bits(const uint8_t* data, size_t size, uint64_t bit, int n) {
    uint64_t v = 0;
    size_t byte = bit >> 3;
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | (byte + i < size ? data[byte + i] : 0);
    return (v >> (64 - (bit & 7) - n)) & ((uint64_t(1) << n) - 1);
}

// The byte buffers that pass between the pool threads and Read (decoded chunks and compressed blocks,
// each up to a few MiB) are mapped when large and unmapped at their end. From the heap they would stay
// with the allocator of each pool thread that ever decoded a block, and the process would keep several
// times the memory that the blocks at once need.
constexpr size_t kMapAbove = 256 << 10;

// Every buffer carries its size in 16 bytes before it, which tells how it was made.
void* MapAlloc(size_t n) {
    void* p = n < kMapAbove
                  ? std::malloc(n + 16)
                  : mmap(nullptr, n + 16, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (!p || p == MAP_FAILED) throw std::bad_alloc();
    std::memcpy(p, &n, sizeof n);
    return static_cast<uint8_t*>(p) + 16;
}

void MapFree(void* p) {
    auto* base = static_cast<uint8_t*>(p) - 16;
    size_t n;
    std::memcpy(&n, base, sizeof n);
    if (n < kMapAbove)
        std::free(base);
    else
        munmap(base, n + 16);
}

template <class T> struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(MapAlloc(n * sizeof(T))); }
    void deallocate(T* p, size_t) { MapFree(p); }
    bool operator==(const MappedAllocator&) const { return true; }
};
using Buffer = std::vector<uint8_t, MappedAllocator<uint8_t>>;

struct Magic {
    uint64_t bit;  // from the start of the compressed stream
    uint32_t next; // the 32 bits after it: a block's CRC, or the stream's combined CRC
};

// Adds every position in data at which magic starts in a byte below limit; base is data[0]'s offset in
// the stream. False once there are more than kMaxMagics.
bool FindMagic(const uint8_t* data, size_t size, size_t limit, uint64_t base, uint64_t magic,
               std::vector<Magic>& out) {
    for (int shift = 0; shift < 8; ++shift) {
        // In a 7-byte window holding the magic at bit `shift`, bytes 1 to 4 lie wholly inside it.
        uint64_t window = magic << (8 - shift);
        uint8_t needle[4];
        for (int i = 0; i < 4; ++i)
            needle[i] = static_cast<uint8_t>(window >> (8 * (5 - i)));
        const uint8_t* end = data + size;
        for (const uint8_t* p = data + 1; p < end;) {
            p = static_cast<const uint8_t*>(memmem(p, static_cast<size_t>(end - p), needle, 4));
            if (!p || size_t(p - data - 1) >= limit) break;
            uint64_t bit = uint64_t(p - data - 1) * 8 + shift;
            if (Bits(data, size, bit, 48) == magic) {
                if (out.size() >= kMaxMagics) return false;
                out.push_back({base * 8 + bit, static_cast<uint32_t>(Bits(data, size, bit + 48, 32))});
            }
            ++p;
        }
    }
    return true;
}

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

void PutU32(Buffer& out, size_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// raw as records of (zero count, literal count, literal bytes), counts 32-bit little-endian; false, and
// out left partly made, when that would hold no less than raw.
bool Compact(const uint8_t* raw, size_t n, Buffer& out) {
    out.clear();
    out.reserve(n);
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
        if (out.size() + 8 + (end - start) >= n) return false;
        PutU32(out, zeros);
        PutU32(out, end - start);
        out.insert(out.end(), raw + start, raw + end);
        i = end;
    }
    return true;
}

// Decoded bytes, compacted when that holds less.
struct Chunk {
    Buffer bytes;
    bool compact = false;
};

// What a step of a block's decoding leads to after its chunk. Sequential: the block is not valid on its
// own, and the stream is to be read in sequence (its chunk is dropped), so that it fails as the
// sequential decoder fails.
enum class Step { More, Ended, Sequential };

// The one fallback of a block that the block decoder refuses or finds corrupt: libbz2 reads the block as
// the sequential decoder would, from the block's own bits and the stream's bits after them (never bits
// made up for the purpose), framed as a stream of its own ("BZh" and the level). It gets the bytes up
// to the one holding the block's last bit; once it has decoded the block's codes, 55 bits more, enough
// for the 48-bit magic after the block and too few to decode anything after it. libbz2 checks the
// block's CRC and, reading the magic, that the block ends where the next begins (no magic starts at
// another bit there). A block it fails, or whose codes need bits past its last byte (they run on into
// the next block's bits), is not valid on its own. skip: the block's first bytes, which the block
// decoder has given already.
class Libbz2Block {
public:
    Libbz2Block(const uint8_t* bytes, size_t size, int shift, uint64_t bits, char level, uint64_t skip)
        : skip_(skip) {
        const uint64_t end = 32 + bits; // the block's end in the stream made here
        const auto total = static_cast<size_t>((end + 55 + 7) / 8);
        first_ = static_cast<size_t>((end + 7) / 8);
        if ((uint64_t(shift) + (total - 4) * 8 + 7) / 8 > size) return; // the bytes are not all there
        stream_.reserve(total);
        stream_.insert(stream_.end(), {'B', 'Z', 'h', static_cast<uint8_t>(level)});
        for (size_t k = 0; k + 4 < total; ++k)
            stream_.push_back(shift ? static_cast<uint8_t>(bytes[k] << shift | bytes[k + 1] >> (8 - shift))
                                    : bytes[k]);
        if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) throw std::bad_alloc();
        initialised_ = true;
        bz_.next_in = reinterpret_cast<char*>(stream_.data());
        bz_.avail_in = static_cast<unsigned>(first_);
    }
    ~Libbz2Block() {
        if (initialised_) BZ2_bzDecompressEnd(&bz_);
    }
    Libbz2Block(const Libbz2Block&) = delete;
    Libbz2Block& operator=(const Libbz2Block&) = delete;

    // Writes the block's next bytes, up to capacity, to out.
    Step Next(uint8_t* out, size_t capacity, size_t& produced) {
        produced = 0;
        if (!initialised_) return Step::Sequential;
        for (;;) {
            const bool skipping = skip_ > 0;
            const size_t room =
                skipping ? static_cast<size_t>(std::min<uint64_t>(skip_, capacity)) : capacity - produced;
            if (room == 0) return Step::More;
            bz_.next_out = reinterpret_cast<char*>(skipping ? out : out + produced);
            bz_.avail_out = static_cast<unsigned>(room);
            const int rc = BZ2_bzDecompress(&bz_);
            const size_t got = room - bz_.avail_out;
            if (skipping)
                skip_ -= got;
            else
                produced += got;
            decoded_ |= got > 0;
            if (rc != BZ_OK) return Step::Sequential; // corrupt (the end marker cannot come this early)
            if (bz_.avail_out == 0) continue;
            // Its output not full, libbz2 wants more of the stream.
            if (bz_.avail_in != 0) return Step::Sequential; // not libbz2's way
            if (!decoded_) return Step::Sequential;         // still in the block's codes, past its last byte
            if (bz_.next_in == reinterpret_cast<char*>(stream_.data() + first_)) {
                bz_.avail_in = static_cast<unsigned>(stream_.size() - first_);
                continue;
            }
            // It has read a magic where the block ends and waits for the bits after it.
            return skip_ ? Step::Sequential : Step::Ended;
        }
    }

private:
    Buffer stream_;
    size_t first_ = 0; // bytes of stream_ given at first
    uint64_t skip_;
    bool decoded_ = false; // libbz2 has decoded the block's codes
    bool initialised_ = false;
    bz_stream bz_{};
};

// Decodes one block into chunks; its CRC is checked with its last chunk, so a false match of the magic
// (a block cut in two) fails like any corrupt block. A block that BzBlockDecoder refuses or finds corrupt,
// before its first chunk or after some, goes to libbz2 alone (Libbz2Block), which gives what the
// sequential decoder gives from the block's first byte on that BzBlockDecoder has not given; only that
// block is read by the slower decoder.
class BlockDecoder {
public:
    // bytes: the compressed stream from the byte holding the block's first bit (startBit % 8 = shift),
    // to at least the byte holding the 80th bit after its last; own keeps them alive when they are the
    // decoder's own.
    BlockDecoder(const uint8_t* bytes, size_t size, int shift, uint64_t bits, char level, uint32_t crc,
                 Buffer own)
        : decoder_(std::make_unique<BzBlockDecoder>(bytes, size, shift, bits, level)), bytes_(bytes),
          size_(size), shift_(shift), bits_(bits), level_(level), crc_(crc), own_(std::move(own)) {}

    // The next chunk of up to kChunkSize decoded bytes, and what follows it.
    Step Next(Chunk& chunk) {
        if (raw_.empty()) raw_.resize(kChunkSize);
        size_t size = 0;
        Step step = Step::More;
        if (decoder_) {
            if (decoder_->Next(raw_.data(), raw_.size(), size) &&
                (!decoder_->Ended() || decoder_->Crc() == crc_)) {
                given_ += size;
                if (decoder_->Ended()) step = Step::Ended;
            } else {
                FallBack(); // refused, or corrupt (its CRC does not match): this chunk is not given
            }
        }
        if (libbz2_) step = libbz2_->Next(raw_.data(), raw_.size(), size);
        if (Compact(raw_.data(), size, chunk.bytes)) {
            chunk.compact = true; // raw_ serves the next chunk
        } else {
            raw_.resize(size);
            chunk = {std::move(raw_), false};
            raw_ = Buffer();
        }
        return step;
    }

    bool ReadByLibbz2() const { return libbz2_ != nullptr; }

private:
    void FallBack() {
        decoder_.reset(); // and its tables
        libbz2_ = std::make_unique<Libbz2Block>(bytes_, size_, shift_, bits_, level_, given_);
    }

    std::unique_ptr<BzBlockDecoder> decoder_; // until it refuses the block
    const uint8_t* bytes_;
    size_t size_;
    int shift_;
    uint64_t bits_;
    char level_;
    uint32_t crc_;
    Buffer own_;
    Buffer raw_;         // decoded bytes of the chunk in the making
    uint64_t given_ = 0; // by BzBlockDecoder
    std::unique_ptr<Libbz2Block> libbz2_;
};

} // namespace

struct BzBlockReader::Shared {
    // Failed: the stream is to be read by the sequential decoder, from this block on.
    enum class State { Idle, Queued, Running, Paused, Done, Failed };
    struct Block {
        uint64_t startBit = 0;
        uint64_t endBit = 0;
        uint32_t crc = 0;
        State state = State::Idle;
        std::unique_ptr<BlockDecoder> decoder; // from its scheduling to its end; used by its runner alone
        std::deque<Chunk> chunks;
        size_t held = 0;
        bool taskQueued = false; // a pool task for it waits to run
    };

    Options options;
    char level = '9';
    uint64_t compressedBytes = 0;                   // found by the scan
    std::optional<std::span<const uint8_t>> memory; // the compressed stream in place, from its start
    std::vector<Block> blocks;

    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    int running = 0;  // runners of Run inside their decoding
    int decoding = 0; // blocks scheduled that have not ended or failed
    BlockCounts counts;

    Chunk front; // Read's side: the chunk being handed out

    // Decodes the block while it is queued (a pool task) or waiting for Read (inline: one chunk, for
    // Read itself), until it ends, fails or holds its budget. Never throws: what cannot be held sends
    // Read over to the sequential decoder.
    void Run(size_t index, bool inlineOnce) {
        std::unique_lock lock(m);
        if (stop) return;
        Block& b = blocks[index];
        if (!inlineOnce) b.taskQueued = false;
        if (b.state != State::Queued && !(inlineOnce && b.state == State::Paused)) return;
        b.state = State::Running;
        ++running;
        State next = State::Running;
        while (next == State::Running) {
            lock.unlock();
            Chunk chunk;
            Step step = Step::Sequential;
            try {
                step = b.decoder->Next(chunk);
            } catch (const std::bad_alloc&) {
            }
            lock.lock();
            size_t size = step == Step::Sequential ? 0 : chunk.bytes.size();
            try {
                if (size) b.chunks.push_back(std::move(chunk));
                b.held += size;
            } catch (const std::bad_alloc&) {
                step = Step::Sequential;
            }
            next = step == Step::Sequential                                ? State::Failed
                   : step == Step::Ended                                   ? State::Done
                   : inlineOnce || stop || b.held >= options.bytesPerBlock ? State::Paused
                                                                           : State::Running;
            cv.notify_all();
        }
        b.state = next;
        std::unique_ptr<BlockDecoder> finished;
        if (next != State::Paused) {
            finished = std::move(b.decoder);
            --decoding;
            if (finished->ReadByLibbz2())
                ++counts.libbz2;
            else if (next == State::Done)
                ++counts.ours;
        }
        --running;
        cv.notify_all();
        lock.unlock(); // the decoder, if finished, goes with the lock released
    }

    // Queues the block's decoding on the pool, unless a task for it still waits there.
    void Queue(size_t index, const std::shared_ptr<Shared>& self) {
        Block& b = blocks[index];
        b.state = State::Queued;
        if (b.taskQueued) return;
        b.taskQueued = true;
        engine::ThreadPool::QueueUserWorkItem([self, index] { self->Run(index, /*inlineOnce=*/false); });
    }

    // Lets no more decoding start, waits for what runs, and drops what the blocks hold.
    void Stop() {
        std::unique_lock lock(m);
        stop = true;
        cv.wait(lock, [&] { return running == 0; });
        for (Block& b : blocks) {
            b.decoder.reset();
            b.chunks.clear();
        }
    }
};

BzBlockReader::BzBlockReader(ByteStream& source, int64_t compressedLength)
    : BzBlockReader(source, compressedLength, Options{}) {}

BzBlockReader::BzBlockReader(ByteStream& source, int64_t compressedLength, Options options)
    : source_(source), sourceStart_(source.CanSeek() ? source.Position() : 0),
      shared_(std::make_shared<Shared>()) {
    shared_->options = options;
    if (!source.CanSeek()) { // it cannot be read twice: decode it as it streams in
        sequential_ = std::make_unique<BzReader>(source_);
        return;
    }
    int64_t available = source.Length() - sourceStart_;
    int64_t length = std::min(compressedLength, available);
    if (length <= 0 || options.blocksAtOnce < 1 || options.bytesPerBlock < 1 || options.scanBytes < 1 ||
        !FindBlocks(length)) {
        GoSequential();
        return;
    }
    Schedule();
}

BzBlockReader::~BzBlockReader() {
    shared_->Stop();
}

bool BzBlockReader::FindBlocks(int64_t length) {
    Shared& s = *shared_;
    std::vector<Magic> starts, ends;
    uint8_t header[4] = {};
    uint64_t total = 0; // bytes scanned
    if (auto memory = source_.InMemory()) {
        auto bytes = memory->subspan(static_cast<size_t>(sourceStart_), static_cast<size_t>(length));
        s.memory = bytes;
        total = bytes.size();
        std::memcpy(header, bytes.data(), std::min<size_t>(4, bytes.size()));
        if (!FindMagic(bytes.data(), bytes.size(), bytes.size(), 0, kBlockMagic, starts) ||
            !FindMagic(bytes.data(), bytes.size(), bytes.size(), 0, kEndMagic, ends))
            return false;
    } else {
        // A window at a time; each starts with the bytes the last one left over.
        std::vector<uint8_t> window;
        window.reserve(s.options.scanBytes + kScanOverlap);
        uint64_t base = 0;
        for (bool last = false; !last;) {
            size_t carried = window.size();
            size_t want =
                static_cast<size_t>(std::min<uint64_t>(s.options.scanBytes, uint64_t(length) - total));
            window.resize(carried + want);
            size_t got = 0;
            while (got < want) {
                size_t n = source_.Read(window.data() + carried + got, want - got);
                if (n == 0) break;
                got += n;
            }
            window.resize(carried + got);
            if (total == 0) std::memcpy(header, window.data(), std::min<size_t>(4, window.size()));
            total += got;
            last = got < want || total == uint64_t(length);
            size_t limit = last ? window.size() : window.size() - std::min(window.size(), kScanOverlap);
            if (!FindMagic(window.data(), window.size(), limit, base, kBlockMagic, starts) ||
                !FindMagic(window.data(), window.size(), limit, base, kEndMagic, ends))
                return false;
            window.erase(window.begin(), window.begin() + static_cast<long>(limit));
            base += limit;
        }
    }
    if (total < 14 || std::memcmp(header, "BZh", 3) != 0 || header[3] < '1' || header[3] > '9') return false;
    s.level = static_cast<char>(header[3]);
    s.compressedBytes = total;
    auto byBit = [](const Magic& a, const Magic& b) { return a.bit < b.bit; };
    std::sort(starts.begin(), starts.end(), byBit);
    std::sort(ends.begin(), ends.end(), byBit);
    if (starts.empty() || starts[0].bit != 32) return false;
    auto end = std::upper_bound(ends.begin(), ends.end(), starts[0], byBit);
    if (end == ends.end() || end->bit + 80 > total * 8) return false;
    const Magic endMagic = *end;
    starts.erase(std::lower_bound(starts.begin(), starts.end(), endMagic, byBit), starts.end());
    if (starts.size() < 2) return false; // nothing to share out

    // The stream's combined CRC must follow from the blocks found, or a magic was a false match.
    uint32_t combined = 0;
    s.blocks.resize(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        Shared::Block& b = s.blocks[i];
        b.startBit = starts[i].bit;
        b.endBit = i + 1 < starts.size() ? starts[i + 1].bit : endMagic.bit;
        if (b.endBit - b.startBit < 80 || (b.endBit - b.startBit) / 8 > kMaxBlockBytes) return false;
        b.crc = starts[i].next;
        combined = ((combined << 1) | (combined >> 31)) ^ b.crc;
    }
    return combined == endMagic.next;
}

// Hands blocks to the pool while fewer than blocksAtOnce are being decoded, up to twice that many ahead of
// Read; their compressed bytes are read first where they are not in memory (only Read's thread uses
// source).
void BzBlockReader::Schedule() {
    Shared& s = *shared_;
    for (; scheduled_ < ScheduleReach(); ++scheduled_) {
        {
            std::lock_guard lock(s.m);
            if (s.decoding >= s.options.blocksAtOnce) return;
        }
        Shared::Block& b = s.blocks[scheduled_];
        size_t first = static_cast<size_t>(b.startBit / 8);
        // Through the next magic and the 32 bits after it, which the scan saw: the block's fallback reads
        // the magic.
        size_t last = static_cast<size_t>(std::min((b.endBit + 80 + 7) / 8, s.compressedBytes));
        std::unique_ptr<BlockDecoder> decoder;
        int shift = static_cast<int>(b.startBit % 8);
        if (s.memory) {
            decoder = std::make_unique<BlockDecoder>(s.memory->data() + first, s.memory->size() - first,
                                                     shift, b.endBit - b.startBit, s.level, b.crc, Buffer());
        } else {
            Buffer own(last - first);
            source_.SetPosition(sourceStart_ + static_cast<int64_t>(first));
            size_t got = 0;
            while (got < own.size()) {
                size_t n = source_.Read(own.data() + got, own.size() - got);
                if (n == 0) break;
                got += n;
            }
            own.resize(got); // a stream cut short since the scan is read in sequence from this block
            const uint8_t* data = own.data();
            size_t size = own.size();
            decoder = std::make_unique<BlockDecoder>(data, size, shift, b.endBit - b.startBit, s.level, b.crc,
                                                     std::move(own));
        }
        std::lock_guard lock(s.m);
        b.decoder = std::move(decoder);
        ++s.decoding;
        s.Queue(scheduled_, shared_);
    }
}

BzBlockReader::BlockCounts BzBlockReader::Counts() const {
    std::lock_guard lock(shared_->m);
    return shared_->counts;
}

size_t BzBlockReader::ScheduleReach() const {
    return std::min(shared_->blocks.size(),
                    current_ + 2 * static_cast<size_t>(shared_->options.blocksAtOnce));
}

void BzBlockReader::GoSequential() {
    shared_->Stop();
    shared_->front = {};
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
    const Buffer& held = shared_->front.bytes;
    if (!shared_->front.compact) {
        size_t n = std::min(count, held.size() - frontOffset_);
        if (n) std::memcpy(buffer, held.data() + frontOffset_, n);
        frontOffset_ += n;
        return n;
    }
    size_t given = 0;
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
    using State = Shared::State;
    Shared& s = *shared_;
    size_t given = 0;
    while (given < count) {
        if (sequential_) {
            // One call gives all it can before the stream's end, a cut or an error, as one call of the
            // sequential reader over the same bytes would; only a cut lets the bytes before it go out.
            try {
                given += sequential_->Read(buffer + given, count - given);
            } catch (const engine::IOException&) {
                if (given == 0 || !sequential_->CutShort()) throw;
            }
            break;
        }
        size_t n = TakeFromFront(buffer + given, count - given);
        given += n;
        delivered_ += n;
        if (given == count) break;
        s.front = {};
        frontOffset_ = 0;
        if (current_ >= s.blocks.size()) break; // the stream's end
        Schedule();
        std::unique_lock lock(s.m);
        Shared::Block& b = s.blocks[current_];
        for (;;) {
            if (!b.chunks.empty()) {
                s.front = std::move(b.chunks.front());
                b.chunks.pop_front();
                b.held -= s.front.bytes.size();
                if (b.state == State::Paused && b.held < s.options.bytesPerBlock)
                    s.Queue(current_, shared_); // on with it while Read takes what it holds
                break;
            }
            if (b.state == State::Done) {
                ++current_;
                break;
            }
            if (b.state == State::Failed) {
                lock.unlock();
                GoSequential();
                break;
            }
            if (b.state == State::Queued || b.state == State::Paused) {
                // Read needs the block and no pool thread is on it (every thread may be busy, perhaps with
                // this very patch): Read decodes its next chunk itself rather than wait. The block is
                // queued again as Read takes that chunk, so a pool thread that comes to it goes on from
                // there.
                lock.unlock();
                s.Run(current_, /*inlineOnce=*/true);
                lock.lock();
                continue;
            }
            if (scheduled_ < ScheduleReach() && s.decoding < s.options.blocksAtOnce) {
                lock.unlock(); // a block ended while Read waited: start the next
                Schedule();
                lock.lock();
                continue;
            }
            s.cv.wait(lock);
        }
    }
    return given;
}
