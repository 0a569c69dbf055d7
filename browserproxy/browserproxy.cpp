/*
 * Relays frames both ways between the browser's descriptors and the app's local socket.
 * readBrowser splits native-order frames from the input, answers non-JSON ones itself and hands
 * the rest to forwardToApp, which re-prefixes them little-endian and counts a reply due. readApp
 * splits the app's little-endian frames and passes each to writeToBrowser, which re-prefixes it in
 * native order. A refused browser length drops the browser's stream, and finishWhenAnswered ends
 * the relay once no reply is due. finish runs once: it stops reading and closes the socket.
 */
#include "browserproxy.h"

#include "browser/browserchannel.h"
#include "browser/browsermessagecodec.h"
#include "proxyanswers.h"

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
        // Replies that arrived with the close are relayed first.
        readApp();
        // A socket that never connected ends nothing; once the app was reached, losing it ends the
        // relay, because no further reply can arrive.
        if (m_wasConnected)
            finish(m_browserStreamLost ? 1 : 0);
    });
    // Blocks up to ConnectWaitMs here; failing is not fatal, since each forwarded request tries
    // again until one connection has succeeded.
    ensureConnected();
}

bool BrowserProxy::ensureConnected()
{
    if (m_app.state() == QLocalSocket::ConnectedState)
        return true;
    // No reconnect after a connection was made: its loss already ended the relay in the
    // disconnected handler.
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
    // An interrupted or empty non-blocking read is not the end of the stream; the notifier fires
    // again.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // The browser closed the port.
        finish(0);
        return;
    }
    // The input is still read, so the browser closing the port is noticed and the notifier does
    // not keep firing on unread bytes.
    if (m_browserStreamLost)
        return;
    m_fromBrowser.append(QByteArray(buffer, qsizetype(count)));
    // A failed write inside the loop calls finish, which stops the loop.
    while (!m_finished) {
        QByteArray message;
        quint32 length = 0;
        const auto result = m_fromBrowser.next(message, length);
        if (result == BrowserFrameReader::Result::NeedMore)
            return;
        if (result == BrowserFrameReader::Result::BadLength) {
            refuseStream(length);
            return;
        }
        QJsonObject request;
        QString parseError;
        // Answered here and skipped, so later frames in the buffer are still processed.
        if (!BrowserMessageCodec::decode(message, request, parseError)) {
            answerError(message, QString::fromLatin1(RequestNotJson));
            continue;
        }
        forwardToApp(message);
    }
}

void BrowserProxy::refuseStream(quint32 length)
{
    answerError({}, ProxyAnswers::badLength(length));
    m_browserStreamLost = true;
    // A fresh reader drops what was buffered past the refused length.
    m_fromBrowser = BrowserFrameReader(BrowserFrameReader::ByteOrder::Native, BrowserChannel::MaxMessageSize);
    finishWhenAnswered();
}

void BrowserProxy::finishWhenAnswered()
{
    if (m_browserStreamLost && m_repliesDue == 0)
        finish(1);
}

void BrowserProxy::forwardToApp(const QByteArray &message)
{
    if (!ensureConnected()) {
        answerError(message, QString::fromLatin1(AppNotRunning));
        return;
    }
    // The app's channel takes little-endian lengths, whatever the host order.
    m_app.write(BrowserFrameReader::lengthPrefix(quint32(message.size()), BrowserFrameReader::ByteOrder::Little));
    m_app.write(message);
    m_app.flush();
    // Counted only after the write, so a request answered with AppNotRunning is never waited for.
    ++m_repliesDue;
}

void BrowserProxy::readApp()
{
    m_fromApp.append(m_app.readAll());
    while (!m_finished) {
        QByteArray message;
        quint32 length = 0;
        const auto result = m_fromApp.next(message, length);
        if (result == BrowserFrameReader::Result::NeedMore)
            break;
        // Past a bad app length no reply boundary can be found, so the relay ends with code 1.
        if (result == BrowserFrameReader::Result::BadLength) {
            finish(1);
            return;
        }
        // The check keeps an unexpected extra reply from driving the count below zero.
        if (m_repliesDue > 0)
            --m_repliesDue;
        writeToBrowser(message);
    }
    // Runs after the drain so a refused stream ends once its last due reply has been written.
    finishWhenAnswered();
}

void BrowserProxy::answerError(const QByteArray &request, const QString &text)
{
    writeToBrowser(ProxyAnswers::error(request, text));
}

void BrowserProxy::writeToBrowser(const QByteArray &message)
{
    // The browser closes the port on a message above its limit: the client
    // of such a reply gets an error instead, which always fits.
    const QByteArray fitting = quint32(message.size()) > BrowserChannel::MaxMessageSize
        ? ProxyAnswers::error(message, QString::fromLatin1(ReplyTooLarge))
        : message;
    const QByteArray frame =
        BrowserFrameReader::lengthPrefix(quint32(fitting.size()), BrowserFrameReader::ByteOrder::Native) + fitting;
    qsizetype done = 0;
    while (done < frame.size()) {
        const ssize_t written = ::write(m_outputFd, frame.constData() + done, size_t(frame.size() - done));
        // Only an interrupt is retried; any other failure or a zero-byte write ends the relay with
        // code 1.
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
    // m_app.abort() may emit disconnected, whose handler calls finish again; the flag makes that a
    // no-op.
    if (m_finished)
        return;
    m_finished = true;
    m_input->setEnabled(false);
    m_app.abort();
    emit finished(code);
}
