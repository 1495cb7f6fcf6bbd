// The main window's handlers: construction, the sampler tick, the close and the window and
// tray actions, checked through recording fakes.
#include "monitor/Main.h"

#include <array>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/About.h"
#include "tests/support/fakes.h"
#include "tests/support/saved_settings.h"

namespace pelmor {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kIni = "/home/user/pelm.ini";

std::string historyFile(int entries, int firstValue) {
    std::string text = "[log]\r\n";
    for (int i = 0; i < entries; ++i) {
        text += std::to_string(i) + "=" + std::to_string(firstValue + i) + "\r\n";
    }
    return text + std::to_string(entries) + "=\r\n";
}

class MainWindow : public testing::Test {
protected:
    test::EffectLog log;
    test::FakePower power;
    test::FakeClock clock;
    test::FakeFileStore files;
    test::FakeWindow window{log};
    test::FakeTray tray{log};
    std::vector<std::string> errors;
    SettingsFile settings{kIni, files, [this](std::string_view e) { errors.emplace_back(e); }};
    StartScreens startScreens{{1920, 1080}, {{0, 0, 1920, 1080}}, {104, 32}};
    std::unique_ptr<TfrmMain> frm;

    TfrmMain& create() {
        frm = std::make_unique<TfrmMain>(
            MainServices{power, clock, settings, window, tray, startScreens});
        return *frm;
    }
    // Constructed, shown and first sample taken, with the effects of all three forgotten.
    TfrmMain& started() {
        window.visible = true;
        create().FormCreate();
        log.clear();
        return *frm;
    }
};

TEST_F(MainWindow, ConstructionWithoutFileUsesDefaultsInOrder) {
    TfrmMain& f = create();
    EXPECT_THAT(log.lines, ElementsAre("topmost on", "tray show", "move 100,5", "timer 5000"));
    EXPECT_EQ(f.IniFileName, kIni);
    EXPECT_EQ(f.LogCount, 0);
    EXPECT_EQ(f.LastMinute, -1);
    EXPECT_EQ(f.IconState, -1);
    EXPECT_EQ(f.ShownIconState, -1);
    EXPECT_EQ(f.GraphView.Right, 94);
    EXPECT_EQ(f.GraphView.Bottom, 32);
}

TEST_F(MainWindow, ConstructionAppliesStoredOptionsAndPosition) {
    files.files[kIni] =
        historyFile(3, 50) + "[Setup]\r\nontop=0\r\nusetray=0\r\nx=-40\r\ny=300\r\n";
    TfrmMain& f = create();
    EXPECT_THAT(log.lines, ElementsAre("topmost off", "move -40,300", "timer 5000"));
    EXPECT_EQ(f.LogCount, 3);
    EXPECT_EQ(f.LogData[2], 52);
    EXPECT_FALSE(tray.visible);
}

TEST_F(MainWindow, PlaceOnASecondMonitorSurvivesARestart) {
    // A notebook with an external monitor on its right, and the widget left on the external one.
    startScreens = {{1280, 800}, {{0, 0, 1280, 800}, {1280, 0, 1280, 800}}, {104, 32}};
    files.files[kIni] = historyFile(3, 50) + "[Setup]\r\nontop=1\r\nusetray=1\r\nx=1500\r\ny=200\r\n";
    create();
    EXPECT_EQ(window.where.left, 1500);
    EXPECT_EQ(window.where.top, 200);
    frm->FormCloseQuery();
    EXPECT_NE(files.files[kIni].find("x=1500\r\ny=200\r\n"), std::string::npos);

    // The external monitor unplugged before the next start: back to where it always comes.
    startScreens.monitors.pop_back();
    create();
    EXPECT_EQ(window.where.left, 100);
    EXPECT_EQ(window.where.top, 5);
}

// The place in the file's [Setup] section.
WindowPosition savedPlace(const std::string& file) {
    const Profile profile = Profile::parse(file);
    return {profile.getInt("Setup", "x", -1), profile.getInt("Setup", "y", -1)};
}

TEST_F(MainWindow, AStoredPlaceThatNoScreenShowsWaitsForItsMonitor) {
    const ScreenRect notebook{0, 0, 1280, 800};
    const ScreenRect rightMonitor{1280, 0, 1280, 800};
    const ScreenRect leftMonitor{-1920, 0, 1920, 1080};
    using Layout = std::vector<ScreenRect>;
    struct Row {
        const char* what;
        StartScreens start;
        WindowPosition stored;
        WindowPosition startsAt;
        std::optional<WindowPosition> userMovesTo;  // before the screens change
        std::vector<Layout> changes;                // the screens after each change
        WindowPosition endsAt;
        WindowPosition savedAtClose;
    };
    const StartScreens alone{{1280, 800}, {notebook}, {104, 32}};
    const Row rows[] = {
        {"the monitor comes late", alone, {1500, 200}, {100, 5}, {},
         {{notebook}, {notebook, rightMonitor}}, {1500, 200}, {1500, 200}},
        {"it never comes: the file keeps the place", alone, {1500, 200}, {100, 5}, {},
         {{{0, 0, 1024, 768}}}, {100, 5}, {1500, 200}},
        {"the user moves the window before it comes", alone, {1500, 200}, {100, 5},
         WindowPosition{600, 300}, {{notebook, rightMonitor}}, {600, 300}, {600, 300}},
        {"a place left of an unplugged left monitor", alone, {-1500, 200}, {100, 5}, {},
         {{notebook, leftMonitor}}, {-1500, 200}, {-1500, 200}},
        {"x equal to the only screen's width", alone, {1280, 300}, {100, 5}, {}, {}, {100, 5},
         {1280, 300}},
        {"a primary screen not at 0,0 and nothing there", {{1920, 1080}, {{1280, 0, 1920, 1080}}},
         {100, 900}, {1380, 5}, {}, {{{1280, 0, 1920, 1080}, {0, 0, 1280, 1024}}}, {100, 900},
         {100, 900}},
        {"the screens change twice before it comes", alone, {1500, 200}, {100, 5}, {},
         {{{400, 0, 1280, 800}}, {{400, 0, 1280, 800}, {1680, 0, 1280, 800}}}, {1500, 200},
         {1500, 200}},
        {"undocked and docked again: the window goes back", {{1280, 800}, {notebook, rightMonitor}},
         {1500, 200}, {1500, 200}, {}, {{notebook}, {notebook, rightMonitor}}, {1500, 200},
         {1500, 200}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        startScreens = row.start;
        startScreens.window = {104, 32};
        files.files[kIni] = historyFile(3, 50) + "[Setup]\r\nx=" + std::to_string(row.stored.left) +
                            "\r\ny=" + std::to_string(row.stored.top) + "\r\n";
        create().FormCreate();  // the first minute's sample saves
        EXPECT_EQ(window.where.left, row.startsAt.left);
        EXPECT_EQ(window.where.top, row.startsAt.top);
        // Never overwritten before its monitor comes.
        const WindowPosition firstSave = savedPlace(files.files[kIni]);
        EXPECT_EQ(firstSave.left, row.stored.left);
        EXPECT_EQ(firstSave.top, row.stored.top);
        if (row.userMovesTo) {
            frm->WindowDragStarted();
            window.where = *row.userMovesTo;
        }
        for (const Layout& layout : row.changes) {
            frm->ScreenLayoutChanged(layout, WindowSize{104, 32});
        }
        EXPECT_EQ(window.where.left, row.endsAt.left);
        EXPECT_EQ(window.where.top, row.endsAt.top);
        frm->FormCloseQuery();
        const WindowPosition saved = savedPlace(files.files[kIni]);
        EXPECT_EQ(saved.left, row.savedAtClose.left);
        EXPECT_EQ(saved.top, row.savedAtClose.top);
    }
}

TEST_F(MainWindow, FirstSampleShowsStateAppendsDrawsAndSaves) {
    power.onBattery(85);
    create();
    log.clear();
    frm->FormCreate();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint B 85%", "window.hint B 85%", "tray.icon 1",
                                       "indicator red", "graph"));
    EXPECT_EQ(frm->LogCount, 1);
    EXPECT_EQ(frm->LogData[0], 85);
    EXPECT_EQ(files.files[kIni],
              test::checkedSave(
                  "[log]\r\n0=85\r\n1=\r\n[Setup]\r\nontop=1\r\nusetray=1\r\nx=100\r\ny=5\r\n", 1));
}

