#include "HybridPack.h"

#include "base/AesCbc.h"
#include "base/BSDiffPatch.h"
#include "base/BinarySerializer.h"
#include "base/BuildSettings.h"
#include "base/ByteStream.h"
#include "base/FileWriter.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared by hand because POSIX asks the program to do so; RunBsdiff passes it on so that the
// tool gets this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using ZorvaHybrid::HybridManifest;
using ZorvaHybrid::HybridManifestItem;

namespace HybridPack {

namespace {

// The tool's temporary folders and the bsdiff tool it waits on: on SIGINT or SIGTERM the signal thread
// stops the one and removes the others (the outputs' temporaries are the writers', which it removes too).
// A folder is listed once made and unlisted once removed, each under the lock. Never destroyed: the signal
// thread may use it while statics go away.
struct Temporaries {
    std::mutex m;
    std::set<std::string> folders;
    pid_t child = 0;
};

Temporaries& Temps() {
    static Temporaries* t = new Temporaries;
    return *t;
}

// Reads errno, so call it directly after the failing call, before another library call can change
// the value.
std::string Reason() {
    return std::strerror(errno);
}

// A temporary folder removed with its content when it goes out of scope.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "hybrid-pack-XXXXXX").string();
        std::lock_guard lock(Temps().m);
        if (!mkdtemp(pattern.data())) throw PackError("cannot make a temporary folder");
        path_ = pattern;
        Temps().folders.insert(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::lock_guard lock(Temps().m);
        fs::remove_all(path_, ec);
        Temps().folders.erase(path_.string());
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// An input must be an existing file (a folder would read as a file of 2^63-1 bytes).
void CheckInput(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw PackError("cannot read " + path + ": " + Reason());
    if (S_ISDIR(st.st_mode)) throw PackError(path + " is a directory");
}

// Whether the file at path can be read at any offset (a regular file or a block device; not a pipe,
// FIFO, socket or terminal). Asked before opening it: opening a FIFO waits for its writer.
bool Seekable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// A file in the tool's own temporary folder, which nothing else reads: written in place, not synced.
void WriteScratch(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw PackError("cannot write " + path + ": " + Reason());
}

// Runs `body`, whose file errors (which name the file) become the tool's.
template <class Body> decltype(auto) Checked(Body&& body) {
    try {
        return body();
    } catch (const engine::IOException& e) {
        throw PackError(e.what());
    }
}

// An output, written through the one writer (base/FileWriter.h): its rules are the tool's.
std::unique_ptr<FileWriter> OpenOutput(const std::string& path) {
    return Checked([&] { return std::make_unique<FileWriter>(path); });
}

// An output as a stream for the patcher, which writes in pieces of any size: gathered into large writes.
class OutputStream : public ByteStream {
public:
    explicit OutputStream(FileWriter& out) : out_(out) { buffer_.reserve(kBufferBytes); }
    bool CanRead() const override { return false; }
    bool CanSeek() const override { return false; }
    bool CanWrite() const override { return true; }
    size_t Read(uint8_t*, size_t) override {
        throw engine::NotSupportedException("Stream does not support reading.");
    }
    void Write(const uint8_t* data, size_t count) override {
        if (buffer_.size() + count > kBufferBytes) Flush();
        if (count >= kBufferBytes)
            Checked([&] { out_.Write({data, count}); });
        else
            buffer_.insert(buffer_.end(), data, data + count);
        written_ += static_cast<int64_t>(count);
    }
    int64_t Length() const override { return written_; }
    int64_t Position() const override { return written_; }
    void SetPosition(int64_t) override {
        throw engine::NotSupportedException("Stream does not support seeking.");
    }
    int64_t Seek(int64_t, SeekOrigin) override {
        throw engine::NotSupportedException("Stream does not support seeking.");
    }
    void Flush() override {
        Checked([&] { out_.Write(buffer_); });
        buffer_.clear();
    }
    void Close() override { Flush(); }
    bool IsClosed() const override { return false; }

private:
    static constexpr size_t kBufferBytes = 256 << 10;
    FileWriter& out_;
    std::vector<uint8_t> buffer_;
    int64_t written_ = 0;
};

// Bytes that do not decode give a null result, which becomes an error here, so callers may use the
// returned pointer unchecked. The text in what opens the message.
std::shared_ptr<HybridManifest> DecodeManifest(const std::vector<uint8_t>& plain, const std::string& what) {
    auto m = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(plain);
    if (!m) throw PackError(what + " is not a package manifest record");
    return m;
}

std::shared_ptr<HybridManifest> ReadStoredManifest(const std::string& path, const CipherKey& key) {
    return DecodeManifest(Decrypt(ReadFile(path), key, path), path);
}

// Runs the bsdiff tool with its arguments as given (no shell).
void RunBsdiff(const std::string& oldPath, const std::string& newPath, const std::string& patchPath,
               const std::string& what) {
    std::vector<std::string> args = {"bsdiff", oldPath, newPath, patchPath};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The tool takes signals as usual: the mask that keeps them for the signal thread is not its own, nor
    // is the ignored SIGPIPE that makes a closed pipe an error with a message here.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int spawned;
    {
        std::lock_guard lock(Temps().m);
        spawned = posix_spawnp(&pid, "bsdiff", nullptr, &attr, argv.data(), environ);
        if (spawned == 0) Temps().child = pid;
    }
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) throw PackError("cannot run the bsdiff tool (is it installed?)");
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    {
        std::lock_guard lock(Temps().m);
        Temps().child = 0;
    }
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw PackError("the bsdiff tool failed making " + what);
}

// A missing list becomes JSON null and a missing entry stays as null in its place, so positions in
// the output match those in the manifest.
nlohmann::ordered_json ItemsJson(const HybridManifest::Items& items) {
    if (!items) return nullptr;
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : *items) {
        if (!item)
            out.push_back(nullptr);
        else
            out.push_back({{"Start", item->Start()}, {"Length", item->Length()}});
    }
    return out;
}

// Keeps an absent text (null) apart from an empty one ("").
nlohmann::ordered_json TextJson(const std::optional<std::string>& t) {
    return t ? nlohmann::ordered_json(*t) : nlohmann::ordered_json(nullptr);
}

} // namespace

