#include "browserproxy.h"

#include "browser/browserchannel.h"

#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {
// How long one request waits for the app's socket before it is answered
// with an error.
constexpr int ConnectWaitMs = 2000;
// The app's frames may be larger than what the browser takes; they are
// buffered up to this much so that an oversized one can be skipped whole.
constexpr quint32 LargestAppFrame = 64 * 1024 * 1024;
} // namespace

BrowserProxy::BrowserProxy(int inputFd, int outputFd, QString serverName, QObject *parent)
    : QObject(parent)
    , m_inputFd(inputFd)
    , m_outputFd(outputFd)
    , m_serverName(std::move(serverName))
    , m_fromBrowser(BrowserFrameReader::ByteOrder::Native, BrowserChannel::MaxMessageSize)
    , m_fromApp(BrowserFrameReader::ByteOrder::Little, LargestAppFrame)
{
    m_input = new QSocketNotifier(m_inputFd, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &BrowserProxy::readBrowser);
    connect(&m_app, &QLocalSocket::readyRead, this, &BrowserProxy::readApp);
    connect(&m_app, &QLocalSocket::disconnected, this, [this] {
        if (m_wasConnected)
            finish(0);
    });
    ensureConnected();
}

bool BrowserProxy::ensureConnected()
{
    if (m_app.state() == QLocalSocket::ConnectedState)
        return true;
    if (m_wasConnected)
        return false;
    m_app.connectToServer(m_serverName);
    if (!m_app.waitForConnected(ConnectWaitMs))
        return false;
    m_wasConnected = true;
    return true;
}

void BrowserProxy::readBrowser()
{
    char buffer[65536];
    const ssize_t count = ::read(m_inputFd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // The browser closed the port.
        finish(0);
        return;
    }
    m_fromBrowser.append(QByteArray(buffer, qsizetype(count)));
    while (!m_finished) {
        QByteArray message;
        quint32 length = 0;
        const auto result = m_fromBrowser.next(message, length);
        if (result == BrowserFrameReader::Result::NeedMore)
            return;
        if (result == BrowserFrameReader::Result::BadLength) {
            // The stream cannot be followed past a length it refuses.
            answerError({}, RequestTooLarge);
            finish(1);
            return;
        }
        forwardToApp(message);
    }
}

void BrowserProxy::forwardToApp(const QByteArray &message)
{
    if (!ensureConnected()) {
        answerError(message, AppNotRunning);
        return;
    }
    m_app.write(BrowserFrameReader::lengthPrefix(quint32(message.size()), BrowserFrameReader::ByteOrder::Little));
    m_app.write(message);
    m_app.flush();
}

void BrowserProxy::readApp()
{
    m_fromApp.append(m_app.readAll());
    while (!m_finished) {
        QByteArray message;
        quint32 length = 0;
        const auto result = m_fromApp.next(message, length);
        if (result == BrowserFrameReader::Result::NeedMore)
            return;
        if (result == BrowserFrameReader::Result::BadLength) {
            finish(1);
            return;
        }
        if (quint32(message.size()) > BrowserChannel::MaxMessageSize) {
            // The browser would close the port on it: the request's client
            // gets an error instead.
            answerError(message, ReplyTooLarge);
            continue;
        }
        writeToBrowser(message);
    }
}

void BrowserProxy::answerError(const QByteArray &request, const char *text)
{
    const QJsonObject original = QJsonDocument::fromJson(request).object();
    QJsonObject reply{{QStringLiteral("error"), QString::fromLatin1(text)}};
    // Requests name their client "clientID", the app's replies "clientId".
    const QJsonValue client = original.contains(QLatin1String("clientID")) ? original.value(QLatin1String("clientID"))
                                                                           : original.value(QLatin1String("clientId"));
    reply.insert(QStringLiteral("clientId"), client.toString());
    writeToBrowser(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void BrowserProxy::writeToBrowser(const QByteArray &message)
{
    const QByteArray frame =
        BrowserFrameReader::lengthPrefix(quint32(message.size()), BrowserFrameReader::ByteOrder::Native) + message;
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t written = ::write(m_outputFd, frame.constData() + done, size_t(frame.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            finish(1);
            return;
        }
        done += written;
    }
}

void BrowserProxy::finish(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_input->setEnabled(false);
    m_app.abort();
    emit finished(code);
}
