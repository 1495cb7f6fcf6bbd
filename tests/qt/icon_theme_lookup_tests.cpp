// The status pictures as Qt's own icon lookup finds them in the build tree's theme, which Qt
// reads through the system's hicolor index, as every Qt panel does (Plasma's, LXQt's).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <memory>
#include <string>

#include "res/pictures.h"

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

Picture pictureOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Picture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            picture.argb.push_back(static_cast<std::uint32_t>(image.pixel(x, y)));
        }
    }
    return picture;
}

TEST_F(IconThemeLookup, FindsThePictureOfTheSizeAskedOrASmallerOneNeverShrunk) {
    // {slot, device pixel ratio, the side Qt gives}. A 24-pixel slot gets the 22-pixel picture,
    // shown as it is: the same art at the same factor, one pixel less margin.
    const struct {
        int slot;
        int ratio;
        int side;
    } rows[] = {
        {16, 1, 16}, {22, 1, 22}, {24, 1, 22}, {32, 1, 32}, {48, 1, 48},
        {16, 2, 32}, {22, 2, 44}, {24, 2, 44}, {32, 2, 64}, {48, 2, 96},
    };
    for (int index = 0; index < statusImageCount; ++index) {
        const std::string name(statusIconName(index));
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
        ASSERT_FALSE(icon.isNull()) << name << " is not in " << PELMOR_ICON_THEMES;
        for (const auto& row : rows) {
            const Picture shown = pictureOf(icon.pixmap(QSize(row.slot, row.slot), row.ratio));
            EXPECT_EQ(shown, fitToSquare(statusImage(index), row.side))
                << name << " in a " << row.slot << "-pixel slot at " << row.ratio << ": "
                << shown.width << " by " << shown.height;
        }
    }
}

}  // namespace
}  // namespace pelmor
