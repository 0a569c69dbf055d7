/*
 * Declares the ring-log page controller, whose QML properties are mostly bindable. controllerState
 * is the stage of a pass, progress is a binding derived from it, and lastError is the one property
 * announced by a signal. The connector, downloader and observer are shared pointers made in the
 * constructor, while the cloud logger and live stream are owned alone. One constructor wires the
 * application's primary ring and services; the other takes them injected.
 */
#pragma once

#include "controllers/ringlogdownloaderinterface.h"
#include "error.h"

#include <QByteArray>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CloudLoggerInterface;
class ConnectorRing;
class LiveRingLogStream;
class LogTranslatorInterface;
class LoggingConnector;
class RingConnector;
class RingLogCloudLogger;
class RingLogDatabaseInterface;
class RingLogDownloader;

// The developer's ring-log page: one button downloads the ring's log and
// uploads it through the cloud logger; optionally the controller streams a
// live log to a TCP listener given as "host:port" (its own progress
// messages, every translated line and, on request, the application log).
class UploadRingLogsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString loggerAddress READ loggerAddress WRITE setLoggerAddress BINDABLE bindableLoggerAddress)
    Q_PROPERTY(bool loggerConnected READ loggerConnected WRITE setLoggerConnected BINDABLE bindableLoggerConnected)
    Q_PROPERTY(State controllerState READ controllerState BINDABLE bindableControllerState)
    Q_PROPERTY(float progress READ progress BINDABLE bindableProgress)
    Q_PROPERTY(QString statusString READ statusString BINDABLE bindableStatusString)
    Q_PROPERTY(RingConnector *connector READ connector CONSTANT)
    Q_PROPERTY(QByteArray serialNumber READ serialNumber BINDABLE bindableSerialNumber)
    Q_PROPERTY(bool includeAppLogs READ includeAppLogs WRITE setIncludeAppLogs BINDABLE bindableIncludeAppLogs)
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged)

public:
    // A pass goes Nothing, Connecting, DownloadingLogs, UploadingLogs, Nothing; failure or cancel
    // returns to Nothing from any stage.
    enum State { Nothing = 0, Connecting = 1, DownloadingLogs = 2, UploadingLogs = 3 };
    Q_ENUM(State)

    // Builds its parts over the application's primary ring and account store.
    explicit UploadRingLogsController(QObject *parent = nullptr);
    // The same over the given ring and services.
    UploadRingLogsController(std::shared_ptr<ConnectorRing> ring, std::shared_ptr<CloudLoggerInterface> uploadService,
                             std::shared_ptr<RingLogDatabaseInterface> store,
                             std::shared_ptr<LogTranslatorInterface> translator, QObject *parent = nullptr);
    ~UploadRingLogsController() override;

    QString loggerAddress() const { return m_loggerAddress.value(); }
    void setLoggerAddress(const QString &address) { m_loggerAddress = address; }
    QBindable<QString> bindableLoggerAddress() { return &m_loggerAddress; }
    bool loggerConnected() const { return m_loggerConnected.value(); }
    // Writing this only changes the flag; only connectLogger and disconnectLogger open or close
    // the stream.
    void setLoggerConnected(bool connected) { m_loggerConnected = connected; }
    QBindable<bool> bindableLoggerConnected() { return &m_loggerConnected; }
    // Changed only by the controller and its observer, never from QML.
    State controllerState() const { return m_state.value(); }
    QBindable<State> bindableControllerState() { return &m_state; }
    // Comes from the binding set in the constructor.
    float progress() const { return m_progress.value(); }
    QBindable<float> bindableProgress() { return &m_progress; }
    QString statusString() const { return m_statusString.value(); }
    QBindable<QString> bindableStatusString() { return &m_statusString; }
    RingConnector *connector() const;
    // Empty until the first download starts.
    QByteArray serialNumber() const { return m_serialNumber.value(); }
    QBindable<QByteArray> bindableSerialNumber() { return &m_serialNumber; }
    bool includeAppLogs() const { return m_includeAppLogs.value(); }
    // Read when connectLogger creates the stream, so a change applies only to the next connection.
    void setIncludeAppLogs(bool include) { m_includeAppLogs = include; }
    QBindable<bool> bindableIncludeAppLogs() { return &m_includeAppLogs; }
    // A default Error means none; each accepted downloadLogs clears it.
    Error lastError() const { return m_lastError; }

    RingLogCloudLogger *cloudLogger() const { return m_cloudLogger.get(); }
    // The live stream while connected (null otherwise).
    LiveRingLogStream *liveStream() const { return m_stream.get(); }

public slots:
    void connectLogger();
    void disconnectLogger();
    void downloadLogs();
    // Ignored when no pass runs.
    void cancelWithReason(QString reason);
    void ringLogDeviceChosen(QString deviceName);
    void clearLogDb();

signals:
    // Emitted for a malformed address or when creating the stream throws; the current stream is
    // kept.
    void loggerError(QString message);
    void switchToMainPage();
    void switchToDevicePage();
    void lastErrorChanged();

private slots:
    void logUploadFinished();
    void logUploadFailed(Error error);
    void streamLines(QByteArray translatedText);

private:
    // Nested so it can write the controller's private state from the downloader's callbacks.
    class Observers;

    void setLastError(const Error &error);
    void streamInfo(const QString &text);
    void streamError(const QString &text);

    std::shared_ptr<ConnectorRing> m_ring;
    std::shared_ptr<LoggingConnector> m_connector;
    std::shared_ptr<RingLogDownloader> m_downloader;
    // Owns the observer; the downloader receives the same shared pointer.
    std::shared_ptr<Observers> m_observer;
    std::shared_ptr<CloudLoggerInterface> m_uploadService;
    std::unique_ptr<RingLogCloudLogger> m_cloudLogger;
    std::unique_ptr<LiveRingLogStream> m_stream;

    Q_OBJECT_BINDABLE_PROPERTY(UploadRingLogsController, QString, m_loggerAddress)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UploadRingLogsController, bool, m_loggerConnected, false)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UploadRingLogsController, State, m_state, Nothing)
    Q_OBJECT_BINDABLE_PROPERTY(UploadRingLogsController, float, m_progress)
    Q_OBJECT_BINDABLE_PROPERTY(UploadRingLogsController, QString, m_statusString)
    Q_OBJECT_BINDABLE_PROPERTY(UploadRingLogsController, QByteArray, m_serialNumber)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(UploadRingLogsController, bool, m_includeAppLogs, false)
    QProperty<float> m_downloadProgress{0.0f};
    QProperty<float> m_uploadProgress{0.0f};
    // Set at downloadStarted and used only for the stream message.
    QByteArray m_firmwareRevision;
    Error m_lastError;
};