TEST_F(MainWindow, SecondTickInTheSameMinuteOnlySetsTheTooltips) {
    started();
    const int writes = files.writes;
    frm->TimerBaseTimer();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint B 85%", "window.hint B 85%"));
    EXPECT_EQ(frm->LogCount, 1);
    EXPECT_EQ(files.writes, writes);
}

TEST_F(MainWindow, ChangeOfPowerSourceShowsAtOnceWithoutAppending) {
    started();
    power.onLine(90);
    frm->TimerBaseTimer();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint A 90%", "window.hint A 90%", "tray.icon 0",
                                       "indicator lime"));
    EXPECT_EQ(frm->IconState, psOnLine);
    EXPECT_EQ(frm->ShownIconState, psOnLine);
}

TEST_F(MainWindow, NewMinuteAppendsAndRedraws) {
    started();
    power.onBattery(84);
    clock.advanceMinute();
    frm->TimerBaseTimer();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint B 84%", "window.hint B 84%", "graph"));
    EXPECT_EQ(frm->LogCount, 2);
    EXPECT_EQ(frm->LogData[1], 84);
    EXPECT_EQ(frm->LastMinute, 1);
}

TEST_F(MainWindow, FailedFirstQueryKeepsInitialLookAndLogsNothing) {
    power.fail();
    create();
    log.clear();
    frm->FormCreate();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint ????", "window.hint ????", "graph"));
    EXPECT_EQ(frm->IconState, -1);
    EXPECT_EQ(frm->LogCount, 0);
    EXPECT_EQ(frm->LastMinute, 0);  // the gate still advances
}