CipherKey LoadCipherKey(const std::string& settingsPath) {
    struct stat st {};
    if (stat(settingsPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw PackError(settingsPath + " is a directory");
    std::ifstream in(settingsPath);
    if (!in) throw PackError("cannot read the build settings " + settingsPath);
    // With exceptions off, malformed text gives a discarded value, which the next line turns into
    // a PackError.
    nlohmann::json json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) throw PackError("the build settings " + settingsPath + " are not JSON");
    BuildSettings settings = BuildSettings::FromJson(json);
    auto key = settings.PackageCipherKeyBytes();
    auto iv = settings.PackageCipherIVBytes();
    // 32 bytes is the key size of AES-256 and 16 bytes the AES block size, which a CBC IV must
    // have. The checks run left to right, so an absent value is not dereferenced.
    if (!key || key->size() != 32 || !iv || iv->size() != 16)
        throw PackError("the build settings " + settingsPath +
                        " lack a package cipher key (Base64 of 32 bytes) and IV (Base64 of 16 bytes)");
    return {*key, *iv};
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    CheckInput(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw PackError("cannot read " + path + ": " + Reason());
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> chunk(1 << 20);
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n == 0) {
            // fread returns 0 both at the end and on an error; only ferror tells them apart, and
            // without it a read error would pass as a shorter file.
            if (std::ferror(file.get())) throw PackError("cannot read " + path + ": " + Reason());
            return bytes;
        }
        // Only the n bytes just read count. A file of 2.5 MiB typically arrives as 1 MiB, 1 MiB
        // and 0.5 MiB, and the rest of the last chunk still holds older bytes.
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
    }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<FileWriter> out = OpenOutput(path);
    Checked([&] {
        out->Write(bytes);
        out->Commit();
    });
}

std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, const CipherKey& key) {
    try {
        return AesCbc::Encrypt(key.key, key.iv, plain);
    } catch (const std::exception& e) {
        throw PackError(std::string("encryption failed: ") + e.what());
    }
}

std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& cipher, const CipherKey& key,
                             const std::string& path) {
    try {
        return AesCbc::Decrypt(key.key, key.iv, cipher);
    } catch (const std::exception&) {
        throw PackError("decryption failed: " + path + " is not data of this package cipher");
    }
}

void CryptFile(bool encrypt, const std::string& inPath, const std::string& outPath, const CipherKey& key) {
    CheckInput(inPath);
    // The cipher's output ends in a padded final block, so no encrypted file is empty.
    const auto empty = [&] {
        return PackError("decryption failed: " + inPath + " is empty (no final block)");
    };
    std::error_code ec;
    if (!encrypt && fs::is_regular_file(inPath, ec) && fs::file_size(inPath, ec) == 0 && !ec) throw empty();
    std::unique_ptr<FileWriter> out = OpenOutput(outPath);
    uint64_t read = 0;
    try {
        read = encrypt ? AesCbc::EncryptFile(key.key, key.iv, inPath, *out)
                       : AesCbc::DecryptFile(key.key, key.iv, inPath, *out);
    } catch (const engine::IOException& e) {
        throw PackError(e.what()); // names the file, read or written, and what failed
    } catch (const std::exception& e) {
        throw PackError(encrypt ? std::string("encryption failed: ") + e.what()
                                : "decryption failed: " + inPath + " is not data of this package cipher");
    }
    if (!encrypt && read == 0) throw empty(); // a pipe that gave nothing
    Checked([&] { out->Commit(); });
}

