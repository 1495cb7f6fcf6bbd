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

namespace pelmor {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
// A watcher that owns its name may not answer at once (one that is still starting); the
// call is then repeated rather than left waiting for D-Bus's default 25 s.
constexpr int kAnswerTimeoutMs = 1000;
// Each retry waits twice as long as the one before, up to half a minute: a watcher that never
// takes the item costs next to nothing.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 30000;

}  // namespace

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
    Q_PROPERTY(QString IconName READ noName)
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

    SniPixmaps iconPixmap() const {
        SniPixmaps pixmaps;
        for (const QImage& image : item_.pixmaps()) {
            pixmaps.push_back(toSniPixmap(image));
        }
        return pixmaps;
    }

    SniToolTip toolTip() const { return {{}, {}, item_.toolTip(), {}}; }

public slots:
    void Activate(int, int) { emit item_.activated(); }
    void ContextMenu(int, int) { emit item_.menuRequested(); }
    void SecondaryActivate(int, int) {}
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
};

StatusNotifierItem::StatusNotifierItem(QMenu& menu)
    : bus_(QDBusConnection::sessionBus()),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                       .arg(QCoreApplication::applicationPid())) {
    retry_.setSingleShot(true);
    retry_.setInterval(kFirstRetryMs);
    connect(&retry_, &QTimer::timeout, this, &StatusNotifierItem::offer);
    if (!bus_.isConnected()) {
        return;  // no session bus: the X11 protocol alone
    }
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    new StatusNotifierItemAdaptor(itemObject_, *this);
    bus_.registerObject(kItemPath, &itemObject_, QDBusConnection::ExportAdaptors);
    menu_ = std::make_unique<DBusMenu>(menu, bus_, kMenuPath);

    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_.addWatchedService(kWatcherService);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &StatusNotifierItem::watcherOwnerChanged);
    if (QDBusConnectionInterface* daemon = bus_.interface()) {
        watcherOwner_ = daemon->serviceOwner(kWatcherService).value();
    }
}

StatusNotifierItem::~StatusNotifierItem() {
    blockSignals(true);  // the icon that owns this item is going too
    withdraw();
    if (bus_.isConnected()) {
        bus_.unregisterObject(kItemPath);
    }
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
    if (serviceOwned_) {
        bus_.send(QDBusMessage::createSignal(
            kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip")));
    }
}

void StatusNotifierItem::setPixmaps(const QList<QImage>& pixmaps) {
    pixmaps_ = pixmaps;
    if (serviceOwned_) {
        bus_.send(QDBusMessage::createSignal(
            kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon")));
    }
}

void StatusNotifierItem::watcherOwnerChanged(const QString&, const QString&,
                                             const QString& newOwner) {
    watcherOwner_ = newOwner;
    retry_.stop();
    retry_.setInterval(kFirstRetryMs);
    ++attempt_;
    setRegistered(false);
    if (wanted_ && watcherPresent()) {
        offer();  // a watcher that started, or started again, knows no items yet
    }
    emit stateChanged();
}

// Takes the item's own bus name (its leaving is how a watcher learns that the item went)
// and registers it with the watcher, if there is one.
void StatusNotifierItem::offer() {
    if (!wanted_ || !bus_.isConnected()) {
        return;
    }
    if (!serviceOwned_) {
        serviceOwned_ = bus_.registerService(serviceName_);
    }
    if (!serviceOwned_ || !watcherPresent()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    const int attempt = ++attempt_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                if (attempt != attempt_ || !wanted_) {
                    return;
                }
                if (reply->isError()) {
                    retry_.start();  // not answering yet, or not ready to
                    retry_.setInterval(std::min(retry_.interval() * 2, kLongestRetryMs));
                } else {
                    retry_.setInterval(kFirstRetryMs);
                    setRegistered(true);
                }
            });
}

void StatusNotifierItem::withdraw() {
    retry_.stop();
    ++attempt_;
    if (serviceOwned_) {
        bus_.unregisterService(serviceName_);
        serviceOwned_ = false;
    }
    setRegistered(false);
}

void StatusNotifierItem::setRegistered(bool registered) {
    if (registered != registered_) {
        registered_ = registered;
        emit stateChanged();
    }
}

}  // namespace pelmor

#include "status_notifier_item.moc"
