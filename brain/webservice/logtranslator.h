#pragma once

#include "error.h"
#include "webservice/asyncreply.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QTimer>

#include <functional>
#include <memory>
#include <variant>

class QNetworkAccessManager;

// Turns a ring's encoded log into readable text. One translation per object:
// it ends in exactly one of finished or failed.
class LogTranslatorInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged BINDABLE bindableProgress)
public:
    using Done = std::function<void(std::variant<Error, QByteArray>)>;
    using MakeTranslator = std::function<LogTranslatorInterface *()>;

    using QObject::QObject;

    float progress() const { return m_progress.value(); }
    QBindable<float> bindableProgress() { return &m_progress; }

    virtual void translateLogs(const QByteArray rawLogs, const QByteArray firmwareRevision) = 0;

    // Runs one translation by a translator from makeTranslator, behind the
    // usual reply handle. done is called at most once, from the event loop,
    // never after cancel or a time-out. The operation keeps itself alive until
    // it ends, so callers may drop the handle.
    static std::shared_ptr<AsyncReply> performTranslation(const QByteArray &rawLogs,
                                                          const QByteArray &firmwareRevision, Done done,
                                                          const MakeTranslator &makeTranslator);

signals:
    void finished(QByteArray translatedText);
    void failed(Error error);
    void progressChanged(float progress);

protected:
    void setProgress(float value) { m_progress.setValue(value); }

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(LogTranslatorInterface, float, m_progress, 0.0f,
                                         &LogTranslatorInterface::progressChanged)
};

// Translation by the maker's log service:
//   POST <log service>/api/v1/translate/<firmware revision, one percent-encoded path segment>
//   Content-Type: application/octet-stream, body = the raw log; reply body = the text.
class VaxonLogTranslatorInterface : public LogTranslatorInterface
{
    Q_OBJECT
public:
    // Environment variable that points the translator at another log service host.
    static constexpr const char *LogServiceVariable = "VAXON_LOG_SERVICE_URL";

    explicit VaxonLogTranslatorInterface(std::shared_ptr<QNetworkAccessManager> manager, QObject *parent = nullptr);

    // "<scheme>://<host>/api/v1", without a trailing slash.
    static QString serviceBase();
    // The translate address for a firmware revision (UTF-8).
    static QUrl translateUrl(const QByteArray &firmwareRevision);

    void translateLogs(const QByteArray rawLogs, const QByteArray firmwareRevision) override;

private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

// The reply handle of one translation.
class TranslationAsync : public AsyncReply
{
    Q_OBJECT
public:
    TranslationAsync();
    ~TranslationAsync() override;

    void setTimeout(int seconds, std::function<void()> onTimeout) override;
    void cancel() override;

    // The time-out timer (single shot; running while a time-out is armed).
    QTimer &timeoutTimer() { return m_timer; }

private:
    friend class LogTranslatorInterface;

    void issue(const QByteArray &rawLogs, const QByteArray &firmwareRevision);
    void p_finished(const QByteArray &text);
    void p_failed(const Error &error);
    // Ends the request once: progress full, timer stopped, the caller told.
    void complete(std::variant<Error, QByteArray> result);
    void timedOut();

    std::shared_ptr<AsyncReply> m_self;
    LogTranslatorInterface::Done m_done;
    std::function<void()> m_onTimeout;
    QPointer<LogTranslatorInterface> m_translator;
    QTimer m_timer;
};
