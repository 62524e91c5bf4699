// Names of the packaged game-code files, and a probe whether a file is in use.
#pragma once

#include <string>

namespace ZorvaHybrid {

class HybridDefines {
public:
    static constexpr const char* DATA_NAME = "__zrvh";
    static constexpr const char* MANIFEST_NAME = "__zrvm";
    static constexpr const char* INITIAL_BUNDLE_NAME = "hybrid_initial";

    // False for a missing file; otherwise whether it cannot be opened for reading without sharing (on this
    // system: opened and locked exclusively, flock, without waiting). Never raises.
    static bool IsFileOccupied(const std::string& filePath);
};

} // namespace ZorvaHybrid
