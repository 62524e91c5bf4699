// hybrid-pack: the build side of the game-code package. Run without arguments for its usage.
#include "HybridPack.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace {

// Goes to stdout with exit code 0 when asked for, and to stderr with exit code 2 after a wrong
// command line.
const char* kUsage = R"(usage: hybrid-pack [--settings FILE] COMMAND ...

  pack --out DIR [--version N] [--meta FILE]... --module FILE...
        code images in load order into DIR/data (plain), DIR/manifest (the record), DIR/m and DIR/h
  patch OLD_DIR NEW_DIR
        the bsdiff patch between two packages into NEW_DIR/patch/<old HashOut> and its line in
        NEW_DIR/patch/__list
  inspect MANIFEST          a manifest file (stored or plain record) as JSON
  encrypt IN OUT            with the package cipher
  decrypt IN OUT
  md5 FILE                  the MD5 text of a file
  apply-patch OLD PATCH NEW plain old data and plain patch to the new data

--settings is the build-settings file holding the package cipher's key and IV
(default: Resources/BuildSettings.json). --help anywhere prints this.
)";

// Marks a mistake in the command line. main answers it with the usage text and exit code 2, while
// other errors give the message alone and exit code 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes all of text to stdout. A failed write (a full disk, a closed pipe) is the command's failure, as
// it is for the standard tools.
void Print(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw HybridPack::PackError(std::string("write error: ") + std::strerror(n < 0 ? errno : EIO));
        at += static_cast<size_t>(n);
    }
}

// The whole text must be one decimal number: "-3" passes, while "12x", "+5", " 7", an empty text
// and 2147483648 (one above the range) are refused.
int32_t ParseInt(const std::string& text) {
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("not a 32-bit number: " + text);
    return v;
}

int Run(std::vector<std::string> args) {
    std::string settings = "Resources/BuildSettings.json";
    bool settingsGiven = false;
    for (size_t i = 0; i < args.size();) {
        if (args[i] == "--settings") {
            if (i + 1 >= args.size()) throw UsageError("--settings needs a file");
            settings = args[i + 1];
            settingsGiven = true;
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        } else {
            ++i;
        }
    }
    if (args.empty()) throw UsageError("no command");
    const std::string command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    auto expect = [&](size_t n) {
        if (rest.size() != n) throw UsageError(command + " takes " + std::to_string(n) + " argument(s)");
    };
    auto key = [&] { return HybridPack::LoadCipherKey(settings); };

    if (command == "pack") {
        std::vector<std::string> meta, modules;
        std::optional<std::string> out;
        int32_t version = 0;
        for (size_t i = 0; i < rest.size(); i += 2) {
            if (i + 1 >= rest.size()) throw UsageError(rest[i] + " needs a value");
            const std::string& v = rest[i + 1];
            if (rest[i] == "--meta")
                meta.push_back(v);
            else if (rest[i] == "--module")
                modules.push_back(v);
            else if (rest[i] == "--out")
                out = v;
            else if (rest[i] == "--version")
                version = ParseInt(v);
            else
                throw UsageError("unknown pack option " + rest[i]);
        }
        if (!out) throw UsageError("pack needs --out DIR");
        if (modules.empty()) throw UsageError("pack needs at least one --module FILE");
        HybridPack::Pack(meta, modules, version, *out, key());
    } else if (command == "patch") {
        expect(2);
        Print(HybridPack::MakePatch(rest[0], rest[1], key()) + "\n");
    } else if (command == "inspect") {
        expect(1);
        std::optional<HybridPack::CipherKey> k;
        try {
            k = key();
        } catch (const HybridPack::PackError&) {
            if (settingsGiven) throw; // without settings only a plain record can be read
        }
        Print(HybridPack::Inspect(rest[0], k ? &*k : nullptr) + "\n");
    } else if (command == "encrypt" || command == "decrypt") {
        expect(2);
        HybridPack::CryptFile(command == "encrypt", rest[0], rest[1], key());
    } else if (command == "md5") {
        expect(1);
        Print(HybridPack::FileMd5(rest[0]) + "\n");
    } else if (command == "apply-patch") {
        expect(3);
        HybridPack::ApplyPatch(rest[0], rest[1], rest[2]);
    } else {
        throw UsageError("unknown command " + command);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HybridPack::RemoveTemporariesOnSignals();
    // A reader that went away is a write error with a message (and the temporaries removed), not an end
    // by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        for (const std::string& a : args) {
            if (a == "--help" || a == "-h") {
                Print(kUsage);
                return 0;
            }
        }
        return Run(args);
    } catch (const UsageError& e) {
        std::cerr << "hybrid-pack: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "hybrid-pack: " << e.what() << "\n";
        return 1;
    }
}
