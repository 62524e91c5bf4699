// Player preferences: texts, integers and floats by key, kept in one file in the persistent data folder.
//
// The file ("PlayerPrefs.json" in Application::persistentDataPath()) is read on first use; Save replaces
// it atomically (temporary file, flush, fsync, rename), so a crash leaves the old or the new file, never a
// mix. Every file call goes through engine::fileio. A file that does not parse counts as empty and is
// replaced by the next Save. A file whose read fails (an I/O error) is read again at each use until it
// reads, its values then taken under those set meanwhile (a key deleted meanwhile comes back), and no Save
// replaces it before. A key holds one kind of value; reading it as another kind gives the default.
// Callable from any thread.
#pragma once

#include <string>

namespace engine {

class PlayerPrefs {
public:
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the preferences to disk. A failure is written to the engine log; the values stay in memory,
    // and SaveFailed() reads true until a later Save succeeds.
    static void Save();
    // Whether the last Save failed, so that the file lacks values it was to hold.
    static bool SaveFailed();

    // The path of the preference file in the current persistent data folder.
    static std::string FilePath();
    // Forgets the values in memory without saving; the next use reads the file again.
    static void ResetForTests();
};

} // namespace engine
