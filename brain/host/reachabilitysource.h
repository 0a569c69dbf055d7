#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>

// Where the connectivity manager learns the host's reachability and metering.
// The real source is Qt's network information; tests and the try-it mode
// drive a source of their own.
class ReachabilitySource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the host gives no network information at all; the manager
    // then counts as always online and unmetered.
    virtual bool isAvailable() const = 0;
    virtual QNetworkInformation::Reachability reachability() const = 0;
    virtual bool isMetered() const = 0;

signals:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);
    void isMeteredChanged(bool metered);
};

// Qt's network information, with a backend loaded for reachability and
// metering when the host offers one.
class QtReachabilitySource : public ReachabilitySource
{
    Q_OBJECT
public:
    explicit QtReachabilitySource(QObject *parent = nullptr);

    bool isAvailable() const override;
    QNetworkInformation::Reachability reachability() const override;
    bool isMetered() const override;

private:
    QPointer<QNetworkInformation> m_information;
};
