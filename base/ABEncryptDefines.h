// Constants of an asset-bundle encryption scheme that is switched off; for the game code.
#pragma once

#include <cstdint>

namespace ABEncrypt {

class Defines {
public:
    static constexpr bool Enabled() { return false; }
    static constexpr int32_t HEAD_LENGTH = 34;
    static inline uint64_t Offset = 0;
};

} // namespace ABEncrypt
