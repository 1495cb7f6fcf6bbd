// Converts the pixel art to Qt, enlarging by whole factors so it stays sharp.
#include "platform/qt/qt_pictures.h"

#include <QPixmap>

namespace pelmor {

namespace {

void addEnlargements(QIcon& icon, const Picture& picture, std::initializer_list<int> factors) {
    for (int factor : factors) {
        icon.addPixmap(
            QPixmap::fromImage(toQImage(factor == 1 ? picture : scaled(picture, factor))));
    }
}

}  // namespace

QImage toQImage(const Picture& picture) {
    const auto* bits = reinterpret_cast<const uchar*>(picture.argb.data());
    return QImage(bits, picture.width, picture.height, static_cast<qsizetype>(picture.width) * 4,
                  QImage::Format_ARGB32)
        .copy();
}

QIcon statusIcon(int index) {
    QIcon icon;
    addEnlargements(icon, statusImage(index), {1, 2, 3, 4, 8});
    return icon;
}

QIcon applicationIcon() {
    QIcon icon;
    addEnlargements(icon, pelmor::applicationIcon(16), {1});
    addEnlargements(icon, pelmor::applicationIcon(32), {1, 2, 4, 8});
    return icon;
}

}  // namespace pelmor
