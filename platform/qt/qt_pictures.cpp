// Converts the pixel art to Qt, enlarging by whole factors so it stays sharp.
#include "platform/qt/qt_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace pelmor {

namespace {

// Draws the pixel art on demand at the size asked for, so that no enlarged copy is kept.
// `arts` are the drawings at their own sizes, smallest first; each size gets the largest
// drawing that fits, enlarged by a whole factor.
class PixelArtIconEngine : public QIconEngine {
public:
    explicit PixelArtIconEngine(std::vector<Picture> arts) : arts_(std::move(arts)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = static_cast<int>(std::min(rect.width(), rect.height()) * ratio);
        QPixmap square = QPixmap::fromImage(pixelArtSquare(artFor(side), side));
        square.setDevicePixelRatio(ratio);
        const int logicalSide = static_cast<int>(side / ratio);
        painter->drawPixmap(rect.x() + (rect.width() - logicalSide) / 2,
                            rect.y() + (rect.height() - logicalSide) / 2, square);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return QPixmap::fromImage(pixelArtSquare(artFor(side), side));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    // The drawings' own sizes: what a window's icon property is given. Larger ones are made
    // on demand by whoever asks, rather than kept by the program.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const Picture& art : arts_) {
            sizes.push_back({art.width, art.height});
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new PixelArtIconEngine(arts_); }
    QString key() const override { return QStringLiteral("pelmor-pixel-art"); }

private:
    const Picture& artFor(int side) const {
        const Picture* chosen = &arts_.front();
        for (const Picture& art : arts_) {
            if (art.width <= side) {
                chosen = &art;
            }
        }
        return *chosen;
    }

    std::vector<Picture> arts_;
};

}  // namespace

QImage toQImage(const Picture& picture) {
    const auto* bits = reinterpret_cast<const uchar*>(picture.argb.data());
    return QImage(bits, picture.width, picture.height, static_cast<qsizetype>(picture.width) * 4,
                  QImage::Format_ARGB32)
        .copy();
}

QImage pixelArtSquare(const Picture& art, int side) {
    side = std::max(side, 1);
    if (side >= art.width && side >= art.height) {
        return toQImage(fitToSquare(art, side));
    }
    const QImage shrunk =
        toQImage(art).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - shrunk.width()) / 2, (side - shrunk.height()) / 2, shrunk);
    return square;
}

QIcon pixelArtIcon(std::vector<Picture> arts) {
    return QIcon(new PixelArtIconEngine(std::move(arts)));
}

QIcon applicationIcon() {
    return pixelArtIcon({pelmor::applicationIcon(16), pelmor::applicationIcon(32)});
}

}  // namespace pelmor
