// A QMenu's commands exported over D-Bus (com.canonical.dbusmenu), the way notification areas
// of the StatusNotifierItem kind (GNOME's AppIndicator extension, KDE, xfce4-panel) read and
// click an item's menu.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QMenu;

namespace pelmor {

class DBusMenu : public QObject {
    Q_OBJECT

public:
    // Exports `menu` at `path` on `bus`. The menu's top-level actions are its items.
    DBusMenu(QMenu& menu, QDBusConnection bus, const QString& path);
    ~DBusMenu() override;

    QMenu& menu() const { return menu_; }

private:
    QMenu& menu_;
    QDBusConnection bus_;
    QString path_;
};

// Registers the D-Bus types of the menu protocol; needed once before any export.
void registerDBusMenuTypes();

}  // namespace pelmor
