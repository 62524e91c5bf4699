// Names of the packaged game-code files, and a probe whether a file is in use.
#pragma once

#include <string>

namespace ZorvaHybrid {

class HybridDefines {
public:
    static constexpr const char* DATA_NAME = "__zrvh";
    static constexpr const char* MANIFEST_NAME = "__zrvm";
    static constexpr const char* INITIAL_BUNDLE_NAME = "hybrid_initial";

    // False for a missing file; otherwise whether it cannot be opened for reading without sharing. On this
    // system that is: the path does not open for reading, is a folder, or is a file that any other
    // descriptor (of this process or another) has open, found by asking for a write lease. A lease needs
    // the caller to own the file or hold CAP_LEASE; without one only an exclusive flock held elsewhere
    // counts. Never raises, never waits.
    static bool IsFileOccupied(const std::string& filePath);
};

} // namespace ZorvaHybrid
