// The launcher's own reader of the identity that BaseDefine stores: the same files in the persistent data
// folder, the same preferences and the same string cipher. Of the identity it writes only the device id.
//
// Main thread only. Its in-memory copies (device id, user id) are its own, not BaseDefine's, and once
// found they are kept for the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

class HybridDuplicate {
public:
    static constexpr int IvLength = 16;
    static constexpr int keySize = 32;
    static constexpr const char* AuthKey = "AuthKey";
    static constexpr const char* encodeUserFile = "tunnel";
    static constexpr const char* UseEncodeUserFile = "UsingTunnel";
    static constexpr const char* userFile = "uvid.bin";
    static constexpr const char* deviceFile = "dvid.bin";
    static constexpr const char* DeviceId = "DeviceId";

    // The string cipher's key text (a build setting shared with CryptoHelper_AES).
    static const std::string& keyString();

    // The string cipher: the same key, layout and failures as CryptoHelper_AES.
    static std::vector<uint8_t> ShowKey();
    static std::vector<uint8_t> GenerateIV();
    static std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& buffer);
    static std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& buffer);
    static std::string EncryptString(const std::string& unencrypted);
    static std::string DecryptString(const std::vector<uint8_t>& encrypted);
    static std::string DecryptString(const std::string& encrypted);
    static std::vector<uint8_t> EncryptStringToBytes_Aes(const std::string& plainText,
                                                         const std::vector<uint8_t>& Key,
                                                         const std::vector<uint8_t>& IV);
    static std::string EncryptByUserPassword(const std::string& unencrypted, const std::string& password);

    // The user id of "uvid.bin": none while the file has never been there, "" while it has fewer than two
    // fields, "-1" when the second field has no digit, else that field; a non-empty value is kept.
    static std::optional<std::string> GetUserId();
    // The auth key: the preference, else "tunnel" (raises the cipher's error when it does not decrypt),
    // else "" when "UsingTunnel" is "1", else the fake key of "uvid.bin", else "".
    static std::string GetAuthKey();
    // The device id: memory, "dvid.bin", the preference, the device plug-in (its failure raised), a new GUID.
    static std::string GetDeviceId();

    // The file's text ("" on any failure, silently); the encoding from a byte-order mark, else UTF-8.
    static std::string LoadFromFile(const std::string& filePath);
    // Writes the whole file through a temporary renamed over it, UTF-8 without a byte-order mark; failures
    // are swallowed silently, and the text is written again before the next identity read or save (with
    // what the identity store could not save), until it is on disk.
    static void SaveToFile(const std::string& filePath, const std::string& content);

    static void UpdateConversionValue(int value) {}
    static void RegisterAppForAdNetworkAttribution() {}

    // Forgets the in-memory copies.
    static void ResetForTests();

private:
    static std::string ExtractAuthKey(const std::string& key);
    static std::string ExtractUID(const std::string& key);
    static void SaveDeviceId();
    static std::string FilePath(const char* name);
};

} // namespace ZorvaHybrid
