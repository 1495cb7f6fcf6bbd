// The org.kde.StatusNotifierItem interface and its registration with the watcher.
#include "platform/qt/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace pelmor {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// A watcher that owns its name may not answer at once (one that is still starting, or busy):
// the item is offered again after a second, and after each wait twice as long as the one
// before, up to half a minute, until the watcher lists it; an answer that comes late still
// counts. A watcher that never takes the item costs next to nothing.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 30000;
// The D-Bus default: a registration's answer is awaited this long, beside the retries.
constexpr int kRegisterTimeoutMs = 25000;
// Reading a property of the watcher; a watcher that takes longer is asked again, after a
// second and then after each wait twice as long, up to half a minute.
constexpr int kReadTimeoutMs = 1000;
// After registering, the watcher's list is read at once and then after 1, 2, 4 and 8 s: a host
// that drops an item while setting it up may not say so.
constexpr int kFirstConfirmMs = 1000;
constexpr int kLastConfirmMs = 8000;

}  // namespace

// Any entry that starts with the item's whole connection name (":1.8", not the start of
// ":1.80") is the item.
bool watcherListsItem(const QStringList& items, const QString& busName) {
    return std::any_of(items.begin(), items.end(), [&](const QString& entry) {
        return entry.startsWith(busName) &&
               (entry.size() == busName.size() || !entry.at(busName.size()).isDigit());
    });
}

WatcherAnswer classifyWatcherAnswer(QDBusError::ErrorType error) {
    switch (error) {
        case QDBusError::NoError:
            return WatcherAnswer::Value;
        // How the D-Bus libraries answer a read of a property an object does not have.
        case QDBusError::UnknownProperty:
        case QDBusError::InvalidArgs:
            return WatcherAnswer::NoProperty;
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
            return WatcherAnswer::NoAnswer;
        default:
            return WatcherAnswer::Failed;
    }
}

// A picture as the protocol sends it: width, height, ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString description;
};

}  // namespace pelmor

Q_DECLARE_METATYPE(pelmor::SniPixmap)
Q_DECLARE_METATYPE(pelmor::SniToolTip)

namespace pelmor {

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

namespace {

SniPixmap toSniPixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.argb.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4) {
            qToBigEndian(row[x], out);
        }
    }
    return pixmap;
}

}  // namespace

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(pelmor::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(pelmor::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(pelmor::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(pelmor::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    StatusNotifierItemAdaptor(QObject& carrier, StatusNotifierItem& item)
        : QDBusAbstractAdaptor(&carrier), item_(item) {
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QCoreApplication::applicationName().toLower(); }
    QString title() const { return QCoreApplication::applicationName(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString noName() const { return {}; }
    SniPixmaps noPixmaps() const { return {}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }

    QString iconName() const { return item_.iconName(); }
    QString iconThemePath() const { return item_.iconThemePath(); }

    SniPixmaps iconPixmap() const {
        SniPixmaps pixmaps;
        for (const QImage& image : item_.pixmaps()) {
            pixmaps.push_back(toSniPixmap(image));
        }
        return pixmaps;
    }

    SniToolTip toolTip() const { return {{}, {}, item_.toolTip(), {}}; }

public slots:
    // Sent by Plasma and GNOME's AppIndicator extension just before an activation: the
    // desktop's leave to bring a window forward, for that activation only.
    void ProvideXdgActivationToken(const QString& token) { activationToken_ = token; }
    void Activate(int, int) { emit item_.activated(std::exchange(activationToken_, {})); }
    void ContextMenu(int, int) {
        activationToken_.clear();
        emit item_.menuRequested();
    }
    void SecondaryActivate(int, int) { activationToken_.clear(); }
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& item_;
    QString activationToken_;
};

StatusNotifierItem::StatusNotifierItem(QMenu& menu)
    : popupMenu_(menu), bus_(QDBusConnection::sessionBus()), itemBus_(QString()) {
    retryMs_ = kFirstRetryMs;
    confirmMs_ = kFirstConfirmMs;
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &StatusNotifierItem::offer);
    confirm_.setSingleShot(true);
    connect(&confirm_, &QTimer::timeout, this, &StatusNotifierItem::confirmListed);
    hostRetryMs_ = kFirstRetryMs;
    hostRetry_.setSingleShot(true);
    connect(&hostRetry_, &QTimer::timeout, this, &StatusNotifierItem::readHostRegistered);
    if (!bus_.isConnected()) {
        return;  // no session bus: the X11 protocol alone
    }
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    new StatusNotifierItemAdaptor(itemObject_, *this);

    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_.addWatchedService(kWatcherService);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &StatusNotifierItem::watcherOwnerChanged);
    for (const QString& signal : {QStringLiteral("StatusNotifierItemRegistered"),
                                  QStringLiteral("StatusNotifierItemUnregistered")}) {
        bus_.connect(kWatcherService, kWatcherPath, kWatcherService, signal, this,
                     SLOT(watcherListChanged()));
    }
    for (const QString& signal : {QStringLiteral("StatusNotifierHostRegistered"),
                                  QStringLiteral("StatusNotifierHostUnregistered")}) {
        bus_.connect(kWatcherService, kWatcherPath, kWatcherService, signal, this,
                     SLOT(hostsChanged()));
    }
    bus_.connect(kWatcherService, kWatcherPath, kPropertiesInterface,
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(watcherPropertiesChanged(QString, QVariantMap, QStringList)));
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        watcherOwner_ = daemon->serviceOwner(kWatcherService).value();
    }
    hostKnown_ = watcherOwner_.isEmpty();
    readHostRegistered();
}

StatusNotifierItem::~StatusNotifierItem() {
    blockSignals(true);  // the icon that owns this item is going too
    withdraw();
}

void StatusNotifierItem::setWanted(bool wanted) {
    if (wanted == wanted_) {
        return;
    }
    wanted_ = wanted;
    if (wanted_) {
        offer();
    } else {
        withdraw();
    }
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_ = text;
    sendItemSignal(QStringLiteral("NewToolTip"));
}

void StatusNotifierItem::setIcon(const QString& name, const QList<QImage>& pixmaps) {
    iconName_ = name;
    pixmaps_ = pixmaps;
    sendItemSignal(QStringLiteral("NewIcon"));
}

void StatusNotifierItem::sendItemSignal(const QString& name) {
    if (itemBus_.isConnected()) {
        itemBus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, name));
    }
}

