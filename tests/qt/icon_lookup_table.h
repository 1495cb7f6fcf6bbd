// What an icon engine shows of the status pictures in slots of several sizes and device pixel
// ratios, compared with the art at the largest whole factor that fits each.
#pragma once

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <initializer_list>
#include <string>

#include "res/pictures.h"

namespace pelmor {

// A slot, the device pixel ratio it is asked at, and the side of the art's square shown there.
struct LookupRow {
    int slot;
    int ratio;
    int side;
};

inline Picture pictureOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    Picture picture{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            picture.argb.push_back(static_cast<std::uint32_t>(image.pixel(x, y)));
        }
    }
    return picture;
}

// Every status picture, looked up by name through whatever engine QIcon::fromTheme uses, shows
// exactly fitToSquare(art, side) in each row's slot.
inline void expectStatusPicturesShown(std::initializer_list<LookupRow> rows) {
    for (int index = 0; index < statusImageCount; ++index) {
        const std::string name(statusIconName(index));
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
        ASSERT_FALSE(icon.isNull()) << name << " is not found";
        for (const LookupRow& row : rows) {
            const Picture shown = pictureOf(icon.pixmap(QSize(row.slot, row.slot), row.ratio));
            EXPECT_EQ(shown, fitToSquare(statusImage(index), row.side))
                << name << " in a " << row.slot << "-pixel slot at " << row.ratio << ": "
                << shown.width << " by " << shown.height;
        }
    }
}

}  // namespace pelmor
