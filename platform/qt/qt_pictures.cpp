// Converts the pixel art to Qt, enlarging by whole factors so it stays sharp.
#include "platform/qt/qt_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace pelmor {

namespace {

// Draws the pixel art on demand at the size asked for, so that no enlarged copy is kept.
// `arts` are the drawings at their own sizes, smallest first; each size gets the largest
// drawing that fits, enlarged by a whole factor.
class PixelArtIconEngine : public QIconEngine {
public:
    explicit PixelArtIconEngine(QList<QImage> arts) : arts_(std::move(arts)) {}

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
        for (const QImage& art : arts_) {
            sizes.push_back(art.size());
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new PixelArtIconEngine(arts_); }
    QString key() const override { return QStringLiteral("pelmor-pixel-art"); }

private:
    const QImage& artFor(int side) const {
        const QImage* chosen = &arts_.front();
        for (const QImage& art : arts_) {
            if (art.width() <= side) {
                chosen = &art;
            }
        }
        return *chosen;
    }

    QList<QImage> arts_;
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

QIcon pixelArtIcon(const QList<QImage>& arts) {
    return QIcon(new PixelArtIconEngine(arts));
}

QIcon applicationIcon() {
    return pixelArtIcon(
        {toQImage(pelmor::applicationIcon(16)), toQImage(pelmor::applicationIcon(32))});
}

}  // namespace pelmor
