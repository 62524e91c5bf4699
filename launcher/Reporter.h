// The in-game log viewer: while it lives it keeps the engine-log lines written since it was opened, for
// the game's debug screen. The root object opens it (GlobalManager::CheckReporter), which also switches the
// log on. Main thread only.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"

#include <memory>
#include <vector>

namespace ZorvaHybrid {

class Reporter : public engine::Behaviour {
public:
    // The lines written since the viewer was opened, oldest first.
    std::vector<engine::LogEntry> Lines() const;

    // Registers the object template "Reporter": an object with this component.
    static void RegisterTemplate();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::unique_ptr<engine::LogCapture> capture_;
};

} // namespace ZorvaHybrid