void Pack(const std::vector<std::string>& metaImages, const std::vector<std::string>& modules,
          int32_t version, const std::string& outDir, const CipherKey& key) {
    if (modules.empty()) throw PackError("a package needs at least one code module");
    std::vector<uint8_t> plain;
    // Appends each file to plain and returns its range there. After an image of 100 bytes and a
    // module of 250, the items are (0, 100) and (100, 250).
    auto add = [&](const std::vector<std::string>& files) {
        std::vector<std::shared_ptr<HybridManifestItem>> items;
        for (const auto& file : files) {
            std::vector<uint8_t> bytes = ReadFile(file);
            if (bytes.empty()) throw PackError(file + " is empty");
            // Offsets and lengths are stored as int32_t. The 16 bytes held back leave room for the
            // cipher's padding, so the size of h fits as well: at most 2147483631 plain bytes plus
            // 16 gives 2147483647.
            if (plain.size() + bytes.size() > size_t(std::numeric_limits<int32_t>::max()) - 16)
                throw PackError("the package data would exceed 2 GiB");
            items.push_back(HybridManifestItem::Make(static_cast<int32_t>(plain.size()),
                                                     static_cast<int32_t>(bytes.size())));
            plain.insert(plain.end(), bytes.begin(), bytes.end());
        }
        return items;
    };
    // The order of these two calls fixes the layout: both append to the same buffer, so module
    // offsets continue where the metadata ends.
    auto meta = add(metaImages);
    auto data = add(modules);
    std::vector<uint8_t> h = Encrypt(plain, key);
    auto manifest = HybridManifest::Make(static_cast<int32_t>(plain.size()), MD5Helper::Bytes2MD5(plain),
                                         static_cast<int32_t>(h.size()), MD5Helper::Bytes2MD5(h), version,
                                         std::move(meta), std::move(data));
    auto record = ChangeList::BinarySerializer::ConvertToBytes(*manifest);
    if (!record) throw PackError("cannot write the manifest record");

    std::error_code ec;
    // A failure here is not reported by itself; the first WriteFile then fails and names its path.
    fs::create_directories(outDir, ec);
    WriteFile((fs::path(outDir) / "data").string(), plain);
    WriteFile((fs::path(outDir) / "manifest").string(), *record);
    // Each file is replaced on its own, h before the m that describes it. MakePatch refuses a pair
    // whose hash does not agree.
    WriteFile((fs::path(outDir) / "h").string(), h);
    WriteFile((fs::path(outDir) / "m").string(), Encrypt(*record, key));
}

std::string MakePatch(const std::string& oldDir, const std::string& newDir, const CipherKey& key) {
    auto oldManifest = ReadStoredManifest((fs::path(oldDir) / "m").string(), key);
    auto newManifest = ReadStoredManifest((fs::path(newDir) / "m").string(), key);
    if (!oldManifest->HashOut() || oldManifest->HashOut()->empty())
        throw PackError(oldDir + "/m has no HashOut");
    const std::string oldH = (fs::path(oldDir) / "h").string(), newH = (fs::path(newDir) / "h").string();
    std::vector<uint8_t> oldPlain = Decrypt(ReadFile(oldH), key, oldH);
    std::vector<uint8_t> newPlain = Decrypt(ReadFile(newH), key, newH);
    if (MD5Helper::Bytes2MD5(oldPlain) != oldManifest->HashIn())
        throw PackError(oldDir + "/h does not match its m");
    if (MD5Helper::Bytes2MD5(newPlain) != newManifest->HashIn())
        throw PackError(newDir + "/h does not match its m");

    TempDir tmp;
    WriteScratch(tmp / "old", oldPlain);
    WriteScratch(tmp / "new", newPlain);
    RunBsdiff(tmp / "old", tmp / "new", tmp / "patch", "the patch from " + oldH + " to " + newH);
    std::vector<uint8_t> raw = ReadFile(tmp / "patch");

    // The launcher requires the patched data to hash as the new package: check before publishing.
    {
        MemoryStream in = MemoryStream::OverView(oldPlain);
        MemoryStream out;
        BSDiffPatch::Apply(
            &in, [&raw] { return std::make_unique<MemoryStream>(MemoryStream::OverView(raw)); }, &out);
        if (MD5Helper::Bytes2MD5(out.ToArray()) != newManifest->HashIn())
            throw PackError("the patch does not reproduce the new package");
    }

    std::vector<uint8_t> patch = Encrypt(raw, key);
    fs::path patchDir = fs::path(newDir) / "patch";
    std::error_code ec;
    fs::create_directories(patchDir, ec);
    const std::string& oldHash = *oldManifest->HashOut();
    WriteFile((patchDir / oldHash).string(), patch);

    std::string prefix = oldHash + "@-@" + std::to_string(oldManifest->LengthOut()) + "@-@";
    std::string line = prefix + MD5Helper::Bytes2MD5(patch) + "@-@" + std::to_string(patch.size());
    // Keep one line per old version: the launcher takes the first that matches.
    std::string list;
    if (fs::exists(patchDir / "__list")) {
        std::vector<uint8_t> bytes = ReadFile((patchDir / "__list").string());
        std::string text(bytes.begin(), bytes.end());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string existing = text.substr(start, end - start);
            if (!existing.empty() && existing.rfind(prefix, 0) != 0) list += existing + "\n";
            start = end + 1;
        }
    }
    list += line + "\n";
    WriteFile((patchDir / "__list").string(), std::vector<uint8_t>(list.begin(), list.end()));
    return line;
}

