/*
 * Writes, copies and compares byte data, and parses and compares dotted version texts. Failures
 * surface differently: SaveByteArray throws, CopyFile logs and returns a code, and the version
 * methods give an empty or false result. GetVersionSegments splits the text and has ParseInt32
 * check each piece; IsVersion and IsLargerOrEqual build on its result.
 */
#include "base/Utils.h"

#include "base/Logger.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace ZorvaHot {
namespace {

// A 32-bit decimal integer with blanks around it and one leading sign allowed, as the platform parses one.
std::optional<int32_t> ParseInt32(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a plus.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // Stops a second sign, as in "+-5", which from_chars would otherwise read as -5.
    if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
    // 64 bits, so that "-2147483648" can be held as 2147483648 before it is negated.
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

} // namespace

void Utils::SaveByteArray(const std::vector<uint8_t>& binData, const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw engine::IOException("Could not open '" + fileName + "' for writing: " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(binData.data()), static_cast<std::streamsize>(binData.size()));
    // Closing flushes the buffer, so a write that fails late shows in the check below.
    out.close();
    if (!out) throw engine::IOException("Could not write '" + fileName + "'.");
}

int Utils::CopyFile(const std::string& filePath, const std::string& filePath2) {
    try {
        fs::copy_file(filePath, filePath2, fs::copy_options::overwrite_existing);
        return 1;
    } catch (const std::exception& e) {
        Logger::Log(e.what());
        return -12;
    }
}

std::optional<std::vector<int32_t>> Utils::GetVersionSegments(const std::string& versionStr) {
    if (versionStr.empty()) return std::nullopt;
    std::vector<int32_t> out;
    size_t start = 0;
    for (;;) {
        size_t dot = versionStr.find('.', start);
        // For "1.20" the pieces are "1" and "20". A trailing or doubled dot yields an empty piece,
        // which ParseInt32 rejects, so "1." is no version.
        auto v = ParseInt32(std::string_view(versionStr).substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (dot == std::string::npos) return out;
        start = dot + 1;
    }
}

bool Utils::IsVersion(const std::string& versionStr) { return GetVersionSegments(versionStr).has_value(); }

bool Utils::IsLargerOrEqual(const std::string& versionStr1, const std::string& versionStr2) {
    auto s1 = GetVersionSegments(versionStr1);
    auto s2 = GetVersionSegments(versionStr2);
    if (!s1 || !s2) {
        Logger::LogException(engine::FormatException("Input string was not in a correct format."));
        return false;
    }
    // Extra segments are ignored: "1.2" and "1.2.5" count as equal, giving true in both orders.
    size_t n = std::min(s1->size(), s2->size());
    for (size_t i = 0; i < n; ++i) {
        // The first differing number decides, so "1.10" is above "1.9".
        if ((*s1)[i] > (*s2)[i]) return true;
        if ((*s1)[i] < (*s2)[i]) return false;
    }
    return true;
}

// The size test comes first because memcmp reads that many bytes from both; the empty test keeps
// null data pointers away from it.
bool Utils::IsSame(const std::vector<uint8_t>& oldData, const std::vector<uint8_t>& newData) {
    return oldData.size() == newData.size() &&
           (oldData.empty() || std::memcmp(oldData.data(), newData.data(), oldData.size()) == 0);
}

} // namespace ZorvaHot
