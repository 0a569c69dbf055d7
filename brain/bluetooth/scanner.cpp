#include "bluetooth/scanner.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

const QBluetoothUuid kRecoveryServiceUuid(QStringLiteral("bd34b93b-4a63-4179-b109-af48bf101001"));

Error pairingError()
{
    return Error(VaxonError::PairingError, QCoreApplication::translate("Scanner", "Could not pair with ring"), QString());
}

} // namespace

Scanner::Scanner(QObject *parent) : QObject(parent) {}

Scanner::~Scanner() = default;

IScannerObserver *Scanner::scannerObserver() const
{
    if (!m_observer || !m_toObserver)
        return nullptr;
    return m_toObserver(m_observer.data());
}

void Scanner::requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done)
{
    BT_TRACE();
    spdlog::info("Request pair to address {}", address);
    runLocalDeviceRequest(address, true, std::move(done));
}

void Scanner::removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done)
{
    BT_TRACE();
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
    auto complete = [device, done, finished](const std::optional<Error> &result) {
        if (*finished)
            return;
        *finished = true;
        if (done)
            done(result);
        if (device)
            device->deleteLater();
    };

    connect(device, &QObject::destroyed, qApp, [] { spdlog::info("Local device destroyed"); }, Qt::DirectConnection);
    connect(device, &vaxon::platform::LocalAdapter::errorOccurred, qApp,
            [pair, complete](QBluetoothLocalDevice::Error error) {
                if (pair) {
                    spdlog::critical("Bluetooth pairing denied ? Error {}", error);
                    complete(pairingError());
                } else {
                    spdlog::critical("Bluetooth unpairing denied ? Error {}", error);
                    complete(std::nullopt);
                }
            }, Qt::QueuedConnection);
    connect(device, &vaxon::platform::LocalAdapter::pairingFinished, qApp,
            [address, pair, complete](const QBluetoothAddress &answered, QBluetoothLocalDevice::Pairing state) {
                // Every local device hears every pairing change of the adapter;
                // an answer about another device belongs to another request.
                if (answered != address) {
                    spdlog::info("Ignoring pairing result for {} while waiting for {}", answered, address);
                    return;
                }
                if (!pair) {
                    spdlog::info("Unpairing request approved");
                    complete(std::nullopt);
                } else if (state == QBluetoothLocalDevice::Unpaired) {
                    spdlog::critical("Bluetooth pairing finished but {} is still unpaired", address);
                    complete(pairingError());
                } else {
                    spdlog::info("Pairing request approved");
                    complete(std::nullopt);
                }
            }, Qt::QueuedConnection);

    auto *timeout = new QTimer(device);
    timeout->setObjectName(QStringLiteral("PairingTimeoutTimer"));
    timeout->setSingleShot(true);
    timeout->setInterval(kPairingAnswerTimeoutMs);
    connect(timeout, &QTimer::timeout, device, [pair, complete] {
        spdlog::error("Bluetooth {} request got no answer in time", pair ? "pairing" : "unpairing");
        complete(pair ? std::optional<Error>(pairingError()) : std::nullopt);
    });

    QTimer::singleShot(500, device, [device, address, pair, timeout] {
        spdlog::info("Issue BLE pairing request");
        timeout->start();
        device->requestPairing(address, pair ? QBluetoothLocalDevice::AuthorizedPaired : QBluetoothLocalDevice::Unpaired);
    });
}

bool Scanner::injectFakeDiscoveryDataForXJ3(QBluetoothDeviceInfo &info)
{
    BT_TRACE();
    if (!info.serviceUuids().contains(kRecoveryServiceUuid))
        return false;
    spdlog::info("Got one in XJ3 recovery mode !!!");
    spdlog::info("Name is {}", info.name());
    if (info.manufacturerData(Advertisement::kCompanyId).isEmpty())
        info.setManufacturerData(Advertisement::kCompanyId, QByteArray::fromHex("c0fe"));
    return true;
}
