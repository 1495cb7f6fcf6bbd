// The status pictures as Qt's own icon lookup finds them in the build tree's theme, which Qt
// reads through the system's hicolor index: a Qt program without a desktop's icon engine (Plasma
// brings KDE's loader, kde_icon_lookup_tests; LXQt libqtxdg's, a copy of Qt's).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QString>
#include <memory>

#include "tests/qt/icon_lookup_table.h"

namespace pelmor {
namespace {

constexpr const char* kSystemIcons = "/usr/share/icons";

class IconThemeLookup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "icon_theme_lookup_tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
        QIcon::setThemeSearchPaths(
            {QStringLiteral(PELMOR_ICON_THEMES), QString::fromLatin1(kSystemIcons)});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    static void TearDownTestSuite() { application_.reset(); }

    void SetUp() override {
        if (!QFileInfo::exists(QString::fromLatin1(kSystemIcons) + "/hicolor/index.theme")) {
            GTEST_SKIP() << "no hicolor theme installed (hicolor-icon-theme)";
        }
    }

    static inline std::unique_ptr<QGuiApplication> application_;
};

TEST_F(IconThemeLookup, FindsThePictureOfTheSizeAskedOrASmallerOneNeverShrunk) {
    // A 24-pixel slot gets the 22-pixel picture, shown as it is: the same art at the same factor,
    // one pixel less margin.
    expectStatusPicturesShown({
        {16, 1, 16},
        {22, 1, 22},
        {24, 1, 22},
        {32, 1, 32},
        {48, 1, 48},
        {16, 2, 32},
        {22, 2, 44},
        {24, 2, 44},
        {32, 2, 64},
        {48, 2, 96},
    });
}

}  // namespace
}  // namespace pelmor
