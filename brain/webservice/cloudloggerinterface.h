#pragma once

#include <QByteArray>
#include <QObject>

// A log-upload client: it is handed one block of bytes at a time and answers
// each block with exactly one of uploadFinished or uploadFailed; the producer
// waits for that answer before it hands over the next block.
class CloudLoggerInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Name of the log stream the blocks go to.
    QByteArray streamName = QByteArrayLiteral("vaxon-developer-logs");
    // Identifies the sender of the blocks.
    QByteArray sourceId;

    virtual void upload(QByteArray data) = 0;
    // True while a block is on its way.
    virtual bool isUploading() const = 0;

signals:
    void uploadFinished();
    void uploadFailed();
};
