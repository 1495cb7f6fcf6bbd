// TfrmMain: the battery monitor window's behaviour, free of any toolkit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "monitor/canvas.h"
#include "monitor/graph.h"
#include "monitor/history_log.h"
#include "monitor/power_status.h"
#include "monitor/screen_layout.h"
#include "monitor/settings_file.h"
#include "monitor/window_ops.h"

namespace pelmor {

// Result of the hit test that makes the left strip a drag handle.
enum class HitTest { Caption, Client };

// Everything the window needs from outside, handed to it once.
struct MainServices {
    PowerSource& power;
    Clock& clock;
    SettingsFile& settings;
    MainWindowOps& window;
    TrayIconOps& tray;
    StartScreens screens;  // what the stored position is checked against at start
};

class TfrmMain {
public:
    // Reads the settings file, applies always-on-top, the tray icon and the position, and
    // starts TimerBase.
    explicit TfrmMain(const MainServices& services);

    // The first sample, taken once the window is constructed.
    void FormCreate();
    // One sample, every 5 seconds.
    void TimerBaseTimer();
    // The system announced a change of the power supply, or a resume from suspend: shows the
    // power status at once as a tick does, but leaves the history to the timer.
    void PowerStatusChanged();
    // Saves the history, the options and the position; the close always goes ahead.
    void FormCloseQuery();
    void FormShow();
    void AppActivate();
    void AppDeactivate();
    void mnuAboutClick();
    void mnuExitClick();
    void TrayIconRestore();
    // The tray icon's restore step (a double click with any button): a minimised window comes
    // back, the program comes to the front, then TrayIconRestore runs.
    void TrayIconRestoreStep();
    void TrayIconClick();
    void Image1DblClick();
    // After a monitor was added or removed or the resolution changed (`screens`, the primary
    // one first): a window of `size` goes back to where the user put it once a screen shows
    // that place; one that no screen shows any more goes to where the start puts it.
    void ScreenLayoutChanged(std::span<const ScreenRect> screens, WindowSize size);
    // The user pressed the drag strip, so the window's next place is the user's own, also
    // while it waits for a monitor.
    void WindowDragStarted();
    // Client x below 7 drags the window; the rest is ordinary client area.
    static HitTest WMNCHitTest(int clientX);

    // Redraws the graph surface from the history and shows it.
    void DrawGraph();

    const Canvas& graphSurface() const { return surface_; }

    // Members, in the order the window declares them.
    std::string IniFileName;
    WorldRect GraphWorld{};
    LogBuffer LogData{};
    ViewRect GraphView{};
    std::int32_t LogCount = 0;
    std::int32_t LastMinute = -1;
    std::int32_t IconState = -1;
    std::int32_t ShownIconState = -1;
    std::int32_t OnTop = 1;
    std::int32_t UseTray = 1;

private:
    // The part of a sample that shows the power status: tooltips, state, tray picture and
    // indicator colour.
    PowerReading showPowerStatus();
    void applyTopmost();
    // Shows the window again once it has stayed hidden with no icon shown for kIconLostTicks
    // ticks: nothing else could bring it back.
    void keepWindowReachable();
    void applyTray();
    // Where the window stands, for the user's place: nothing where the desktop does not tell.
    void followWindow();
    StoredSettings snapshot();

    MainServices services_;
    WindowPlace place_;
    Canvas surface_;
    int ticksWithoutIcon_ = 0;
};

}  // namespace pelmor
