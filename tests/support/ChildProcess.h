// A program run as a child process with its stdout read line by line, for tests of the programs.
//
//   ChildProcess server({path, "--port", "0"});
//   std::string url = server.ReadLine();          // blocks until a line or the end of its output
//   ChildProcess player({...});
//   auto line = player.ReadLine(std::chrono::seconds(5));   // none after 5 s without a line
//   player.Kill(SIGKILL);                          // at any line
//   int code = player.Wait();                     // collects the rest of the output first
//
// stderr goes to the test's stderr unless it is read with stdout. The destructor kills a child that is still
// running.
//
//   int code = ChildProcess::RunForked([] { return ::setuid(65534) == 0 ? 0 : 1; });   // a forked copy of
//   this test
//
//   int status;
//   bool ended = ChildProcess::WaitForExit(pid, std::chrono::minutes(1), status);   // any child's pid
//
// RunForked runs `body` in a forked child and gives its exit code (128 + signal when killed). Only the
// calling thread lives on in the child, so `body` keeps to system calls and the code under test; the child
// ends with _exit (an exception leaving `body` gives 125), so none of the parent's clean-up runs twice.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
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
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        fd_ = fds[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
        if (fd_ >= 0) ::close(fd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of stdout without its line end; none at the end of the output.
    std::optional<std::string> ReadLine() { return ReadLineUntil(std::nullopt); }
    // The same, or none when no line came within `limit`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        return ReadLineUntil(std::chrono::steady_clock::now() + limit);
    }
    // Reads the rest of stdout, then waits for the exit; the exit code (128 + signal when killed).
    int Wait() {
        while (ReadLine()) {
        }
        Reap();
        return code_;
    }
    // Reads stdout to its end for at most `limit`, then kills the child if it still runs; the exit code.
    int Wait(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (ReadLineUntil(until)) {
        }
        Kill(SIGKILL);
        return code_;
    }
    // Sends `signal` to a child still running and waits for its exit (the rest of its output stays unread).
    void Kill(int signal) {
        if (exited_) return;
        ::kill(pid_, signal);
        Reap();
    }
    // Every line read so far.
    const std::vector<std::string>& Lines() const { return lines_; }

    // Waits for the child `pid` to end and collects its status, for at most `limit`; false when it still
    // runs. The wait is for the event itself (the process's descriptor becomes readable when it ends).
    static bool WaitForExit(pid_t pid, std::chrono::milliseconds limit, int& status) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            int ready;
            while ((ready = ::poll(&p, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
            }
            ::close(fd);
            if (ready == 0) return false;
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }

    static int RunForked(const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            int code = 125;
            try {
                code = body();
            } catch (...) {
            }
            ::_exit(code);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::optional<std::string> ReadLineUntil(std::optional<std::chrono::steady_clock::time_point> until) {
        for (;;) {
            if (auto at = buffer_.find('\n'); at != std::string::npos) {
                lines_.push_back(buffer_.substr(0, at));
                buffer_.erase(0, at + 1);
                return lines_.back();
            }
            if (atEnd_) {
                if (buffer_.empty()) return std::nullopt;
                lines_.push_back(std::move(buffer_));
                buffer_.clear();
                return lines_.back();
            }
            int timeout = -1;
            if (until) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      *until - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) return std::nullopt;
                timeout = static_cast<int>(left);
            }
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, timeout);
            if (ready < 0 && errno != EINTR) atEnd_ = true;
            if (ready <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                atEnd_ = true;
            else
                buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    void Reap() {
        if (exited_) return;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    int code_ = -1;
    bool atEnd_ = false;
    std::string buffer_;
    std::vector<std::string> lines_;
};
