#pragma once

#include "error.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QObject>
#include <QProperty>
#include <QString>

#include <memory>

class RingLogRecord;

// A support request as the report pages and their controllers see it: fill
// it (description, e-mail, tags, logs, ring logs, files), then upload; a
// failed upload can be resumed by calling upload again.
class ReportIssueWebServiceInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY uploadingChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(QString issueId READ issueId NOTIFY issueIdChanged BINDABLE bindableIssueId)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged BINDABLE bindableEmail)
    Q_PROPERTY(QString errorReason READ errorReason BINDABLE bindableErrorReason)
    Q_PROPERTY(Error lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY baseUrlChanged)
public:
    using QObject::QObject;

    virtual void reset() = 0;
    virtual void setDescription(QString description) = 0;
    virtual void addLogs(QByteArray logs) = 0;
    virtual void addRingLog(RingLogRecord record) = 0;
    // Takes ownership of the open device; only the file-name part of path is sent.
    virtual void addFile(QString path, std::unique_ptr<QIODevice> device) = 0;
    virtual void upload() = 0;
    virtual void cancelUpload() = 0;
    virtual bool isUploading() const = 0;
    virtual float uploadProgress() const = 0;
    virtual QString issueId() const = 0;
    virtual void setRingMac(QString mac) = 0;
    virtual void setFirmwareVersion(QString version) = 0;
    virtual void setTags(QMap<QString, QString> tags) = 0;
    virtual QBindable<QString> bindableIssueId() = 0;
    virtual QString email() const = 0;
    virtual void setEmail(QString email) = 0;
    virtual QBindable<QString> bindableEmail() = 0;
    virtual QString errorReason() const = 0;
    virtual QBindable<QString> bindableErrorReason() = 0;

    Error lastError() const { return m_lastError; }
    void setLastError(const Error &error);
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url);

signals:
    void uploadingChanged();
    void uploadProgressChanged();
    void issueIdChanged();
    void emailChanged();
    void lastErrorChanged();
    void baseUrlChanged();
    void uploadFinished(bool finished);
    void uploadFailed(Error error);

private:
    Error m_lastError;
    QString m_baseUrl;
};
