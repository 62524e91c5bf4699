// A download of one URL into memory (as text) or into a file, under a time limit counted in scaled frame
// time; a wait object that a routine waits on until the download has ended, then reads.
//
//   auto dl = std::make_shared<ZorvaHot::Network::WebClientTimer>(url, std::nullopt, 30, true);
//   co_await dl;                              // the first wait test starts the download
//   if (dl->process == 1) use(*dl->DownloadString());
//
// Main thread: the wait test and the readers. The web client's completion handler runs on a pool thread;
// it stores its results and sets the finished flag last; the texts read none until then. The handler holds
// only shared state, so it may outlive this object. A file download goes to a temporary file that replaces
// the target only once the whole body has arrived.
#pragma once

#include "engine/core/Routine.h"
#include "engine/net/WebClient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHot::Network {

class WebClientTimer : public engine::CustomYieldInstruction {
public:
    // The most body bytes a download may have unless its caller allows another bound.
    static constexpr uint64_t kDefaultMaxBytes = 64u << 20;

    // `filePath` none selects text mode. Nothing is sent until the first wait test. A body longer than
    // `maxBytes` stops the download at once; it fails with the web client's error text, nothing kept. The
    // texts have the same bound (a malformed byte becomes the three bytes of U+FFFD). When the text the
    // answer stands for passes it (the inflated text of gzip data, else the body's own) the download fails
    // with "The downloaded text is longer than the N bytes allowed" and keeps no text; the body's own text
    // of gzip data is none when it alone would pass the bound.
    WebClientTimer(const std::string& url, const std::optional<std::string>& filePath, float timeout,
                   bool requestGzip = false, uint64_t maxBytes = kDefaultMaxBytes);
    ~WebClientTimer() override;
    WebClientTimer(const WebClientTimer&) = delete;
    WebClientTimer& operator=(const WebClientTimer&) = delete;

    // Steps the download once; true while it has not ended.
    bool KeepWaiting() override;

    // Text mode: the body decoded as UTF-8 (malformed sequences replaced); none otherwise. Made from the
    // kept body at each call, so that the body and one text are all that a download holds.
    std::optional<std::string> DownloadString() const;
    // Text mode: the body gzip-decompressed and decoded as UTF-8; none when it is not gzip data. Lives as
    // long as the timer.
    const std::optional<std::string>& DownloadString2() const;
    // None after success, otherwise the reason. A download cancelled at the time limit may still replace
    // "timeout" with its cancel text later.
    std::optional<std::string> error() const;

    // 0 until the end; 1 after success, 0 after failure.
    float process = 0;

protected:
    // Progress of file mode; does nothing here.
    virtual void ProgressChanged(const engine::WebClient& sender, double fraction) {}

private:
    struct Shared {
        std::mutex mutex;
        std::optional<std::string> error; // guarded by mutex
        bool ended = false;               // guarded by mutex: the wait has ended
        // Set by the completion handler before `finished` and never after, so they are read without the
        // lock once `finished` reads true: the body with the length of its text (none past the bound),
        // and the gzip form's text.
        std::vector<uint8_t> body;
        std::optional<uint64_t> textLength;
        std::optional<std::string> downloadString2;
        std::atomic<bool> finished{false};
    };
    static void DownloadDataCompleted(const std::shared_ptr<Shared>& shared, engine::WebClientResult r,
                                      uint64_t maxBytes);
    static void DownloadFileCompleted(const std::shared_ptr<Shared>& shared, const engine::WebClientResult& r,
                                      const std::string& filePath, const std::string& tempFilePath);
    // One step of the download routine; false once it has ended.
    bool Run();
    void Begin();
    void End();

    std::optional<std::string> filePath;
    std::optional<std::string> tempFilePath;
    bool requestGzip;
    std::string url;
    float timeWaiting = 0;
    float timeout;
    uint64_t maxBytes_;

    enum class Stage { NotStarted, Waiting, Ended };
    Stage stage_ = Stage::NotStarted;
    std::unique_ptr<engine::WebClient> client_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace ZorvaHot::Network
