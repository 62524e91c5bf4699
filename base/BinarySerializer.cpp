/*
 * Moves whole files to and from byte vectors through FileStream, turning every exception into an
 * empty result or false.
 */
#include "base/BinarySerializer.h"

#include <fstream>

namespace ChangeList::Nrbf {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    try {
        FileStream file(path, FileStream::Mode::Read);
        std::vector<uint8_t> bytes;
        uint8_t buffer[1 << 16];
        while (size_t n = file.Read(buffer, sizeof buffer))
            bytes.insert(bytes.end(), buffer, buffer + n);
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    try {
        FileStream file(path, FileStream::Mode::Create);
        file.Write(bytes.data(), bytes.size());
        // Buffered bytes may reach the file only here; leaving that to the destructor would hide a
        // failed flush and still return true.
        file.Close();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ChangeList::Nrbf
