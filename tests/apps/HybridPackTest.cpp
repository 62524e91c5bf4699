// Runs the hybrid-pack program as the build does and checks what it writes.
#include "base/AesCbc.h"
#include "base/Base64.h"
#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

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

// GoogleTest builds a new fixture object for each test, so the scratch folder and the settings
// file are set up again each time. Pack goes through Run, and the tests then run further commands
// on the folder it packed.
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

    // Runs the tool to its end and collects what it printed. The settings option goes in front of
    // the command; without it the tool gets exactly the given arguments.
    Result Run(std::vector<std::string> args, bool withSettings = true) {
        std::vector<std::string> all = {kTool};
        // A case may name --settings again in its own arguments, which then come after this one.
        if (withSettings) all.insert(all.end(), {"--settings", (dir_ / "settings.json").string()});
        all.insert(all.end(), args.begin(), args.end());
        // The pointers refer to the strings inside "all", so that vector must be complete before
        // this loop and stay unchanged until the process is started.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        // posix_spawn finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        // Descriptors 1 and 2 go to files instead of pipes, so the tool cannot block on a full
        // pipe while the test waits for it. O_TRUNC drops the text of the previous run, as every
        // run uses the same two files.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        int status = -1;
        EXPECT_EQ(posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ), 0) << kTool;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        // The files are read after waitpid, when the tool has finished writing them.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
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
    // Nine bytes: a correct magic and then one byte of the header's numbers, so the failure is the
    // early end and not a corrupt header.
    Write(dir_ / "cut.patch", Bytes{'B', 'S', 'D', 'I', 'F', 'F', '4', '0', 1});
    fs::create_directory(dir_ / "folder");
    // The file inside shows that a refused output folder keeps its content. That case passes a bad
    // patch as well, yet expects the message about the folder, so the output must be checked
    // before the patch is judged.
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
        // Both files are compared after every case, so damage is reported under the name of the
        // case that did it.
        EXPECT_TRUE(Read(dir_ / "kept") == kept);
        EXPECT_TRUE(Read(dir_ / "folder" / "inside") == kept);
    }

    // The bytes reach the output only through the rename: an existing output is replaced whole.
    if (HaveBsdiff()) {
        Bytes neu = Random(120, 14);
        Write(dir_ / "new", neu);
        // Called directly, bsdiff writes a raw patch, which apply-patch takes without a decrypt
        // step.
        ASSERT_EQ(std::system(("bsdiff " + old + " " + (dir_ / "new").string() + " " +
                               (dir_ / "good.patch").string())
                                  .c_str()),
                  0);
        Result r = Run({"apply-patch", old, (dir_ / "good.patch").string(), (dir_ / "kept").string()}, false);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(Read(dir_ / "kept") == neu);
    }
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".hybrid-pack-"), std::string::npos)
            << "a temporary was left: " << entry.path();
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

// Help wins over everything else on the command line: a missing command, missing arguments, a file
// that does not exist, and even the place where --settings expects its value.
TEST_F(HybridPackTest, HelpAnywherePrintsTheUsage) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"encrypt", "--help"},
                                          {"md5", "missing", "-h"}, {"--settings", "--help"}}) {
        Result r = Run(args, /*withSettings=*/false);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_EQ(r.out.rfind("usage: hybrid-pack", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}
