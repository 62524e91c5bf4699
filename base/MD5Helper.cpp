#include "base/MD5Helper.h"

#include "engine/core/Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace {

// Reads small enough that the buffer stays in the core's cache between the copy and the digest: 1 MiB
// reads went to memory twice and took a third longer over a large file than 64 KiB ones.
constexpr size_t kReadBuffer = 64 << 10;

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

Ctx NewMd5() {
    Ctx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw engine::CryptographicException("MD5 is not available");
    return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &len) != 1) throw engine::CryptographicException("MD5 failed");
    return MD5Helper::Bytes2String({digest, len});
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::string MD5Helper::File2MD5(const std::string& file) {
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        if (errno == ENOENT) throw engine::FileNotFoundException("Could not find file '" + file + "'.");
        throw engine::IOException("Cannot open " + file + ": " + std::strerror(errno));
    }
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Ctx ctx = NewMd5();
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBuffer]);
    for (;;) {
        ssize_t n = ::read(f.fd, buffer.get(), kReadBuffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw engine::IOException("Cannot read " + file + ": " + std::strerror(errno));
        }
        EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n));
    }
    return Finish(ctx.get());
}

std::string MD5Helper::String2MD5(std::string_view input) {
    return Bytes2MD5({reinterpret_cast<const uint8_t*>(input.data()), input.size()});
}

std::string MD5Helper::Bytes2MD5(std::span<const uint8_t> bytes) {
    Ctx ctx = NewMd5();
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
    return Finish(ctx.get());
}

std::string MD5Helper::Bytes2String(std::span<const uint8_t> bytes) {
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = _DIGITALS[bytes[i] >> 4];
        out[2 * i + 1] = _DIGITALS[bytes[i] & 0xF];
    }
    return out;
}
