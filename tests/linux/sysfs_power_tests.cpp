// Tests of the Linux power-status reader against fake power-supply trees.
#include "platform/linux/sysfs_power.h"

#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace pelmor {
namespace {

namespace fs = std::filesystem;

// (ok, ACLineStatus, BatteryLifePercent), printed readably when a test fails.
using Answer = std::tuple<bool, int, int>;

// Checks how power-supply data becomes the three values of an Answer, working from whole directory
// trees down to the bare combination rules. SysfsPowerSource is run on stored trees, on trees
// built in a temporary folder, and with a kept list of supplies that has to notice changes between
// queries. The last part skips the file system and hands attribute structs to
// summarisePowerSupplies. In the answers a line status of 1 is external power, 0 is battery and
// 255 is unknown; the charge is 0 to 100, or 255 when there is no figure.
Answer answerOf(const SystemPowerStatus& status) {
    return {status.ok, status.ACLineStatus, status.BatteryLifePercent};
}

// External power with no battery figure. It is the answer when no battery counts, and also when
// the line is online but the only battery cannot be read.
constexpr Answer kDesktop{true, 1, 255};
// Differs from an unknown status by ok being false: AllUnknown below still succeeds with a line
// status of 255.
constexpr Answer kFailed{false, 255, 255};

fs::path treeData(const std::string& name) {
    return fs::path(PELMOR_TEST_DATA) / "sysfs" / name;
}

// Names each parameterised case after its `name`.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    // GoogleTest accepts only letters, digits and underscores here and needs each name to be
    // unique within its suite, which limits what a case may be called.
    return param.param.name;
}

// Uses a new source for each call and never asks it to keep its list, so nothing carries over from
// an earlier query.
Answer queryTree(const fs::path& root) {
    SysfsPowerSource source(root);
    return answerOf(source.query());
}

// ---- Trees kept under the test data ----

struct TreeCase {
    // Serves both as the folder name under the sysfs test data and as the suffix of the test's
    // name.
    const char* name;
    Answer expected;
};

// GoogleTest finds this through the namespace of the argument; without it a failing case would be
// printed as raw bytes.
void PrintTo(const TreeCase& treeCase, std::ostream* out) {
    *out << treeCase.name;
}

class SysfsTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(SysfsTreeTest, GivesTheStatusOfTheTree) {
    EXPECT_EQ(queryTree(treeData(GetParam().name)), GetParam().expected);
}

// The reads of a kept list (only the values the status needs) give what a full listing gives.
TEST_P(SysfsTreeTest, KeptListGivesTheSameStatusAsAListing) {
    SysfsPowerSource source(treeData(GetParam().name));
    source.keepSupplies();
    // Asked twice because the first query has to build the list, and only a later one can be
    // answered from it.
    EXPECT_EQ(answerOf(source.query()), GetParam().expected);
    EXPECT_EQ(answerOf(source.query()), GetParam().expected);
}

// A new tree needs a folder in the test data and a row here with the same name.
INSTANTIATE_TEST_SUITE_P(
    FakeTrees, SysfsTreeTest,
    testing::Values(
        TreeCase{"charging", {true, 1, 57}}, TreeCase{"discharging", {true, 0, 42}},
        // 12.345 of 50 Wh is 24.69 %: rounded, not truncated.
        TreeCase{"energy_units", {true, 0, 25}},
        // Charge units beside a lone energy_full: the two are never mixed.
        TreeCase{"charge_units", {true, 1, 81}},
        // No line-power supply at all: the battery's status decides.
        TreeCase{"capacity_only", {true, 0, 63}},
        // 50 Wh full and 20 Wh at 10 %: 74 % by energy, 55 % as a plain mean.
        TreeCase{"two_batteries", {true, 0, 74}},
        // An empty 2 Ah battery at 15 V design beside a full 30 Wh one; one battery
        // discharging puts the machine on battery.
        TreeCase{"energy_and_charge", {true, 0, 50}}, TreeCase{"empty_slot", {true, 0, 30}},
        TreeCase{"mouse_only", kDesktop}, TreeCase{"mouse_beside_laptop", {true, 1, 90}},
        // USB-C online as 2 ("programmable") while the battery status is Unknown.
        TreeCase{"usb_c_online", {true, 1, 77}}, TreeCase{"usb_c_offline", {true, 0, 77}},
        TreeCase{"capacity_above_100", {true, 0, 100}}, TreeCase{"now_above_full", {true, 0, 100}},
        // Holds only a plain file, which is not a supply.
        TreeCase{"no_supplies", kDesktop}),
    caseName<TreeCase>);

