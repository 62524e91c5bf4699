#include "engine/net/CurlLoop.h"

#include "engine/tasks/ThreadPool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace engine::netdetail {
namespace {

// Transfers allowed at once per host key. Atomic because callers set it on their own threads while
// the loop thread reads it in Admit.
std::atomic<int> g_hostLimit{2};

// The header lines of one transfer together; more is no answer of an HTTP server this engine talks to.
constexpr size_t kMaxHeaderBytes = 256 * 1024;

std::string Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Percent-encodes one path segment. libcurl allocates the result, so it is copied and released
// with curl_free; a failed call gives an empty string.
std::string Escape(const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// "/a b/c" -> "file:///a%20b/c"; a relative path is taken from the working folder.
std::string FileUrl(const std::string& path) {
    std::string abs = std::filesystem::absolute(path).lexically_normal().string();
    std::string url = "file://";
    size_t start = 0;
    while (start <= abs.size()) {
        size_t slash = abs.find('/', start);
        if (slash == std::string::npos) slash = abs.size();
        // Escapes segment by segment, because escaping the whole path would turn its slashes into
        // %2F.
        url += Escape(abs.substr(start, slash - start));
        if (slash < abs.size()) url += '/';
        // After the last segment this is one past the end of the path, which ends the loop.
        start = slash + 1;
    }
    return url;
}

// Gives an empty string when the URL lacks the part or libcurl fails to extract it.
std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* p = nullptr;
    if (curl_url_get(u, part, &p, flags) != CURLUE_OK) return {};
    std::string out = p;
    curl_free(p);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

Transfer::Transfer() {
    CurlLoop::Instance(); // makes sure curl_global_init ran before the first easy handle
    easy_ = curl_easy_init();
    if (!easy_) throw std::bad_alloc();
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::WriteThunk);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::HeaderThunk);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    // As for OpenSSL's own tools, SSL_CERT_FILE names the file of trusted certificates when it is set.
    if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle && *bundle)
        curl_easy_setopt(easy_, CURLOPT_CAINFO, bundle);
}

void Transfer::AllowLocalFiles() {
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https,file");
}

Transfer::~Transfer() {
    // The handle goes first, because libcurl refers to the header list without copying it.
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

void Transfer::SetUrl(const std::string& url, bool limited) {
    std::string target = url;
    // Text without "://" is taken as a local path and becomes a file URL; an empty string is
    // passed on as it is.
    if (!url.empty() && url.find("://") == std::string::npos) {
        localPath_ = std::filesystem::absolute(url).lexically_normal().string();
        target = FileUrl(url);
    }
    // libcurl copies the string, so the local may go out of scope.
    curl_easy_setopt(easy_, CURLOPT_URL, target.c_str());

    CURLU* u = curl_url();
    if (u && curl_url_set(u, CURLUPART_URL, target.c_str(), 0) == CURLUE_OK) {
        std::string scheme = UrlPart(u, CURLUPART_SCHEME);
        if (scheme == "file") {
            if (localPath_.empty()) localPath_ = UrlPart(u, CURLUPART_PATH, CURLU_URLDECODE);
        } else if (limited) {
            std::string host = UrlPart(u, CURLUPART_HOST);
            std::transform(host.begin(), host.end(), host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            hostKey_ = scheme + "://" + host + ":" + UrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        }
    }
    curl_url_cleanup(u);
}

void Transfer::AddHeader(const std::string& name, const std::string& value) {
    // "Name:" alone would remove a header libcurl adds itself; "Name;" sends it with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // The append copies the line and returns the head of the list, which is new for the first
    // header.
    headerList_ = curl_slist_append(headerList_, line.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

void Transfer::SuppressHeader(const std::string& name) {
    headerList_ = curl_slist_append(headerList_, (name + ":").c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

void Transfer::SetTimeoutSeconds(long seconds) {
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT, seconds);
}

void Transfer::SetMaxBodyBytes(uint64_t bytes) {
    maxBody_ = bytes;
    // An answer that announces a longer body ends before its first byte.
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(bytes, INT64_MAX)));
}

// Nothing may leave a libcurl callback: an exception would unwind through C code on the network thread.
size_t Transfer::WriteThunk(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    // Compared by subtraction so that the sum cannot overflow. With a limit of 10 and 8 received,
    // a piece of 3 exceeds the 2 left and is refused whole.
    if (t->maxBody_ && n > *t->maxBody_ - t->received_) {
        t->overLimit_ = true;
        // A count other than n makes libcurl end the transfer with a write error; the flag lets
        // DescribeFailure name the real cause.
        return 0;
    }
    t->received_ += n;
    try {
        return t->OnData(data, n) ? n : 0;
    } catch (...) {
        t->callbackFailed_ = true;
        return 0;
    }
}

size_t Transfer::HeaderThunk(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->headerBytes_ += n;
    if (t->headerBytes_ > kMaxHeaderBytes) return 0;
    try {
        t->OnHeaderLine(std::string_view(data, n));
    } catch (...) {
        t->callbackFailed_ = true;
        return 0;
    }
    return t->refusedDowngrade_ ? 0 : n;
}

std::string Transfer::Header(std::string_view name) const {
    for (const auto& [key, value] : headers_)
        if (key.size() == name.size() && curl_strnequal(key.c_str(), name.data(), name.size())) return value;
    return {};
}

void Transfer::OnHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim 100): only the last one's headers count.
        headers_.clear();
        reason_.clear();
        size_t sp = line.find(' ');
        int status = 0;
        if (sp != std::string_view::npos) {
            std::string_view rest = line.substr(sp + 1);
            size_t i = 0;
            while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])))
                status = status * 10 + (rest[i++] - '0');
            reason_ = Trim(rest.substr(i));
        }
        status_.store(status, std::memory_order_release);
        return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    headers_.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    // A redirect from an https URL goes to https only, at every hop: a redirect must not fetch in the clear
    // what was asked for over TLS. A relative Location keeps the hop's scheme.
    const auto& [name, value] = headers_.back();
    const int status = status_.load(std::memory_order_relaxed);
    if (status >= 300 && status < 400 && curl_strequal(name.c_str(), "Location") && value.size() >= 5 &&
        curl_strnequal(value.c_str(), "http:", 5)) {
        char* hop = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &hop);
        if (hop && curl_strnequal(hop, "https:", 6)) refusedDowngrade_ = value;
    }
}

