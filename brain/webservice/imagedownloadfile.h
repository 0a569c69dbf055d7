#pragma once

#include "webservice/firmwaremeta.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <limits>
#include <memory>
#include <optional>

class EncodedBody;
class QNetworkReply;

// The partial file of one image download in the cache folder: the body is
// written as it arrives and hashed on the way (MD5 for the service's blob
// hash, SHA-256 for the cache's digest). A resumable download continues a file
// left by an earlier attempt when the service answers its range request with
// 206; any other success starts the file afresh. A body that its server
// compressed (gzip or deflate) is decoded on the way: the file holds the image.
class ImageDownloadFile
{
public:
    explicit ImageDownloadFile(QString path);
    ~ImageDownloadFile();

    // The most bytes a compressed body may decode to (its compressed size is
    // bounded by the request's answer limit).
    void setDecodedLimit(qint64 bytes) { m_decodedLimit = bytes; }

    const QString &path() const { return m_path; }
    // Bytes already on disk that a range request can continue (0: none; a
    // file holding a JSON answer is never continued).
    qint64 resumableSize() const;

    // One piece of the body. Only bodies of successful answers are written;
    // false when the disk refuses it (storageFault()) or the body cannot be
    // read (answerFault()).
    bool write(QNetworkReply *reply, const QByteArray &chunk);

    // Once the answer has ended without an error: what is missing from it, or
    // empty when it is all there. The body must hold exactly the bytes its
    // Content-Length announced, and a continuation (206) must start where the
    // file ended and end the file at the complete length of its Content-Range.
    // A network stack may end a cut answer without an error, so only this
    // tells a short image from a whole one. An answer that announced no length
    // counts as whole here: see endIsKnown. A compressed body must also have
    // reached the end of its stream.
    std::optional<QString> shortfall(QNetworkReply *reply) const;
    // Whether the answer's framing lets the network stack tell its end from a
    // cut: an announced length, chunks, or HTTP/2. A body without a length
    // that only the connection's close ends may be cut without any error.
    static bool endIsKnown(QNetworkReply *reply);
    // Whether the body written holds a JSON answer (whose own syntax tells
    // whether it ended).
    bool isJsonAnswer();
    // Why the disk refused this download (its file and the system's reason);
    // empty when it did not.
    const QString &storageFault() const { return m_storageFault; }
    // Why the body could not be read (an encoding other than gzip or
    // deflate, a damaged compressed stream, one that decodes past its
    // limit); empty when it could.
    const QString &answerFault() const { return m_answerFault; }

    // Closes the file once the answer ended well and turns it into the image
    // file (a JSON answer's "data" is decoded a piece at a time, never held
    // whole). Throws std::runtime_error with "Received empty data",
    // "Malformed firmware image response", the JSON reader's message, or
    // "Failed to write downloaded image" (storageFault() then says why).
    void complete();
    qint64 size() const { return m_size; }
    QByteArray md5() const { return m_md5.result(); }
    QByteArray sha256() const { return m_sha256.result(); }

    // Maps the completed file into an image and removes the file; the mapping
    // lives as long as the image and its copies.
    FirmwareImage takeImage();
    // Removes the file.
    void discard();

private:
    bool begin(QNetworkReply *reply);
    // Appends decoded bytes to the file and its hashes.
    bool store(const char *bytes, qsizetype length);
    void rehashExisting();
    // Notes why the body cannot be read; always false.
    bool unreadable(const QString &fault);
    // Notes the disk's refusal of `file`; always false.
    bool refused(const QFile &file);

    QString m_path;
    QFile m_file;
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    QCryptographicHash m_sha256{QCryptographicHash::Sha256};
    qint64 m_size = 0;
    qint64 m_bodyBytes = 0;   // of this answer, as sent
    std::unique_ptr<EncodedBody> m_encoded; // when the body is compressed
    qint64 m_decodedLimit = std::numeric_limits<qint64>::max();
    QString m_answerFault;
    qint64 m_resumedFrom = 0; // bytes an earlier attempt left, kept
    bool m_begun = false;
    bool m_writing = false;
    QString m_storageFault;
};
