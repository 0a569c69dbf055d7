#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;
struct ReceivedRequest;
struct ServiceAnswer;

// The ring-log translation service:
//   POST /api/v1/translate/<firmware revision>   body: the ring's raw log bytes
//   → 200 text/plain: one line per record
// The ring writes records of <4-byte little-endian UTC seconds> <level byte>
// <length byte> <message, UTF-8>; a line reads "<ISO time> <LEVEL> <message>",
// a cut-off record at the end reads "[truncated record]". An empty body gets
// 400, a revision the service does not know 404 (both plain text).
class LogTranslationService
{
public:
    static constexpr const char *TranslatePrefix = "/api/v1/translate/";

    struct Translation
    {
        QString firmwareRevision;
        QByteArray contentType;
        QByteArray raw;
    };

    explicit LogTranslationService(LocalWebServices &server);

    // Revisions translated; empty (the default): any major.minor.revision.
    void setKnownRevisions(const QSet<QString> &revisions) { m_known = revisions; }
    QList<Translation> translations() const { return m_translations; }

    // The ring's record form, for tests and the virtual ring.
    static QByteArray encodeRecord(quint32 utcSeconds, quint8 level, const QByteArray &message);
    static QByteArray translate(const QByteArray &raw);

private:
    ServiceAnswer handle(const ReceivedRequest &request);

    QSet<QString> m_known;
    QList<Translation> m_translations;
};

} // namespace vaxon::sim
