// The build side of the game-code package: packing code images into the plain data, the manifest record
// and the encrypted files "m" and "h"; making a patch between two packages with the bsdiff tool and its
// patch-list line; and the single steps (inspect, encrypt, decrypt, md5, apply-patch).
// Every operation raises PackError with a message for the user on bad input or a failed step, naming the
// file. Inputs must be files ("X is a directory" otherwise). Outputs go through FileWriter
// (base/FileWriter.h), which treats a path as the user's: a link is followed, a regular file is replaced
// as a whole once complete with its mode and owner kept, a file the user may not write is refused, a
// device, FIFO or terminal is written straight through, a folder is refused. No folder or file the tool
// did not make is ever removed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace HybridPack {

struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The package cipher's key and IV from a build-settings file (Resources/BuildSettings.json).
struct CipherKey {
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
};
CipherKey LoadCipherKey(const std::string& settingsPath);

std::vector<uint8_t> ReadFile(const std::string& path);
// Replaces path as a whole once all bytes are written.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes into outDir: "data" (the plain data: the metadata images, then the code modules, end to end),
// "manifest" (the record as MS-NRBF), "m" and "h" (both encrypted with the package cipher).
void Pack(const std::vector<std::string>& metaImages, const std::vector<std::string>& modules,
          int32_t version, const std::string& outDir, const CipherKey& key);

// From the packages (folders holding "m" and "h") oldDir and newDir: writes newDir/patch/<old HashOut>, the
// encrypted bsdiff patch from the old plain data to the new, and puts its line into newDir/patch/__list
// (replacing an earlier line for the same old version). Returns the line.
std::string MakePatch(const std::string& oldDir, const std::string& newDir, const CipherKey& key);

// The manifest of a manifest file (encrypted as stored, or the plain record) as JSON text.
std::string Inspect(const std::string& manifestPath, const CipherKey* key);

std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, const CipherKey& key);
// path names the bytes' file in the error.
std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& cipher, const CipherKey& key,
                             const std::string& path);
// Encrypts or decrypts one file into another, streamed (the package never has to fit in memory twice).
void CryptFile(bool encrypt, const std::string& inPath, const std::string& outPath, const CipherKey& key);

// The MD5 text of a file.
std::string FileMd5(const std::string& path);

// From here on SIGINT and SIGTERM remove the temporaries the operations have made (and stop the bsdiff
// tool) before the process ends by the signal. Call first, before any thread is started.
void RemoveTemporariesOnSignals();

// Plain old data + plain patch -> new data, streaming. Both must be seekable files (not a pipe, FIFO or
// terminal).
void ApplyPatch(const std::string& oldPath, const std::string& patchPath, const std::string& newPath);

} // namespace HybridPack
