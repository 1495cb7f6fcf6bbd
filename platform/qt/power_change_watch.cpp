// Power-supply announcements through a socket notifier, and logind's PrepareForSleep on the
// system bus, each turned into one sample per burst.
#include "platform/qt/power_change_watch.h"

#include <QDBusConnection>

namespace pelmor {

namespace {

constexpr char kLogindService[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

}  // namespace

PowerChangeWatch::PowerChangeWatch(std::function<void()> sample) : sample_(std::move(sample)) {
    // A charger's plug brings announcements for the adapter and each battery within moments:
    // those that wait together cost one sample.
    pending_.setSingleShot(true);
    pending_.setInterval(0);
    connect(&pending_, &QTimer::timeout, this, [this] { sample_(); });

    supplies_ = PowerSupplyEvents::open();
    if (supplies_) {
        suppliesReadable_ =
            std::make_unique<QSocketNotifier>(supplies_->fd(), QSocketNotifier::Read);
        connect(suppliesReadable_.get(), &QSocketNotifier::activated, this, [this] {
            if (supplies_->drain()) {
                announced();
            }
        });
    }

    // Fails quietly where there is no system bus or no login manager on it.
    QDBusConnection::systemBus().connect(kLogindService, kLogindPath, kLogindManager,
                                         "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

PowerChangeWatch::~PowerChangeWatch() = default;

void PowerChangeWatch::prepareForSleep(bool start) {
    // Sent with true before the suspend and with false after the resume.
    if (!start) {
        announced();
    }
}

void PowerChangeWatch::announced() {
    if (!pending_.isActive()) {
        pending_.start();
    }
}

}  // namespace pelmor
