/*
 * Runs the box's countdown as a coroutine that shares timeLeft_ with StartTimer and Close; setting
 * it to 0 ends the loop at its next wake-up.
 */
#include "host/platform/MessageBox.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "host/platform/UICommon.h"

#include <cstdio>

void MessageBox::OnMaskClick() {
    if (outSideClosed) Close();
}

void MessageBox::Close() {
    timeLeft_ = 0;
    UICommon::RemoveMessageBox(this);
    engine::Object::Destroy(gameObject());
}

void MessageBox::StartTimer(int32_t timeLeft) { timeLeft_ = timeLeft; }

std::string MessageBox::FormatTimeSpan(int32_t seconds) {
    // Widened first, since negating the lowest int32_t would overflow.
    int64_t s = seconds;
    bool negative = s < 0;
    if (negative) s = -s;
    // 90061 seconds give 1 day, 1 hour, 1 minute and 1 second: "1.01:01:01".
    int64_t days = s / 86400, hours = s / 3600 % 24, minutes = s / 60 % 60, secs = s % 60;
    char buf[48];
    if (days > 0)
        std::snprintf(buf, sizeof buf, "%s%lld.%02lld:%02lld:%02lld", negative ? "-" : "", (long long)days,
                      (long long)hours, (long long)minutes, (long long)secs);
    else
        std::snprintf(buf, sizeof buf, "%s%02lld:%02lld:%02lld", negative ? "-" : "", (long long)hours,
                      (long long)minutes, (long long)secs);
    return buf;
}

void MessageBox::Start() {
    // Checked only here, so a time first set after Start is stored but starts no countdown.
    if (timeLeft_ > 0 && timerLabel) {
        timerLabel->gameObject()->SetActive(true);
        StartCoroutine(Countdown());
    }
}

engine::Routine MessageBox::Countdown() {
    for (;;) {
        if (timeLeft_ <= 0) {
            if (engine::Text* label = timerLabel.get()) label->gameObject()->SetActive(false);
            co_return;
        }
        // Shows the value before lowering it: from 3 the label reads 3, 2, 1, then hides a second
        // later.
        int32_t t = timeLeft_;
        timeLeft_ = t - 1;
        if (engine::Text* label = timerLabel.get()) label->SetText(FormatTimeSpan(t));
        co_await engine::WaitForSeconds(1);
    }
}
