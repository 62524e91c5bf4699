// HybridStart: the SSO exchange, its reply and the dialogs a reply raises.
#include "launcher/HybridStart.h"

#include "base/Base64.h"
#include "base/BaseDefine.h"
#include "base/BuildSettings.h"
#include "base/RuntimeData.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "host/platform/PlatformUtilies.h"
#include "host/platform/Tracker_AF.h"
#include "launcher/ButtonInfo.h"
#include "launcher/GlobalManager.h"
#include "launcher/HttpJsonFields.h"
#include "launcher/HttpProtocol.h"
#include "launcher/HttpServerApis.h"
#include "launcher/HybridDuplicate.h"
#include "launcher/HybridStart_RespondObject.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/HybridWebDataReader.h"
#include "launcher/Multilanguage.h"
#include "launcher/SSOTesterHttpWebRequest.h"
#include "launcher/WaitUntilSuccess.h"

#include <chrono>
#include <map>
#include <memory>

namespace ZorvaHybrid {

namespace {

// Asks the SSO servers for the server list and applies the accepted reply to the launcher's shared
// state. CommunicateWithSSO draws a fresh URL for each reader, parses what comes back into a
// RespondObject and lets OnSSOResultResponse judge it; a false there means the read counts as
// failed. An accepted reply fills BaseDefine, the remote data roots, the stored preferences and
// the tracker's user ID, and may raise an upgrade dialog. The dialogs do not hold up the exchange:
// they are opened and control returns at once.
std::string Join(const std::optional<std::vector<std::string>>& list, const char* sep) {
    std::string out;
    if (!list) return out;
    for (size_t i = 0; i < list->size(); ++i) {
        if (i) out += sep;
        out += (*list)[i];
    }
    return out;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

} // namespace

// ---- the reply record ----

// The auth key is a secret: the line shows only whether the reply carried one.
std::string HybridStart::RespondObject::Print() const {
    auto n = [](auto v) { return std::to_string(v); };
    // An absent string prints as nothing, so null and "" look the same in this line. The same
    // holds for a null and an empty list, while ["a","b"] prints as a,b.
    auto s = [](const std::optional<std::string>& v) { return v.value_or(""); };
    return "succ=" + std::string(TrueFalse(succ)) + " err=" + n(err) + " err_t=" + n(err_t) + " err_text=" + s(err_text) +
           " ai=" + n(ai) + " action=" + n(action) + " au_k=" + (au_k && !au_k->empty() ? "***" : "") + " uid=" + n(uid) + " s_url=" + s(s_url) +
           " s_url_6=" + s(s_url_6) + " s_url_list=" + Join(s_url_list, ",") + " bd_url=" + s(bd_url) +
           " bd_url_list=" + Join(bd_url_list, ",") + " s_h_url=" + s(s_h_url) + " c_d_url=" + s(c_d_url) +
           " mf_d=" + s(mf_d) + " mf_d_md5=" + s(mf_d_md5) + " mf_d_m=" + s(mf_d_m) + " ext0=" + s(ext0) +
           " up_icon=" + s(up_icon) + " down_icon=" + s(down_icon) + " down_sound=" + s(down_sound) +
           " vt_uid=" + s(vt_uid) + " pay_url=" + s(pay_url) + " crn=" + TrueFalse(crn) + " ck_bd=" + TrueFalse(ck_bd) +
           " autoGC=" + TrueFalse(autoGC) + " bundle_size=" + n(bundle_size) + " n_v_res=" + TrueFalse(n_v_res) +
           " open_log=" + TrueFalse(open_log) + " skad=" + TrueFalse(skad) + " att=" + TrueFalse(att);
}

// The quoted names are the keys of the wire format and must match the server's spelling, whatever
// the members are called. A new field needs a line here and one in Print, since neither is derived
// from the struct.
std::optional<HybridStart::RespondObject> HybridStart::RespondObject::FromJson(const std::string& text) {
    auto json = jsonfields::ParseObject(text);
    // Text that is no JSON object gives no record at all, which the caller can tell apart from a
    // record full of defaults.
    if (!json) return std::nullopt;
    using jsonfields::Read;
    RespondObject r;
    Read(*json, "succ", r.succ);
    Read(*json, "err", r.err);
    Read(*json, "err_t", r.err_t);
    Read(*json, "err_text", r.err_text);
    Read(*json, "ai", r.ai);
    Read(*json, "action", r.action);
    Read(*json, "au_k", r.au_k);
    Read(*json, "uid", r.uid);
    Read(*json, "s_url", r.s_url);
    Read(*json, "s_url_6", r.s_url_6);
    Read(*json, "s_url_list", r.s_url_list);
    Read(*json, "bd_url", r.bd_url);
    Read(*json, "bd_url_list", r.bd_url_list);
    Read(*json, "s_h_url", r.s_h_url);
    Read(*json, "c_d_url", r.c_d_url);
    Read(*json, "mf_d", r.mf_d);
    Read(*json, "mf_d_md5", r.mf_d_md5);
    Read(*json, "mf_d_m", r.mf_d_m);
    Read(*json, "ext0", r.ext0);
    Read(*json, "up_icon", r.up_icon);
    Read(*json, "down_icon", r.down_icon);
    Read(*json, "down_sound", r.down_sound);
    Read(*json, "vt_uid", r.vt_uid);
    Read(*json, "pay_url", r.pay_url);
    Read(*json, "crn", r.crn);
    Read(*json, "ck_bd", r.ck_bd);
    Read(*json, "autoGC", r.autoGC);
    Read(*json, "bundle_size", r.bundle_size);
    Read(*json, "n_v_res", r.n_v_res);
    Read(*json, "open_log", r.open_log);
    Read(*json, "skad", r.skad);
    Read(*json, "att", r.att);
    return r;
}

// ---- the exchange ----

const std::string& HybridStart::UrlParam() {
    // Built on first use and then kept. An empty result is not treated as cached, so the next call
    // asks again.
    if (!_urlParam || _urlParam->empty()) _urlParam = HttpServerApis::SSOGetServerList();
    return *_urlParam;
}

std::optional<std::string> HybridStart::GetSSOUrl() {
    // Each call asks for the next index, so call this once per reader and keep the result. The
    // index and the URL list come from different places, hence the range test below before the
    // list is indexed.
    const int32_t index = SSOTesterHttpWebRequest::NextSafeIndex();
    const auto urls = RuntimeData::ServerSSOUrls();
    if (index < 0 || static_cast<size_t>(index) >= urls.size()) return std::nullopt;
    return urls[static_cast<size_t>(index)] + UrlParam();
}

// The locals below are captured by reference in the callbacks. That holds because this coroutine
// stays suspended, with its frame alive, until the awaited rounds end. The server-closed test at
// the end looks at err and not at succ, so it also covers an accepted reply that carries that
// code.
engine::Routine HybridStart::CommunicateWithSSO() {
    BaseDefine::AppsFlyerTrackingTime = 0;
    Tracker_AF::PostDataTime("SSOConnectStart");

    std::string currentUrl;
    std::shared_ptr<RespondObject> currentReply;
    const auto urlCount = static_cast<int32_t>(RuntimeData::ServerSSOUrls().size());

    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        // Each worker asks for a fresh URL: the fastest passed one not yet used, and so on.
        [this, &currentUrl](int32_t retry, int32_t timeout) -> std::shared_ptr<HybridWebDataReader> {
            auto url = GetSSOUrl();
            // No usable URL means no reader for this attempt; the null is handed to
            // WaitUntilSuccess.
            if (!url) return nullptr;
            currentUrl = *url;
            // Both limits grow with what the round passes in: retry 3 and timeout 5 give 6 retries
            // and 15 seconds. The last argument bounds the size of the reply.
            return std::make_shared<HybridWebDataReader>(currentUrl, std::nullopt, 2 * retry,
                                                         static_cast<float>(timeout + 10), /*checkInput=*/false,
                                                         _MAX_SSO_REPLY_BYTES);
        },
        // A read without data is judged on the last reply parsed in this exchange.
        [this, &currentReply](const std::shared_ptr<HybridWebDataReader>& op) {
            const auto& data = op->Data();
            if (data && !data->empty()) {
                auto parsed = RespondObject::FromJson(std::string(data->begin(), data->end()));
                // A reply that does not parse is refused here and leaves currentReply as it was,
                // so an earlier parsed reply stays available for later reads.
                if (!parsed) return false;
                currentReply = std::make_shared<RespondObject>(std::move(*parsed));
            }
            // Null until some reply has parsed, and OnSSOResultResponse refuses null. Judging an
            // earlier refused reply again also repeats its error events.
            return OnSSOResultResponse(currentReply.get());
        },
        [this](const std::string&, std::function<void(bool)> answer) {
            ChooseFinishOrNot(HybridDuplicate::GetUserId(), "[HT-001] query sso failed", std::move(answer),
                              "ssoGetCBundleUrl?ch=" + RuntimeData::Channel());
        },
        urlCount * 3);