std::string Inspect(const std::string& manifestPath, const CipherKey* key) {
    std::vector<uint8_t> bytes = ReadFile(manifestPath);
    // The plain form is tried first, so a key is needed only when the bytes do not decode as they
    // stand.
    auto m = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(bytes);
    if (!m) {
        if (!key)
            throw PackError(manifestPath +
                            " is not a plain manifest record, and no build settings were given");
        m = DecodeManifest(Decrypt(bytes, *key, manifestPath), manifestPath);
    }
    nlohmann::ordered_json j = {
        {"LengthIn", m->LengthIn()},
        {"HashIn", TextJson(m->HashIn())},
        {"LengthOut", m->LengthOut()},
        {"HashOut", TextJson(m->HashOut())},
        {"Version", m->Version()},
        {"MetaItems", ItemsJson(m->MetaItems())},
        {"DataItems", ItemsJson(m->DataItems())},
    };
    return j.dump(2);
}

std::string FileMd5(const std::string& path) {
    CheckInput(path);
    try {
        return MD5Helper::File2MD5(path);
    } catch (const std::exception& e) {
        throw PackError(e.what()); // names the file and what failed
    }
}

void ApplyPatch(const std::string& oldPath, const std::string& patchPath, const std::string& newPath) {
    CheckInput(oldPath);
    CheckInput(patchPath);
    // The patch is read four times and the old data at its offsets: a stream that cannot seek is refused
    // before it is opened (which would wait for a FIFO's writer, then lose what it wrote).
    const std::string applying = "cannot apply the patch " + patchPath + " to " + oldPath + ": ";
    if (!Seekable(patchPath)) throw PackError(applying + "Patch stream must be seekable.");
    if (!Seekable(oldPath)) throw PackError(applying + "the old data must be seekable.");
    std::unique_ptr<FileStream> in;
    try {
        in = std::make_unique<FileStream>(oldPath, FileStream::Mode::Read);
        FileStream(patchPath, FileStream::Mode::Read).Close();
    } catch (const engine::IOException&) {
        throw PackError("cannot read " + (in ? patchPath : oldPath) + ": " + Reason());
    }
    std::unique_ptr<FileWriter> file = OpenOutput(newPath);
    OutputStream out(*file);
    try {
        BSDiffPatch::Apply(
            in.get(),
            [&patchPath] { return std::make_unique<FileStream>(patchPath, FileStream::Mode::Read); }, &out);
    } catch (const engine::EndOfStreamException&) {
        throw PackError(applying + "the patch ends before the data it must supply");
    } catch (const engine::Exception& e) {
        throw PackError(applying + e.what());
    }
    out.Close();
    Checked([&] { file->Commit(); });
}

namespace {

// The signal thread: waits for SIGINT or SIGTERM, removes the temporaries, and ends the process by it.
void TakeSignals(sigset_t set) {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    Temporaries& t = Temps();
    t.m.lock(); // held until the end: nothing is made or renamed from here on
    if (t.child > 0) kill(t.child, SIGTERM);
    FileWriter::RemoveAllAndHold();
    for (const std::string& d : t.folders) {
        std::error_code ec;
        try {
            fs::remove_all(d, ec);
        } catch (const std::exception&) { // out of memory: the process ends all the same
        }
    }
    // Ends as the signal ends a process.
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

} // namespace

void RemoveTemporariesOnSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocked in every thread (the threads made later inherit the mask) and taken by one of its own,
    // which may lock and remove files as no signal handler may.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    try {
        std::thread(TakeSignals, set).detach();
    } catch (const std::system_error&) { // no thread to be had: the signals end the tool as they would
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace HybridPack
