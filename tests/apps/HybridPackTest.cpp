// Runs the hybrid-pack program as the build does and checks what it writes.
#include "base/AesCbc.h"
#include "base/Base64.h"
#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The tests start the built program as a separate process, so they judge it by its exit code, its
// two output streams and the files it leaves.
const std::string kTool = std::string(ZORVA_BINARY_DIR) + "/apps/hybrid-pack/hybrid-pack";

// What one run left behind. The code is the exit status, or -1 when the process did not exit
// normally, for example after a signal, so a crash cannot pass for an expected 0, 1 or 2.
struct Result {
    int code;
    std::string out;
    std::string err;
};

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives empty bytes,
// not an error.
Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fs::path& p) {
    Bytes b = Read(p);
    return std::string(b.begin(), b.end());
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the bytes are written out before a later Run starts the tool.
void Write(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The C++ standard fixes the sequence of mt19937, so a size and seed give the same bytes on every
// platform. Images packed together get different seeds, so that swapped images would show.
Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// The shell's command -v ends with 0 when it finds bsdiff. Tests that need a real patch ask this
// first and leave that part out on machines without the tool.
bool HaveBsdiff() {
    return std::system("command -v bsdiff >/dev/null 2>&1") == 0;
}

// Whether `fd` becomes readable (data or its end) within `limit`.
bool Readable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

// Sets an environment variable for its lifetime (the tool inherits the test's environment).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

constexpr uid_t kNobody = 65534;

// The tool's standard descriptors: each given one replaces the default (stdin the test's, stdout and
// stderr files that Result reads); `extra` becomes descriptor 3, for a handshake with a fake bsdiff tool.
struct Io {
    int in = -1;
    int out = -1;
    int extra = -1;
};

class HybridPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 32 bytes make an AES-256 key, and CBC needs an IV of one 16-byte block. Fixed seeds keep
        // the cipher text the same from run to run.
        key_ = Random(32, 1);
        iv_ = Random(16, 2);
        // JSON cannot hold raw bytes, hence the Base64. Run hands this file to the tool, while the
        // tests decrypt with key_ and iv_ directly, so both sides work with the same pair.
        std::ofstream(dir_ / "settings.json") << nlohmann::json{
            {"packageCipherKey", Base64::Encode(key_)},
            {"packageCipherIV", Base64::Encode(iv_)}}.dump();
    }

    std::vector<std::string> CommandLine(const std::vector<std::string>& args, bool withSettings) const {
        std::vector<std::string> all = {kTool};
        if (withSettings) all.insert(all.end(), {"--settings", (dir_ / "settings.json").string()});
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // Starts the tool.
    pid_t Start(std::vector<std::string> args, bool withSettings = true, Io io = {}) {
        std::vector<std::string> all = CommandLine(args, withSettings);
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        if (io.in >= 0) posix_spawn_file_actions_adddup2(&actions, io.in, 0);
        if (io.out >= 0)
            posix_spawn_file_actions_adddup2(&actions, io.out, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (io.extra >= 0) posix_spawn_file_actions_adddup2(&actions, io.extra, 3);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0) << kTool;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // A tool that hangs is killed after a minute, and fails the test rather than hold it.
    Result Wait(pid_t pid) {
        int status = -1;
        if (!ChildProcess::WaitForExit(pid, std::chrono::minutes(1), status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the tool hung";
        }
        return Outcome(status);
    }

    Result Outcome(int status) const {
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir_ / "stdout"),
                ReadText(dir_ / "stderr")};
    }

    Result Run(std::vector<std::string> args, bool withSettings = true, Io io = {}) {
        return Wait(Start(std::move(args), withSettings, io));
    }

    // Runs the tool as an ordinary user, who is refused what the files' bits refuse: as nobody, in a forked
    // child that gives up root, when the test runs as root. What the tool reads must be open to that user.
    Result RunAsOrdinaryUser(const std::vector<std::string>& args) {
        if (geteuid() != 0) return Run(args);
        const std::vector<std::string> all = CommandLine(args, true);
        const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        const int code = ChildProcess::RunForked([&] {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) return 126;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 126;
            std::vector<char*> argv;
            for (const auto& a : all)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 127;
        });
        return {code, ReadText(dir_ / "stdout"), ReadText(dir_ / "stderr")};
    }

    // Names in dir_ of the outputs' temporaries (".<name>.XXXXXX.tmp") and the patch step's folders.
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if ((name.starts_with(".") && name.ends_with(".tmp")) || name.starts_with("hybrid-pack-"))
                found.push_back(name);
        }
        return found;
    }

    // Packs the images (name, bytes) into dir_/name.
    void Pack(const std::string& name, const std::vector<Bytes>& meta, const std::vector<Bytes>& modules,
              int version) {
        std::vector<std::string> args = {"pack", "--out", (dir_ / name).string(), "--version",
                                         std::to_string(version)};
        for (size_t i = 0; i < meta.size(); ++i) {
            // The pack's name is part of the file name, so packing "v1" and "v2" in one test keeps
            // their images apart.
            fs::path p = dir_ / (name + "-meta" + std::to_string(i));
            Write(p, meta[i]);
            args.insert(args.end(), {"--meta", p.string()});
        }
        // The modules are passed in the order of the vector, which is the order the inspect test
        // expects in DataItems.
        for (size_t i = 0; i < modules.size(); ++i) {
            fs::path p = dir_ / (name + "-module" + std::to_string(i));
            Write(p, modules[i]);
            args.insert(args.end(), {"--module", p.string()});
        }
        // The ASSERT below needs a function that returns void, so Pack reports a failure through
        // GoogleTest and not by a result.
        Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
    }

    // Members are initialised in the order of declaration, and dir_ refers to the path held by
    // scratch_, so scratch_ must stay in front of it.
    ScratchFolder scratch_;
    const fs::path& dir_ = scratch_.Path();
    Bytes key_, iv_;
};

} // namespace

