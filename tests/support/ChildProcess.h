// A program run as a child process with its stdout read line by line, for tests of the programs.
//
//   ChildProcess server({path, "--port", "0"});
//   std::string url = server.ReadLine();          // blocks until a line or the end of its output
//   ChildProcess player({...});
//   int code = player.Wait();                     // collects the rest of the output first
//
// stderr goes to the test's stderr unless it is read with stdout. The destructor kills a child that is still running.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    enum class Stderr { Inherit, WithStdout };

    explicit ChildProcess(const std::vector<std::string>& argv, Stderr err = Stderr::Inherit) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (err == Stderr::WithStdout) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        out_ = ::fdopen(fds[0], "r");
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
        if (out_) std::fclose(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of stdout without its line end; none at the end of the output.
    std::optional<std::string> ReadLine() {
        std::string line;
        int c;
        while ((c = std::fgetc(out_)) != EOF) {
            if (c == '\n') {
                lines_.push_back(line);
                return line;
            }
            line.push_back(static_cast<char>(c));
        }
        if (line.empty()) return std::nullopt;
        lines_.push_back(line);
        return line;
    }
    // Reads the rest of stdout, then waits for the exit; the exit code (128 + signal when killed).
    int Wait() {
        while (ReadLine()) {
        }
        if (!exited_) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return code_;
    }
    // Every line read so far.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    bool exited_ = false;
    int code_ = -1;
    std::vector<std::string> lines_;
};
