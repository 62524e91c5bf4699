// The test code modules built from tests/engine/runtime/modules: distinct shared objects of one file name,
// each of which logs "module mark: <mark>" when its entry runs.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

inline const std::vector<std::string>& MarkModuleNames() {
    static const std::vector<std::string> names = {"alpha", "beta", "gamma"};
    return names;
}

inline std::vector<uint8_t> MarkModuleBytes(const std::string& mark) {
    const std::string path = std::string(ZORVA_BINARY_DIR) + "/tests/mark_modules/" + mark + "/mark_module.so";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing test module " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The marks in the order they were logged.
template <class Capture>
std::vector<std::string> LoggedMarks(const Capture& capture) {
    std::vector<std::string> marks;
    const std::string prefix = "module mark: ";
    for (const auto& e : capture.Entries())
        if (e.text.starts_with(prefix)) marks.push_back(e.text.substr(prefix.size()));
    return marks;
}