TEST_F(HybridPackTest, PackThenInspectShowsWhatWasPacked) {
    // The sizes add up to 47107 bytes: 100 + 2000 of metadata and 5000 + 7 + 40000 of modules. The
    // 7-byte image makes the next one start at an offset that is no multiple of 4 or 16.
    std::vector<Bytes> meta = {Random(100, 3), Random(2000, 4)};
    std::vector<Bytes> modules = {Random(5000, 5), Random(7, 6), Random(40000, 7)};
    Pack("v1", meta, modules, 12);

    Bytes plain = Read(dir_ / "v1" / "data");
    // "data" holds the plain images and "h" the same bytes encrypted. The manifest records length
    // and MD5 of both: the In fields for the plain side, the Out fields for the encrypted one.
    Bytes h = Read(dir_ / "v1" / "h");
    Result r = Run({"inspect", (dir_ / "v1" / "m").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["LengthIn"], plain.size());
    EXPECT_EQ(j["HashIn"], MD5Helper::Bytes2MD5(plain));
    EXPECT_EQ(j["LengthOut"], h.size());
    EXPECT_EQ(j["HashOut"], MD5Helper::Bytes2MD5(h));
    EXPECT_EQ(j["Version"], 12);
    // The images lie end to end in load order: metadata first, then the modules.
    int32_t at = 0;
    // The offset carries over from the first list to the second. The expected starts are 0 and 100
    // for the metadata, then 2100, 7100 and 7107 for the modules.
    for (auto [list, images] : {std::pair{"MetaItems", &meta}, std::pair{"DataItems", &modules}}) {
        ASSERT_EQ(j[list].size(), images->size());
        for (size_t i = 0; i < images->size(); ++i) {
            EXPECT_EQ(j[list][i]["Start"], at);
            EXPECT_EQ(j[list][i]["Length"], (*images)[i].size());
            EXPECT_TRUE(Bytes(plain.begin() + at, plain.begin() + at + (*images)[i].size()) == (*images)[i]);
            at += static_cast<int32_t>((*images)[i].size());
        }
    }
    // After the last image the offset is 47107, so "data" holds nothing but the images.
    EXPECT_EQ(at, static_cast<int32_t>(plain.size()));

    // "m" is the plain record under the package cipher; the launcher's reader takes it.
    Bytes m = AesCbc::Decrypt(key_, iv_, Read(dir_ / "v1" / "m"));
    EXPECT_TRUE(m == Read(dir_ / "v1" / "manifest"));
    auto record = ChangeList::BinarySerializer::ConvertFromBytes<ZorvaHybrid::HybridManifest>(m);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->HashOut(), MD5Helper::Bytes2MD5(h));
    // The plain manifest can be inspected without a key and gives the same JSON as the encrypted
    // "m".
    EXPECT_EQ(Run({"inspect", (dir_ / "v1" / "manifest").string()}, /*withSettings=*/false).out, r.out);

    // decrypt of "h" has the MD5 that HashIn records.
    ASSERT_EQ(Run({"decrypt", (dir_ / "v1" / "h").string(), (dir_ / "h.plain").string()}).code, 0);
    Result md5 = Run({"md5", (dir_ / "h.plain").string()});
    EXPECT_EQ(md5.out, j["HashIn"].get<std::string>() + "\n");
    // Encrypting the plain data again gives "h" byte for byte, which holds because the output
    // depends on nothing but the key, the IV and the input.
    ASSERT_EQ(Run({"encrypt", (dir_ / "h.plain").string(), (dir_ / "h.again").string()}).code, 0);
    EXPECT_TRUE(Read(dir_ / "h.again") == h);
}