TEST_F(MainWindow, FailedQueryOnNewMinuteRepeatsTheLastCharge) {
    started();
    power.fail();
    clock.advanceMinute();
    frm->TimerBaseTimer();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint ????", "window.hint ????", "graph"));
    EXPECT_EQ(frm->LogCount, 2);
    EXPECT_EQ(frm->LogData[1], 85);
    EXPECT_EQ(frm->IconState, psHigh);  // the last known state stays
}

TEST_F(MainWindow, AppendThatReaches180TrimsTo150AndRedrawsOnce) {
    files.files[kIni] = historyFile(179, 0);
    power.onBattery(42);
    create();
    log.clear();
    frm->FormCreate();
    EXPECT_EQ(frm->LogCount, 150);
    EXPECT_EQ(frm->LogData[0], 30);
    EXPECT_EQ(frm->LogData[149], 42);
    EXPECT_EQ(window.graphsShown, 1);
}

TEST_F(MainWindow, GateComparesOnlyTheMinuteOfTheHour) {
    started();
    clock.minute = 0;  // an hour later, same minute of the hour
    frm->TimerBaseTimer();
    EXPECT_EQ(frm->LogCount, 1);
}

TEST_F(MainWindow, PowerChangeShowsAtOnceAsATickDoesButNeverLogs) {
    started();
    const int writes = files.writes;
    power.onLine(90);
    clock.advanceMinute();  // a new minute that no tick has seen yet
    frm->PowerStatusChanged();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint A 90%", "window.hint A 90%", "tray.icon 0",
                                       "indicator lime"));
    EXPECT_EQ(frm->LogCount, 1);
    EXPECT_EQ(frm->LastMinute, 0);
    EXPECT_EQ(files.writes, writes);

    // The tick that follows logs the minute once, and shows no change of state again.
    log.clear();
    frm->TimerBaseTimer();
    EXPECT_THAT(log.lines, ElementsAre("tray.hint A 90%", "window.hint A 90%", "graph"));
    EXPECT_EQ(frm->LogCount, 2);
    EXPECT_EQ(frm->LogData[1], 90);
}

