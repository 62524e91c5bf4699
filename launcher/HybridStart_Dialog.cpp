// HybridStart: the dialog, the progress bar and the retry dialog.
#include "launcher/HybridStart.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "launcher/ButtonInfo.h"
#include "launcher/HybridErrorPoster.h"
#include "launcher/HybridUI_MessageBox.h"
#include "launcher/Multilanguage.h"

namespace ZorvaHybrid {

// Shows start-up progress and turns a failed step into an error report plus a retry dialog.
// ChooseFinishOrNot reports first, then opens the box through ShowMessageBox, and the button hands
// the answer back to the waiting step. OnEnable publishes this path as hybridChoose_, and
// OnDisable withdraws it because the closure holds a raw this.
void HybridStart::OnEnable() {
    hybridChoose_ = [this](const std::optional<std::string>& userID, const std::string& error,
                           std::function<void(bool)> callback) { ChooseFinishOrNot(userID, error, std::move(callback)); };
}

void HybridStart::OnDisable() { hybridChoose_ = nullptr; }

// Returns null when the container or its box component is absent. Each call runs Init on that one
// component, so messages share a box rather than queue.
HybridUI_MessageBox* HybridStart::ShowMessageBox(const std::string& message, const std::optional<std::string>& title,
                                                 const std::vector<ButtonInfo>& buttons) {
    if (!ctn_MessageBox) return nullptr;
    ctn_MessageBox->SetActive(true);
    auto* box = ctn_MessageBox->GetComponent<HybridUI_MessageBox>();
    if (box) box->Init(message, title, buttons);
    return box;
}

void HybridStart::SetProcess(const std::string& text, float value) {
    if (text_ProgressDesc) text_ProgressDesc->SetText(text);
    if (img_Progress) img_Progress->SetFillAmount(value);
}

void HybridStart::ChooseFinishOrNot(const std::optional<std::string>& userID, const std::string& error,
                                    std::function<void(bool)> callback) {
    ChooseFinishOrNot(userID, error, std::move(callback), "");
}

void HybridStart::ChooseFinishOrNot(const std::optional<std::string>& userID, const std::string& error,
                                    std::function<void(bool)> callback, const std::string& errorExtend) {
    // Reported before the dialog, so the report does not depend on a box being there.
    HybridErrorPoster::PostError(0, userID, error, errorExtend);
    ShowMessageBox(error + "\n" + Multilanguage::GetString("ClientError"), std::nullopt,
                   {ButtonInfo(ButtonInfo::ButtonBlue, Multilanguage::GetString("TryAgain"),
                               [callback = std::move(callback)](HybridUI_MessageBox*) {
                                   // False means "not finished", so the step tries again;
                                   // StepChooser's GiveUp wrapper turns this same press into true.
                                   if (callback) callback(false);
                               })});
}

} // namespace ZorvaHybrid
