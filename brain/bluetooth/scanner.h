#pragma once

#include "address.h"
#include "advertisement.h"
#include "error.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Receives what a scanner finds. An Advertisement of type None marks the end
// of a scan.
class IScannerObserver
{
public:
    virtual ~IScannerObserver() {}
    virtual void scanner_ensured(bool ok) = 0;
    virtual void scanner_discovered(const Advertisement &advertisement) = 0;
    virtual void scanner_discoverCanceled() = 0;
};

// Finds rings and sticks over Bluetooth Low Energy and pairs them with the
// operating system. Reports go to exactly one observer, the object that
// registered last; a report whose observer is gone is dropped.
class Scanner : public QObject
{
    Q_OBJECT

public:
    using PairingDone = std::function<void(const std::optional<Error> &)>;
    using UnpairingDone = std::function<void()>;

    explicit Scanner(QObject *parent = nullptr);
    ~Scanner() override;

    virtual bool isBluetoothAuthorized() = 0;
    virtual void ensure() = 0;
    virtual void discover(std::optional<vaxon::Address> address) = 0;
    virtual void discoverCancel() = 0;
    virtual void requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done);
    virtual void removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done);

    template<typename Observer>
    void setScannerObserver(Observer *observer)
    {
        static_assert(std::is_base_of_v<QObject, Observer> && std::is_base_of_v<IScannerObserver, Observer>);
        m_observer = observer;
        m_toObserver = [](QObject *object) -> IScannerObserver * {
            return static_cast<IScannerObserver *>(static_cast<Observer *>(object));
        };
    }
    IScannerObserver *scannerObserver() const;

    // A device in recovery mode advertises the recovery service but no
    // manufacturer data; give it the data that decodes as recovery mode.
    static bool injectFakeDiscoveryDataForXJ3(QBluetoothDeviceInfo &info);

    // How long a Qt pairing or unpairing request may wait for the adapter's
    // answer before it fails.
    static constexpr int kPairingAnswerTimeoutMs = 60000;

private:
    void runLocalDeviceRequest(const QBluetoothAddress &address, bool pair, PairingDone done);

    QPointer<QObject> m_observer;
    IScannerObserver *(*m_toObserver)(QObject *) = nullptr;
};
