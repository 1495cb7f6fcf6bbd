// Fakes of the services the main window uses, recording what the handlers do.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialog/About.h"
#include "monitor/power_status.h"
#include "monitor/settings_file.h"
#include "monitor/window_ops.h"

namespace pelmor::test {

// Stands in for the power source, the clock, the file store, the main window and the tray icon
// with plain fields that a test sets before a call and reads after it. FakeWindow and FakeTray
// also write their actions to an EffectLog; given the same log, both add to one sequence, so the
// order of calls across them can be checked. Their queries, such as isVisible and position, leave
// no line.
class FakePower : public PowerSource {
public:
    // Starts as a successful reading on battery at 85 percent; the second value is 0 on battery
    // and 1 on line power.
    SystemPowerStatus status{true, 0, 85};
    SystemPowerStatus query() override { return status; }
    // The cast keeps only the low eight bits: 256 would be reported as 0.
    void onBattery(int percent) { status = {true, 0, static_cast<std::uint8_t>(percent)}; }
    void onLine(int percent) { status = {true, 1, static_cast<std::uint8_t>(percent)}; }
    void fail() { status = {false, 0, 0}; }
};

class FakeClock : public Clock {
public:
    int minute = 0;
    int minuteOfHour() override { return minute; }
    // Wraps with the hour: from 59 it goes to (59 + 1) % 60 = 0.
    void advanceMinute() { minute = (minute + 1) % 60; }
};

// Files in memory; a path can be made unreadable or unwritable.
class FakeFileStore : public FileStore {
public:
    std::map<std::string, std::string> files;
    std::string readError;   // non-empty: every read fails with it
    std::string writeError;  // non-empty: every replace fails with it
    // Counts successful replaces only; one that fails with writeError changes neither this nor
    // files.
    int writes = 0;

    ReadResult read(const std::string& path) override {
        // Tested before the path is looked up, so with readError set even an absent file gives
        // Failed, not Missing.
        if (!readError.empty()) {
            return {Status::Failed, {}, readError};
        }
        auto it = files.find(path);
        if (it == files.end()) {
            return {Status::Missing, {}, {}};
        }
        return {Status::Ok, it->second, {}};
    }
    std::string replace(const std::string& path, std::string_view bytes) override {
        if (!writeError.empty()) {
            return writeError;
        }
        files[path] = std::string(bytes);
        ++writes;
        // The empty string means success; a failure returns its text instead.
        return {};
    }
};

// Records every call as one line, so tests can check what happened and in which order.
class EffectLog {
public:
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    void clear() { lines.clear(); }
};

class FakeWindow : public MainWindowOps {
public:
    // The log is kept by reference and must outlive the window.
    explicit FakeWindow(EffectLog& log) : log_(log) {}

    WindowPosition where{0, 0};
    bool tellsPosition = true;  // false: a desktop that never tells a window where it is
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    std::string hint;
    int graphsShown = 0;
    // What the user does in the dialog while it is open.
    std::function<void(TfrmAbout&)> dialogAction;

    void setHint(std::string_view text) override {
        hint = std::string(text);
        log_.add("window.hint " + hint);
    }
    void setIndicatorColor(TColor color) override {
        // Only lime and red have names here; another color is logged with a question mark, so a
        // comparison of lines shows it.
        log_.add(color == clLime  ? "indicator lime"
                 : color == clRed ? "indicator red"
                                  : "indicator ?");
    }
    void setStripColor(CaptionColor color) override {
        log_.add(color == CaptionColor::Active ? "strip active" : "strip inactive");
    }
    void showGraph(const Canvas&) override {
        // The picture itself is not kept: a test sees how often and when a graph was shown, not
        // what was on it.
        ++graphsShown;
        log_.add("graph");
    }
    void setTopmost(bool on) override {
        topmost = on;
        log_.add(on ? "topmost on" : "topmost off");
    }
    void moveTo(WindowPosition position) override {
        where = position;
        log_.add("move " + std::to_string(position.left) + "," + std::to_string(position.top));
    }
    std::optional<WindowPosition> position() const override {
        // While tellsPosition is false, moveTo still updates where; only this answer is withheld,
        // so a test can read the field directly.
        return tellsPosition ? std::optional(where) : std::nullopt;
    }
    bool isVisible() const override { return visible; }
    void setVisible(bool on) override {
        visible = on;
        log_.add(on ? "window show" : "window hide");
    }
    bool isMinimized() const override { return minimized; }
    void restoreMinimized() override {
        minimized = false;
        log_.add("restore");
    }
    void bringProgramToFront() override { log_.add("program to front"); }
    void hideTaskbarButton() override { log_.add("taskbar hide"); }
    void forceForeground() override { log_.add("foreground"); }
    void close() override { log_.add("close"); }
    void showModal(TfrmAbout& dialog) override {
        log_.add("dialog");
        // The action runs before showModal returns, as with a real modal dialog, so whatever it
        // logs follows the dialog line. Without an action the dialog closes at once, untouched.
        if (dialogAction) {
            dialogAction(dialog);
        }
    }
    void startTimerBase(int intervalMs) override {
        log_.add("timer " + std::to_string(intervalMs));
    }

private:
    EffectLog& log_;
};

class FakeTray : public TrayIconOps {
public:
    explicit FakeTray(EffectLog& log) : log_(log) {}

    bool visible = false;     // wanted
    bool hostPresent = true;  // a notification area to show it
    int iconIndex = 0;
    std::string hint;

    void setHint(std::string_view text) override {
        hint = std::string(text);
        log_.add("tray.hint " + hint);
    }
    void setIconIndex(int index) override {
        iconIndex = index;
        log_.add("tray.icon " + std::to_string(index));
    }
    bool isVisible() const override { return visible; }
    // Wanted and shown can differ: with visible true and hostPresent false, isVisible says true
    // and this says false.
    bool isShown() const override { return visible && hostPresent; }
    void setVisible(bool on) override {
        visible = on;
        log_.add(on ? "tray show" : "tray hide");
    }

private:
    EffectLog& log_;
};

}  // namespace pelmor::test
