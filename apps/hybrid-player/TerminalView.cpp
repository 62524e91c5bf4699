/*
 * Polls the launcher screen once per frame and turns what changed into a full redraw or plain
 * output lines. Frame compares the live texts with the copies kept from earlier frames, then reads
 * keys and applies the press policy. Draw uses only those copies, so Say can call it too.
 * ReadDialog and Press both skip destroyed buttons, so the numbers shown and pressed count alike.
 */
#include "TerminalView.h"

#include "LauncherScene.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "launcher/HybridUI_Button.h"
#include "launcher/HybridUI_MessageBox.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>

namespace {

// Shared by all views, so two views with raw input must not overlap. It is restored only when
// rawInput_ is set.
termios g_savedTermios;

// The shortest text that reads back as the same float.
std::string FloatText(float v) {
    // 0.1f gives "0.1", where the std::to_string fallback would give "0.100000".
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

std::string OneLine(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, " / ");
    return text;
}

} // namespace

TerminalView::TerminalView(bool terminal, PressPolicy policy) : terminal_(terminal), policy_(policy) {
    if (terminal_ && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &g_savedTermios) == 0) {
        termios raw = g_savedTermios;
        // Without ICANON a key arrives without Enter; without ECHO it does not spoil the drawn
        // screen.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // With VMIN and VTIME both 0, read returns at once when no key waits, so ReadKeys cannot
        // stall the frame.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        rawInput_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

TerminalView::~TerminalView() {
    if (rawInput_) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

// Takes a snapshot by value. A missing or inactive box gives the default Dialog, so a dialog that
// stays hidden compares equal from frame to frame.
TerminalView::Dialog TerminalView::ReadDialog() const {
    Dialog d;
    auto* box = LauncherScene::Screen().messageBox.get();
    if (!box || !box->gameObject()->activeInHierarchy()) return d;
    d.visible = true;
    if (box->text_Title) d.title = box->text_Title->text();
    if (box->text_Desc) d.message = box->text_Desc->text();
    for (auto* go : box->buttonList) {
        if (go->IsDestroyed()) continue;
        auto* b = go->GetComponent<ZorvaHybrid::HybridUI_Button>();
        // A button without a label still takes an entry, which keeps the later numbers in step
        // with Press.
        d.buttons.push_back(b && b->text ? b->text->text() : std::string());
    }
    return d;
}

void TerminalView::Press(size_t index) {
    auto* box = LauncherScene::Screen().messageBox.get();
    if (!box || !box->gameObject()->activeInHierarchy()) return;
    std::vector<engine::GameObject*> live;
    for (auto* go : box->buttonList)
        if (!go->IsDestroyed()) live.push_back(go);
    if (index >= live.size()) return;
    if (auto* button = live[index]->GetComponent<engine::Button>()) {
        // Said before the press, so this line precedes anything the button's handler reports.
        Say("press [" + std::to_string(index + 1) + "] " + dialog_.buttons[index]);
        button->Press();
    }
}

void TerminalView::Say(const std::string& line) {
    if (!terminal_) {
        std::cout << line << std::endl;
        return;
    }
    lines_.push_back(line);
    // Keeps the newest eight lines for Draw.
    if (lines_.size() > 8) lines_.erase(lines_.begin());
    Draw();
}

void TerminalView::Frame() {
    const auto& screen = LauncherScene::Screen();
    bool changed = false;
    if (auto* text = screen.progressText.get(); text && screen.progressBar) {
        // A rebuilt scene brings a new bar, so the listener is attached once for each bar.
        if (listenedBar_.get() != screen.progressBar.get()) {
            listenedBar_ = screen.progressBar;
            listenedBar_->SetFillListener([this, t = screen.progressText](float value) {
                if (auto* label = t.get()) pendingProgress_.push_back(FloatText(value) + " " + label->text());
            });
        }
        const float value = screen.progressBar->fillAmount();
        // Catches text changes that leave the fill alone, and the first state: value_ starts at
        // -1, so a fill of 0 counts as a change.
        if (value != value_ || text->text() != text_) {
            value_ = value;
            text_ = text->text();
            progress_ = FloatText(value_) + " " + text_;
            changed = true;
            // If the listener already queued "0.5 Loading" and the poll finds the same, it is
            // printed once.
            if (pendingProgress_.empty() || pendingProgress_.back() != progress_) pendingProgress_.push_back(progress_);
        }
    }
    if (!terminal_)
        for (auto& p : pendingProgress_) std::cout << "progress " << p << std::endl;
    // Cleared on a terminal too, where nothing prints the queue and it would keep growing.
    pendingProgress_.clear();
    if (auto* uid = screen.userId.get(); uid && uid->text() != userId_) {
        userId_ = uid->text();
        changed = true;
    }
    Dialog d = ReadDialog();
    if (!(d == dialog_)) {
        dialog_ = d;
        // Any change of text, buttons or visibility restarts the wait and re-arms the automatic
        // press.
        dialogSince_ = std::chrono::steady_clock::now();
        pressedThisDialog_ = false;
        changed = true;
        if (!terminal_ && d.visible) {
            std::string line = "dialog: " + OneLine(d.title) + " | " + OneLine(d.message) + " |";
            for (size_t i = 0; i < d.buttons.size(); ++i) line += " [" + std::to_string(i + 1) + "] " + d.buttons[i];
            std::cout << line << std::endl;
        }
    }
    if (terminal_ && changed) Draw();
    if (rawInput_) ReadKeys();
    if (policy_ == PressPolicy::First && dialog_.visible && !pressedThisDialog_ && !dialog_.buttons.empty() &&
        std::chrono::steady_clock::now() - dialogSince_ >= std::chrono::seconds(1)) {
        // Set first, so a dialog that stays open after the press is not pressed again on the next
        // frame.
        pressedThisDialog_ = true;
        Press(0);
    }
}

// Drains all waiting input; keys typed while no dialog is visible are dropped. '1' maps to index
// 0, and Press ignores a digit beyond the last button.
void TerminalView::ReadKeys() {
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1)
        if (c >= '1' && c <= '9' && dialog_.visible) Press(static_cast<size_t>(c - '1'));
}

void TerminalView::Draw() {
    constexpr int kWidth = 40;
    // Before any progress is seen value_ is -1, drawn as an empty bar.
    const float value = value_ < 0 ? 0 : value_;
    // Adding 0.5 rounds to the nearest cell: 0.33 gives 13.7, so 13 '#' and 27 '-', beside "33%".
    const int filled = static_cast<int>(value * kWidth + 0.5f);
    // Moves the cursor home and clears the screen.
    std::string out = "\033[H\033[2J";
    out += "Zorva launcher\n\n";
    out += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), '-') +
           "] " + std::to_string(static_cast<int>(value * 100 + 0.5f)) + "%  " + text_ + "\n";
    out += userId_ + "\n\n";
    if (dialog_.visible) {
        out += "+-- " + dialog_.title + "\n";
        std::string message = dialog_.message;
        size_t start = 0;
        for (size_t at; (at = message.find('\n', start)) != std::string::npos; start = at + 1)
            out += "| " + message.substr(start, at - start) + "\n";
        // The rest after the last newline, or the whole message when it has none.
        out += "| " + message.substr(start) + "\n|\n|";
        for (size_t i = 0; i < dialog_.buttons.size(); ++i)
            out += "  [" + std::to_string(i + 1) + "] " + dialog_.buttons[i];
        out += "\n+--\n";
        if (rawInput_) out += "Press a number to choose.\n";
    }
    out += "\n";
    for (const auto& l : lines_) out += l + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}
