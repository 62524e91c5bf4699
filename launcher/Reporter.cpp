/*
 * Captures engine log lines between Awake and OnDestroy and hands them out on request.
 */
#include "launcher/Reporter.h"

#include "engine/core/GameObject.h"
#include "engine/io/Resources.h"

namespace ZorvaHybrid {

void Reporter::Awake() { capture_ = std::make_unique<engine::LogCapture>(); }

void Reporter::OnDestroy() { capture_.reset(); }

// Outside that span there is no capture, and the list is empty.
std::vector<engine::LogEntry> Reporter::Lines() const {
    return capture_ ? capture_->Entries() : std::vector<engine::LogEntry>{};
}

void Reporter::RegisterTemplate() {
    engine::Resources::RegisterTemplate("Reporter", [](engine::GameObject* go) { go->AddComponent<Reporter>(); });
}

} // namespace ZorvaHybrid
