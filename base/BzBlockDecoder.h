// Decodes one block of a bzip2 stream from its bits where they lie, for the patch reader's parallel path.
// A patch's diff data is mostly long runs of zero bytes, which the format stores as counts: this decoder
// writes a run at once and folds it into the CRC at once, where libbz2 spends a few nanoseconds on every
// byte. It takes what libbz2 takes except randomised blocks (no encoder still in use writes them) and
// Huffman codes with more codes than lengths allow, reads every block as libbz2 does (one that repeats a
// shorter sequence included), and checks every bound before it uses it; anything else it refuses, and its
// caller reads the block with libbz2 instead, so a refusal never changes what the stream gives.
// One decoder is used by one thread at a time; its tables (up to 3.6 MB) are mapped while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class BzBlockDecoder {
public:
    // bytes[0, size) holds the block from bit `shift` of bytes[0] (the first bit of its 48-bit magic) on;
    // the block is `bits` long, magic and stored CRC included, and lies wholly in the bytes. level is the
    // stream's block size, '1'-'9'.
    // Nothing is read until the first Next; the bytes must stay until Next has returned once.
    BzBlockDecoder(const uint8_t* bytes, size_t size, int shift, uint64_t bits, char level);
    ~BzBlockDecoder();
    BzBlockDecoder(const BzBlockDecoder&) = delete;
    BzBlockDecoder& operator=(const BzBlockDecoder&) = delete;

    // Writes the block's next decoded bytes, up to capacity, to out and returns how many; false when the
    // block is refused. The block has ended when Ended() is true; Crc() is then the CRC of all its bytes.
    bool Next(uint8_t* out, size_t capacity, size_t& produced);
    bool Ended() const;
    uint32_t Crc() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};
