// Decompressed bytes of one bzip2 stream, its blocks decoded at once on worker threads.
// A bzip2 stream is a row of independently coded blocks, each opened by a bit-aligned 48-bit magic;
// each block is cut out, framed as a one-block stream of its own and decoded by a worker into a bounded
// queue of 1 MiB chunks, which Read hands out in block order. A chunk is held with its runs of zero bytes
// taken out (the diff block of a patch is mostly zeros), so a block can run far ahead of Read within its
// budget of held bytes. The bytes are exactly those of the sequential
// decoder (BzReader): when the stream does not have that shape (fewer than two blocks, a stored CRC that
// does not match its blocks), or a block fails to decode, the reader goes over to a sequential decoder of
// source from the start, skipping what it has already handed out, so errors come as BzReader gives them.
// Read is called from one thread; the workers are joined when the reader is destroyed. The workers are
// threads of the reader's own, not the pool's: they wait on Read's pace, and the patch reader that reads
// them itself runs on a pool thread, so on the pool they could starve it.
#pragma once

#include "base/BzReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BzBlockReader : public BzInput {
public:
    struct Options {
        int workers = 4;                 // blocks decoded at once
        size_t bytesPerBlock = 8u << 20; // held bytes of decoded chunks a block may have ahead of Read
    };

    // Takes the compressed stream from source's position: up to compressedLength bytes are read at once
    // (no more than source holds); source must outlive the reader.
    BzBlockReader(ByteStream& source, int64_t compressedLength);
    BzBlockReader(ByteStream& source, int64_t compressedLength, Options options);
    ~BzBlockReader() override;
    BzBlockReader(const BzBlockReader&) = delete;
    BzBlockReader& operator=(const BzBlockReader&) = delete;

    size_t Read(uint8_t* buffer, size_t count) override;

    // True while the blocks are decoded by the workers (for tests).
    bool Parallel() const { return !sequential_; }

private:
    // Decoded bytes as records of (zero count, literal count, literal bytes), counts 32-bit little-endian.
    struct Chunk {
        std::vector<uint8_t> held;
    };

    struct Block {
        uint64_t startBit = 0;
        uint64_t endBit = 0;
        uint32_t crc = 0;
        std::mutex m;
        std::condition_variable cv;
        std::deque<Chunk> chunks;
        size_t held = 0;
        bool done = false;
        bool failed = false;
    };

    bool FindBlocks();
    void Work();
    void DecodeBlock(Block& block);
    void Stop();
    void GoSequential();
    size_t TakeFromFront(uint8_t* buffer, size_t count);

    ByteStream& source_;
    int64_t sourceStart_;
    Options options_;
    std::vector<uint8_t> data_;
    char level_ = '9';
    std::vector<std::unique_ptr<Block>> blocks_;
    std::atomic<size_t> nextBlock_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;

    // Read's side.
    size_t current_ = 0;
    Chunk front_;
    size_t frontOffset_ = 0; // into front_.held
    uint32_t zerosLeft_ = 0; // of the current record
    uint32_t literalLeft_ = 0;
    uint64_t delivered_ = 0;
    std::unique_ptr<BzReader> sequential_;
};