// ---- Trees built at run time: layouts git cannot keep, and read errors ----

class SysfsBuiltTreeTest : public testing::Test {
protected:
    test::TemporaryDirectory tmp_;

    // Does nothing to a folder that already exists, so calling mains() or battery() again only
    // rewrites the values.
    fs::path supply(const std::string& name) {
        fs::create_directories(root_ / name);
        return root_ / name;
    }
    // Rewrites the file in place, so a descriptor opened earlier sees the new value. The newline
    // matches what kernel attributes end with, and the reader has to cope with it. Being static
    // lets lambdas without a capture call it.
    static void write(const fs::path& supplyDir, const std::string& attribute,
                      const std::string& value) {
        std::ofstream(supplyDir / attribute) << value << '\n';
    }
    // A directory in place of the file: opening works, reading fails with EISDIR, as a
    // kernel attribute that answers with an error does.
    static void makeUnreadable(const fs::path& supplyDir, const std::string& attribute) {
        fs::create_directory(supplyDir / attribute);
    }
    fs::path unreadableBattery() {
        const auto battery = supply("BAT0");
        write(battery, "type", "Battery");
        // Marks the slot as occupied; with 0 the battery would be passed over as an empty slot
        // instead of counting as unreadable.
        write(battery, "present", "1");
        makeUnreadable(battery, "status");
        makeUnreadable(battery, "capacity");
        return battery;
    }
    void mains(const std::string& online) {
        const auto ac = supply("AC");
        write(ac, "type", "Mains");
        write(ac, "online", online);
    }

    // Initialised from tmp_, so it has to stay declared after it.
    fs::path root_ = tmp_.path();
};

TEST_F(SysfsBuiltTreeTest, MissingRootCountsAsDesktop) {
    // A missing folder is not an error: it reads the same as a machine without supplies.
    EXPECT_EQ(queryTree(root_ / "absent"), kDesktop);
}

TEST_F(SysfsBuiltTreeTest, EmptyRootCountsAsDesktop) {
    EXPECT_EQ(queryTree(root_), kDesktop);
}

// The entries of /sys/class/power_supply are symbolic links to device folders, so a listing that
// took only real directories would find nothing on a real machine.
TEST_F(SysfsBuiltTreeTest, FollowsSymlinkedSupplies) {
    const auto devices = treeData("discharging");
    fs::create_directory_symlink(devices / "AC", root_ / "AC");
    fs::create_directory_symlink(devices / "BAT0", root_ / "BAT0");
    EXPECT_EQ(queryTree(root_), (Answer{true, 0, 42}));
}

TEST_F(SysfsBuiltTreeTest, UnreadableCapacityFallsBackToEnergy) {
    const auto battery = supply("BAT0");
    write(battery, "type", "Battery");
    write(battery, "status", "Discharging");
    makeUnreadable(battery, "capacity");
    write(battery, "energy_now", "25000000");
    write(battery, "energy_full", "50000000");
    // 25 of 50 Wh gives 50; the capacity that cannot be read neither fails the query nor counts as
    // 0.
    EXPECT_EQ(queryTree(root_), (Answer{true, 0, 50}));
}

TEST_F(SysfsBuiltTreeTest, UnreadableOnlineIsNoLinePower) {
    const auto ac = supply("AC");
    write(ac, "type", "Mains");
    makeUnreadable(ac, "online");
    const auto battery = supply("BAT0");
    write(battery, "type", "Battery");
    write(battery, "status", "Charging");
    write(battery, "capacity", "40");
    // Had the unreadable value been taken as offline, the line status would be 0. It is left out
    // instead, and the battery's Charging gives 1.
    EXPECT_EQ(queryTree(root_), (Answer{true, 1, 40}));
}

TEST_F(SysfsBuiltTreeTest, UnreadableBatteryWithMainsOfflineFails) {
    unreadableBattery();
    mains("0");
    // Neither the line nor the battery gives a usable answer, so the query reports failure rather
    // than a guess.
    EXPECT_EQ(queryTree(root_), kFailed);
}

TEST_F(SysfsBuiltTreeTest, UnreadableBatteryWithMainsOnlineIsOnExternalPower) {
    unreadableBattery();
    mains("1");
    // An online line settles the power status by itself, so the unreadable battery costs only the
    // charge figure.
    EXPECT_EQ(queryTree(root_), kDesktop);
}

TEST_F(SysfsBuiltTreeTest, ReadsAgainOnEveryQuery) {
    const auto battery = supply("BAT0");
    write(battery, "type", "Battery");
    write(battery, "status", "Discharging");
    write(battery, "capacity", "61");
    SysfsPowerSource source(root_);
    EXPECT_EQ(answerOf(source.query()), (Answer{true, 0, 61}));
    write(battery, "status", "Charging");
    write(battery, "capacity", "62");
    EXPECT_EQ(answerOf(source.query()), (Answer{true, 1, 62}));
}

