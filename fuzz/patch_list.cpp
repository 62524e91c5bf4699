// The patch list of the update: any text searched for the line of a fixed local version. A chosen patch
// has a hash taken from the text and a length that a line of the text spells in decimal.
#include "launcher/HybridPatchList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    static const std::string kHash = "0123456789ABCDEF0123456789ABCDEF";
    for (int32_t length : {0, 1234, -1}) {
        auto choice = ZorvaHybrid::HybridPatchList::Pick(content, kHash, length);
        if (choice.hashOut && content.find(*choice.hashOut) == std::string::npos) std::abort();
        if (!choice.hashOut && choice.length != -1) std::abort();
    }
    return 0;
}
