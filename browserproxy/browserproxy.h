#pragma once

// Relays between a browser and the app: native-messaging frames on stdin and
// stdout (4-byte length in the host's byte order, UTF-8 JSON) to and from the
// app's browser channel frames over a local socket. Ends when either side
// closes. While the app cannot be reached, every request is answered with an
// "error"; no message larger than a browser accepts is ever written to it.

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
    static constexpr const char *RequestTooLarge = "Request too large";

signals:
    // The relay is over; the exit code of the program.
    void finished(int code);

private:
    void readBrowser();
    void readApp();
    void forwardToApp(const QByteArray &message);
    void writeToBrowser(const QByteArray &message);
    void answerError(const QByteArray &request, const char *text);
    bool ensureConnected();
    void finish(int code);

    int m_inputFd;
    int m_outputFd;
    QString m_serverName;
    QSocketNotifier *m_input = nullptr;
    QLocalSocket m_app;
    bool m_wasConnected = false;
    bool m_finished = false;
    BrowserFrameReader m_fromBrowser;
    BrowserFrameReader m_fromApp;
};
