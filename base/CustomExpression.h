// A signed 64-bit integer written as text in base 57 over the build's own alphabet (the engine version code).
//
// Digit value d is the alphabet's character at 56 - d; the most significant digit comes first; a negative
// value has "-" in front; 0 is ZERO(), the alphabet's last character. The alphabet is the build setting
// codeMapAlphabet; one that is not 57 characters long makes ToString and ZERO raise
// engine::InvalidOperationException.
#pragma once

#include <cstdint>
#include <string>

class CustomExpression {
public:
    static constexpr int64_t _BASE = 57;
    static constexpr int64_t _IDX = 56;
    // The alphabet.
    static const std::string& _CODEMAP();
    // One character: the alphabet's character at _IDX.
    static std::string ZERO();

    CustomExpression(int64_t v) : _v(v) {}
    // Parses signed 64-bit decimal text; text that is not one (or is out of range) raises
    // engine::FormatException.
    CustomExpression(const std::string& decimal);
    CustomExpression(const char* decimal) : CustomExpression(std::string(decimal)) {}

    int64_t value() const { return _v; }
    std::string ToString() const;

private:
    int64_t _v;
};
