#pragma once

#include <QPixmap>
#include <QQuickImageProvider>
#include <QSize>

// The engine's "imageProvider": hands out the one pixmap it holds (null until
// someone sets one) for every id.
class ImageProvider : public QQuickImageProvider
{
public:
    ImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        Q_UNUSED(id);
        Q_UNUSED(requestedSize);
        if (size)
            *size = m_size;
        return m_pixmap;
    }

private:
    QPixmap m_pixmap;
    QSize m_size{0, 0};
};
