// The build side's byte-array AES cryptor (CBC, PKCS7) with a caller-given key and IV; never raises.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ZorvaBuild::Util {

class HybridDataCryptor {
public:
    // The encrypted (isEncrypt) or decrypted bytes of source; none on any failure (a key of other than 16,
    // 24 or 32 bytes, an IV of other than 16 bytes, bad padding). Safe from any thread.
    std::optional<std::vector<uint8_t>> DoCrypt(bool isEncrypt, const std::vector<uint8_t>& source,
                                                const std::vector<uint8_t>& key,
                                                const std::vector<uint8_t>& iv) const;
};

} // namespace ZorvaBuild::Util
