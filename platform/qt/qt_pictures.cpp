// Converts the pixel art to Qt, enlarging by whole factors so it stays sharp.
#include "platform/qt/qt_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace pelmor {

namespace {

void addEnlargements(QIcon& icon, const Picture& picture, std::initializer_list<int> factors) {
    for (int factor : factors) {
        icon.addPixmap(
            QPixmap::fromImage(toQImage(factor == 1 ? picture : scaled(picture, factor))));
    }
}

class PixelArtIconEngine : public QIconEngine {
public:
    explicit PixelArtIconEngine(QImage art) : art_(std::move(art)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = static_cast<int>(std::min(rect.width(), rect.height()) * ratio);
        QPixmap square = QPixmap::fromImage(pixelArtSquare(art_, side));
        square.setDevicePixelRatio(ratio);
        const int logicalSide = static_cast<int>(side / ratio);
        painter->drawPixmap(rect.x() + (rect.width() - logicalSide) / 2,
                            rect.y() + (rect.height() - logicalSide) / 2, square);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QPixmap::fromImage(pixelArtSquare(art_, std::min(size.width(), size.height())));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QIconEngine* clone() const override { return new PixelArtIconEngine(art_); }
    QString key() const override { return QStringLiteral("pelmor-pixel-art"); }

private:
    QImage art_;
};

}  // namespace

QImage toQImage(const Picture& picture) {
    const auto* bits = reinterpret_cast<const uchar*>(picture.argb.data());
    return QImage(bits, picture.width, picture.height, static_cast<qsizetype>(picture.width) * 4,
                  QImage::Format_ARGB32)
        .copy();
}

QImage pixelArtSquare(const QImage& art, int side) {
    QImage square(std::max(side, 1), std::max(side, 1), QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    const int factor = std::min(side / art.width(), side / art.height());
    const QImage shown =
        factor >= 1 ? art.scaled(art.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    : art.scaled(square.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((square.width() - shown.width()) / 2, (square.height() - shown.height()) / 2,
                      shown);
    return square;
}

QIcon pixelArtIcon(const QImage& art) {
    return QIcon(new PixelArtIconEngine(art));
}

QIcon applicationIcon() {
    QIcon icon;
    addEnlargements(icon, pelmor::applicationIcon(16), {1});
    addEnlargements(icon, pelmor::applicationIcon(32), {1, 2, 4, 8});
    return icon;
}

}  // namespace pelmor
