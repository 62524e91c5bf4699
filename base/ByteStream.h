// Byte streams of the base library: the abstract stream the patch reader and the serializer work on, an
// in-memory stream and a file stream.
// A stream is used by one thread at a time. Errors are raised as the platform's kinds (IOException for a
// failed read or write, ArgumentOutOfRangeException for a bad position, InvalidOperationException for a
// stream used after Close or in a direction it does not support).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class SeekOrigin { Begin, Current, End };

class ByteStream {
public:
    virtual ~ByteStream() = default;

    virtual bool CanRead() const = 0;
    virtual bool CanSeek() const = 0;
    virtual bool CanWrite() const = 0;

    // Reads up to count bytes; 0 only at the end of the stream (or for count 0).
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    virtual void Write(const uint8_t* data, size_t count) = 0;

    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
    // A negative position is an out-of-range error naming "value"; a position past the end is allowed.
    virtual void SetPosition(int64_t position) = 0;
    // The new position; one before the start is an IOException.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    virtual void Flush() {}
    virtual void Close() = 0;
    virtual bool IsClosed() const = 0;

    // The whole content when it lies in memory, so a reader can take it in place instead of copying it
    // out; valid until the stream is written or goes away. Nothing for other streams.
    virtual std::optional<std::span<const uint8_t>> InMemory() const { return std::nullopt; }
};

// A stream over bytes in memory. Made empty it grows as it is written; made over bytes it owns a copy
// (readable, writable in place, growable); made over a view it reads the caller's bytes, which must
// outlive it, and cannot be written.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static MemoryStream OverView(std::span<const uint8_t> view);

    bool CanRead() const override { return !closed_; }
    bool CanSeek() const override { return !closed_; }
    bool CanWrite() const override { return !closed_ && !view_; }
    size_t Read(uint8_t* buffer, size_t count) override;
    void Write(const uint8_t* data, size_t count) override;
    int64_t Length() const override;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void Close() override { closed_ = true; }
    bool IsClosed() const override { return closed_; }
    std::optional<std::span<const uint8_t>> InMemory() const override;

    // A copy of the whole content, whatever the position.
    std::vector<uint8_t> ToArray() const;
    // Hands the owned bytes over (not for a view); the stream is empty afterwards.
    std::vector<uint8_t> TakeBytes();
    // Makes room for `count` more bytes from the current position without changing the content, so that
    // writing that much allocates no more; nothing for a view.
    void Reserve(size_t count);

private:
    std::span<const uint8_t> Data() const;
    void CheckOpen() const;

    std::vector<uint8_t> bytes_;
    const uint8_t* view_ = nullptr;
    size_t viewSize_ = 0;
    int64_t position_ = 0;
    bool closed_ = false;
};

// A stream over a file. Open fails with FileNotFoundException or IOException.
class FileStream : public ByteStream {
public:
    enum class Mode { Read, Create };

    FileStream(const std::string& path, Mode mode);
    // Over a descriptor already open in that direction, which the stream takes over (closes); path names
    // it in errors.
    FileStream(int fd, Mode mode, const std::string& path);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool CanRead() const override { return file_ && mode_ == Mode::Read; }
    // Only a regular file or a block device: a pipe, FIFO, socket or terminal has no offsets.
    bool CanSeek() const override { return file_ && seekable_; }
    bool CanWrite() const override { return file_ && mode_ == Mode::Create; }
    size_t Read(uint8_t* buffer, size_t count) override;
    void Write(const uint8_t* data, size_t count) override;
    int64_t Length() const override;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void Flush() override;
    // Flushes and closes; a failed flush of written data is an IOException.
    void Close() override;
    bool IsClosed() const override { return file_ == nullptr; }

private:
    void CheckOpen() const;
    void SetUp();

    static constexpr size_t kWriteBufferBytes = 256 << 10;
    std::unique_ptr<char[]> buffer_; // a writer's stdio buffer, released after the file is closed
    std::FILE* file_ = nullptr;
    bool seekable_ = false;
    Mode mode_;
    std::string path_;
};