// A source that keeps its list, as the program's does where supply changes are announced.
class SysfsKeptListTest : public SysfsBuiltTreeTest {
protected:
    // Runs before any supply exists. The tests add theirs afterwards and the first query still
    // finds them, so the list must not be fixed at this point.
    SysfsKeptListTest() { source_.keepSupplies(); }
    Answer query() { return answerOf(source_.query()); }
    fs::path battery(const std::string& name, const std::string& status, int capacity) {
        const auto dir = supply(name);
        write(dir, "type", "Battery");
        write(dir, "status", status);
        write(dir, "capacity", std::to_string(capacity));
        return dir;
    }

    // A member of the derived class, so root_ in the base is already set when this is built from
    // it.
    SysfsPowerSource source_{root_};
};

TEST_F(SysfsKeptListTest, ShowsAPlugAndTheChargeAtTheNextQuery) {
    mains("0");
    const auto bat = battery("BAT0", "Discharging", 61);
    EXPECT_EQ(query(), (Answer{true, 0, 61}));
    // The set of supplies stays the same and only values change, so no lookAgain() is needed
    // before the next query.
    mains("1");
    write(bat, "status", "Charging");
    write(bat, "capacity", "62");
    EXPECT_EQ(query(), (Answer{true, 1, 62}));
}

// A value set as test beds and copies set one, by a new file renamed over the old: the file
// kept open since the listing no longer shows it, and the next query still must.
TEST_F(SysfsKeptListTest, ShowsAValueWhoseFileWasReplaced) {
    const auto bat = battery("BAT0", "Discharging", 61);
    EXPECT_EQ(query(), (Answer{true, 0, 61}));
    write(bat, "capacity.new", "58");
    fs::rename(bat / "capacity.new", bat / "capacity");
    EXPECT_EQ(query(), (Answer{true, 0, 58}));
    // Asked again to show that the new value holds once the source has dealt with the replaced
    // file.
    EXPECT_EQ(query(), (Answer{true, 0, 58}));
}

TEST_F(SysfsKeptListTest, FindsANewBatteryWhenToldToLookAgain) {
    mains("0");
    EXPECT_EQ(query(), kDesktop);
    battery("BAT0", "Discharging", 35);
    // An added supply is announced through this call, whereas the next test shows a removed one
    // being noticed without it.
    source_.lookAgain();
    EXPECT_EQ(query(), (Answer{true, 0, 35}));
}

TEST_F(SysfsKeptListTest, ListsAgainAtOnceWhenASupplyGoes) {
    battery("BAT0", "Discharging", 20);
    battery("BAT1", "Discharging", 80);
    // Neither battery has a size, so this is the plain mean of 20 and 80. Once BAT0 is gone, 80
    // remains.
    EXPECT_EQ(query(), (Answer{true, 0, 50}));
    fs::remove_all(root_ / "BAT0");
    EXPECT_EQ(query(), (Answer{true, 0, 80}));
}

// The energy figures left unread while the capacity answered are read once it does not.
TEST_F(SysfsKeptListTest, FallsBackToEnergyWhenTheCapacityStopsAnswering) {
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const std::vector<std::pair<const char*, void (*)(const fs::path&)>> failures{
        {"negative", [](const fs::path& bat) { write(bat, "capacity", "-1"); }},
        {"unreadable",
         [](const fs::path& bat) {
             // The file has to go first, since a directory cannot be made under a name already
             // taken.
             fs::remove(bat / "capacity");
             makeUnreadable(bat, "capacity");
         }},
        {"removed", [](const fs::path& bat) { fs::remove(bat / "capacity"); }},
    };
    for (const auto& [name, fail] : failures) {
        SCOPED_TRACE(name);
        const auto bat = battery("BAT0", "Discharging", 40);
        write(bat, "energy_now", "25000000");
        write(bat, "energy_full", "50000000");
        // Each round builds BAT0 anew, so the list kept from the round before must be dropped.
        source_.lookAgain();
        // The capacity says 40 and the energy 25 of 50, which is 50, so the figure tells which of
        // the two was used.
        EXPECT_EQ(query(), (Answer{true, 0, 40}));
        fail(bat);
        EXPECT_EQ(query(), (Answer{true, 0, 50}));
        // Clears the round's changes: a directory left under the name capacity would stop the next
        // round from writing the file.
        fs::remove_all(bat);
    }
}

// ---- The combination rules on their own ----