// The same run twice, ticking every 5 seconds, the second time with announced changes in
// between: the history, its saves and the graph come out the same.
TEST_F(MainWindow, PowerChangesBetweenTicksNeverChangeWhatIsLogged) {
    enum Kind { Tick, Event };
    struct Moment {
        Kind kind;
        int minute;
        SystemPowerStatus status;
    };
    constexpr SystemPowerStatus battery50{true, 0, 50}, battery49{true, 0, 49};
    constexpr SystemPowerStatus mains49{true, 1, 49}, mains51{true, 1, 51}, mains52{true, 1, 52};
    constexpr SystemPowerStatus failed{false, 0, 0};
    // clang-format off
    const Moment moments[] = {
        {Tick, 0, battery50},
        {Event, 0, battery50},  // a burst within the minute
        {Event, 0, battery50},
        {Tick, 0, battery50},
        {Event, 1, mains49},    // a plug just after the minute turned, before its tick
        {Event, 1, mains49},
        {Tick, 1, battery49},   // pulled out again before the tick
        {Event, 1, battery49},
        {Tick, 1, battery49},
        {Event, 2, failed},     // a change the query could not read
        {Tick, 2, battery49},
        {Event, 3, mains51},    // a resume at a later minute
        {Tick, 3, mains52},
        {Event, 4, mains52},
        {Event, 4, battery50},
        {Tick, 4, failed},
        {Tick, 4, battery50},
    };
    // clang-format on

    // What a run leaves: the history, its saves, the graph and the last look.
    struct Outcome {
        std::int32_t LogCount;
        LogBuffer LogData;
        std::int32_t LastMinute;
        std::vector<std::string> saves;
        int graphsShown;
        std::vector<std::uint32_t> graph;
        int iconIndex;
        std::string hint;
        bool operator==(const Outcome&) const = default;
    };
    const auto play = [this, &moments](bool withEvents) {
        files.files[kIni] = historyFile(178, 0);  // so the run's appends also trim
        window.graphsShown = 0;
        // A settings file of its own, as a new start has: it counts its saves.
        SettingsFile runSettings{kIni, files, [](std::string_view) {}};
        frm = std::make_unique<TfrmMain>(
            MainServices{power, clock, runSettings, window, tray, startScreens});
        std::vector<std::string> saves;
        for (const Moment& moment : moments) {
            clock.minute = moment.minute;
            power.status = moment.status;
            if (moment.kind == Event) {
                if (withEvents) {
                    frm->PowerStatusChanged();
                }
            } else if (&moment == &moments[0]) {
                frm->FormCreate();
            } else {
                frm->TimerBaseTimer();
            }
            if (saves.empty() || saves.back() != files.files[kIni]) {
                saves.push_back(files.files[kIni]);
            }
        }
        Outcome outcome{frm->LogCount,  frm->LogData,       frm->LastMinute,
                        saves,          window.graphsShown, frm->graphSurface().pixels(),
                        tray.iconIndex, window.hint};
        frm.reset();  // before the settings file it uses goes
        return outcome;
    };

    const Outcome plain = play(false);
    EXPECT_EQ(play(true), plain);
    EXPECT_EQ(plain.LogCount, 153) << "five minutes appended across a trim";
    EXPECT_EQ(plain.saves.size(), 5u) << "one save for each logged minute";
}

TEST_F(MainWindow, CloseSavesHistoryOptionsAndTheCurrentPosition) {
    files.files[kIni] = "; kept\r\n" + historyFile(2, 70) + "[Setup]\r\nontop=2\r\n";
    started();
    frm->WindowDragStarted();  // the user drags it
    window.where = {640, -12};
    frm->FormCloseQuery();
    EXPECT_EQ(files.files[kIni],
              test::checkedSave("; kept\r\n[log]\r\n0=70\r\n1=71\r\n2=85\r\n3=\r\n"
                                "[Setup]\r\nontop=2\r\nusetray=1\r\nx=640\r\ny=-12\r\n",
                                2));
}

