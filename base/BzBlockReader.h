// Decompressed bytes of one bzip2 stream, its blocks decoded at once on the engine's worker pool.
// A bzip2 stream is a row of independently coded blocks, each opened by a bit-aligned 48-bit magic. The
// reader first finds the blocks (one pass over the compressed bytes, 1 MiB at a time), then keeps a few
// blocks decoding, up to twice as many ahead of Read, each on its own and handing out its bytes in chunks
// of 256 KiB, which Read takes in block order. Nothing holds the compressed stream as a whole: over a
// memory stream the blocks are read where they lie; over any other stream only the compressed bytes of
// the blocks being decoded are held. A chunk is held with its runs of zero bytes taken out (the diff
// block of a patch is mostly zeros), and a block pauses once it holds its budget of decoded bytes, so the
// memory held is bounded by the blocks at once times their tables and the blocks ahead times that budget.
// The bytes are exactly those of the sequential decoder (BzReader), and so is the error that ends them,
// raised by the same Read. A block that the block decoder (BzBlockDecoder) refuses or finds corrupt has
// one fallback: libbz2 alone reads that block from the stream's own bits, as the sequential decoder reads
// them, skipping what the block decoder gave of it; the other blocks stay on the block decoder. When the
// stream does not have that shape (fewer than two blocks, a stored CRC that does not match its blocks),
// or a block cannot be read alone (libbz2 fails it too, or its codes run on past its end into the next
// block's bits), the reader goes over to a sequential decoder of source from the start, skipping what it
// has already handed out.
// Read is called from one thread, which alone uses source. When Read needs a block that no pool thread
// is decoding at that moment, it decodes the block's next chunk itself, so Read never waits on a pool
// that has no thread free (it may be busy, or be running the very patch that reads this stream). The
// reader's destructor waits only for the blocks being decoded at that moment; work still queued for it
// does nothing once it runs.
#pragma once

#include "base/BzReader.h"

#include <memory>

class BzBlockReader : public BzInput {
public:
    struct Options {
        // Blocks decoded at once, the one Read is in included; each holds up to 4.5 MB while its tables are
        // built, then about 1 MB. Three keep the next block's tables building while Read is in another.
        int blocksAtOnce = 3;
        size_t bytesPerBlock = 1u << 20; // held decoded bytes at which a block pauses until Read takes them
        size_t scanBytes = 1u << 20;     // read at a time while finding the blocks (not in memory)
    };

    // Takes the compressed stream from source's position: up to compressedLength bytes (no more than
    // source holds). source must outlive the reader and not be written while it lives.
    BzBlockReader(ByteStream& source, int64_t compressedLength);
    BzBlockReader(ByteStream& source, int64_t compressedLength, Options options);
    ~BzBlockReader() override;
    BzBlockReader(const BzBlockReader&) = delete;
    BzBlockReader& operator=(const BzBlockReader&) = delete;

    size_t Read(uint8_t* buffer, size_t count) override;

    // True while the blocks are decoded at once (for tests).
    bool Parallel() const { return !sequential_; }

    // Blocks decoded to their end by the block decoder, and blocks read by libbz2 alone (for tests).
    struct BlockCounts {
        size_t ours = 0;
        size_t libbz2 = 0;
    };
    BlockCounts Counts() const;

private:
    struct Shared;

    bool FindBlocks(int64_t length);
    void Schedule();
    size_t ScheduleReach() const;
    void GoSequential();
    size_t TakeFromFront(uint8_t* buffer, size_t count);

    ByteStream& source_;
    int64_t sourceStart_;
    std::shared_ptr<Shared> shared_;
    size_t scheduled_ = 0; // blocks handed to the pool so far, in order

    // Read's side.
    size_t current_ = 0;
    size_t frontOffset_ = 0; // into the chunk being handed out
    uint32_t zerosLeft_ = 0; // of the current record
    uint32_t literalLeft_ = 0;
    uint64_t delivered_ = 0;
    std::unique_ptr<BzReader> sequential_;
};
