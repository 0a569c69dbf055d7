// Tells the page layout check where a picture really draws: the box around
// its visible (not transparent) pixels, as fractions of the picture. A
// picture file is mostly a transparent frame around its drawing, so its item
// rectangle says little about what a text next to it runs into.
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRectF>
#include <QUrl>

#include "qmltestsetup.h"

namespace {

class PictureInk : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The drawn part of the picture at `source` as fractions (0..1) of its
    // width and height; the whole picture when it cannot be read here (a
    // picture of an image provider) and an empty rectangle when it is fully
    // transparent.
    Q_INVOKABLE QRectF inkFraction(const QUrl &source)
    {
        const QString key = source.toString();
        const auto known = m_cache.constFind(key);
        if (known != m_cache.constEnd())
            return *known;
        const QRectF ink = measure(source);
        m_cache.insert(key, ink);
        return ink;
    }

private:
    static QString localPath(const QUrl &source)
    {
        if (source.scheme() == QLatin1String("qrc"))
            return QLatin1Char(':') + source.path();
        if (source.isLocalFile())
            return source.toLocalFile();
        return {};
    }

    static QRectF measure(const QUrl &source)
    {
        const QRectF whole(0, 0, 1, 1);
        const QString path = localPath(source);
        if (path.isEmpty())
            return whole;
        QImageReader reader(path);
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            return whole;
        // Faint anti-aliasing fringes do not count as drawing.
        constexpr int VisibleAlpha = 24;
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(line[x]) < VisibleAlpha)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0)
            return {};
        const qreal w = image.width(), h = image.height();
        return QRectF(left / w, top / h, (right + 1 - left) / w, (bottom + 1 - top) / h);
    }

    QHash<QString, QRectF> m_cache;
};

void setUpPictureInk(QQmlEngine *engine)
{
    engine->rootContext()->setContextProperty(QStringLiteral("pictureInk"), new PictureInk(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpPictureInk);

#include "pictureink.moc"
