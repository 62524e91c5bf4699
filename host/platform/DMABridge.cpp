/*
 * Keeps two consent flags in the player preferences and passes consent decisions to the callbacks
 * that AFInit stores. The AF calls log and then run the matching callback, while the FA calls only
 * write log lines. Flags and calls are independent: setting a flag sends nothing, and sending a
 * consent stores nothing.
 */
#include "host/platform/DMABridge.h"

#include "engine/core/Debug.h"
#include "engine/io/PlayerPrefs.h"

#include <string>

namespace {
// Both are empty until AFInit; an AF call made earlier is logged and dropped, not replayed later.
std::function<void(bool, bool)> _afSetConsentGdpr;
std::function<void()> _afSetConsentNonGdpr;

const char* B(bool v) { return v ? "True" : "False"; }

void StoreFlag(const char* key, bool value) {
    engine::PlayerPrefs::SetInt(key, value ? 1 : 0);
    engine::PlayerPrefs::Save();
}
} // namespace

// An absent flag (-1) and a stored 0 both read false, so "no" and "never set" look alike here.
bool DMABridge::IsGdprUser() { return engine::PlayerPrefs::GetInt(GUSR_FLAG, -1) > 0; }
void DMABridge::SetIsGdprUser(bool value) { StoreFlag(GUSR_FLAG, value); }
bool DMABridge::Accepted() { return engine::PlayerPrefs::GetInt(GDPR_FLAG, -1) > 0; }
void DMABridge::SetAccepted(bool value) { StoreFlag(GDPR_FLAG, value); }

void DMABridge::AFInit(std::function<void(bool, bool)> afSetConsentGdpr, std::function<void()> afSetConsentNonGdpr) {
    _afSetConsentGdpr = std::move(afSetConsentGdpr);
    _afSetConsentNonGdpr = std::move(afSetConsentNonGdpr);
}

void DMABridge::AFSetConsent(bool isGdprUser, bool accept) {
    engine::Debug::Log(std::string("AFSetConsent(") + B(isGdprUser) + ", " + B(accept) + ")");
    // One answer fills both arguments: (true, false) becomes AFSetGDPR(false, false). For a
    // non-GDPR user, accept is only logged.
    if (isGdprUser) AFSetGDPR(accept, accept);
    else AFSetNonGDPR();
}

void DMABridge::AFSetGDPR(bool dataUsage, bool personalization) {
    engine::Debug::Log(std::string("AFSetGDPR(") + B(dataUsage) + ", " + B(personalization) + ")");
    if (!_afSetConsentGdpr) return;
    auto setConsent = _afSetConsentGdpr; // it may install others
    setConsent(dataUsage, personalization);
}

void DMABridge::AFSetNonGDPR() {
    engine::Debug::Log("AFSetNonGDPR");
    if (!_afSetConsentNonGdpr) return;
    // Copied because the callback may call AFInit, which would replace the function while it runs.
    auto setConsent = _afSetConsentNonGdpr;
    setConsent();
}

void DMABridge::FASetConsent(bool isGdprUser, bool accept) {
    engine::Debug::Log(std::string("FASetConsent(") + B(isGdprUser) + ", " + B(accept) + ")");
    if (isGdprUser) FASetGDPR(accept, accept, accept, accept);
    else engine::Debug::Log("FASetNonGDPR");
}

void DMABridge::FASetGDPR(bool analyticsStorage, bool adStorage, bool adUserData, bool adPersonalization) {
    engine::Debug::Log(std::string("FASetGDPR(") + B(analyticsStorage) + ", " + B(adStorage) + ", " + B(adUserData) +
                       ", " + B(adPersonalization) + ")");
}

void DMABridge::FASetNonGDPR() { engine::Debug::Log("FASetNonGDPR"); }
