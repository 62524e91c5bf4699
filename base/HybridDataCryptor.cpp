/*
 * Runs AES-CBC in the chosen direction and turns any exception into an empty optional.
 */
#include "base/HybridDataCryptor.h"

#include "base/AesCbc.h"

namespace ZorvaBuild::Util {

std::optional<std::vector<uint8_t>> HybridDataCryptor::DoCrypt(bool isEncrypt, const std::vector<uint8_t>& source,
                                                               const std::vector<uint8_t>& key,
                                                               const std::vector<uint8_t>& iv) const {
    try {
        return isEncrypt ? AesCbc::Encrypt(key, iv, source) : AesCbc::Decrypt(key, iv, source);
    } catch (...) {
        // Distinct from an empty vector, which is a valid result: decrypting a single block of
        // pure padding gives one.
        return std::nullopt;
    }
}

} // namespace ZorvaBuild::Util
