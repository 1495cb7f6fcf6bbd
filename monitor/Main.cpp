// TfrmMain: construction, the 5-second sampler, the close, and the window and tray handlers.
#include "monitor/Main.h"

#include "dialog/About.h"
#include "monitor/main_form.h"

namespace pelmor {

TfrmMain::TfrmMain(const MainServices& services)
    : IniFileName(services.settings.path()),
      GraphWorld(kGraphWorld),
      GraphView{0, 0, kGraphWidth, kGraphHeight},
      services_(services),
      surface_(kGraphWidth, kGraphHeight) {
    const StoredSettings stored = services_.settings.load(services_.screens);
    LogData = stored.LogData;
    LogCount = stored.LogCount;
    OnTop = stored.OnTop;
    applyTopmost();
    UseTray = stored.UseTray;
    if (UseTray != 0) {
        services_.tray.setVisible(true);
    }
    place_ = WindowPlace({{stored.x, stored.y}, stored.heldPlace});
    services_.window.moveTo({stored.x, stored.y});
    // Its ticks arrive through the event loop, so never before FormCreate's first sample.
    services_.window.startTimerBase(kTimerBaseInterval);
}

void TfrmMain::FormCreate() {
    TimerBaseTimer();
}

void TfrmMain::TimerBaseTimer() {
    keepWindowReachable();
    followWindow();
    const PowerReading reading = showPowerStatus();

    const int minute = services_.clock.minuteOfHour();
    if (minute == LastMinute) {
        return;
    }
    LastMinute = minute;

    // A failed query repeats the last known charge rather than logging an undefined value;
    // with no history at all there is nothing to repeat.
    std::optional<std::int32_t> charge = reading.charge;
    if (!charge && LogCount > 0) {
        charge = LogData[static_cast<std::size_t>(LogCount - 1)];
    }
    if (charge) {
        appendToLog(LogData, LogCount, *charge);
    }
    DrawGraph();

    // Saved every logged minute as well: a battery that runs flat never reaches the close.
    if (charge) {
        services_.settings.save(snapshot());
    }
}

void TfrmMain::PowerStatusChanged() {
    // Only the timer logs: an extra sample must not add, double or skip a minute's entry.
    showPowerStatus();
}

PowerReading TfrmMain::showPowerStatus() {
    PowerReading reading = classifyPower(services_.power.query());
    if (reading.state) {
        IconState = *reading.state;
    }

    services_.tray.setHint(reading.text.view());
    services_.window.setHint(reading.text.view());

    if (IconState != ShownIconState) {
        services_.tray.setIconIndex(IconState);
        ShownIconState = IconState;
        services_.window.setIndicatorColor(IconState == psOnLine ? clLime : clRed);
    }
    return reading;
}

void TfrmMain::FormCloseQuery() {
    services_.settings.save(snapshot());
}

void TfrmMain::FormShow() {
    services_.window.hideTaskbarButton();
}

void TfrmMain::AppActivate() {
    services_.window.setStripColor(CaptionColor::Active);
}

void TfrmMain::AppDeactivate() {
    services_.window.setStripColor(CaptionColor::Inactive);
}

void TfrmMain::mnuAboutClick() {
    TfrmAbout dialog(*this);
    dialog.FormCreate();
    services_.window.showModal(dialog);
    // Applied however the dialog was closed; the dialog itself only changed the flags.
    applyTopmost();
    applyTray();
}

void TfrmMain::mnuExitClick() {
    services_.window.close();
}

void TfrmMain::TrayIconRestore() {
    services_.window.setVisible(!services_.window.isVisible());
}

void TfrmMain::TrayIconRestoreStep() {
    if (services_.window.isMinimized()) {
        services_.window.restoreMinimized();
    }
    if (services_.window.isVisible()) {
        services_.window.bringProgramToFront();
    }
    TrayIconRestore();
}

void TfrmMain::TrayIconClick() {
    if (services_.window.isVisible()) {
        services_.window.forceForeground();
    }
}

void TfrmMain::Image1DblClick() {
    // Hidden only while the icon really shows, there to bring the window back.
    if (services_.tray.isShown() && services_.window.isVisible()) {
        services_.window.setVisible(false);
    }
}

void TfrmMain::ScreenLayoutChanged(std::span<const ScreenRect> screens, WindowSize size) {
    // With no screen known at all, or no position, there is nothing to place the window by.
    const std::optional<WindowPosition> position = services_.window.position();
    if (screens.empty() || !position) {
        return;
    }
    if (const std::optional<WindowPosition> to =
            place_.afterScreensChanged(*position, screens, size)) {
        services_.window.moveTo(*to);
    }
}

void TfrmMain::WindowDragStarted() {
    if (const std::optional<WindowPosition> position = services_.window.position()) {
        place_.dragStarted(*position);
    }
}

void TfrmMain::followWindow() {
    if (const std::optional<WindowPosition> position = services_.window.position()) {
        place_.tick(*position);
    }
}

HitTest TfrmMain::WMNCHitTest(int clientX) {
    return clientX < kDragZoneWidth ? HitTest::Caption : HitTest::Client;
}

void TfrmMain::DrawGraph() {
    pelmor::DrawGraph(surface_, GraphWorld, GraphView, LogData, LogCount);
    services_.window.showGraph(surface_);
}

void TfrmMain::applyTopmost() {
    services_.window.setTopmost(OnTop != 0);
}

void TfrmMain::applyTray() {
    const bool shown = services_.tray.isVisible();
    if (UseTray != 0 && !shown) {
        services_.tray.setVisible(true);
    } else if (UseTray == 0 && shown) {
        services_.tray.setVisible(false);
    }
    // Without its icon a hidden window could never be brought back.
    if (UseTray == 0 && !services_.window.isVisible()) {
        services_.window.setVisible(true);
    }
}

void TfrmMain::keepWindowReachable() {
    if (services_.window.isVisible() || services_.tray.isShown()) {
        ticksWithoutIcon_ = 0;
        return;
    }
    if (++ticksWithoutIcon_ >= kIconLostTicks) {
        ticksWithoutIcon_ = 0;
        services_.window.setVisible(true);
    }
}

StoredSettings TfrmMain::snapshot() {
    StoredSettings settings;
    settings.LogData = LogData;
    settings.LogCount = LogCount;
    settings.OnTop = OnTop;
    settings.UseTray = UseTray;
    // A position the window system does not tell is never saved over the stored one.
    if (const std::optional<WindowPosition> position = services_.window.position()) {
        const WindowPosition saved = place_.toSave(*position);
        settings.x = saved.left;
        settings.y = saved.top;
    } else {
        settings.positionKnown = false;
    }
    return settings;
}

}  // namespace pelmor