TEST_F(MainWindow, PositionTheDesktopDoesNotTellNeverReplacesTheStoredOne) {
    struct Case {
        std::string setup;  // the [Setup] section on disk
        std::string saved;  // the same after a minute's save and the close
    };
    const Case cases[] = {
        {"x=640\r\ny=-12\r\n", "x=640\r\ny=-12\r\nontop=1\r\nusetray=1\r\n"},
        // off the screen: the window was put at 100,5, yet the stored value stays
        {"x=5000\r\ny=7\r\n", "x=5000\r\ny=7\r\nontop=1\r\nusetray=1\r\n"},
        // none stored: none invented, so the next start takes the default
        {"", "ontop=1\r\nusetray=1\r\n"},
    };
    int saves = 0;  // counted on by the one settings file
    for (const Case& c : cases) {
        saves += 3;  // the first sample, the minute, the close
        files.files[kIni] = historyFile(0, 0) + "[Setup]\r\n" + c.setup;
        window.tellsPosition = false;
        started();
        clock.advanceMinute();
        frm->TimerBaseTimer();
        frm->FormCloseQuery();
        EXPECT_EQ(files.files[kIni],
                  test::checkedSave("[log]\r\n0=85\r\n1=85\r\n2=\r\n[Setup]\r\n" + c.saved, saves))
            << c.setup;
    }
}

TEST_F(MainWindow, UnwritableFileIsReportedAndTheProgramRunsOn) {
    files.writeError = "Read-only file system";
    started();
    clock.advanceMinute();
    frm->TimerBaseTimer();
    frm->FormCloseQuery();
    EXPECT_EQ(frm->LogCount, 2);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(kIni), std::string::npos);
}

TEST_F(MainWindow, HitTestMakesTheSevenLeftColumnsTheDragHandle) {
    const std::pair<int, HitTest> cases[] = {{-300, HitTest::Caption}, {0, HitTest::Caption},
                                             {6, HitTest::Caption},    {7, HitTest::Client},
                                             {9, HitTest::Client},     {103, HitTest::Client}};
    for (auto [x, expected] : cases) {
        EXPECT_EQ(TfrmMain::WMNCHitTest(x), expected) << x;
    }
}

TEST_F(MainWindow, ActivationColoursTheStrip) {
    started();
    frm->AppActivate();
    frm->AppDeactivate();
    EXPECT_THAT(log.lines, ElementsAre("strip active", "strip inactive"));
}

TEST_F(MainWindow, ShowingHidesTheTaskbarButton) {
    started();
    frm->FormShow();
    EXPECT_THAT(log.lines, ElementsAre("taskbar hide"));
}

// A double click on the icon arrives as click, restore, click.
TEST_F(MainWindow, TrayDoubleClickTogglesTheWindow) {
    started();
    window.visible = true;
    frm->TrayIconClick();
    frm->TrayIconRestore();
    frm->TrayIconClick();
    EXPECT_THAT(log.lines, ElementsAre("foreground", "window hide"));

    log.clear();
    frm->TrayIconClick();
    frm->TrayIconRestore();
    frm->TrayIconClick();
    EXPECT_THAT(log.lines, ElementsAre("window show", "foreground"));
}

// The icon's double click with any button, before the handler toggles the window.
TEST_F(MainWindow, TrayRestoreStepBringsBackAMinimisedWindowThenToggles) {
    started();
    struct Case {
        bool visible;
        bool minimized;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {true, false, {"program to front", "window hide"}},
        {true, true, {"restore", "program to front", "window hide"}},
        {false, false, {"window show"}},
    };
    for (const Case& c : cases) {
        window.visible = c.visible;
        window.minimized = c.minimized;
        log.clear();
        frm->TrayIconRestoreStep();
        EXPECT_EQ(log.lines, c.effects) << c.visible << c.minimized;
    }
}

TEST_F(MainWindow, GraphDoubleClickHidesOnlyWhileTheIconIsShown) {
    started();
    window.visible = true;
    tray.visible = false;
    frm->Image1DblClick();
    EXPECT_THAT(log.lines, IsEmpty());
    tray.visible = true;
    tray.hostPresent = false;  // wanted, but no notification area shows it yet
    frm->Image1DblClick();
    EXPECT_THAT(log.lines, IsEmpty());
    tray.hostPresent = true;
    frm->Image1DblClick();
    EXPECT_THAT(log.lines, ElementsAre("window hide"));
}

