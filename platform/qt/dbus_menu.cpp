// The com.canonical.dbusmenu protocol for a flat menu: item 0 is the root, item i + 1 the
// menu's action i. The menu never changes while exported, so the layout revision stays 1.
#include "platform/qt/dbus_menu.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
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

}  // namespace pelmor

Q_DECLARE_METATYPE(pelmor::DBusMenuLayout)
Q_DECLARE_METATYPE(pelmor::DBusMenuItem)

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

void registerDBusMenuTypes() {
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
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

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(DBusMenu& owner) : QDBusAbstractAdaptor(&owner), owner_(owner) {}

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   pelmor::DBusMenuLayout& layout) {
        layout = {};
        layout.id = parentId;
        if (parentId == 0) {
            layout.properties = {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
            if (recursionDepth != 0) {
                const QList<QAction*> actions = owner_.menu().actions();
                for (int i = 0; i < actions.size(); ++i) {
                    layout.children.push_back(
                        {i + 1, filtered(propertiesOf(*actions[i]), propertyNames), {}});
                }
            }
        } else if (const QAction* action = actionOf(parentId)) {
            layout.properties = filtered(propertiesOf(*action), propertyNames);
        }
        return 1;
    }

    QList<pelmor::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                   const QStringList& propertyNames) {
        QList<pelmor::DBusMenuItem> items;
        for (int id : ids) {
            if (const QAction* action = actionOf(id)) {
                items.push_back({id, filtered(propertiesOf(*action), propertyNames)});
            }
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        const QAction* action = actionOf(id);
        return QDBusVariant(action ? propertiesOf(*action).value(name) : QVariant());
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        QAction* action = actionOf(id);
        if (action && eventId == QLatin1String("clicked") && !action->isSeparator()) {
            // After the reply: a command may open a modal dialog or end the program.
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        }
    }

    bool AboutToShow(int) { return false; }

    QList<int> AboutToShowGroup(const QList<int>&, QList<int>& idErrors) {
        idErrors = {};
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    QAction* actionOf(int id) const {
        const QList<QAction*> actions = owner_.menu().actions();
        return id >= 1 && id <= actions.size() ? actions[id - 1] : nullptr;
    }

    DBusMenu& owner_;
};

DBusMenu::DBusMenu(QMenu& menu, QDBusConnection bus, const QString& path)
    : menu_(menu), bus_(std::move(bus)), path_(path) {
    registerDBusMenuTypes();
    new DBusMenuAdaptor(*this);
    bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenu::~DBusMenu() {
    bus_.unregisterObject(path_);
}

}  // namespace pelmor

#include "dbus_menu.moc"
