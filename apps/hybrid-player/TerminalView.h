// The player's view of the launcher screen: on a terminal it draws the progress bar with its text and the
// dialog with numbered buttons pressed from the keyboard; otherwise it prints one plain line per progress
// change and per dialog. It can also press the first button of each dialog after a second.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Image.h"

#include <chrono>
#include <string>
#include <vector>

class TerminalView {
public:
    enum class PressPolicy { None, First };

    TerminalView(bool terminal, PressPolicy policy);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // Called once per frame, on the main thread.
    void Frame();
    // A plain line (below the screen on a terminal).
    void Say(const std::string& line);
    // The last progress shown, "<value> <text>".
    const std::string& LastProgress() const { return progress_; }

private:
    struct Dialog {
        bool visible = false;
        std::string title, message;
        std::vector<std::string> buttons;
        bool operator==(const Dialog&) const = default;
    };
    Dialog ReadDialog() const;
    void Press(size_t index);
    void Draw();
    void ReadKeys();

    bool terminal_;
    PressPolicy policy_;
    bool rawInput_ = false;
    std::string progress_;
    float value_ = -1;
    std::string text_;
    std::string userId_;
    Dialog dialog_;
    std::chrono::steady_clock::time_point dialogSince_;
    bool pressedThisDialog_ = false;
    std::vector<std::string> lines_;
    // The progress bar the view listens to, and the points it reported since the last frame: a frame
    // may pass several progress points.
    engine::Ref<engine::Image> listenedBar_;
    std::vector<std::string> pendingProgress_;
};
