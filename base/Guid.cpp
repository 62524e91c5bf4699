#include "base/Guid.h"

#include "engine/core/Errors.h"

#include <openssl/rand.h>

std::string Guid::NewGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw engine::CryptographicException("no random bytes");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xF];
    }
    return out;
}