// Follows a patch from the packed folders to the rebuilt data: patch writes it encrypted under the
// new version's folder, decrypt recovers the raw patch, and apply-patch turns the old "data" into
// the new one.
TEST_F(HybridPackTest, PatchThenApplyPatchReproducesTheNewData) {
    if (!HaveBsdiff()) GTEST_SKIP() << "the bsdiff tool is not installed";
    Bytes module = Random(30000, 8);
    Pack("v1", {Random(500, 9)}, {module}, 1);
    // The inserted bytes move everything behind them by 77, so the module grows to 30077 bytes.
    // The byte flipped next, at 20000, stood at 19923 in the old module.
    module.insert(module.begin() + 1234, 77, 0x5A);
    module[20000] ^= 0xFF;
    Pack("v2", {Random(500, 9)}, {module, Random(900, 10)}, 2);

    Result r = Run({"patch", (dir_ / "v1").string(), (dir_ / "v2").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    auto oldJson = nlohmann::json::parse(Run({"inspect", (dir_ / "v1" / "m").string()}).out);
    std::string oldHash = oldJson["HashOut"];
    // The patch is named after the old version's HashOut, the MD5 of its encrypted "h" and not of
    // its plain data.
    fs::path patch = dir_ / "v2" / "patch" / oldHash;
    Bytes served = Read(patch);
    // The line holds the old hash, the old encrypted length, then MD5 and size of the patch file
    // as it lies on disk, still encrypted.
    std::string line = oldHash + "@-@" + std::to_string(oldJson["LengthOut"].get<int>()) + "@-@" +
                       MD5Helper::Bytes2MD5(served) + "@-@" + std::to_string(served.size());
    EXPECT_EQ(r.out, line + "\n");
    EXPECT_EQ(ReadText(dir_ / "v2" / "patch" / "__list"), line + "\n");
    // Made again: the list keeps one line for the old version.
    ASSERT_EQ(Run({"patch", (dir_ / "v1").string(), (dir_ / "v2").string()}).code, 0);
    EXPECT_EQ(ReadText(dir_ / "v2" / "patch" / "__list"), line + "\n");

    ASSERT_EQ(Run({"decrypt", patch.string(), (dir_ / "raw.patch").string()}).code, 0);
    // apply-patch works on plain data and a raw patch, so it needs no settings.
    Result a = Run({"apply-patch", (dir_ / "v1" / "data").string(), (dir_ / "raw.patch").string(),
                    (dir_ / "new.bin").string()},
                   /*withSettings=*/false);
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_TRUE(Read(dir_ / "new.bin") == Read(dir_ / "v2" / "data"));
}

TEST_F(HybridPackTest, BadInputExitsNonZeroWithAMessage) {
    Pack("v1", {}, {Random(100, 11)}, 1);
    // Code 2 stands for a wrong command line, code 1 for a command that was understood but failed
    // on its input or settings.
    struct Case {
        std::vector<std::string> args;
        bool withSettings;
        int code;
        std::string message;
    };
    const std::string missing = (dir_ / "missing").string();
    // "data" is 100 bytes here, which is no whole number of 16-byte blocks, so it cannot be cipher
    // text. As a patch it fails because it lacks the patch header.
    const Case cases[] = {
        {{}, false, 2, "usage"},
        {{"frobnicate"}, true, 2, "unknown command frobnicate"},
        {{"pack", "--out", (dir_ / "x").string()}, true, 2, "--module"},
        {{"pack", "--out", (dir_ / "x").string(), "--module", missing}, true, 1, "cannot read"},
        {{"md5", missing}, true, 1, "cannot read"},
        {{"decrypt", (dir_ / "v1" / "data").string(), (dir_ / "x").string()}, true, 1, "decryption failed"},
        {{"inspect", (dir_ / "v1" / "data").string()}, true, 1, "decryption failed"},
        {{"inspect", (dir_ / "v1" / "m").string()}, false, 1, "no build settings"},
        {{"encrypt", (dir_ / "v1" / "data").string(), (dir_ / "x").string(), "--settings", missing},
         false,
         1,
         "cannot read the build settings"},
        {{"apply-patch", (dir_ / "v1" / "data").string(), (dir_ / "v1" / "data").string(),
          (dir_ / "x").string()},
         false,
         1,
         "Corrupt patch."},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args, c.withSettings);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Several cases name "x" as their output, so one check after the loop covers them all.
    EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// apply-patch writes beside its output and renames when done: a failure leaves what was there, and
// nothing the tool did not make is removed.
TEST_F(HybridPackTest, ApplyPatchLeavesTheOutputAsItWasWhenItFails) {
    Pack("v1", {}, {Random(100, 12)}, 1);
    const std::string old = (dir_ / "v1" / "data").string(), missing = (dir_ / "missing").string();
    const Bytes kept = Random(50, 13);
    Write(dir_ / "kept", kept);
    Write(dir_ / "cut.patch", Bytes{'B', 'S', 'D', 'I', 'F', 'F', '4', '0', 1});
    fs::create_directory(dir_ / "folder");
    Write(dir_ / "folder" / "inside", kept);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"missing old data", {missing, old, (dir_ / "kept").string()}, "cannot read " + missing},
        {"missing patch", {old, missing, (dir_ / "kept").string()}, "cannot read " + missing},
        {"patch cut short",
         {old, (dir_ / "cut.patch").string(), (dir_ / "kept").string()},
         "cannot apply the patch " + (dir_ / "cut.patch").string() + " to " + old + ": the patch ends"},
        {"corrupt patch", {old, old, (dir_ / "kept").string()}, "Corrupt patch."},
        {"a folder as output",
         {old, old, (dir_ / "folder").string()},
         (dir_ / "folder").string() + " is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"apply-patch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args, /*withSettings=*/false);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(Read(dir_ / "kept") == kept);
        EXPECT_TRUE(Read(dir_ / "folder" / "inside") == kept);
    }

    // The bytes reach the output only through the rename: an existing output is replaced whole.
    if (HaveBsdiff()) {
        Bytes neu = Random(120, 14);
        Write(dir_ / "new", neu);
        ASSERT_EQ(std::system(
                      ("bsdiff " + old + " " + (dir_ / "new").string() + " " + (dir_ / "good.patch").string())
                          .c_str()),
                  0);
        Result r = Run({"apply-patch", old, (dir_ / "good.patch").string(), (dir_ / "kept").string()}, false);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Read(dir_ / "kept") == neu);
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// Every input is a file: a folder is refused before anything is read or written, with a message that
// names it once. An empty file has no final block to decrypt.
TEST_F(HybridPackTest, FoldersAndEmptyCipherTextAreRefused) {
    Pack("v1", {}, {Random(100, 15)}, 1);
    fs::create_directory(dir_ / "adir");
    fs::create_directory(dir_ / "pdir");
    // patch is given the folder "pdir" but reads "m" inside it, so the message must name that
    // inner path and not the argument.
    fs::create_directory(dir_ / "pdir" / "m");
    Write(dir_ / "empty", {});
    const std::string adir = (dir_ / "adir").string(), data = (dir_ / "v1" / "data").string();
    const std::string out = (dir_ / "out").string();
    struct Case {
        std::vector<std::string> args;
        std::string named; // the file the message must name, once
        std::string message;
    };
    // Run puts the valid settings file first, so the case with its own --settings also shows that
    // the later one counts.
    const Case cases[] = {
        {{"inspect", adir}, adir, adir + " is a directory"},
        {{"pack", "--out", out, "--module", adir}, adir, adir + " is a directory"},
        {{"pack", "--out", out, "--meta", adir, "--module", data}, adir, adir + " is a directory"},
        {{"encrypt", adir, out}, adir, adir + " is a directory"},
        {{"decrypt", adir, out}, adir, adir + " is a directory"},
        {{"md5", adir}, adir, adir + " is a directory"},
        {{"apply-patch", adir, data, out}, adir, adir + " is a directory"},
        {{"apply-patch", data, adir, out}, adir, adir + " is a directory"},
        {{"patch", (dir_ / "pdir").string(), (dir_ / "v1").string()},
         (dir_ / "pdir" / "m").string(),
         (dir_ / "pdir" / "m").string() + " is a directory"},
        {{"--settings", adir, "encrypt", data, out}, adir, adir + " is a directory"},
        {{"decrypt", (dir_ / "empty").string(), out},
         (dir_ / "empty").string(),
         "decryption failed: " + (dir_ / "empty").string() + " is empty (no final block)"},
        {{"md5", (dir_ / "missing").string()},
         (dir_ / "missing").string(),
         "cannot read " + (dir_ / "missing").string() + ": No such file or directory"},
        {{"decrypt", data, out}, data, "decryption failed: " + data + " is not data of this package cipher"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Result r = Run(c.args);
        EXPECT_EQ(r.code, 1); // a refusal, not a crash
        // The whole of stderr is compared, so an extra line or a second message fails too.
        EXPECT_EQ(r.err, "hybrid-pack: " + c.message + "\n");
        // The first and the last place of the name are the same exactly when it occurs once.
        EXPECT_EQ(r.err.find(c.named), r.err.rfind(c.named)) << "named more than once: " << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(HybridPackTest, HelpAnywherePrintsTheUsage) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                          {"encrypt", "--help"},
                                          {"md5", "missing", "-h"},
                                          {"--settings", "--help"}}) {
        Result r = Run(args, /*withSettings=*/false);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_EQ(r.out.rfind("usage: hybrid-pack", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        CloseWrite();
        if (read >= 0) close(read);
    }
    void CloseWrite() {
        if (write >= 0) close(std::exchange(write, -1));
    }
};

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

} // namespace

// An output path is the user's: a link is written through to the file it names, which keeps its mode
// (and owner); a FIFO is written into, not replaced; a new file gets the mode the umask leaves. For the
// streamed cipher forms and for apply-patch, which write their outputs in different ways.
TEST_F(HybridPackTest, OutputsGoWhereTheirPathsLead) {
    if (!HaveBsdiff()) GTEST_SKIP() << "the bsdiff tool is not installed";
    const Bytes old = Random(5000, 20), neu = Random(6000, 21);
    Write(dir_ / "old", old);
    Write(dir_ / "new", neu);
    ASSERT_EQ(std::system(("bsdiff " + (dir_ / "old").string() + " " + (dir_ / "new").string() + " " +
                           (dir_ / "p.patch").string())
                              .c_str()),
              0);
    const Bytes cipher = AesCbc::Encrypt(key_, iv_, neu);
    const bool root = geteuid() == 0;
    struct Command {
        const char* name;
        std::vector<std::string> args; // the output follows
        Bytes gives;
        bool withSettings;
    };
    const Command commands[] = {
        {"encrypt", {"encrypt", (dir_ / "new").string()}, cipher, true},
        {"apply-patch", {"apply-patch", (dir_ / "old").string(), (dir_ / "p.patch").string()}, neu, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        auto run = [&](const fs::path& out) {
            std::vector<std::string> args = c.args;
            args.push_back(out.string());
            Result r = Run(args, c.withSettings);
            EXPECT_EQ(r.code, 0) << r.err;
        };
        // A link to an existing file of mode 0640 (owned by someone else, where the test may arrange it).
        fs::create_directory(dir_ / "real");
        Write(dir_ / "real" / "target", Bytes{1, 2, 3});
        chmod((dir_ / "real" / "target").c_str(), 0640);
        if (root) ASSERT_EQ(chown((dir_ / "real" / "target").c_str(), 4321, 4322), 0);
        fs::create_symlink("real/target", dir_ / "link");
        run(dir_ / "link");
        EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
        EXPECT_TRUE(Read(dir_ / "real" / "target") == c.gives);
        EXPECT_EQ(ModeOf(dir_ / "real" / "target") & 07777, 0640u);
        if (root) {
            struct stat st {};
            stat((dir_ / "real" / "target").c_str(), &st);
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4322u);
        }
        // A link to a file not there yet: the file is made.
        fs::create_symlink("real/later", dir_ / "dangling");
        run(dir_ / "dangling");
        EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
        EXPECT_TRUE(Read(dir_ / "real" / "later") == c.gives);
        // A new file, under an umask of 027.
        const mode_t mask = umask(027);
        run(dir_ / "fresh");
        umask(mask);
        EXPECT_EQ(ModeOf(dir_ / "fresh") & 07777, 0640u);
        EXPECT_TRUE(Read(dir_ / "fresh") == c.gives);
        // A FIFO, and a link to one (as /dev/stdout is to a pipe): still a FIFO, and its reader gets the
        // bytes. The reader is open before the tool starts and the bytes fit in the pipe, so the tool
        // never waits; a FIFO replaced by a file leaves the reader with nothing.
        ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink("fifo", dir_ / "to-fifo");
        for (const char* out : {"fifo", "to-fifo"}) {
            const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            run(dir_ / out);
            Bytes got(c.gives.size() + 1);
            const ssize_t n = read(reader, got.data(), got.size());
            close(reader);
            got.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
            EXPECT_TRUE(got == c.gives) << out << ": " << n << " bytes";
            EXPECT_TRUE(S_ISFIFO(ModeOf(dir_ / "fifo"))) << out;
        }
        // A pipe as /dev/stdout, whose kernel links name no file.
        {
            Pipe piped;
            std::vector<std::string> args = c.args;
            args.push_back("/dev/stdout");
            Result r = Run(args, c.withSettings, {.out = piped.write});
            EXPECT_EQ(r.code, 0) << r.err;
            piped.CloseWrite();
            Bytes got(c.gives.size() + 1);
            const ssize_t n = read(piped.read, got.data(), got.size());
            got.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
            EXPECT_TRUE(got == c.gives) << "/dev/stdout: " << n << " bytes";
        }
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        for (const char* name : {"real", "link", "dangling", "fresh", "fifo", "to-fifo"})
            fs::remove_all(dir_ / name);
    }
}

// Inputs that cannot seek: apply-patch refuses them before opening them (a FIFO that nobody writes would
// hold it for ever); decryption reads a pipe, but an empty one is refused as an empty file is. Nothing is
// left at the output.
TEST_F(HybridPackTest, UnseekableInputsAreRefusedAtOnce) {
    Pack("v1", {}, {Random(3000, 22)}, 1);
    const std::string data = (dir_ / "v1" / "data").string(), h = (dir_ / "v1" / "h").string();
    const std::string out = (dir_ / "out").string();
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const std::string fifo = (dir_ / "fifo").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<Bytes> stdinBytes; // a pipe as standard input, holding these and closed after
        int code;
        std::string message;
    };
    const std::string applying = "cannot apply the patch ";
    const Case cases[] = {
        {"patch from a FIFO",
         {"apply-patch", data, fifo, out},
         std::nullopt,
         1,
         applying + fifo + " to " + data + ": Patch stream must be seekable."},
        {"patch from a pipe",
         {"apply-patch", data, "/dev/stdin", out},
         Bytes(100, 1),
         1,
         applying + "/dev/stdin to " + data + ": Patch stream must be seekable."},
        {"old data from a pipe",
         {"apply-patch", "/dev/stdin", data, out},
         Bytes(100, 1),
         1,
         applying + data + " to /dev/stdin: the old data must be seekable."},
        {"decrypt an empty pipe",
         {"decrypt", "/dev/stdin", out},
         Bytes{},
         1,
         "decryption failed: /dev/stdin is empty (no final block)"},
        {"decrypt a pipe", {"decrypt", "/dev/stdin", out}, Read(h), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe in;
        if (c.stdinBytes) {
            ASSERT_EQ(write(in.write, c.stdinBytes->data(), c.stdinBytes->size()),
                      static_cast<ssize_t>(c.stdinBytes->size()));
            in.CloseWrite();
        }
        Result r = Run(c.args, true, {.in = c.stdinBytes ? in.read : -1});
        EXPECT_EQ(r.code, c.code);
        if (c.code) {
            EXPECT_EQ(r.err, "hybrid-pack: " + c.message + "\n");
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_TRUE(Read(out) == Read(data));
            fs::remove(out);
        }
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// SIGINT or SIGTERM in the middle of a step (here a decryption waiting on its input) removes the tool's
// temporary and ends the tool by that signal; an output that was there stays as it was.
TEST_F(HybridPackTest, SignalsRemoveTheTemporaries) {
    const Bytes cipher = AesCbc::Encrypt(key_, iv_, Random(5 << 20, 23));
    const Bytes before = Random(40, 24);
    for (int sig : {SIGINT, SIGTERM}) {
        for (const char* out : {"new-output", "existing-output"}) {
            SCOPED_TRACE(testing::Message() << "signal " << sig << ", " << out);
            if (std::string(out) == "existing-output") Write(dir_ / out, before);
            Pipe in;
            const pid_t pid = Start({"decrypt", "/dev/stdin", (dir_ / out).string()}, true, {.in = in.read});
            // The tool makes its output before it reads its input, and this write returns only once the
            // tool has read all but a pipe's worth of it: more than a window of the cipher, so the tool has
            // also written into its temporary.
            ASSERT_EQ(write(in.write, cipher.data(), 3 << 20), 3 << 20);
            ASSERT_EQ(Temporaries().size(), 1u);
            kill(pid, sig);
            int status = 0;
            ASSERT_TRUE(ChildProcess::WaitForExit(pid, std::chrono::minutes(1), status));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(Temporaries(), std::vector<std::string>{});
            if (std::string(out) == "existing-output")
                EXPECT_TRUE(Read(dir_ / out) == before);
            else
                EXPECT_FALSE(fs::exists(dir_ / out));
            fs::remove(dir_ / out);
        }
    }
}

// SIGTERM while the patch step runs the bsdiff tool: the tool is stopped, and the step's folder goes with
// the outputs' temporaries. A stand-in for the bsdiff tool says when it runs (on descriptor 3, which it
// holds until it ends) and then waits, so the signal comes at that moment and its end shows.
TEST_F(HybridPackTest, SigtermDuringPatchStopsTheBsdiffTool) {
    Pack("v1", {}, {Random(3000, 25)}, 1);
    Pack("v2", {}, {Random(3000, 26)}, 2);
    fs::create_directory(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "bsdiff") << "#!/bin/sh\necho $$ >&3\nexec sleep 120\n";
    fs::permissions(dir_ / "bin" / "bsdiff", fs::perms::owner_all);
    const fs::path tmp = dir_ / "tmp";
    fs::create_directory(tmp);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    pid_t pid;
    {
        ScopedEnv path("PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH"));
        ScopedEnv tmpdir("TMPDIR", tmp.string());
        pid = Start({"patch", (dir_ / "v1").string(), (dir_ / "v2").string()}, true, {.extra = ends[1]});
    }
    close(ends[1]); // the tool and its bsdiff hold the others
    char line[32] = {};
    ASSERT_TRUE(Readable(ends[0], std::chrono::minutes(1))) << "the bsdiff tool never ran";
    ASSERT_GT(read(ends[0], line, sizeof line - 1), 0);
    const pid_t bsdiff = static_cast<pid_t>(std::atoi(line));
    ASSERT_GT(bsdiff, 0) << line;
    ASSERT_FALSE(fs::is_empty(tmp));

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(ChildProcess::WaitForExit(pid, std::chrono::minutes(1), status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The pipe ends once the bsdiff tool has ended too (it would otherwise sleep for two minutes).
    const bool ended = Readable(ends[0], std::chrono::seconds(30)) && read(ends[0], line, sizeof line) == 0;
    EXPECT_TRUE(ended) << "the bsdiff tool still runs";
    if (!ended) kill(bsdiff, SIGKILL);
    close(ends[0]);
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_FALSE(fs::exists(dir_ / "v2" / "patch" / "__list"));
}

// A command's printed result that cannot be written (a full disk, a reader that went away) is its failure,
// as it is for md5sum: "write error" with the system's reason, and exit status 1.
TEST_F(HybridPackTest, APrintedResultThatCannotBeWrittenFails) {
    Pack("v1", {}, {Random(3000, 30)}, 1);
    Pack("v2", {}, {Random(3000, 31)}, 2);
    std::vector<std::vector<std::string>> commands = {
        {"md5", (dir_ / "v1" / "data").string()}, {"inspect", (dir_ / "v1" / "m").string()}, {"--help"}};
    if (HaveBsdiff()) commands.push_back({"patch", (dir_ / "v1").string(), (dir_ / "v2").string()});
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        Result r = Run(args, true, {.out = full});
        close(full);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "hybrid-pack: write error: No space left on device\n");

        Pipe closed;
        close(std::exchange(closed.read, -1));
        r = Run(args, true, {.out = closed.write});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "hybrid-pack: write error: Broken pipe\n");
    }
}

// What an ordinary user may not write is refused, as cp refuses it: an existing output without write
// permission ("Permission denied"), left as it was; a writable output in a folder that takes no new file,
// with a message that names the folder.
TEST_F(HybridPackTest, OutputsTheUserMayNotWriteAreRefused) {
    Write(dir_ / "plain", Random(100, 32));
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // open to the ordinary user, as its files are
    const fs::path own = dir_ / "own", closed = dir_ / "closed";
    fs::create_directory(own);
    fs::create_directory(closed);
    const Bytes kept = Random(10, 33);
    Write(own / "locked", kept);
    Write(closed / "open", kept);
    ASSERT_EQ(chmod((own / "locked").c_str(), 0444), 0);
    ASSERT_EQ(chmod((closed / "open").c_str(), 0666), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown((own / "locked").c_str(), kNobody, kNobody), 0);
    }
    struct Case {
        fs::path output;
        std::string message;
    };
    const Case cases[] = {
        {own / "locked", "cannot write " + (own / "locked").string() + ": Permission denied"},
        {closed / "open", "cannot write " + (closed / "open").string() +
                              ": cannot make a file in the folder " + closed.string() +
                              ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Result r = RunAsOrdinaryUser({"encrypt", (dir_ / "plain").string(), c.output.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "hybrid-pack: " + c.message + "\n");
        EXPECT_TRUE(Read(c.output) == kept);
    }
    EXPECT_EQ(fs::directory_iterator(own)->path().filename(), "locked");
    chmod(closed.c_str(), 0755);
}

// Output names up to the system's limit work: the temporary beside the output never passes it.
TEST_F(HybridPackTest, LongOutputNamesWork) {
    const Bytes plain = Random(100, 34);
    Write(dir_ / "plain", plain);
    for (size_t length : {size_t{237}, size_t{NAME_MAX}}) {
        const fs::path cipher = dir_ / std::string(length, 'c'), back = dir_ / std::string(length, 'b');
        Result r = Run({"encrypt", (dir_ / "plain").string(), cipher.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        r = Run({"decrypt", cipher.string(), back.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Read(back) == plain) << length;
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}