// With no notification area the icon is wanted but not shown; switched off, it must be
// told so, or it would appear with the next notification area.
TEST_F(MainWindow, AboutTurningTheIconOffWithoutANotificationAreaRemovesIt) {
    started();
    tray.hostPresent = false;
    window.dialogAction = [](TfrmAbout& d) {
        d.chkTrayChecked = false;
        d.btnOKClick();
    };
    frm->mnuAboutClick();
    EXPECT_THAT(log.lines, ElementsAre("dialog", "topmost on", "tray hide"));
    EXPECT_FALSE(tray.visible);
}

// Whatever hid the window, it never stays hidden without an icon to bring it back: the tray
// option turned off shows it at once, an icon that no notification area shows any more
// brings it back at the kIconLostTicks-th tick that finds it gone.
TEST_F(MainWindow, HiddenWindowComesBackWhenNoIconCanBringItBack) {
    struct Case {
        const char* what;
        std::vector<bool> iconShownAtTicks;  // whether the icon shows at each tick
        bool comesBack;
        int atTick;  // the tick (from 1) at which it shows again
    };
    const Case cases[] = {
        {"icon shown throughout", {true, true, true, true}, false, 0},
        {"icon gone for less than the grace", {false, false, true, true}, false, 0},
        {"icon back in time, then gone again", {false, false, true, false, false}, false, 0},
        {"icon gone for the grace", {false, false, false}, true, 3},
        {"icon gone after a while", {true, false, false, false}, true, 4},
        {"no notification area from the start", {false, false, false, false}, true, 3},
    };
    for (const Case& c : cases) {
        started();
        window.visible = false;
        tray.visible = true;
        int shownAt = 0;
        for (std::size_t i = 0; i < c.iconShownAtTicks.size() && shownAt == 0; ++i) {
            tray.hostPresent = c.iconShownAtTicks[i];
            frm->TimerBaseTimer();
            if (window.visible) {
                shownAt = static_cast<int>(i) + 1;
            }
        }
        EXPECT_EQ(shownAt != 0, c.comesBack) << c.what;
        EXPECT_EQ(shownAt, c.atTick) << c.what;
    }
}

TEST_F(MainWindow, AboutTurningTheIconOffWhileTheWindowIsHiddenShowsTheWindow) {
    for (const bool iconShown : {true, false}) {
        started();
        window.visible = false;
        tray.visible = true;
        tray.hostPresent = iconShown;
        window.dialogAction = [](TfrmAbout& d) {
            d.chkTrayChecked = false;
            d.btnOKClick();
        };
        frm->mnuAboutClick();
        EXPECT_THAT(log.lines, ElementsAre("dialog", "topmost on", "tray hide", "window show"));
        EXPECT_TRUE(window.visible);
    }
}

TEST_F(MainWindow, ExitClosesThroughTheOrdinaryPath) {
    started();
    frm->mnuExitClick();
    EXPECT_THAT(log.lines, ElementsAre("close"));
}

TEST_F(MainWindow, AboutConfirmedStoresBothBoxesAndAppliesThem) {
    started();
    tray.visible = true;
    window.dialogAction = [](TfrmAbout& d) {
        d.chkOnTopChecked = false;
        d.chkTrayChecked = false;
        d.btnOKClick();
    };
    frm->mnuAboutClick();
    EXPECT_EQ(frm->OnTop, 0);
    EXPECT_EQ(frm->UseTray, 0);
    EXPECT_THAT(log.lines, ElementsAre("dialog", "topmost off", "tray hide"));
}

TEST_F(MainWindow, AboutClosedWithoutConfirmingReappliesUnchangedOptions) {
    started();
    tray.visible = true;
    window.dialogAction = [](TfrmAbout& d) {
        d.chkOnTopChecked = false;
        d.closeBy(AboutExit::CloseBox);
        EXPECT_TRUE(d.closeRequested);
    };
    frm->mnuAboutClick();
    EXPECT_EQ(frm->OnTop, 1);
    EXPECT_THAT(log.lines, ElementsAre("dialog", "topmost on"));
}

