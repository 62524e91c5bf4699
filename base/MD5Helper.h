// MD5 texts of files, texts and bytes: 32 upper-case hexadecimal digits, the system's one form of a hash.
//
// Each call hashes with its own digest state, so any thread may call at once. File2MD5 streams the file
// through the digest in large reads (through engine::fileio) and never holds it whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

class MD5Helper {
public:
    static constexpr const char* _DIGITALS = "0123456789ABCDEF";

    // An MD5 fed piece by piece, for data that is read or made in parts. Raises
    // engine::CryptographicException when MD5 is not available or fails.
    class Digest {
    public:
        Digest();
        ~Digest();
        Digest(const Digest&) = delete;
        Digest& operator=(const Digest&) = delete;
        void Update(std::span<const uint8_t> bytes);
        // The MD5 text of all the pieces; call once.
        std::string Finish();

    private:
        struct Free {
            void operator()(evp_md_ctx_st* ctx) const;
        };
        std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    };

    // The MD5 text of the whole file. A missing file raises engine::FileNotFoundException, any other open or
    // read failure engine::IOException; the file is closed in every case.
    static std::string File2MD5(const std::string& file);
    // The MD5 text of the UTF-8 bytes of input.
    static std::string String2MD5(std::string_view input);
    static std::string Bytes2MD5(std::span<const uint8_t> bytes);
    // Two upper-case hexadecimal digits per byte, high nibble first.
    static std::string Bytes2String(std::span<const uint8_t> bytes);
};
