// The user's data-protection consent, kept in the player preferences, and the consent calls into the
// attribution SDK. Main thread only.
#pragma once

#include <functional>

class DMABridge {
public:
    DMABridge() = delete;

    static constexpr const char* GUSR_FLAG = "zrvgdprusr";
    static constexpr const char* GDPR_FLAG = "zrvgdpracc";

    // Read: the integer preference is above 0 (absent reads -1). Write: stores 1 or 0 and saves at once.
    static bool IsGdprUser();
    static void SetIsGdprUser(bool value);
    static bool Accepted();
    static void SetAccepted(bool value);

    // Stores the two consent callbacks, replacing earlier ones.
    static void AFInit(std::function<void(bool dataUsage, bool personalization)> afSetConsentGdpr,
                       std::function<void()> afSetConsentNonGdpr);
    static void AFSetConsent(bool isGdprUser, bool accept);
    static void AFSetGDPR(bool dataUsage, bool personalization);
    static void AFSetNonGDPR();
    static void FASetConsent(bool isGdprUser, bool accept);
    static void FASetGDPR(bool analyticsStorage, bool adStorage, bool adUserData, bool adPersonalization);
    static void FASetNonGDPR();

private:
    static void FASet(bool analyticsStorage, bool adStorage, bool adUserData, bool adPersonalization) {}
};