PowerSupplyAttributes battery(const char* status) {
    // Fields not set here stay empty, which stands for attributes that gave no value. The helpers
    // below each add just the ones their case needs.
    PowerSupplyAttributes supply;
    supply.type = "Battery";
    supply.status = status;
    return supply;
}

PowerSupplyAttributes batteryAt(const char* status, std::int64_t capacity) {
    auto supply = battery(status);
    supply.capacity = capacity;
    return supply;
}

PowerSupplyAttributes linePower(std::int64_t online) {
    PowerSupplyAttributes supply;
    supply.type = "Mains";
    supply.online = online;
    return supply;
}

struct CombineCase {
    const char* name;
    std::vector<PowerSupplyAttributes> supplies;
    Answer expected;
};

void PrintTo(const CombineCase& combineCase, std::ostream* out) {
    *out << combineCase.name;
}

class CombineTest : public testing::TestWithParam<CombineCase> {};

TEST_P(CombineTest, CombinesTheSupplies) {
    EXPECT_EQ(answerOf(summarisePowerSupplies(GetParam().supplies)), GetParam().expected);
}

// Amounts are in millionths, as in sysfs: 2'000'000 is 2 Ah here, and 30'000'000 is 30 Wh in
// energyBattery.
PowerSupplyAttributes chargeBattery(std::int64_t now, std::int64_t full) {
    auto supply = battery("Discharging");
    supply.chargeNow = now;
    supply.chargeFull = full;
    return supply;
}

PowerSupplyAttributes energyBattery(std::int64_t now, std::int64_t full) {
    auto supply = battery("Discharging");
    supply.energyNow = now;
    supply.energyFull = full;
    return supply;
}

// A full 30 Wh battery beside an empty 2 Ah one: the share of the second shows which voltage
// converted its charge.
std::vector<PowerSupplyAttributes> besideEmptyChargeBattery(PowerSupplyAttributes empty) {
    return {energyBattery(30'000'000, 30'000'000), std::move(empty)};
}

PowerSupplyAttributes emptyChargeBattery(std::optional<std::int64_t> minDesign,
                                         std::optional<std::int64_t> now) {
    // Being empty, it adds nothing to the energy held and only enlarges the total. At 14 V it is 2
    // × 14 = 28 Wh, so the pair holds 30 of 58 Wh, or 52 % rounded.
    auto supply = chargeBattery(0, 2'000'000);
    supply.voltageMinDesign = minDesign;
    supply.voltageNow = now;
    return supply;
}

PowerSupplyAttributes withCapacity(PowerSupplyAttributes supply, std::int64_t capacity) {
    supply.capacity = capacity;
    return supply;
}

PowerSupplyAttributes unreadable(PowerSupplyAttributes supply) {
    // A missing status is enough to make a battery unreadable: the failure cases keep a capacity
    // of 40 and it is still not used. An empty string is different and counts as an unknown
    // status, as in AllUnknown.
    supply.status.reset();
    return supply;
}

PowerSupplyAttributes withScope(PowerSupplyAttributes supply, const char* scope) {
    supply.scope = scope;
    return supply;
}

PowerSupplyAttributes withPresent(PowerSupplyAttributes supply, std::int64_t present) {
    supply.present = present;
    return supply;
}

// The rules apply in order. Without a battery the answer is external power. Otherwise any line
// supply decides: 1 if one is online, 0 if none is. Without a line, one discharging battery gives
// 0; failing that, Charging, Full or Not charging gives 1, and only unknown statuses give 255.
INSTANTIATE_TEST_SUITE_P(
    LineStatusOfSeveralBatteries, CombineTest,
    testing::Values(
        CombineCase{"AnyDischarging",
                    {batteryAt("Charging", 50), batteryAt("Discharging", 50)},
                    {true, 0, 50}},
        CombineCase{
            "FullBesideUnknown", {batteryAt("Full", 50), batteryAt("Unknown", 50)}, {true, 1, 50}},
        CombineCase{"NotCharging", {batteryAt("Not charging", 50)}, {true, 1, 50}},
        CombineCase{"AllUnknown", {batteryAt("Unknown", 50), batteryAt("", 50)}, {true, 255, 50}},
        CombineCase{"LineOnlineBeatsDischarging",
                    {linePower(0), linePower(1), batteryAt("Discharging", 50)},
                    {true, 1, 50}},
        CombineCase{
            "LineOfflineBeatsCharging", {linePower(0), batteryAt("Charging", 50)}, {true, 0, 50}},
        CombineCase{"NoBatteryIsExternalPowerWhateverTheLine", {linePower(0)}, kDesktop}),
    caseName<CombineCase>);

