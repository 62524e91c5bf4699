// A message box on the root of the dialog template: title, message, one or two buttons and an optional
// countdown, which starts on the box's first frame. Main thread only. Its parts are held by handles that
// read as none once destroyed (game code may destroy any of them): the countdown writes to no label that
// is gone, and goes on counting.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <string>

namespace engine {
class Text;
}

class MessageBoxButton;

class MessageBox : public engine::Behaviour {
public:
    engine::Ref<engine::Text> titleLabel;
    engine::Ref<engine::Text> messageLabel;
    engine::Ref<engine::Text> timerLabel;
    engine::Ref<MessageBoxButton> button1;
    engine::Ref<MessageBoxButton> button2;
    bool outSideClosed = false;

    // The mask's click handler: Close() when outSideClosed.
    void OnMaskClick();
    // Stops the countdown, takes the box (and every box above it) off the stack and destroys its object.
    void Close();
    // Sets the seconds left; only a countdown still running follows a later change.
    void StartTimer(int32_t timeLeft);

    // Seconds as the countdown shows them: "hh:mm:ss", preceded by "d." from one day on.
    static std::string FormatTimeSpan(int32_t seconds);

protected:
    void Start() override;

private:
    engine::Routine Countdown();
    int32_t timeLeft_ = 0;
};
