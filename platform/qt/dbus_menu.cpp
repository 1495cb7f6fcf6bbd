// The com.canonical.dbusmenu protocol for a flat menu: item 0 is the root, item i + 1 the
// menu's action i. Hosts differ in the calls they use: some send each click as an Event, those
// built on libdbusmenu ask AboutToShowGroup before the menu opens and send clicks as an
// EventGroup; both act the same.
#include "platform/qt/dbus_menu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>
#include <QMetaObject>
#include <QVariantMap>

namespace pelmor {

// One item and its children: (ia{sv}av), the children as variants of the same structure.
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// One item's properties: (ia{sv}). Slots name these types in full: QtDBus finds a slot's
// argument types by their registered names.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// Property names taken off an item: (ias).
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// One event of a group: (isvu).
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

}  // namespace pelmor

Q_DECLARE_METATYPE(pelmor::DBusMenuLayout)
Q_DECLARE_METATYPE(pelmor::DBusMenuItem)
Q_DECLARE_METATYPE(pelmor::DBusMenuItemKeys)
Q_DECLARE_METATYPE(pelmor::DBusMenuEvent)

namespace pelmor {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Menus are only sent, never received; reading one keeps its id and properties.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes() {
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
}

namespace {

// "&About" becomes "_About", as the protocol marks mnemonics; "&&" stays a literal "&".
QString dbusMenuLabel(QString text) {
    text.replace(QLatin1String("_"), QLatin1String("__"));
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            label += text[i + 1] == QLatin1Char('&') ? QLatin1Char('&') : QLatin1Char('_');
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
            }
        } else {
            label += text[i];
        }
    }
    return label;
}

QVariantMap propertiesOf(const QAction& action) {
    if (action.isSeparator()) {
        return {{QStringLiteral("type"), QStringLiteral("separator")}};
    }
    return {{QStringLiteral("label"), dbusMenuLabel(action.text())},
            {QStringLiteral("enabled"), action.isEnabled()},
            {QStringLiteral("visible"), action.isVisible()}};
}

// Only the properties a host asked for; all of them when it named none.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap chosen;
    for (const QString& name : names) {
        if (properties.contains(name)) {
            chosen.insert(name, properties.value(name));
        }
    }
    return chosen;
}

}  // namespace

// Ids that name no item are refused with an error, as the protocol's reference server does;
// a group call lists them in its reply and fails only when none of its ids exists.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(DBusMenu& owner, QDBusConnection bus)
        : QDBusAbstractAdaptor(&owner), owner_(owner), bus_(std::move(bus)) {
        setAutoRelaySignals(false);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   const QDBusMessage& message, pelmor::DBusMenuLayout& layout) {
        layout = {};
        layout.id = parentId;
        if (parentId == 0) {
            layout.properties = filtered(rootProperties(), propertyNames);
            if (recursionDepth != 0) {
                const QList<QAction*> actions = owner_.menu().actions();
                for (int i = 0; i < actions.size(); ++i) {
                    layout.children.push_back(
                        {i + 1, filtered(propertiesOf(*actions[i]), propertyNames), {}});
                }
            }
        } else if (const QAction* action = actionOf(parentId)) {
            layout.properties = filtered(propertiesOf(*action), propertyNames);
        } else {
            refuse(message, parentId);
        }
        return kRevision;
    }

    QList<pelmor::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                   const QStringList& propertyNames) {
        QList<pelmor::DBusMenuItem> items;
        for (int id : ids) {
            if (id == 0) {
                items.push_back({0, filtered(rootProperties(), propertyNames)});
            } else if (const QAction* action = actionOf(id)) {
                items.push_back({id, filtered(propertiesOf(*action), propertyNames)});
            }
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& message) {
        if (id == 0) {
            return QDBusVariant(rootProperties().value(name, QString()));
        }
        const QAction* action = actionOf(id);
        if (!action) {
            refuse(message, id);
            return QDBusVariant(QString());
        }
        // A property the item does not have reads as an empty text rather than as an invalid
        // variant, which D-Bus cannot carry.
        return QDBusVariant(propertiesOf(*action).value(name, QString()));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint,
               const QDBusMessage& message) {
        if (!exists(id)) {
            refuse(message, id);
            return;
        }
        handle(id, eventId);
    }

    QList<int> EventGroup(const QList<pelmor::DBusMenuEvent>& events, const QDBusMessage& message) {
        QList<int> idErrors;
        for (const pelmor::DBusMenuEvent& event : events) {
            if (exists(event.id)) {
                handle(event.id, event.eventId);
            } else {
                idErrors.push_back(event.id);
            }
        }
        if (!events.isEmpty() && idErrors.size() == events.size()) {
            refuse(message, idErrors.front());
        }
        return idErrors;
    }

    // The menu is complete at all times: nothing needs updating before it opens.
    bool AboutToShow(int id, const QDBusMessage& message) {
        if (!exists(id)) {
            refuse(message, id);
        }
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        idErrors = {};
        for (int id : ids) {
            if (!exists(id)) {
                idErrors.push_back(id);
            }
        }
        return {};
    }

signals:
    // Part of the interface, never sent: the menu does not change while it is exported, and
    // it asks no host to open it.
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const QList<pelmor::DBusMenuItem>& updatedProps,
                                const QList<pelmor::DBusMenuItemKeys>& removedProps);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // The menu never changes while exported, so the layout keeps its first revision.
    static constexpr uint kRevision = 1;

    static QVariantMap rootProperties() {
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    }

    QAction* actionOf(int id) const {
        const QList<QAction*> actions = owner_.menu().actions();
        return id >= 1 && id <= actions.size() ? actions[id - 1] : nullptr;
    }

    bool exists(int id) const { return id == 0 || actionOf(id) != nullptr; }

    void handle(int id, const QString& eventId) {
        QAction* action = actionOf(id);
        if (action && eventId == QLatin1String("clicked") && !action->isSeparator() &&
            action->isEnabled()) {
            // After the reply: a command may open a modal dialog or end the program.
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
    }

    void refuse(const QDBusMessage& message, int id) {
        message.setDelayedReply(true);
        bus_.send(message.createErrorReply(QDBusError::InvalidArgs,
                                           QStringLiteral("No menu item has the id %1").arg(id)));
    }

    DBusMenu& owner_;
    QDBusConnection bus_;
};

DBusMenu::DBusMenu(QMenu& menu, QDBusConnection bus, const QString& path)
    : menu_(menu), bus_(std::move(bus)), path_(path) {
    registerDBusMenuTypes();
    new DBusMenuAdaptor(*this, bus_);
    bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenu::~DBusMenu() {
    bus_.unregisterObject(path_);
}

}  // namespace pelmor

#include "dbus_menu.moc"