// A capacity of 0 or more is used as it stands, and a negative one gives way to energy. Halves
// round up: 1 of 8 is 12.5, so 13. A full value of 0 gives no figure rather than a division by
// zero. Several capacities are weighted by full energy: (100 × 60 + 0 × 20) / 80 = 75.
INSTANTIATE_TEST_SUITE_P(
    ChargeOfBatteries, CombineTest,
    testing::Values(
        CombineCase{"CapacityZeroBeatsEnergy",
                    {withCapacity(energyBattery(40'000'000, 50'000'000), 0)},
                    {true, 0, 0}},
        CombineCase{"NegativeCapacityFallsBackToEnergy",
                    {withCapacity(energyBattery(40'000'000, 50'000'000), -1)},
                    {true, 0, 80}},
        CombineCase{"HalfRoundsUp", {energyBattery(1, 8)}, {true, 0, 13}},
        CombineCase{"ZeroFullIsNoFigure", {energyBattery(0, 0)}, {true, 0, 255}},
        CombineCase{"StatusWithoutFigures", {battery("Discharging")}, {true, 0, 255}},
        CombineCase{"MaxDesignVoltage",
                    besideEmptyChargeBattery([] {
                        auto empty = emptyChargeBattery(14'000'000, 12'000'000);
                        // Takes precedence over the 14 V minimum and the 12 V present voltage: 30
                        // / (30 + 2 × 15) is 50 %, where those would give 52 and 56.
                        empty.voltageMaxDesign = 15'000'000;
                        return empty;
                    }()),
                    {true, 0, 50}},
        // 30 / (30 + 28) Wh
        CombineCase{"MinDesignVoltage",
                    besideEmptyChargeBattery(emptyChargeBattery(14'000'000, 12'000'000)),
                    {true, 0, 52}},
        // 30 / (30 + 24) Wh
        CombineCase{"PresentVoltage",
                    besideEmptyChargeBattery(emptyChargeBattery(std::nullopt, 12'000'000)),
                    {true, 0, 56}},
        // 30 / (30 + 20) Wh
        CombineCase{"TenVoltsWithoutVoltage",
                    besideEmptyChargeBattery(emptyChargeBattery(std::nullopt, std::nullopt)),
                    {true, 0, 60}},
        // A battery with only a capacity has no size: weighting would drop it, the mean does
        // not.
        CombineCase{"UnsizedBatteryGivesPlainMean",
                    {energyBattery(50'000'000, 50'000'000), batteryAt("Discharging", 10)},
                    {true, 0, 55}},
        CombineCase{"CapacityWeightedByFullEnergy",
                    {withCapacity(energyBattery(0, 60'000'000), 100),
                     withCapacity(energyBattery(0, 20'000'000), 0)},
                    {true, 0, 75}}),
    caseName<CombineCase>);

// An unreadable battery fails the query only when no other battery can be read and no line is
// online. Empty slots and device batteries are passed over before that, so they cannot cause a
// failure. Beside a readable battery the unreadable one is left out of the charge: the answer is
// 70, not a mean with 40.
INSTANTIATE_TEST_SUITE_P(
    FailureRule, CombineTest,
    testing::Values(
        CombineCase{"UnreadableBatteryAlone", {unreadable(batteryAt("", 40))}, kFailed},
        CombineCase{
            "UnreadableBatteryLineOffline", {linePower(0), unreadable(batteryAt("", 40))}, kFailed},
        CombineCase{
            "UnreadableBatteryLineOnline", {linePower(1), unreadable(batteryAt("", 40))}, kDesktop},
        CombineCase{"UnreadableBesideReadableBattery",
                    {unreadable(batteryAt("", 40)), batteryAt("Discharging", 70)},
                    {true, 0, 70}},
        CombineCase{"UnreadableEmptySlot", {withPresent(unreadable(battery("")), 0)}, kDesktop},
        CombineCase{
            "UnreadableDeviceBattery", {withScope(unreadable(battery("")), "Device")}, kDesktop}),
    caseName<CombineCase>);

// Only the scope Device takes a supply out. In the second case the device's online line would
// otherwise give 1, but the battery alone decides and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Scope, CombineTest,
    testing::Values(CombineCase{"UnknownScopeIsSystem",
                                {withScope(batteryAt("Discharging", 33), "Unknown")},
                                {true, 0, 33}},
                    CombineCase{"DeviceLinePowerIgnored",
                                {withScope(linePower(1), "Device"), batteryAt("Discharging", 33)},
                                {true, 0, 33}}),
    caseName<CombineCase>);

}  // namespace
}  // namespace pelmor