// ---------------------------------------------------------------------------------------------------------

struct CurlLoop::Impl {
    // Used by the loop thread alone, except for curl_multi_wakeup, which libcurl allows from any
    // thread.
    CURLM* multi = nullptr;
    std::mutex mutex;
    struct Command {
        bool abort;
        std::shared_ptr<Transfer> transfer;
    };
    std::vector<Command> commands; // guarded by mutex

    // Loop thread only.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
    // Slots in use per host key. Admit takes one; Remove, or Activate when it fails, gives it
    // back.
    std::unordered_map<std::string, int> perHost;
    std::deque<std::shared_ptr<Transfer>> waiting; // limited transfers over their server's limit

    void Run();
    void Step();
    void TakeCommands();
    void Admit();
    void Activate(const std::shared_ptr<Transfer>& t);
    void End(const std::shared_ptr<Transfer>& t, CURLcode code, bool aborted);
    void Remove(const std::shared_ptr<Transfer>& t);
};

CurlLoop& CurlLoop::Instance() {
    // Never destroyed: the loop thread serves the process to its end.
    static CurlLoop* loop = new CurlLoop();
    return *loop;
}

CurlLoop::CurlLoop() : impl_(new Impl) {
    // Must run before any other libcurl use. The static in Instance() makes it run once, even when
    // several threads arrive together.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    std::thread([impl = impl_] { impl->Run(); }).detach();
}

void CurlLoop::Start(std::shared_ptr<Transfer> t) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->commands.push_back({false, std::move(t)});
    }
    // A wakeup sent while the loop is not polling makes its next poll return at once, so the
    // command does not sit out the wait.
    curl_multi_wakeup(impl_->multi);
}

// Returns before the transfer has ended; the end arrives later through OnDone with `aborted` set.
// Aborting a transfer that has already ended does nothing.
void CurlLoop::Abort(std::shared_ptr<Transfer> t) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->commands.push_back({true, std::move(t)});
    }
    curl_multi_wakeup(impl_->multi);
}

int CurlLoop::HostLimit() {
    return g_hostLimit.load();
}

// Lowering the limit stops nothing that runs; new transfers wait until the count falls below it.
void CurlLoop::SetHostLimit(int limit) {
    g_hostLimit.store(limit);
    // A higher limit may let waiting transfers start.
    curl_multi_wakeup(Instance().impl_->multi);
}

