// Random GUIDs (version 4) as text: 32 lower-case hexadecimal digits in groups 8-4-4-4-12 joined by "-".
#pragma once

#include <string>

class Guid {
public:
    static std::string NewGuid();
};
