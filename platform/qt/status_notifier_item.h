// The icon in a D-Bus notification area (a StatusNotifierItem), on QtDBus. Qt's own item
// decides once per process between D-Bus and X11 and cannot follow a notification area that
// starts, or restarts, after the program; this one offers itself to every watcher that
// appears, and keeps trying while a watcher that owns its name does not answer yet.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "platform/qt/dbus_menu.h"

class QMenu;

namespace pelmor {

class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierItem(QMenu& menu);
    ~StatusNotifierItem() override;

    // Offers the item to the notification area (now and whenever a watcher appears), or
    // takes it away.
    void setWanted(bool wanted);
    // Whether a StatusNotifierWatcher is on the session bus.
    bool watcherPresent() const { return !watcherOwner_.isEmpty(); }
    // Whether the watcher took the item, so that a notification area shows it.
    bool isRegistered() const { return registered_; }

    void setToolTip(const QString& text);
    // The pictures the item offers, one per size.
    void setPixmaps(const QList<QImage>& pixmaps);

    // For the item's D-Bus interface.
    const QString& toolTip() const { return toolTip_; }
    const QList<QImage>& pixmaps() const { return pixmaps_; }

signals:
    // The host's primary action on the item (a left click).
    void activated();
    // The host asks the item to open its menu itself.
    void menuRequested();
    // The watcher came or went, or took the item or lost it.
    void stateChanged();

private:
    void watcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void offer();
    void withdraw();
    void setRegistered(bool registered);

    QDBusConnection bus_;
    QString serviceName_;
    QObject itemObject_;  // carries the item's D-Bus interface
    std::unique_ptr<DBusMenu> menu_;
    QDBusServiceWatcher watcher_;
    QString watcherOwner_;
    QTimer retry_;
    QString toolTip_;
    QList<QImage> pixmaps_;
    bool wanted_ = false;
    bool serviceOwned_ = false;
    bool registered_ = false;
    int attempt_ = 0;  // replies to earlier attempts are stale
};

}  // namespace pelmor
