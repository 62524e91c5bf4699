// Has the packaged-bundle reader plug-in (com.zorvagames.Reader) write a packaged bundle to
// LocalResPath + name + "@@", and deletes that file when released.
//
// The plug-in's class handle is opened once (with its Open(activity) call) and kept for the process.
// Main thread only.
#pragma once

#include <optional>
#include <string>

class BytesLoader {
public:
    static constexpr const char* ReaderClass = "com.zorvagames.Reader";
    // The engine's Java player class and its static method giving the current activity.
    static constexpr const char* PlayerClass = "engine.Player";
    static constexpr const char* CurrentActivityMethod = "currentActivity";

    // Prepares the plug-in (a failure there raises engine::JavaException), then, for a path, asks it to read
    // the file name of path out. A failed read leaves no output file.
    explicit BytesLoader(std::optional<std::string> path);
    ~BytesLoader();
    BytesLoader(const BytesLoader&) = delete;
    BytesLoader& operator=(const BytesLoader&) = delete;

    // The written file, or none.
    const std::optional<std::string>& outFile() const { return outFile_; }
    // Deletes the output file once; a second call does nothing.
    void Dispose();

    // Forgets the plug-in handle (the next loader opens it again).
    static void ResetForTests();

private:
    static void Initiate();
    std::optional<std::string> outFile_;
    bool disposed_ = false;
};
