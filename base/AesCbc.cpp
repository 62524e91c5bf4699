#include "base/AesCbc.h"

#include "engine/core/Errors.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

const EVP_CIPHER* CipherFor(size_t keySize) {
    switch (keySize) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: throw engine::CryptographicException("Specified key is not a valid size for this algorithm.");
    }
}

std::vector<uint8_t> Run(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> iv,
                         std::span<const uint8_t> input) {
    const EVP_CIPHER* cipher = CipherFor(key.size());
    if (iv.size() != 16)
        throw engine::CryptographicException("Specified initialization vector (IV) does not match the block size for this algorithm.");
    if (!encrypt && input.size() % 16 != 0)
        throw engine::CryptographicException("The input data is not a complete block.");
    if (!encrypt && input.empty()) return {};
    if (input.size() > static_cast<size_t>(INT_MAX) - 32) throw engine::CryptographicException("input too large");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw engine::CryptographicException("cipher set-up failed");
    std::vector<uint8_t> out(input.size() + 16);
    int n = 0, fin = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, input.data(), static_cast<int>(input.size())) != 1)
        throw engine::CryptographicException("cipher failed");
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &fin) != 1)
        throw engine::CryptographicException("Padding is invalid and cannot be removed.");
    out.resize(static_cast<size_t>(n + fin));
    return out;
}

} // namespace

std::vector<uint8_t> AesCbc::Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> plain) {
    return Run(true, key, iv, plain);
}

std::vector<uint8_t> AesCbc::Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                     std::span<const uint8_t> cipher) {
    return Run(false, key, iv, cipher);
}
