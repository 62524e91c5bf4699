/*
 * Moves bytes between callers and either a memory block or a stdio file, turning failures into
 * engine exceptions. The memory stream chooses its storage in one place, Data, so reading, length
 * and copying work alike on owned bytes and on a borrowed view. The file stream keeps no offset of
 * its own and relies on the FILE's position. In both, Seek reduces its origins to one absolute
 * target through SeekTarget.
 */
#include "base/ByteStream.h"

#include "base/LargeBytes.h"
#include "engine/core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void ThrowClosed() {
    throw engine::InvalidOperationException("Cannot access a closed Stream.");
}

// Tests for overflow before adding, since signed overflow is undefined. With base 10, offset -10
// lands on 0 and -11 is refused.
int64_t SeekTarget(int64_t base, int64_t offset) {
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw engine::IOException(
            "An attempt was made to move the position before the beginning of the stream.");
    return base + offset;
}

} // namespace

// ---- MemoryStream ----

MemoryStream MemoryStream::OverView(std::span<const uint8_t> view) {
    MemoryStream s;
    // A non-null pointer marks the view even for an empty one.
    static const uint8_t empty = 0;
    s.view_ = view.data() ? view.data() : &empty;
    s.viewSize_ = view.size();
    return s;
}

std::span<const uint8_t> MemoryStream::Data() const {
    if (view_) return {view_, viewSize_};
    return {bytes_.data(), bytes_.size()};
}

void MemoryStream::CheckOpen() const {
    if (closed_) ThrowClosed();
}

