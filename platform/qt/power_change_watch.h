// What the Linux program hears of power changes between two ticks: the kernel's power-supply
// announcements and the login manager's word that the computer woke from suspend. Either may
// be missing (a container, no login manager); the program then runs on its timer alone.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/linux/power_supply_events.h"

namespace pelmor {

class PowerChangeWatch : public QObject {
    Q_OBJECT

public:
    // `sample` runs once, at the next turn of the event loop, for each burst of announcements.
    explicit PowerChangeWatch(std::function<void()> sample);
    ~PowerChangeWatch() override;

    // Whether the kernel's power-supply announcements reach the program.
    bool hearsSupplies() const { return supplies_ != nullptr; }

private slots:
    void prepareForSleep(bool start);

private:
    void announced();

    std::function<void()> sample_;
    QTimer pending_;
    std::unique_ptr<PowerSupplyEvents> supplies_;
    std::unique_ptr<QSocketNotifier> suppliesReadable_;
};

}  // namespace pelmor