// A watcher that started, or started again, knows no items yet, and may have no host.
void StatusNotifierItem::watcherOwnerChanged(const QString&, const QString&,
                                             const QString& newOwner) {
    withdraw();
    hostRetryMs_ = kFirstRetryMs;
    watcherOwner_ = newOwner;
    hostRegistered_ = false;
    hostKnown_ = watcherOwner_.isEmpty();
    emit stateChanged();
    readHostRegistered();
}

void StatusNotifierItem::hostsChanged() {
    readHostRegistered();
}

void StatusNotifierItem::watcherPropertiesChanged(const QString& interface,
                                                  const QVariantMap& changed,
                                                  const QStringList& invalidated) {
    const QString property = QStringLiteral("IsStatusNotifierHostRegistered");
    if (interface != kWatcherService) {
        return;
    }
    if (changed.contains(property)) {
        setHostRegistered(changed.value(property).toBool());
    } else if (invalidated.contains(property)) {
        readHostRegistered();
    }
}

QDBusPendingCallWatcher* StatusNotifierItem::readWatcherProperty(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherService << name;
    return new QDBusPendingCallWatcher(bus_.asyncCall(get, kReadTimeoutMs), this);
}

// Asks the watcher whether a host shows its items. A watcher without that property is taken
// to have one, as watchers before it did; one that does not answer in time is asked again, and
// any other error means no host. Only the newest reading counts.
void StatusNotifierItem::readHostRegistered() {
    hostRetry_.stop();
    if (watcherOwner_.isEmpty()) {
        return;
    }
    const QString owner = watcherOwner_;
    const int reading = ++hostReads_;
    connect(readWatcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")),
            &QDBusPendingCallWatcher::finished, this,
            [this, owner, reading](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                if (owner != watcherOwner_ || reading != hostReads_) {
                    return;
                }
                switch (classifyWatcherAnswer(reply->error().type())) {
                    case WatcherAnswer::NoAnswer:
                        hostRetry_.start(hostRetryMs_);
                        hostRetryMs_ = std::min(hostRetryMs_ * 2, kLongestRetryMs);
                        return;
                    case WatcherAnswer::NoProperty:
                        setHostRegistered(true);
                        break;
                    case WatcherAnswer::Failed:
                        setHostRegistered(false);
                        break;
                    case WatcherAnswer::Value:
                        setHostRegistered(reply->reply()
                                              .arguments()
                                              .value(0)
                                              .value<QDBusVariant>()
                                              .variant()
                                              .toBool());
                        break;
                }
                hostRetryMs_ = kFirstRetryMs;
            });
}

