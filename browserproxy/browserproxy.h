#pragma once

// Relays between a browser and the app: native-messaging frames on stdin and
// stdout (4-byte length in the host's byte order, UTF-8 JSON) to and from the
// app's browser channel frames over a local socket. Ends when either side
// closes. While the app cannot be reached, every request is answered with an
// "error"; no message larger than a browser accepts is ever written to it.
// A frame that is not JSON is answered with an error here and never reaches
// the app, which would close the channel on it and lose the replies still
// due. A length the proxy refuses ends the browser's stream: it is answered
// with an error that names it, the replies to the requests already relayed
// still reach the browser, and then the relay ends.

#include "browser/browserframereader.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>

class QSocketNotifier;

class BrowserProxy : public QObject
{
    Q_OBJECT
public:
    BrowserProxy(int inputFd, int outputFd, QString serverName, QObject *parent = nullptr);

    static constexpr const char *AppNotRunning = "Vaxon app is not running";
    static constexpr const char *ReplyTooLarge = "Reply too large for the browser";
    static constexpr const char *RequestNotJson = "Request is not JSON";

signals:
    // The relay is over; the exit code of the program.
    void finished(int code);

private:
    void readBrowser();
    void readApp();
    void forwardToApp(const QByteArray &message);
    void writeToBrowser(const QByteArray &message);
    void answerError(const QByteArray &request, const QString &text);
    void refuseStream(quint32 length);
    void finishWhenAnswered();
    bool ensureConnected();
    void finish(int code);

    int m_inputFd;
    int m_outputFd;
    QString m_serverName;
    QSocketNotifier *m_input = nullptr;
    QLocalSocket m_app;
    bool m_wasConnected = false;
    bool m_finished = false;
    // Past a refused length the browser's stream cannot be followed: its
    // bytes are dropped, and only the replies still due are relayed.
    bool m_browserStreamLost = false;
    // Requests relayed to the app that it has not answered yet; the app
    // answers each request with exactly one reply.
    int m_repliesDue = 0;
    BrowserFrameReader m_fromBrowser;
    BrowserFrameReader m_fromApp;
};
