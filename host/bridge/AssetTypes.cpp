/*
 * Builds the error text for a failed AssetCast, with both type names demangled where possible.
 */
#include "host/bridge/AssetTypes.h"

#include <cxxabi.h>

#include <cstdlib>

namespace asset_detail {

std::string TypeName(AssetType type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    // __cxa_demangle allocates with malloc, so the buffer is freed here; free also accepts the
    // null of a failure.
    std::free(readable);
    return name;
}

void ThrowCast(AssetType from, AssetType to) {
    throw engine::InvalidCastException("Unable to cast object of type '" + TypeName(from) + "' to type '" +
                                       TypeName(to) + "'.");
}

} // namespace asset_detail
