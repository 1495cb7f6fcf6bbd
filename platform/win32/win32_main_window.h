// The borderless 104 by 32 window (scaled by whole factors at high DPI): drag strip,
// indicator square and graph, on the Win32 API.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "monitor/program_end.h"
#include "monitor/screen_layout.h"
#include "monitor/window_ops.h"

namespace pelmor {
class TfrmMain;
}

namespace pelmor::win32 {

class Win32MainWindow : public MainWindowOps {
public:
    // Opens the popup menu at a screen point for a window of the program.
    using MenuOpener = std::function<void(HWND owner, POINT at)>;
    // Shows the about dialog modally over the program's windows.
    using DialogRunner = std::function<void(TfrmAbout& dialog)>;

    // Creates the window, hidden, owned by `owner` (the hidden window that stands for the
    // application), so that it has no taskbar button of its own.
    Win32MainWindow(HINSTANCE instance, HWND owner, MenuOpener openMenu, DialogRunner runDialog);
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    // The handlers that this window's messages and its timer run.
    void attach(TfrmMain& frm) { frm_ = &frm; }
    HWND handle() const { return window_; }
    // The window's size on the screen, frame included.
    WindowSize size() const;
    // A request to close from any window of the program; nothing once the window is gone.
    void requestClose();

    // What the handlers show.
    void setHint(std::string_view text) override;
    void setIndicatorColor(TColor color) override;
    void setStripColor(CaptionColor color) override;
    void showGraph(const Canvas& surface) override;
    // Where the window is and whether it shows.
    std::optional<WindowPosition> position() const override;
    void moveTo(WindowPosition position) override;
    void setTopmost(bool topmost) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    bool isMinimized() const override;
    void restoreMinimized() override;
    void hideTaskbarButton() override;
    // Activation, the dialog, the timer and the close.
    void bringProgramToFront() override;
    void forceForeground() override;
    void showModal(TfrmAbout& dialog) override;
    void startTimerBase(int intervalMs) override;
    void close() override;

private:
    template <class Owner>
    friend LRESULT CALLBACK forwardMessages(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT hitTest(WPARAM wParam, LPARAM lParam) const;
    void paint();
    void paintTo(HDC dc) const;
    // Saves and ends the window and the message loop as the step says.
    void carryOut(EndStep step);
    void openMenuAt(LPARAM lParam);
    // Hands a mouse message of the drag strip to the tooltip as the client message it is.
    void relayToTooltip(UINT nonClientMessage, LPARAM lParam) const;
    void screenLayoutChanged();
    // Takes the whole-number factor of `dpi`, sizes the window to it and fits the tooltip.
    void applyDpi(UINT dpi, const RECT* suggested);

    HWND owner_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    MenuOpener openMenu_;
    DialogRunner runDialog_;
    TfrmMain* frm_ = nullptr;
    int factor_ = 1;
    ProgramEnd end_;
    bool ending_ = false;  // destroyed by the program's end, which also ends the loop
    bool topmost_ = false;
    bool powerSamplePending_ = false;  // a power broadcast's sample is posted, not yet taken
    std::wstring hint_;
    // The caption colour the strip shows, looked up again when the system's colours change.
    std::optional<CaptionColor> stripCaption_;
    // spBar: the shape's defaults (white, black outline) until the first activation change.
    COLORREF stripBrush_ = RGB(255, 255, 255);
    COLORREF stripPen_ = RGB(0, 0, 0);
    COLORREF indicator_ = RGB(255, 255, 255);  // spBat: white until the first state
    int graphWidth_ = 0;
    int graphHeight_ = 0;
    std::vector<std::uint32_t> graph_;
};

// The screen areas of all monitors now, the primary one first.
std::vector<ScreenRect> monitorLayout();

}  // namespace pelmor::win32