void CurlLoop::Impl::Run() {
    for (;;) {
        // Nothing thrown here may end the process; a transfer whose own step failed is ended as failed
        // where it failed.
        try {
            Step();
        } catch (...) {
        }
        // Returns early on socket activity, libcurl's own timers or a wakeup.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

// One round of the loop: take commands, fill slots, move data, report ends. The second Admit hands
// slots freed in this round to waiting transfers without another poll.
void CurlLoop::Impl::Step() {
    {
        TakeCommands();
        Admit();
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
            if (m->msg != CURLMSG_DONE) continue;
            auto it = active.find(m->easy_handle);
            if (it == active.end()) continue;
            // A copy, because Remove erases the map entry that `it` points to.
            auto t = it->second;
            // Read before Remove, since taking the handle out of the multi handle invalidates the
            // message.
            CURLcode code = m->data.result;
            Remove(t);
            // Comes after Remove, so the slot is already free and the handle detached when OnDone
            // runs.
            End(t, code, false);
        }
        Admit();
    }
}

void CurlLoop::Impl::TakeCommands() {
    std::vector<Command> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(commands);
    }
    for (auto& c : batch) {
        auto& t = c.transfer;
        if (!c.abort) {
            try {
                if (t->HostKey().empty())
                    Activate(t);
                else
                    waiting.push_back(t);
            } catch (...) {
                End(t, CURLE_OUT_OF_MEMORY, false);
            }
            continue;
        }
        if (t->ended_) continue;
        if (active.count(t->Easy())) {
            Remove(t);
        } else {
            auto w = std::find(waiting.begin(), waiting.end(), t);
            if (w == waiting.end()) continue; // never started
            waiting.erase(w);
        }
        End(t, CURLE_ABORTED_BY_CALLBACK, true);
    }
}

// Starts the waiting transfers whose server has a free slot, oldest first.
void CurlLoop::Impl::Admit() {
    const int limit = g_hostLimit.load();
    // A full server does not hold up the others. With limit 2, nothing running and A1, A2, A3, B1
    // waiting, A1, A2 and B1 start while A3 keeps its place.
    for (auto it = waiting.begin(); it != waiting.end();) {
        int& count = perHost[(*it)->HostKey()];
        if (count < limit) {
            // Taken before Activate, which gives the slot back if it cannot start the transfer.
            ++count;
            auto t = *it;
            it = waiting.erase(it);
            Activate(t);
        } else {
            ++it;
        }
    }
}

void CurlLoop::Impl::Activate(const std::shared_ptr<Transfer>& t) {
    // Known before it runs, so that its end is always found.
    try {
        active[t->Easy()] = t;
    } catch (...) {
        // Remove is not called on this path, so the slot from Admit is returned here.
        if (!t->HostKey().empty()) --perHost[t->HostKey()];
        End(t, CURLE_OUT_OF_MEMORY, false);
        return;
    }
    CURLMcode rc = curl_multi_add_handle(multi, t->Easy());
    if (rc != CURLM_OK) {
        active.erase(t->Easy());
        if (!t->HostKey().empty()) --perHost[t->HostKey()];
        End(t, CURLE_FAILED_INIT, false);
    }
}

void CurlLoop::Impl::Remove(const std::shared_ptr<Transfer>& t) {
    curl_multi_remove_handle(multi, t->Easy());
    active.erase(t->Easy());
    if (!t->HostKey().empty()) {
        auto it = perHost.find(t->HostKey());
        // Dropping the entry at zero keeps the map from growing with every server ever contacted.
        if (it != perHost.end() && --it->second <= 0) perHost.erase(it);
    }
}

void CurlLoop::Impl::End(const std::shared_ptr<Transfer>& t, CURLcode code, bool aborted) {
    if (t->ended_) return;
    // Set before OnDone, so that a throwing handler or a later abort cannot report a second end.
    t->ended_ = true;
    try {
        t->OnDone(code, aborted);
    } catch (...) {
        t->OnDoneFailed();
    }
}

// ---------------------------------------------------------------------------------------------------------

void RunOnPool(std::function<void()> fn) {
    ThreadPool::QueueUserWorkItem(std::move(fn));
}

std::string DescribeFailure(const Transfer& t, CURLcode code) {
    if (t.OverLimit() || code == CURLE_FILESIZE_EXCEEDED)
        return "Answer larger than the " + std::to_string(t.MaxBodyBytes().value_or(0)) + " bytes allowed";
    if (t.RefusedDowngrade()) return "Refused a redirect from https to http: " + *t.RefusedDowngrade();
    if (t.CallbackFailed()) return "Out of memory while receiving the answer";
    std::string text;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        text = "Cannot resolve destination host";
        break;
    case CURLE_COULDNT_CONNECT:
        text = "Cannot connect to destination host";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = "Request timeout";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        text = "Unable to complete SSL connection";
        break;
    case CURLE_FILE_COULDNT_READ_FILE:
        return "Cannot read file: " + t.LocalPath();
    case CURLE_ABORTED_BY_CALLBACK:
        return "Request aborted";
    case CURLE_URL_MALFORMAT:
        text = "Malformed URL";
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        text = "Unsupported protocol";
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        text = "More than " + std::to_string(Transfer::kMaxRedirects) + " redirects";
        break;
    default:
        text = curl_easy_strerror(code);
        break;
    }
    if (t.CurlError()[0]) text += std::string(" (") + Trim(t.CurlError()) + ")";
    return text;
}

} // namespace engine::netdetail
