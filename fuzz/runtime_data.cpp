// The settings asset: any text parsed as JSON and read as RuntimeData; a read settings asset writes back to
// JSON that reads to the same asset.
#include "base/RuntimeData.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return 0;
    auto asset = RuntimeData::FromJson(json);
    if (!asset) std::abort();
    auto again = RuntimeData::FromJson(asset->ToJson());
    if (again->ToJson() != asset->ToJson()) std::abort();
    return 0;
}