size_t MemoryStream::Read(uint8_t* buffer, size_t count) {
    CheckOpen();
    auto data = Data();
    // The position may lie past the end; without this check the unsigned subtraction below would
    // wrap to a huge count.
    if (position_ >= static_cast<int64_t>(data.size())) return 0;
    size_t n = std::min(count, data.size() - static_cast<size_t>(position_));
    if (n) std::memcpy(buffer, data.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void MemoryStream::Write(const uint8_t* data, size_t count) {
    CheckOpen();
    if (view_) throw engine::NotSupportedException("Stream does not support writing.");
    // Returns before the resize, so an empty write past the end does not lengthen the content.
    if (count == 0) return;
    size_t end = static_cast<size_t>(position_) + count;
    // Growth zero-fills any gap: with 4 bytes held, position 6 and count 3, the size becomes 9 and
    // bytes 4 and 5 are zero.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, data, count);
    position_ = static_cast<int64_t>(end);
}

int64_t MemoryStream::Length() const {
    CheckOpen();
    return static_cast<int64_t>(Data().size());
}

int64_t MemoryStream::Position() const {
    CheckOpen();
    return position_;
}

void MemoryStream::SetPosition(int64_t position) {
    CheckOpen();
    if (position < 0) throw engine::ArgumentOutOfRangeException("value", "Non-negative number required.");
    position_ = position;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Length();
    // SeekTarget throws before the assignment, so a refused seek leaves the position as it was.
    position_ = SeekTarget(base, offset);
    return position_;
}

std::optional<std::span<const uint8_t>> MemoryStream::InMemory() const {
    if (closed_) return std::nullopt;
    return Data();
}

// Works after Close too, which only sets a flag and keeps the bytes.
std::vector<uint8_t> MemoryStream::ToArray() const {
    auto data = Data();
    return {data.begin(), data.end()};
}

std::vector<uint8_t> MemoryStream::TakeBytes() {
    // A kept position would make the next write zero-fill a gap up to it.
    position_ = 0;
    return std::move(bytes_);
}

void MemoryStream::Reserve(size_t count) {
    CheckOpen();
    if (view_ || static_cast<size_t>(position_) + count <= bytes_.capacity()) return;
    // May move the bytes, which ends the validity of spans taken from InMemory.
    bytes_.reserve(static_cast<size_t>(position_) + count);
    AdviseHugePages(bytes_.data() + bytes_.size(),
                    bytes_.capacity() - bytes_.size()); // the part not yet written
}

// ---- FileStream ----

FileStream::FileStream(const std::string& path, Mode mode) : mode_(mode), path_(path) {
    // Create mode empties an existing file right here, before anything is written.
    file_ = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb");
    if (!file_) {
        if (errno == ENOENT) throw engine::FileNotFoundException("Could not find file \"" + path + "\"");
        throw engine::IOException("Could not open file \"" + path + "\": " + std::strerror(errno));
    }
    SetUp();
}

FileStream::FileStream(int fd, Mode mode, const std::string& path) : mode_(mode), path_(path) {
    file_ = fd < 0 ? nullptr : fdopen(fd, mode == Mode::Read ? "rb" : "wb");
    if (!file_) {
        // Saved first because close may overwrite errno.
        const int error = fd < 0 ? EBADF : errno;
        // The descriptor belongs to the stream even when construction fails, so the caller must
        // not close it.
        if (fd >= 0) close(fd);
        throw engine::IOException("Could not open file \"" + path + "\": " + std::strerror(error));
    }
    SetUp();
}

void FileStream::SetUp() {
    struct stat st {};
    seekable_ = fstat(fileno(file_), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    if (mode_ == Mode::Create) {
        // Writers such as the patcher write many small pieces: one call per 256 KiB, not one per piece.
        // (Readers keep the default: they seek often, and each seek drops what a large buffer read ahead.)
        buffer_ = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
        // setvbuf must precede any other operation on the FILE, so SetUp runs straight after
        // opening.
        std::setvbuf(file_, buffer_.get(), _IOFBF, kWriteBufferBytes);
    }
}

FileStream::~FileStream() {
    // A failed final flush goes unreported here; a writer that must know calls Close first.
    if (file_) std::fclose(file_);
}

void FileStream::CheckOpen() const {
    if (!file_) ThrowClosed();
}

size_t FileStream::Read(uint8_t* buffer, size_t count) {
    CheckOpen();
    if (mode_ != Mode::Read) throw engine::NotSupportedException("Stream does not support reading.");
    size_t n = std::fread(buffer, 1, count, file_);
    // Bytes read before an error are still returned; only a call that got nothing throws. ferror
    // tells failure from end of file.
    if (n == 0 && std::ferror(file_)) throw engine::IOException("Could not read file \"" + path_ + "\"");
    return n;
}

void FileStream::Write(const uint8_t* data, size_t count) {
    CheckOpen();
    if (mode_ != Mode::Create) throw engine::NotSupportedException("Stream does not support writing.");
    // Success may mean only that the buffer took the bytes; a full disk can surface later, in
    // Flush or Close.
    if (count && std::fwrite(data, 1, count, file_) != count)
        throw engine::IOException("Could not write file \"" + path_ + "\"");
}

int64_t FileStream::Length() const {
    CheckOpen();
    int64_t here = ftello(file_);
    // Seeking writes out buffered data first, so the end includes it. The shared position moves
    // and is put back below.
    if (fseeko(file_, 0, SEEK_END) != 0) throw engine::IOException("Could not seek in \"" + path_ + "\"");
    int64_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

int64_t FileStream::Position() const {
    CheckOpen();
    return ftello(file_);
}

void FileStream::SetPosition(int64_t position) {
    CheckOpen();
    if (position < 0) throw engine::ArgumentOutOfRangeException("value", "Non-negative number required.");
    if (fseeko(file_, position, SEEK_SET) != 0)
        throw engine::IOException("Could not seek in \"" + path_ + "\"");
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Position() : Length();
    SetPosition(SeekTarget(base, offset));
    return Position();
}

void FileStream::Flush() {
    CheckOpen();
    if (std::fflush(file_) != 0) throw engine::IOException("Could not write file \"" + path_ + "\"");
}

void FileStream::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared before fclose, which invalidates the FILE even on failure, so neither the destructor
    // nor a second Close closes it again.
    file_ = nullptr;
    if (std::fclose(f) != 0 && mode_ == Mode::Create)
        throw engine::IOException("Could not write file \"" + path_ + "\"");
}