void StatusNotifierItem::setHostRegistered(bool registered) {
    const bool wasKnown = std::exchange(hostKnown_, true);
    if (wasKnown && registered == hostRegistered_) {
        return;
    }
    hostRegistered_ = registered;
    if (hostRegistered_) {
        emit stateChanged();  // the X11 icon steps aside before the item shows
        offer();
    } else {
        withdraw();  // before the X11 icon shows
        emit stateChanged();
    }
}

// Not while the item is away: an offer that the watcher answers leads to a reading anyway.
void StatusNotifierItem::watcherListChanged() {
    if (wanted_ && hostPresent() && itemBus_.isConnected()) {
        confirmListed();
    }
}

// Registers the item with the watcher by its object path: the watcher then takes the item's
// connection as its bus name. Hosts keep an item registered this way, where one registered by
// a bus name of its own may be dropped while the host is still setting it up. Until the
// watcher answers or lists the item, it is offered again from time to time.
void StatusNotifierItem::offer() {
    if (!wanted_ || !hostPresent()) {
        return;
    }
    if (!openItemConnection()) {
        offerAgainLater();  // the bus may take a new connection in a moment
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << kItemPath;
    retry_.start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    const int generation = generation_;
    auto* pending = new QDBusPendingCallWatcher(itemBus_.asyncCall(call, kRegisterTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                if (generation != generation_ || reply->isError()) {
                    return;  // the retry that is running offers the item again
                }
                confirmMs_ = kFirstConfirmMs;
                confirmListed();
            });
}

void StatusNotifierItem::offerAgainLater() {
    setRegistered(false);
    confirm_.stop();
    if (!retry_.isActive()) {
        retry_.start(retryMs_);
        retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
    }
}

// Reads the watcher's list. Listed, the item counts as shown, and the list is read again a
// few times while a host may still drop it; not listed, the item is offered again.
void StatusNotifierItem::confirmListed() {
    const QString itemName = itemBus_.baseService();
    const int generation = generation_;
    connect(readWatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")),
            &QDBusPendingCallWatcher::finished, this,
            [this, generation, itemName](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                if (generation != generation_ || !wanted_) {
                    return;
                }
                const QDBusMessage answer = reply->reply();
                const WatcherAnswer kind = classifyWatcherAnswer(reply->error().type());
                // A watcher without the list has to be taken at its word; one that did not
                // answer, or failed, does not show the item as far as anyone can tell.
                const bool listed =
                    kind == WatcherAnswer::NoProperty ||
                    (kind == WatcherAnswer::Value &&
                     watcherListsItem(
                         qdbus_cast<QStringList>(
                             answer.arguments().value(0).value<QDBusVariant>().variant()),
                         itemName));
                if (!listed) {
                    offerAgainLater();
                    return;
                }
                retry_.stop();
                setRegistered(true);
                if (confirm_.isActive()) {
                    return;  // a reading on a signal within the round of readings
                }
                if (confirmMs_ <= kLastConfirmMs) {
                    confirm_.start(confirmMs_);
                    confirmMs_ *= 2;
                } else {
                    retryMs_ = kFirstRetryMs;  // kept: a later drop starts afresh
                }
            });
}

void StatusNotifierItem::withdraw() {
    retry_.stop();
    retryMs_ = kFirstRetryMs;
    confirm_.stop();
    ++generation_;
    closeItemConnection();
    setRegistered(false);
}

// The item's objects on a connection of their own, whose name the watcher knows the item by.
bool StatusNotifierItem::openItemConnection() {
    if (itemBus_.isConnected()) {
        return true;
    }
    if (!bus_.isConnected()) {
        return false;
    }
    itemBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("pelmor-tray-%1").arg(++connections_));
    if (!itemBus_.isConnected()) {
        closeItemConnection();
        return false;
    }
    itemBus_.registerObject(kItemPath, &itemObject_, QDBusConnection::ExportAdaptors);
    menu_ = std::make_unique<DBusMenu>(popupMenu_, itemBus_, kMenuPath);
    return true;
}

// Leaving the bus is how a watcher learns that the item went.
void StatusNotifierItem::closeItemConnection() {
    const QString name = itemBus_.name();
    if (name.isEmpty()) {
        return;
    }
    menu_.reset();
    itemBus_.unregisterObject(kItemPath);
    itemBus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

void StatusNotifierItem::setRegistered(bool registered) {
    if (registered != registered_) {
        registered_ = registered;
        emit stateChanged();
    }
}

}  // namespace pelmor

#include "status_notifier_item.moc"
