// The status pictures as KDE's icon loader finds them, installed: the engine that KDE's platform
// theme gives Qt programs, Plasma's system tray among them. It reads hicolor through an index of
// its own without scaled folders, asks a slot at scale 2 as twice its size at scale 1, and takes
// a PNG wherever one serves the size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "tests/qt/icon_lookup_table.h"

namespace pelmor {
namespace {

bool kdePlatformThemeInstalled() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             "/platformthemes/KDEPlasmaPlatformTheme6.so");
}

class KdeIconLookup : public ::testing::Test {
protected:
    // The build's themes in a data folder of XDG_DATA_DIRS, as the package installs them
    // (share/icons, share/pixmaps), and a home of the run's own, so that KDE's defaults and no
    // icon cache of an earlier run apply.
    static void SetUpTestSuite() {
        if (!kdePlatformThemeInstalled()) {
            return;
        }
        home_ = std::make_unique<QTemporaryDir>();
        const QString share = home_->filePath("share");
        QDir().mkpath(share);
        QFile::link(QStringLiteral(PELMOR_ICON_THEMES), share + "/icons");
        QFile::link(QStringLiteral(PELMOR_PIXMAP_THEMES), share + "/pixmaps");
        qputenv("XDG_DATA_DIRS", (share + ":/usr/share").toLocal8Bit());
        qputenv("HOME", home_->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home_->filePath("cache").toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QPA_PLATFORMTHEME", "kde");
        static int argc = 1;
        static char name[] = "kde_icon_lookup_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() {
        application_.reset();
        home_.reset();
    }

    void SetUp() override {
        if (!kdePlatformThemeInstalled()) {
            GTEST_SKIP() << "KDE's platform theme for Qt 6 is not installed (plasma-integration)";
        }
        // KDE's platform theme names KDE's icon theme, Qt's own none.
        ASSERT_EQ(QIcon::themeName(), QStringLiteral("breeze")) << "KDE's platform theme is off";
    }

    static inline std::unique_ptr<QTemporaryDir> home_;
    static inline std::unique_ptr<QGuiApplication> application_;
};

TEST_F(KdeIconLookup, ShowsTheArtWholeInThePanelsSlotsAtScalesOneAndTwo) {
    // 44 at scale 1 is Plasma's 22-pixel slot at QT_SCALE_FACTOR=2; a slot at scale 2 is asked
    // at twice its size. (A 24-pixel slot at scale 1 gets the 22-pixel PNG enlarged: no slot of
    // Plasma's.)
    expectStatusPicturesShown({
        {16, 1, 16},
        {22, 1, 22},
        {32, 1, 32},
        {44, 1, 44},
        {48, 1, 48},
        {16, 2, 32},
        {22, 2, 44},
        {24, 2, 48},
        {32, 2, 64},
        {48, 2, 96},
    });
}

}  // namespace
}  // namespace pelmor
