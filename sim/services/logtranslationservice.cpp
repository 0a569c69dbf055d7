/*
 * Serves a prefix route whose remaining path is the firmware revision. handle records every
 * request, checks the revision against m_known or, when that set is empty, a three-number pattern,
 * and answers with the text from translate. encodeRecord and translate are the two directions of
 * the same record format with its six-byte header.
 */
#include "services/logtranslationservice.h"

#include "logging.h"
#include "services/localwebservices.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>

namespace vaxon::sim {

LogTranslationService::LogTranslationService(LocalWebServices &server)
{
    server.addPrefixRoute("POST", QString::fromLatin1(TranslatePrefix), [this](const ReceivedRequest &r) { return handle(r); });
}

QByteArray LogTranslationService::encodeRecord(quint32 utcSeconds, quint8 level, const QByteArray &message)
{
    // Header is 4 bytes of seconds, 1 level and 1 length; since the length fits one byte, a
    // 300-byte message keeps only its first 255.
    QByteArray record(6, '\0');
    qToLittleEndian(utcSeconds, record.data());
    record[4] = char(level);
    const QByteArray text = message.left(255);
    record[5] = char(quint8(text.size()));
    return record + text;
}

QByteArray LogTranslationService::translate(const QByteArray &raw)
{
    static const char *const levels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    QByteArray text;
    qsizetype position = 0;
    while (position < raw.size()) {
        // Fewer than six remaining bytes cannot hold a header; decoding stops but keeps the lines
        // already produced.
        if (raw.size() - position < 6) {
            text += "[truncated record]\n";
            break;
        }
        const quint32 seconds = qFromLittleEndian<quint32>(raw.constData() + position);
        const quint8 level = quint8(raw.at(position + 4));
        const quint8 length = quint8(raw.at(position + 5));
        // A length pointing past the data's end marks the record as cut off.
        if (raw.size() - position - 6 < length) {
            text += "[truncated record]\n";
            break;
        }
        // Levels 0 to 5 get names; others print as LEVEL plus the number, e.g. 9 gives LEVEL9.
        text += QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toUtf8() + ' '
                + (level < std::size(levels) ? QByteArray(levels[level]) : "LEVEL" + QByteArray::number(level)) + ' '
                + raw.mid(position + 6, length) + '\n';
        position += 6 + length;
    }
    return text;
}

ServiceAnswer LogTranslationService::handle(const ReceivedRequest &request)
{
    const QString revision = request.path.mid(int(qstrlen(TranslatePrefix)));
    static const QRegularExpression versionForm(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    const bool known = m_known.isEmpty() ? versionForm.match(revision).hasMatch() : m_known.contains(revision);
    // Recorded before any check, so rejected requests also show up in translations.
    m_translations.append({revision, request.header("Content-Type"), request.body});
    if (!known)
        return {404, "Unknown firmware revision " + revision.toUtf8(), "text/plain"};
    if (request.body.isEmpty())
        return {400, QByteArrayLiteral("No log data"), "text/plain"};
    SPDLOG_INFO("Log translation service: {} bytes of firmware {}", request.body.size(), revision);
    return {200, translate(request.body), "text/plain; charset=utf-8"};
}

} // namespace vaxon::sim
