// The text tables: any text read as rows of texts through JsonHelper.GetJsonArrays, which never raises.
#include "base/JsonHelper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)JsonHelper::GetJsonArrays<std::string>(text);
    } catch (...) {
        std::abort(); // failures are an empty list, never an error
    }
    return 0;
}
