// Profiling hooks for the game code; they do nothing. ProfileHelper's hooks exist only in a profiling
// build (ZORVA_PROFILING defined).
#pragma once

#include <string_view>

#ifdef ZORVA_PROFILING
class ProfileHelper {
public:
    static void Tag(std::string_view tag) {}
    static void End() {}
};
#endif

class ProfileUseCase {
public:
    explicit ProfileUseCase(std::string_view tag) {}
    static void Start(std::string_view tag) {}
    static void End() {}
};
