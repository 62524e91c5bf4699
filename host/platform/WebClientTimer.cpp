#include "host/platform/WebClientTimer.h"

#include "base/Logger.h"
#include "engine/core/Time.h"
#include "host/platform/HttpContentDecompressing.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <exception>
#include <filesystem>

namespace ZorvaHot::Network {
namespace {
// The current local time in ticks: 100-nanosecond units since the year 1.
int64_t LocalTicksNow() {
    using namespace std::chrono;
    constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    // The broken-down time is needed only for its offset from UTC.
    localtime_r(&t, &local);
    int64_t ticks = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(now.time_since_epoch()).count();
    // The offset is in seconds and a second has 10,000,000 ticks, so UTC+1 adds 3600 * 10,000,000
    // ticks.
    return kUnixEpochTicks + ticks + static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
}

// UTF-8 text of bytes that come in pieces, each malformed sequence replaced by U+FFFD as the platform's
// decoder does, under a bound on the text's bytes (a replaced byte takes three): once the text would pass
// it, the text is given up and every later piece is refused. Counting only, it keeps no text and gives
// the length the text would have.
class BoundedUtf8Text {
public:
    enum class Keep { Text, CountOnly };
    BoundedUtf8Text(uint64_t maxBytes, Keep keep, size_t expected = 0) : max_(maxBytes), keep_(keep) {
        if (keep_ == Keep::Text) text_.reserve(static_cast<size_t>(std::min<uint64_t>(expected, maxBytes)));
    }
    // False once the text is given up.
    bool Add(const uint8_t* data, size_t size) {
        if (over_) return false;
        if (carry_.empty()) {
            const size_t used = Decode(data, size, /*final=*/false);
            carry_.assign(data + used, data + size);
        } else {
            // The start of a sequence from the piece before, completed from this one.
            carry_.insert(carry_.end(), data, data + size);
            const size_t used = Decode(carry_.data(), carry_.size(), /*final=*/false);
            carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
        }
        return !over_;
    }
    // Once every piece is in: false when the text passed the bound.
    bool Finish() {
        if (!over_) Decode(carry_.data(), carry_.size(), /*final=*/true);
        carry_.clear();
        return !over_;
    }
    uint64_t Length() const { return length_; }
    std::string TakeText() { return std::move(text_); }

private:
    // Decodes from the front of b; without `final` a sequence that may go on past the end is left undecoded.
    // The bytes used.
    size_t Decode(const uint8_t* b, size_t size, bool final) {
        static const char kReplacement[] = "\xEF\xBF\xBD";
        size_t i = 0;
        while (i < size) {
            const uint8_t lead = b[i];
            const int len = lead < 0x80           ? 1
                            : (lead >> 5) == 0x6  ? 2
                            : (lead >> 4) == 0xE  ? 3
                            : (lead >> 3) == 0x1E ? 4
                                                  : 0;
            if (!final && len > 1 && i + len > size) break;
            bool ok = len > 0 && i + len <= size;
            uint32_t cp = ok ? (len == 1 ? lead : lead & (0x7F >> len)) : 0;
            for (int k = 1; ok && k < len; ++k) {
                if ((b[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (b[i + k] & 0x3F);
            }
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            const uint64_t add = ok ? static_cast<uint64_t>(len) : 3;
            if (add > max_ - length_) {
                over_ = true;
                text_ = std::string();
                return size;
            }
            length_ += add;
            if (keep_ == Keep::Text) {
                if (ok)
                    text_.append(reinterpret_cast<const char*>(&b[i]), len);
                else
                    text_ += kReplacement;
            }
            i += ok ? len : 1;
        }
        return i;
    }

    uint64_t max_;
    Keep keep_;
    uint64_t length_ = 0;
    std::string text_;
    std::vector<uint8_t> carry_; // fewer than 4 bytes: the start of a sequence
    bool over_ = false;
};

// The length that a gzip stream's last member says it inflates to (modulo 2^32): a hint for the text's
// room, none for bytes that are not gzip, and never trusted past the bound or past what deflate can make of
// the bytes (at most 1032 times their length).
size_t GzipSizeHint(const std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    if (bytes.size() < 18 || bytes[0] != 0x1f || bytes[1] != 0x8b) return 0;
    const uint8_t* end = bytes.data() + bytes.size();
    const uint32_t size =
        uint32_t{end[-4]} | uint32_t{end[-3]} << 8 | uint32_t{end[-2]} << 16 | uint32_t{end[-1]} << 24;
    return static_cast<size_t>(std::min<uint64_t>({size, maxBytes, uint64_t{bytes.size()} * 1032}));
}

} // namespace

WebClientTimer::WebClientTimer(const std::string& url, const std::optional<std::string>& filePath,
                               float timeout, bool requestGzip, uint64_t maxBytes)
    : filePath(filePath), requestGzip(requestGzip), url(url), timeout(timeout), maxBytes_(maxBytes) {
    Logger::Log("Connect " + url);
    if (filePath) tempFilePath = *filePath + ".tmp." + std::to_string(LocalTicksNow());
}

// Releasing the web client cancels a download still running; its handler keeps only the shared state.
WebClientTimer::~WebClientTimer() = default;

bool WebClientTimer::KeepWaiting() {
    return Run();
}

std::optional<std::string> WebClientTimer::DownloadString() const {
    if (!shared_->finished.load(std::memory_order_acquire) || !shared_->textLength) return std::nullopt;
    BoundedUtf8Text text(*shared_->textLength, BoundedUtf8Text::Keep::Text, *shared_->textLength);
    text.Add(shared_->body.data(), shared_->body.size());
    text.Finish();
    return text.TakeText();
}
const std::optional<std::string>& WebClientTimer::DownloadString2() const {
    static const std::optional<std::string> kNone;
    return shared_->finished.load(std::memory_order_acquire) ? shared_->downloadString2 : kNone;
}
std::optional<std::string> WebClientTimer::error() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->error;
}

bool WebClientTimer::Run() {
    if (stage_ == Stage::Ended) return false;
    if (stage_ == Stage::NotStarted) {
        // The stage changes before Begin, so the download is started at most once.
        stage_ = Stage::Waiting;
        Begin();
    }
    // The acquire pairs with the release store in the handlers: once the flag reads true, their
    // results are visible here. If Begin failed, the flag is already set and the first step ends
    // the wait.
    if (!shared_->finished.load(std::memory_order_acquire)) {
        timeWaiting += static_cast<float>(engine::Time::deltaTime());
        // The limit must be exceeded: with a timeout of 30, a total of exactly 30 still waits.
        // Time stands still while the frame time is scaled to zero.
        if (!(timeWaiting > timeout)) return true;
        // "timeout" goes in before the cancel, so the cancel's own report, which may come later, is
        // always the last word rather than racing it.
        {
            std::lock_guard lock(shared_->mutex);
            shared_->error = "timeout";
        }
        if (client_) client_->CancelAsync();
    }
    End();
    return false;
}

void WebClientTimer::Begin() {
    process = 0;
    timeWaiting = 0;
    try {
        client_ = std::make_unique<engine::WebClient>();
        client_->SetMaxBodyBytes(maxBytes_);
        auto shared = shared_;
        if (filePath) {
            client_->DownloadFileAsync(
                url, *tempFilePath,
                [shared, target = *filePath, temp = *tempFilePath](engine::WebClientResult r) {
                    DownloadFileCompleted(shared, r, target, temp);
                });
        } else {
            if (requestGzip) client_->AddHeader("Accept-Encoding", "gzip");
            client_->DownloadDataAsync(url, [shared, max = maxBytes_](engine::WebClientResult r) {
                DownloadDataCompleted(shared, std::move(r), max);
            });
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(shared_->mutex);
        shared_->error = e.what();
        shared_->finished.store(true, std::memory_order_release);
    }
}

void WebClientTimer::End() {
    stage_ = Stage::Ended;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ended = true;
        if (shared_->error && shared_->error->empty()) shared_->error.reset();
        process = shared_->error ? 0.0f : 1.0f;
    }
    client_.reset();
}

void WebClientTimer::DownloadDataCompleted(const std::shared_ptr<Shared>& shared, engine::WebClientResult r,
                                           uint64_t maxBytes) {
    std::optional<std::string> error;
    std::optional<uint64_t> textLength;
    std::optional<std::string> inflated;
    if (r.Cancelled) {
        error = "DownLoad Cancel String";
    } else if (r.Error) {
        error = *r.Error;
    } else {
        // The body's text is made when it is read; here it is only measured against the bound. The gzip
        // form is decoded as it inflates, so inflating stops where its text passes the bound.
        bool textPastBound = false;
        try {
            BoundedUtf8Text counted(maxBytes, BoundedUtf8Text::Keep::CountOnly);
            counted.Add(r.Data.data(), r.Data.size());
            if (counted.Finish())
                textLength = counted.Length();
            else
                textPastBound = true;
        } catch (const std::exception&) {
        }
        bool inflatedPastBound = false;
        try {
            BoundedUtf8Text text(maxBytes, BoundedUtf8Text::Keep::Text, GzipSizeHint(r.Data, maxBytes));
            const bool whole = HttpContentDecompressing::InflateGzip(
                r.Data, [&text](const uint8_t* data, size_t size) { return text.Add(data, size); });
            if (whole && text.Finish())
                inflated = text.TakeText();
            else
                inflatedPastBound = true;
        } catch (const std::exception&) {
            // Not gzip data, or damaged: there is no second text.
        }
        // The text that the answer stands for is the inflated one for gzip data, else the body's own: when
        // that passes the bound, the download fails rather than end with a text it does not stand for.
        if (inflatedPastBound || (!inflated && textPastBound))
            error = "The downloaded text is longer than the " + std::to_string(maxBytes) + " bytes allowed";
        else if (!inflated && !textLength)
            error = "Nothing downloaded";
    }
    {
        std::lock_guard lock(shared->mutex);
        if (error) shared->error = std::move(error);
        // A handler that comes after the wait has ended keeps no text: the readers may be reading.
        if (!shared->error && !shared->ended) {
            if (textLength) shared->body = std::move(r.Data);
            shared->textLength = textLength;
            shared->downloadString2 = std::move(inflated);
        }
    }
    shared->finished.store(true, std::memory_order_release);
}

void WebClientTimer::DownloadFileCompleted(const std::shared_ptr<Shared>& shared,
                                           const engine::WebClientResult& r, const std::string& filePath,
                                           const std::string& tempFilePath) {
    {
        std::lock_guard lock(shared->mutex);
        if (r.Cancelled) {
            shared->error = "DownLoad Cancel : " + filePath;
        } else if (r.Error) {
            shared->error = *r.Error;
        } else {
            // A failed replace leaves finished unset: the wait then ends at the time limit.
            std::error_code ec;
            if (std::filesystem::exists(filePath, ec)) std::filesystem::remove(filePath, ec);
            if (ec) return;
            std::filesystem::rename(tempFilePath, filePath, ec);
            if (ec) return;
        }
    }
    shared->finished.store(true, std::memory_order_release);
}

} // namespace ZorvaHot::Network
