// What the main window's handlers ask of the desktop: the window, the tray icon, the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "monitor/canvas.h"
#include "monitor/colors.h"

namespace pelmor {

class TfrmAbout;

// The local wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    // The minute of the hour of the local time, 0 to 59.
    virtual int minuteOfHour() = 0;
};

struct WindowPosition {
    std::int32_t left;
    std::int32_t top;
};

// The main window as the handlers see it.
class MainWindowOps {
public:
    virtual ~MainWindowOps() = default;
    // Sets the window's tooltip text.
    virtual void setHint(std::string_view text) = 0;
    // Sets the fill colour of the indicator square spBat.
    virtual void setIndicatorColor(TColor color) = 0;
    // Sets the brush and pen colour of the strip spBar.
    virtual void setStripColor(CaptionColor color) = 0;
    // Shows the newly drawn graph surface in Image1.
    virtual void showGraph(const Canvas& surface) = 0;
    // Keeps the window above all others, or not, without moving it; a shown window is also
    // activated, as the Windows call that sets the flag does.
    virtual void setTopmost(bool topmost) = 0;
    // Moves the window's top-left corner to screen (left, top).
    virtual void moveTo(WindowPosition position) = 0;
    // The window's top-left corner on the screen now; nothing where the window system does not
    // tell a window where it is.
    virtual std::optional<WindowPosition> position() const = 0;
    // Whether the window is shown.
    virtual bool isVisible() const = 0;
    // Shows or hides the window.
    virtual void setVisible(bool visible) = 0;
    // Whether the window is minimised.
    virtual bool isMinimized() const = 0;
    // Brings a minimised window back to its normal state.
    virtual void restoreMinimized() = 0;
    // Puts the program in front of the others, as far as the desktop lets a program do that
    // by itself.
    virtual void bringProgramToFront() = 0;
    // Removes the program's taskbar button.
    virtual void hideTaskbarButton() = 0;
    // Brings the window to the front and gives it the focus, as far as the desktop allows.
    virtual void forceForeground() = 0;
    // Closes the window through the ordinary close path.
    virtual void close() = 0;
    // Shows the about dialog modally; returns when it has closed.
    virtual void showModal(TfrmAbout& dialog) = 0;
    // Starts TimerBase: TimerBaseTimer runs every `intervalMs` from the event loop while the
    // window exists. The window owns the timer, as the form owns its components.
    virtual void startTimerBase(int intervalMs) = 0;
};

// The icon in the notification area.
class TrayIconOps {
public:
    virtual ~TrayIconOps() = default;
    // Sets the icon's tooltip text.
    virtual void setHint(std::string_view text) = 0;
    // Shows status image `index` (a PowerState).
    virtual void setIconIndex(int index) = 0;
    // Whether the icon is wanted: the value last given to setVisible.
    virtual bool isVisible() const = 0;
    // Whether a notification area really shows the icon now; where a desktop cannot tell,
    // whether it is wanted.
    virtual bool isShown() const { return isVisible(); }
    // Adds the icon to the notification area, or removes it. Wanted with no notification area
    // there, it shows once one appears; no longer wanted, it never shows.
    virtual void setVisible(bool visible) = 0;
};

}  // namespace pelmor
