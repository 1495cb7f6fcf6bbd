// The icon in a D-Bus notification area (a StatusNotifierItem), on QtDBus. Qt's own item
// decides once per process between D-Bus and X11 and cannot follow a notification area that
// starts, or restarts, after the program; this one offers itself to every watcher that has a
// host to show it, keeps trying while a watcher that owns its name does not answer yet, and
// offers itself again whenever the watcher stops listing it (some hosts drop an item they just
// took). A watcher without a host (GNOME Flashback's beside a panel with only the X11
// notification area) shows nothing: the item then stays away, so that the X11 icon is the one.
#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "platform/qt/dbus_menu.h"

class QDBusPendingCallWatcher;
class QMenu;

namespace pelmor {

// Whether a watcher's RegisteredStatusNotifierItems names the item on connection `busName`.
// Watchers list an item as "<bus name><object path>", GNOME's as "<bus name>@<object path>",
// some (gtk-sni-tray's) as the bus name alone.
bool watcherListsItem(const QStringList& items, const QString& busName);

// What a watcher's answer to a property read says.
enum class WatcherAnswer {
    Value,       // the property's value
    NoProperty,  // a watcher without the property: taken at its word
    NoAnswer,    // none in time: asked again
    Failed,      // any other error: nothing that shows the item
};
WatcherAnswer classifyWatcherAnswer(QDBusError::ErrorType error);

class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierItem(QMenu& menu);
    ~StatusNotifierItem() override;

    // Offers the item to the notification area (now and whenever a watcher with a host
    // appears), or takes it away.
    void setWanted(bool wanted);
    // Whether a StatusNotifierWatcher is on the session bus and says that a host shows its
    // items. A watcher is asked before this is true, so it is false for a moment after one
    // appears.
    bool hostPresent() const { return !watcherOwner_.isEmpty() && hostRegistered_; }
    // Whether a watcher is there that has not said yet whether it has a host.
    bool hostUnknown() const { return !watcherOwner_.isEmpty() && !hostKnown_; }
    // Whether the watcher lists the item while a host is there, so that the host shows it.
    bool isRegistered() const { return registered_; }

    void setToolTip(const QString& text);
    // The icon: its name in the icon theme, which hosts look up first (empty where the theme
    // does not hold it), and the pictures offered besides, one per size.
    void setIcon(const QString& name, const QList<QImage>& pixmaps);
    // A folder of icon themes that hosts search for the name besides their own (empty: none).
    void setIconThemePath(const QString& path) { iconThemePath_ = path; }

    // For the item's D-Bus interface.
    const QString& toolTip() const { return toolTip_; }
    const QString& iconName() const { return iconName_; }
    const QString& iconThemePath() const { return iconThemePath_; }
    const QList<QImage>& pixmaps() const { return pixmaps_; }

signals:
    // The host's primary action on the item (a left click), with the token the host gave for
    // bringing a window forward (xdg-activation), empty where it gave none.
    void activated(const QString& activationToken);
    // The host asks the item to open its menu itself.
    void menuRequested();
    // A host came or went, or the watcher took the item or lost it.
    void stateChanged();

private slots:
    // The watcher announced that an item came or went, perhaps this one.
    void watcherListChanged();
    // The watcher announced that a host came or went.
    void hostsChanged();
    // The watcher's properties changed, perhaps IsStatusNotifierHostRegistered.
    void watcherPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void watcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    // Asks the watcher for one of its properties; the answer comes to the returned watcher.
    QDBusPendingCallWatcher* readWatcherProperty(const QString& name);
    void readHostRegistered();
    void setHostRegistered(bool registered);
    void offer();
    void offerAgainLater();
    void confirmListed();
    void withdraw();
    bool openItemConnection();
    void closeItemConnection();
    void sendItemSignal(const QString& name);
    void setRegistered(bool registered);

    QMenu& popupMenu_;
    QDBusConnection bus_;      // watches the watcher and reads its list
    QDBusConnection itemBus_;  // the item's own connection: closing it takes the item away
    int connections_ = 0;      // names each item connection afresh
    QObject itemObject_;       // carries the item's D-Bus interface
    std::unique_ptr<DBusMenu> menu_;
    QDBusServiceWatcher watcher_;
    QString watcherOwner_;
    QTimer retry_;
    int retryMs_ = 0;  // the wait before the next offer, doubled each time
    QTimer confirm_;
    int confirmMs_ = 0;  // the wait before the list is read again
    QString toolTip_;
    QString iconName_;
    QString iconThemePath_;
    QList<QImage> pixmaps_;
    bool wanted_ = false;
    bool hostRegistered_ = false;
    bool hostKnown_ = true;  // the watcher has answered, or there is none
    bool registered_ = false;
    int generation_ = 0;  // answers from before a withdrawal or another watcher are stale
    int hostReads_ = 0;   // only the newest reading of the host's state counts
    QTimer hostRetry_;
    int hostRetryMs_ = 0;  // the wait before a reading that got no answer is made again
};

}  // namespace pelmor
