// Text of received or stored bytes: UTF-8 unless a byte-order mark says UTF-16 (the mark is dropped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZorvaHybrid::HttpText {

std::string Decode(const std::vector<uint8_t>& bytes);

} // namespace ZorvaHybrid::HttpText
