// The icon in the notification area, on Shell_NotifyIconW.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <array>
#include <functional>
#include <string>

#include "monitor/tray_tooltip.h"
#include "monitor/window_ops.h"
#include "platform/win32/gdi_icons.h"

namespace pelmor {
class TfrmMain;
}

namespace pelmor::win32 {

class Win32TrayIcon : public TrayIconOps {
public:
    using MenuOpener = std::function<void(HWND owner, POINT at)>;
    using CloseRequest = std::function<void()>;

    // `mainWindow` is what the restore step brings back and the menu is opened for;
    // `requestClose` is run when the system asks this icon's window to close.
    Win32TrayIcon(HINSTANCE instance, HWND mainWindow, MenuOpener openMenu,
                  CloseRequest requestClose);
    // Removes the icon, so the notification area keeps no dead one.
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void attach(TfrmMain& frm) { frm_ = &frm; }
    // From here on a failed add is reported; before, while the program starts, it is only
    // retried, since the notification area may not be there yet.
    void startReporting() { reporting_ = true; }
    HWND handle() const { return window_; }

    void setHint(std::string_view text) override;
    void setIconIndex(int index) override;
    bool isVisible() const override { return wanted_; }
    bool isShown() const override;
    void setVisible(bool visible) override;

private:
    template <class Owner>
    friend LRESULT CALLBACK forwardMessages(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void mouseMessage(UINT message);
    void restoreStep();
    void openMenu();
    // Adds the icon; when that fails, tries again every few seconds until it works.
    bool add();
    bool remove();
    void modify(UINT flags);
    NOTIFYICONDATAW data(UINT flags) const;
    // Makes the images at the size of `dpi`; false when they already have it.
    bool loadImages(UINT dpi);
    // After a change of DPI or settings: the images at `dpi`, shown at once.
    void imagesForDpi(UINT dpi);

    HWND window_ = nullptr;
    HWND mainWindow_;
    MenuOpener openMenu_;
    CloseRequest requestClose_;
    TfrmMain* frm_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool wanted_ = false;  // Visible as last written
    bool shown_ = false;   // really in the notification area
    bool reporting_ = false;
    int index_ = 0;
    TrayTooltip tooltip_;
    std::wstring hint_;  // the tooltip as the shell takes it
    int imageSize_ = 0;
    std::array<OwnedIcon, 5> images_;
};

}  // namespace pelmor::win32
