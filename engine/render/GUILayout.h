// The immediate-mode debug GUI of the stand-in: labels are recorded in order for tests to read; nothing
// is shown. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace engine::render {

class GUILayout {
public:
    static void Label(const std::string& text);
    static const std::vector<std::string>& labels();
    static void ResetForTests();
};

} // namespace engine::render
