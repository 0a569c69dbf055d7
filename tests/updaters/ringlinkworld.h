/*
 * Adds to the updater World the ring-protocol pieces a bundle update drives, wired in dependency
 * order. The virtual secure element answers on the ring's responder before the connector exists.
 * The connector's link signals and its GetInfo answers feed the probe, and the secure element
 * updater sends over that same connector. The destructor reverses this: the probe is cancelled,
 * the update reset and the link closed before the shared pointers are released.
 */
#pragma once

// The updater world plus what speaks the ring protocol over the connector of
// a bundle update: a state-query connector to the paired ring, the ring's
// virtual secure element, and the GetInfo answers forwarded to a probe the
// way the bundle update forwards them.

#include "updaterworld.h"

#include "components/secureelementupdater.h"
#include "controllers/installedversionprobe.h"
#include "devices/virtualsecureelement.h"
#include "services/releaseservice.h"

#include <QFile>

namespace updatertest {

// Hands GetInfo answers to the probe.
class GetInfoForwarder : public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor
{
public:
    explicit GetInfoForwarder(InstalledVersionProbe &probe)
        : m_probe(probe)
    {
    }
    // Counts every GetInfo answer and keeps whether the probe accepted the latest one; taken is
    // overwritten by each answer.
    void executeGetInfoCallback(const deviceInfo_ResponseData &info) override
    {
        ++answers;
        taken = m_probe.handleGetInfoResponse(info);
    }
    int answers = 0;
    bool taken = false;

private:
    InstalledVersionProbe &m_probe;
};

inline QByteArray fixtureFile(const char *name)
{
    QFile file(QDir(vaxon::sim::ReleaseService::fixtureFolder()).filePath(QString::fromLatin1(name)));
    // A fixture that cannot be opened yields an empty array rather than an error, so the failure
    // shows up later in the test that uses it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RingLinkWorld : World
{
    std::shared_ptr<StateQueryConnector> connector;
    vaxon::sim::VirtualSecureElement *secureElement = nullptr;
    std::shared_ptr<SecureElementUpdater> seUpdater;
    InstalledVersionProbe probe;
    // The probe is declared before this member, so it is already constructed when the forwarder
    // takes its reference.
    std::shared_ptr<GetInfoForwarder> getInfo = std::make_shared<GetInfoForwarder>(probe);
    QList<FirmwareUpdaterInterface::UpdateState> seStates;

    RingLinkWorld()
    {
        secureElement = vaxon::sim::VirtualSecureElement::attachTo(*ring, responder, {2, 8, std::nullopt});
        // Each power-off of the secure element lasts 300 ms.
        secureElement->powerOffMs = 300;
        connector = std::make_shared<StateQueryConnector>(app, *model);
        connector->baseConstruct();
        // Routes answers of the DEVICE_INFO package to the forwarder, and from there to the probe.
        connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
            commonDataTypes_PackageId_DEVICE_INFO, getInfo);
        // With the probe as context object, these connections are dropped when the probe is
        // destroyed.
        QObject::connect(connector.get(), &RingConnector::deviceConnected, &probe,
            [this](const Advertisement &advertisement) { probe.handleDeviceConnected(advertisement); });
        QObject::connect(connector.get(), &RingConnector::deviceDisconnected, &probe,
            [this] { probe.handleConnectorDisconnected(); });
        QObject::connect(connector.get(), &RingConnector::errorOccured, &probe,
            [this](const Error &error) { probe.handleConnectorError(error); });
        seUpdater = std::make_shared<SecureElementUpdater>(connector);
        seUpdater->construct();
        // Appends every state change in order, so tests can check the whole sequence rather than
        // just the outcome.
        QObject::connect(seUpdater.get(), &FirmwareUpdaterInterface::updateStateChanged, seUpdater.get(),
            [this] { seStates << seUpdater->updateState(); });
    }

    ~RingLinkWorld()
    {
        probe.cancel();
        seUpdater->resetUpdate();
        connector->disconnectFromDevice();
        seUpdater.reset();
        connector.reset();
    }

    bool seFinished(int ms = 60000)
    {
        // Returns false if neither Success nor Failure is reached within the time limit.
        return QTest::qWaitFor([this] {
            return seUpdater->updateState() == FirmwareUpdaterInterface::Success
                || seUpdater->updateState() == FirmwareUpdaterInterface::Failure;
        }, ms);
    }

    // Requests the ring received, of one procedure of the APDU package.
    int apduRequests(uint32_t procedure) const
    {
        int count = 0;
        // Requests that were not decoded are skipped.
        for (const auto &request : responder.requests()) {
            if (request.decoded && request.decoded->packageId == commonDataTypes_PackageId_APDU
                && request.decoded->member.apduCommands.procId == procedure)
                ++count;
        }
        return count;
    }
};

} // namespace updatertest
