// The icon in an X11 notification area (the freedesktop system tray protocol with XEMBED), on
// the program's own X window. Qt's tray icon picks its protocol once per process and, on newer
// Qt versions or platform themes, turns into a D-Bus item as soon as a watcher exists, host or
// not; this one always docks by the X11 protocol and knows whether a notification area really
// holds it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <cstdint>

#include "res/pictures.h"

struct xcb_connection_t;
struct xcb_visualtype_t;

namespace pelmor {

class X11TrayIcon : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Only for a program that runs on X11 (Qt's xcb platform).
    explicit X11TrayIcon(std::int64_t doubleClickMs);
    ~X11TrayIcon() override;

    X11TrayIcon(const X11TrayIcon&) = delete;
    X11TrayIcon& operator=(const X11TrayIcon&) = delete;

    // Docks the icon now and whenever a notification area appears; or takes it away.
    void setWanted(bool wanted);
    // Whether a notification area holds the icon and shows it.
    bool isEmbedded() const { return embedded_ && mapped_; }
    // The 16-pixel art, drawn enlarged by the largest whole factor that fits the slot.
    void setPicture(Picture art);
    void setToolTip(const QString& text) { toolTip_ = text; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The icon was embedded, shown, hidden or lost.
    void embeddedChanged();
    // A button went up over the icon (1 left, 2 middle, 3 right).
    void released(int button);
    // The second press of a double click with any button.
    void doubleClicked();

private:
    void dock();
    void undock();
    void watchManager(std::uint32_t manager);
    void setState(bool embedded, bool mapped);
    void paint();
    bool handleOwnWindowEvent(std::uint8_t type, const void* event);
    void buttonPressed(int button);
    void showQtThePointer(const void* release);
    bool actOnReleaseShownToQt(std::uint8_t type, const void* event);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint32_t selection_ = 0;  // _NET_SYSTEM_TRAY_S<screen>
    std::uint32_t managerAtom_ = 0;
    const xcb_visualtype_t* visual_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t colormap_ = 0;
    std::uint32_t gc_ = 0;
    std::uint32_t manager_ = 0;
    bool argb_ = false;  // drawn on a 32-bit visual the notification area blends
    int width_ = 0;
    int height_ = 0;
    bool wanted_ = false;
    bool embedded_ = false;
    bool mapped_ = false;
    Picture art_;
    QString toolTip_;
    QTimer toolTipDelay_;
    std::int64_t doubleClickMs_;
    QElapsedTimer sinceLastPress_;
    int lastPressButton_ = 0;
    // A window of Qt's that is never shown: a release on the icon comes back to Qt through it
    // as a pointer motion, so that Qt knows where the pointer is before a menu opens.
    QWindow pointerWitness_;
};

}  // namespace pelmor
