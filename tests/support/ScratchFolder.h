// A fresh folder under the system's temporary folder for one test, removed with everything in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Ties a directory's lifetime to an object: the constructor makes it, the destructor deletes it,
// so paths taken from it hold only while the object lives. Write and Read are static and take full
// paths, such as operator/ gives, so they also work outside the folder.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> counter{0};
        // The process id separates test processes running at once, the counter the folders within
        // one: process 4242 gets "zorva-test-4242-1", then "zorva-test-4242-2".
        path_ = std::filesystem::temp_directory_path() /
                ("zorva-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Process ids are reused, so a killed run may have left a folder of this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which would
        // end the program from a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder + "/" + name, as text.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    static void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream closes with this statement, so a following Read sees the bytes;
        // existing content is replaced.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> Read(const std::string& file) {
        // A file that cannot be opened reads as empty.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names of the folder's entries.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Not recursive, and in unspecified order.
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};