TEST_F(MainWindow, AboutOkEnterAndEscStoreBothBoxesTheCloseBoxNothing) {
    const std::pair<AboutExit, bool> cases[] = {{AboutExit::OkButton, true},
                                                {AboutExit::EnterKey, true},
                                                {AboutExit::EscapeKey, true},
                                                {AboutExit::CloseBox, false}};
    started();
    for (const auto& [exit, stores] : cases) {
        frm->OnTop = 1;
        frm->UseTray = 0;
        window.dialogAction = [exit](TfrmAbout& d) {
            d.chkOnTopChecked = false;
            d.chkTrayChecked = true;
            d.closeBy(exit);
            EXPECT_TRUE(d.closeRequested);
        };
        frm->mnuAboutClick();
        EXPECT_EQ(frm->OnTop, stores ? 0 : 1) << static_cast<int>(exit);
        EXPECT_EQ(frm->UseTray, stores ? 1 : 0) << static_cast<int>(exit);
    }
}

TEST_F(MainWindow, AboutTurningTheIconOnShowsItWhileTheWindowStaysHidden) {
    files.files[kIni] = "[Setup]\r\nusetray=0\r\n";
    started();
    window.visible = false;
    window.dialogAction = [](TfrmAbout& d) {
        d.chkTrayChecked = true;
        d.btnOKClick();
    };
    frm->mnuAboutClick();
    EXPECT_THAT(log.lines, ElementsAre("dialog", "topmost on", "tray show"));
    EXPECT_FALSE(window.visible);
}

TEST_F(MainWindow, AboutBoxesFollowTheFlagsEachTimeItOpens) {
    files.files[kIni] = "[Setup]\r\nontop=5\r\nusetray=0\r\n";
    started();
    std::vector<std::pair<bool, bool>> seen;
    window.dialogAction = [&](TfrmAbout& d) {
        seen.emplace_back(d.chkOnTopChecked, d.chkTrayChecked);
        d.btnOKClick();
        EXPECT_TRUE(d.closeRequested);
    };
    frm->mnuAboutClick();
    EXPECT_EQ(frm->OnTop, 1);  // 5 reads as on and is stored as 1
    EXPECT_EQ(frm->UseTray, 0);
    frm->UseTray = 3;
    frm->mnuAboutClick();
    EXPECT_THAT(seen, ElementsAre(std::pair{true, false}, std::pair{true, true}));
}

TEST_F(MainWindow, ScreenLayoutChangeBringsBackOnlyAWindowNoScreenShows) {
    started();
    const std::array<ScreenRect, 2> screens{ScreenRect{0, 0, 1280, 800},
                                            ScreenRect{-1024, -200, 1024, 768}};
    struct Case {
        WindowPosition at;
        bool movedBack;
    };
    const Case cases[] = {
        {{1300, 5}, true},     // the monitor on the right was unplugged
        {{1276, 796}, false},  // four pixels still on the main screen
        {{1280, 0}, true},     // touching the edge is not on the screen
        {{-1100, 0}, false},   // on the monitor to the left
        {{-1128, 0}, true},    // wholly left of it
        {{100, -232}, true},   // wholly above both
        {{-500, 560}, false},  // bottom of the left monitor
    };
    for (const Case& c : cases) {
        frm->WindowDragStarted();  // the user put it there
        window.where = c.at;
        log.clear();
        frm->ScreenLayoutChanged(screens, WindowSize{104, 32});
        EXPECT_EQ(log.lines,
                  c.movedBack ? std::vector<std::string>{"move 100,5"} : std::vector<std::string>{})
            << c.at.left << "," << c.at.top;
    }
    log.clear();
    window.where = {5000, 5000};
    frm->ScreenLayoutChanged({}, WindowSize{104, 32});
    EXPECT_THAT(log.lines, IsEmpty()) << "no screen known: nothing to place it on";
    window.tellsPosition = false;
    frm->ScreenLayoutChanged(screens, WindowSize{104, 32});
    EXPECT_THAT(log.lines, IsEmpty()) << "no position known: nothing to place it by";
}

}  // namespace
}  // namespace pelmor
