/*
 * Copies and reads files with an MD5 check, repeating the whole operation when it throws or the
 * sums differ. SafeCopyFile and SafeReadBytes hand their work to Retry as a lambda that signals a
 * mismatch by throwing, so I/O errors and differing sums take the same path. File hashes go
 * through FileMD5, which prefers the replaceable function both operations share.
 */
#include "base/Util.h"

#include "base/CompositeFormat.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"

#include <exception>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace ZorvaBuild::Util {
namespace {

std::vector<uint8_t> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw engine::FileNotFoundException("Could not find file '" + file + "'.");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw engine::IOException("Could not read '" + file + "'.");
    return bytes;
}

std::function<std::string(const std::string&)>& FileMD5Override() {
    static std::function<std::string(const std::string&)> md5;
    return md5;
}

std::string FileMD5(const std::string& file) {
    const auto& md5 = FileMD5Override();
    return md5 ? md5(file) : MD5Helper::File2MD5(file);
}

// Runs `attempt` until it succeeds, at most maxRetryCount + 2 times with no pause; raises the last failure.
// The count is 64-bit: int's largest maxRetryCount has a count too.
template <class F>
auto Retry(int maxRetryCount, F attempt) {
    // 3 gives 5 attempts; -2 still gives 1, so last is set whenever the loop runs out.
    const int64_t attempts = std::max<int64_t>(1, int64_t{maxRetryCount} + 2);
    std::exception_ptr last;
    for (int64_t i = 0; i < attempts; ++i) {
        try {
            return attempt();
        } catch (const fs::filesystem_error& e) {
            // Converted so callers see the engine's exception type; other failures keep the type
            // they were thrown with.
            last = std::make_exception_ptr(engine::IOException(e.what()));
        } catch (...) {
            last = std::current_exception();
        }
    }
    std::rethrow_exception(last);
}

} // namespace

void SetFileMD5ForTests(std::function<std::string(const std::string& file)> md5) {
    FileMD5Override() = std::move(md5);
}

void SafeCopyFile(const std::string& f1, const std::string& f2, int maxRetryCount) {
    Retry(maxRetryCount, [&] {
        // Overwriting also matters on a retry, when f2 may be left from the earlier attempt.
        fs::copy_file(f1, f2, fs::copy_options::overwrite_existing);
        std::string a = FileMD5(f1);
        std::string b = FileMD5(f2);
        if (a != b)
            throw engine::IOException(CompositeFormat("Failed to copy file {0} to {1}, md5: {2} vs {3}", {f1, f2, a, b}));
    });
}

std::vector<uint8_t> SafeReadBytes(const std::string& file, int maxRetryCount) {
    return Retry(maxRetryCount, [&] {
        std::vector<uint8_t> bytes = ReadAll(file);
        // Hashes the file in a separate pass from the read above. A test override must return the
        // text form of Bytes2MD5, or the comparison fails on each attempt.
        std::string a = FileMD5(file);
        std::string b = MD5Helper::Bytes2MD5(bytes);
        if (a != b)
            throw engine::IOException(CompositeFormat("Failed to read bytes from {0}, md5: {1} vs {2}", {file, a, b}));
        return bytes;
    });
}

} // namespace ZorvaBuild::Util
