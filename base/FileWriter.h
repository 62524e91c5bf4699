// Writes a whole file and puts it in place of its target only once it is complete, so that a failure or a
// crash never leaves a torn file where a good one was.
//
//   FileWriter out(path);         // makes the temporary; raises when the target cannot be written
//   out.Write(bytes);             // as many times as needed (or WriteAt)
//   out.Commit();                 // flush and fsync, rename onto the target, fsync of its folder
//
// The bytes go into a temporary beside the target (".<name>.XXXXXX.tmp" in the same folder, the name
// shortened so that the temporary's never passes the system's limit), which Commit renames onto the target.
// A writer destroyed before Commit, or a Commit that fails, removes its temporary and leaves what was there.
// Sync alone flushes the temporary, for a caller that checks TempPath() (or two writers' temporaries)
// before any of them takes its place.
//
// The target is a path as a user means it: a symbolic link is followed (a relative one from its own
// folder) to the file it names, which is replaced, the link staying. An existing file's mode, and its
// owner and group where the process may give them, pass to the new file; a new file is made as
// open(..., 0666) makes one, under the umask. An existing file that the process may not write is refused
// ("Permission denied") rather than replaced, as cp refuses it; a folder is refused. A target that is
// neither a regular file nor a folder (a device, a FIFO, a terminal, a socket) is written into straight
// through, never replaced: there is no temporary, and a failure leaves what was written.
//
// Every file call goes through engine::fileio, so a test can make the disk fail. Errors raise
// engine::IOException with a message that names the target (and the folder, where it is at fault) and the
// system's reason. One writer is used by one thread at a time; writers on several threads are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class FileWriter {
public:
    explicit FileWriter(std::string target);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Appends all of `bytes` after what was written.
    void Write(std::span<const uint8_t> bytes);
    // Writes all of `bytes` at `offset` (a temporary only; a FIFO or terminal refuses it).
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Allocates room for a file of `bytes` at once, where the file system can (a package-sized file then
    // costs one allocation, not one per page); the file ends at what was written all the same.
    void Reserve(uint64_t bytes);
    // Flushes the temporary to the disk; once synced, TempPath() holds all the bytes. Commit calls it.
    void Sync();
    // Puts the file in place of the target: Sync, rename, fsync of the folder. Once only. Raises when the
    // file could not be put in place; once it is, a folder sync that fails goes to the engine log.
    void Commit();

    // The path the caller gave, as errors name it.
    const std::string& Target() const { return target_; }
    // The temporary's path: empty for a target written straight through, and once committed.
    const std::string& TempPath() const { return temp_; }

    // Removes the temporaries of this form beside `target` that no writer of this process holds: those of
    // a process that was killed. Only for files that one process writes (another's writer would lose its).
    static void RemoveStaleTemporaries(const std::string& target);
    // Removes the temporary of every writer of this process and holds every writer where it stands from
    // then on (none makes or renames a temporary again): for a process about to end by a signal.
    static void RemoveAllAndHold();

private:
    void WriteAll(const uint8_t* data, size_t size, const uint64_t* offset);
    [[noreturn]] void Fail(const std::string& what) const;

    std::string target_;
    std::string file_;   // the file the target names once its links are followed
    std::string folder_; // the folder that holds file_
    std::string temp_;
    int fd_ = -1;
    uint64_t end_ = 0; // the end of what was written
    bool reserved_ = false;
    bool synced_ = false;
    bool committed_ = false;
};