    // The start-up goes on; the dialog stays on screen.
    if (currentReply && currentReply->err == HttpProtocol::ErrorServerClosed)
        ShowServerClosedDialog(currentReply->action, currentReply->err_t);
}

// Returns true once the reply has been applied. The refusals all come first: no reply, succ false,
// or no CDN list. After those tests no path returns false, so new checks that can refuse belong
// above the first BaseDefine assignment, or a refused reply would leave its values behind.
bool HybridStart::OnSSOResultResponse(const RespondObject* reply) {
    if (!reply) return false;
    if (!reply->succ) {
        Tracker_AF::PostData2("SSOConnectServerError", "error," + std::to_string(reply->err));
        // The map is a member reused between failures, so it is emptied before this failure's
        // values go in.
        reconnectErrors.clear();
        reconnectErrors["error"] = std::to_string(reply->err);
        // Taken from BaseDefine rather than from the reply, because a refused reply's uid is never
        // applied.
        reconnectErrors["uid"] = BaseDefine::GetUserId();
        reconnectErrors["ssoUrlIndex"] = std::to_string(BaseDefine::SSOUrlIndex());
        reconnectErrors["deviceId"] = BaseDefine::GetDeviceId();
        reconnectErrors["channelName"] = RuntimeData::Channel();
        Tracker_AF::PostData3("SSOConnectError", reconnectErrors);
        return false;
    }
    // Before the CDN test: a reply then refused still switches the log on.
    if (reply->open_log) GlobalManager::Instance()->CheckReporter();
    if (!reply->bd_url_list || reply->bd_url_list->empty()) return false;

    BaseDefine::FirstLoadGame = reply->crn;
    BaseDefine::SetCDNPath(*reply->bd_url_list);
    BaseDefine::SetSERVER_GAME_URL(reply->s_url.value_or(""));
    BaseDefine::OpenLOG = reply->open_log;
    // Gets its own copy of the list, so the suffixes added there do not reach the reply or the
    // plain URLs given to SetCDNPath above.
    SetRemoteDataRoots(reply->bd_url_list);
    if (text_UserId) text_UserId->SetText("UserId:" + std::to_string(reply->uid));
    // Passes on the reply's uid before BaseDefine::UserId() is read below for the preferences and
    // the tracker; keep that order. A missing key is saved as an empty string.
    BaseDefine::SaveAuthKey(reply->au_k.value_or(""), reply->uid);

    // Tests presence, not content: an empty URL is still stored, while a missing one leaves the
    // earlier preferences alone.
    if (reply->s_h_url) {
        BaseDefine::OfflineNotifyUrl = reply->s_h_url;
        engine::PlayerPrefs::SetString("NotifyUrl", *reply->s_h_url);
        engine::PlayerPrefs::SetString("UserId", std::to_string(BaseDefine::UserId()));
        engine::PlayerPrefs::SetString("SenderId", BuildSettings::Get().SenderId());
        engine::PlayerPrefs::Save();
    }
    if (reply->up_icon) BaseDefine::UploadHeaderImageURL = reply->up_icon;
    if (reply->down_icon) {
        std::string url = *reply->down_icon;
        // The empty test must come first, since back() on an empty string is undefined.
        // "host/icons" becomes "host/icons/", and "host/icons/" stays as it is.
        if (url.empty() || url.back() != '/') url += "/";
        BaseDefine::DownloadHeaderImageURL = url;
    }
    // Assigned without a test, unlike the icon URLs above, so a reply lacking ext0 clears the
    // earlier value.
    BaseDefine::Extra0 = reply->ext0;
    if (reply->mf_d) {
        // Text that does not decode leaves ManifestFromSSO unchanged and does not refuse the
        // reply.
        if (auto bytes = Base64::Decode(*reply->mf_d)) BaseDefine::ManifestFromSSO = std::move(*bytes);
    }
    // Opens the dialog and carries on; the reply is accepted whichever button the user presses.
    if (reply->c_d_url && !reply->c_d_url->empty()) ShowUpgradeDialog(*reply->c_d_url);

    Tracker_AF::PostDataTime("SSOConnectSuccess");
    Tracker_AF::SetUserID(std::to_string(BaseDefine::UserId()));

    // Holds this reply's crn, set above, so the device event follows the current reply and not an
    // earlier one.
    if (BaseDefine::FirstLoadGame) {
        // The device event is a report only: a device query that fails must not refuse an applied reply.
        try {
            const auto device = engine::Application::device();
            std::map<std::string, std::string> info;
            info["userId"] = std::to_string(reply->uid);
            info["totalMemory"] = std::to_string(device.systemMemorySize);
            info["OSVersion"] = device.operatingSystem;
            info["name"] = device.deviceName;
            info["model"] = device.deviceModel;
            info["cpuCores"] = std::to_string(device.processorCount);
            info["device"] = device.deviceUniqueIdentifier;
            info["country"] = PlatformUtilies::GetCountry();
            info["cpuMaxFreq"] = std::to_string(PlatformUtilies::GetMaxCpuFreq());
            info["brand"] = device.processorType;
            info["gpuName"] = device.graphicsDeviceName;
            info["gameVersion"] = RuntimeData::Version();
            info["timestamp"] = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
            Tracker_AF::PostData3("Event_Device", info);
        } catch (...) {
        }
    }
    return true;
}

// A null or empty list keeps the roots of an earlier call instead of clearing them. The list is
// taken by value, so it can be edited in place and moved into the member.
void HybridStart::SetRemoteDataRoots(std::optional<std::vector<std::string>> urls) {
    if (urls && !urls->empty()) {
        // With a resource path of "/res", the entry "cdn" becomes "cdn/res/android".
        for (auto& url : *urls) url = url + BaseDefine::HybridResPath + "/android";
        _remoteDataRoots = std::move(urls);
    }
    // Tests the member and not the argument, which may have been moved from. The count and the
    // description are thus rebuilt from the roots now in force, new or kept, and stay in step with
    // them.
    if (_remoteDataRoots && !_remoteDataRoots->empty()) {
        _rdrCount = static_cast<int32_t>(_remoteDataRoots->size());
        _rdrDesc = Join(_remoteDataRoots, ",");
    } else {
        _rdrCount = 0;
        _rdrDesc = "__EMPTY__";
    }
}

// ---- the dialogs of a reply ----

void HybridStart::ShowUpgradeDialog(const std::string& downloadUrl) {
    // The button's closure copies the URL, because it may be pressed long after the reply that
    // supplied it is gone. The second button is given no action of its own.
    ShowMessageBox(Multilanguage::GetString("upgrade_msg"), std::nullopt,
                   {ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("upgrade"),
                               [downloadUrl](HybridUI_MessageBox*) { engine::Application::OpenURL(downloadUrl); }),
                    ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("update_later"))});
}

void HybridStart::ShowServerClosedDialog(int32_t action, int32_t errorTime) {
    // The two numbers go into the text for diagnosis: action 1 and errorTime 5 show as "sso
    // 214:1,5" above the translated message.
    ShowMessageBox("sso 214:" + std::to_string(action) + "," + std::to_string(errorTime) + "\n" +
                       Multilanguage::GetString("server_closed"),
                   std::nullopt,
                   {ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("leave_game"),
                               [this](HybridUI_MessageBox*) { ShowLeaveQuestion(); })});
}

void HybridStart::ShowLeaveQuestion() {
    // Uses the same box as the server-closed dialog, whose button leads here. Quitting needs this
    // second confirmation; "no" carries no action.
    ShowMessageBox(Multilanguage::GetString("ask_leave_game"), std::nullopt,
                   {ButtonInfo(ButtonInfo::ButtonRed, Multilanguage::GetString("yes"),
                               [](HybridUI_MessageBox*) { engine::Application::Quit(); }),
                    ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("no"))});
}

} // namespace ZorvaHybrid
