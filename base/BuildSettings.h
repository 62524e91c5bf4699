// Settings taken from the build: cipher keys, alphabets, default hosts, read from the package resource
// "BuildSettings" (Resources/BuildSettings.json).
//
//   {"stringCipherKey": 16 ASCII letters and digits,
//    "fakeAuthKeyAlphabet": the 26 lower-case letters and 10 digits, each once, in the build's order,
//    "codeMapAlphabet": the 57 letters and digits other than l, o, O, 0 and 1, each once, in the build's order,
//    "defaultGameServerHost": the host of the default game-server address (its port is 10812),
//    "packageCipherKey": standard Base64 of 32 bytes (44 characters),
//    "packageCipherIV": standard Base64 of 16 bytes (24 characters),
//    "senderId": the cloud-messaging sender number}
//
// Read once, on first use. A missing file or a value that does not have its form is written to the engine
// log and that value is empty (whatever needs it then fails as it would with a wrong key). Tests set
// their own values with Set. Get may be called from any thread; a returned reference stays valid for the
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class BuildSettings {
public:
    struct Values {
        std::string stringCipherKey;
        std::string fakeAuthKeyAlphabet;
        std::string codeMapAlphabet;
        std::string defaultGameServerHost;
        std::string packageCipherKey; // Base64 text
        std::string packageCipherIV;  // Base64 text
        std::string senderId;
    };

    static const BuildSettings& Get();
    // Replaces the settings for the rest of the process (values are taken as given, unchecked).
    static void Set(Values values);
    // Forgets the settings: the next Get reads the resource again.
    static void ResetForTests();
    // The settings of a JSON object as the resource holds it; each value that lacks its form is empty and
    // named in `problems`.
    static BuildSettings FromJson(const nlohmann::json& json, std::vector<std::string>* problems = nullptr);

    explicit BuildSettings(Values values);

    const std::string& StringCipherKey() const { return v_.stringCipherKey; }
    const std::string& FakeAuthKeyAlphabet() const { return v_.fakeAuthKeyAlphabet; }
    const std::string& CodeMapAlphabet() const { return v_.codeMapAlphabet; }
    const std::string& DefaultGameServerHost() const { return v_.defaultGameServerHost; }
    // The Base64 texts and their decoded bytes (none when the text is not Base64).
    const std::string& PackageCipherKey() const { return v_.packageCipherKey; }
    const std::string& PackageCipherIV() const { return v_.packageCipherIV; }
    std::optional<std::vector<uint8_t>> PackageCipherKeyBytes() const;
    std::optional<std::vector<uint8_t>> PackageCipherIVBytes() const;
    const std::string& SenderId() const { return v_.senderId; }
    const Values& values() const { return v_; }

    // The resource name: "BuildSettings".
    static constexpr const char* ResourceName = "BuildSettings";

private:
    Values v_;
};
