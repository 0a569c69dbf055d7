/*
 * Holds the scanner's single observer and runs operating-system pairing and unpairing through a
 * throw-away local adapter per request. Each request waits 500 ms, starts a 60-second time-out and
 * then issues the request. It completes on the first of an adapter error, a matching pairing
 * answer or the time-out. The callback runs once and the adapter is then deleted.
 */
#include "bluetooth/scanner.h"

#include "constants.h"
#include "logging.h"
#include "tracecontext.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

Error pairingError()
{
    return Error(VaxonError::PairingError, QCoreApplication::translate("Scanner", "Could not pair with ring"), QString());
}

} // namespace

Scanner::Scanner(QObject *parent) : QObject(parent) {}

Scanner::~Scanner() = default;

IScannerObserver *Scanner::scannerObserver() const
{
    // Returns null when no observer was registered or the registered QObject has been destroyed;
    // the stored function casts back through the concrete observer type.
    if (!m_observer || !m_toObserver)
        return nullptr;
    return m_toObserver(m_observer.data());
}

void Scanner::requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Request pair to address {}", address);
    runLocalDeviceRequest(address, true, std::move(done));
}

void Scanner::removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done)
{
    VAXON_TRACE_SCOPE();
    // The unpairing callback takes no result, so any error is dropped here.
    runLocalDeviceRequest(address, false, [done = std::move(done)](const std::optional<Error> &) {
        if (done)
            done();
    });
}

void Scanner::runLocalDeviceRequest(const QBluetoothAddress &address, bool pair, PairingDone done)
{
    QPointer<vaxon::platform::LocalAdapter> device =
        vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(this);
    // The adapter may answer with an error and a result for one request, or
    // not at all: the first answer (or the time-out) completes the request,
    // every later one is ignored.
    auto finished = std::make_shared<bool>(false);
    // The flag is shared rather than captured by value, so every copy of complete sees that the
    // request already finished.
    auto complete = [device, done, finished](const std::optional<Error> &result) {
        if (*finished)
            return;
        *finished = true;
        if (done)
            done(result);
        if (device)
            device->deleteLater();
    };

    connect(device, &QObject::destroyed, qApp, [] { SPDLOG_INFO("Local device destroyed"); }, Qt::DirectConnection);
    // Queued to the application object, so complete runs from the event loop rather than inside
    // the adapter's signal emission. A failed unpair still completes with no error.
    connect(device, &vaxon::platform::LocalAdapter::errorOccurred, qApp,
            [pair, complete](QBluetoothLocalDevice::Error error) {
                if (pair) {
                    SPDLOG_CRITICAL("Bluetooth pairing denied ? Error {}", error);
                    complete(pairingError());
                } else {
                    SPDLOG_CRITICAL("Bluetooth unpairing denied ? Error {}", error);
                    complete(std::nullopt);
                }
            }, Qt::QueuedConnection);
    connect(device, &vaxon::platform::LocalAdapter::pairingFinished, qApp,
            [address, pair, complete](const QBluetoothAddress &answered, QBluetoothLocalDevice::Pairing state) {
                // Every local device hears every pairing change of the adapter;
                // an answer about another device belongs to another request.
                if (answered != address) {
                    SPDLOG_INFO("Ignoring pairing result for {} while waiting for {}", answered, address);
                    return;
                }
                if (!pair) {
                    SPDLOG_INFO("Unpairing request approved");
                    complete(std::nullopt);
                } else if (state == QBluetoothLocalDevice::Unpaired) {
                    SPDLOG_CRITICAL("Bluetooth pairing finished but {} is still unpaired", address);
                    complete(pairingError());
                } else {
                    SPDLOG_INFO("Pairing request approved");
                    complete(std::nullopt);
                }
            }, Qt::QueuedConnection);

    // Parented to the adapter, so the timer is deleted together with it.
    auto *timeout = new QTimer(device);
    timeout->setObjectName(QStringLiteral("PairingTimeoutTimer"));
    timeout->setSingleShot(true);
    timeout->setInterval(kPairingAnswerTimeoutMs);
    connect(timeout, &QTimer::timeout, device, [pair, complete] {
        SPDLOG_ERROR("Bluetooth {} request got no answer in time", pair ? "pairing" : "unpairing");
        complete(pair ? std::optional<Error>(pairingError()) : std::nullopt);
    });

    // The request is sent 500 ms later, and the time-out starts only then, so the whole wait is at
    // most about 60.5 seconds.
    QTimer::singleShot(500, device, [device, address, pair, timeout] {
        SPDLOG_INFO("Issue BLE pairing request");
        timeout->start();
        device->requestPairing(address, pair ? QBluetoothLocalDevice::AuthorizedPaired : QBluetoothLocalDevice::Unpaired);
    });
}

bool Scanner::injectFakeDiscoveryDataForXJ3(QBluetoothDeviceInfo &info)
{
    VAXON_TRACE_SCOPE();
    // Returns false, leaving info untouched, unless the recovery service is advertised.
    if (!info.serviceUuids().contains(Constants::RecoveryServiceUuid))
        return false;
    SPDLOG_INFO("Got one in XJ3 recovery mode !!!");
    SPDLOG_INFO("Name is {}", info.name());
    // Existing manufacturer data under the company id is kept; the function still returns true.
    if (info.manufacturerData(Advertisement::kCompanyId).isEmpty())
        info.setManufacturerData(Advertisement::kCompanyId, QByteArray::fromHex("c0fe"));
    return true;
}
