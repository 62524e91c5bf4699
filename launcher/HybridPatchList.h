// The patch list of the CDN ("patch/__list"): plain UTF-8 lines of fields joined by "@-@":
// old HashOut, old LengthOut, patch MD5, patch length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ZorvaHybrid {

class HybridPatchList {
public:
    struct Choice {
        std::optional<std::string> hashOut; // the patch's MD5; none when no line applies
        int32_t length = -1;                // the patch's length; 0 or less means no patch
    };

    // The first line that begins with the local HashOut and LengthOut decides; a line too short or with a
    // length that is no decimal 32-bit number gives none. Any text is safe input.
    static Choice Pick(const std::string& content, const std::string& localHashOut, int32_t localLengthOut);
};

} // namespace ZorvaHybrid
