#pragma once

#include "ringconnectorwithaccessrequest.h"

#include <QProperty>

// The connector of the pairing controller: finds a ring that is set up for
// the first time or paired with this computer (automatically or through the
// discovery dialog), tells the user how to wake it, and once authorized hands
// the package-query answer on to the controller.
class DiduRovuvuvOverazozi : public RingConnectorWithAccessRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int requiredXj READ requiredXj WRITE setRequiredXj BINDABLE bindableRequiredXj)

public:
    // The battery level a new ring needs before it can be set up.
    static constexpr int MinimumSetupBattery = 50;
    // Below this level pairing is advised against.
    static constexpr int AdvisedPairingBattery = 20;
    static constexpr const char *HintColour = "#D9D9D9D9";

    DiduRovuvuvOverazozi(App &app, vaxon::Ring &ring);
    explicit DiduRovuvuvOverazozi(std::shared_ptr<ConnectorRing> ring);

    void connectForNewRingSetup(std::optional<vaxon::Address> address);
    void connectForRingPairing(std::optional<vaxon::Address> address);
    void connectForNewRingSetupWithDialog();
    void connectForRingPairingWithDialog();

    int requiredXj() const { return m_requiredXj.value(); }
    void setRequiredXj(int requiredXj) { m_requiredXj = requiredXj; }
    QBindable<int> bindableRequiredXj() { return &m_requiredXj; }

    bool isAuthorizationFinished() const { return m_authorizationFinished; }
    bool isNewRingSetup() const { return m_newRingSetup; }

    // How to wake a ring that advertises this way.
    QString hintFor(const Advertisement &advertisement) const;
    // The discovery dialog's verdicts for new-ring setup and for pairing.
    RingDiscoveryModel::ConnectabilityReason newRingConnectability(const Advertisement &advertisement) const;
    RingDiscoveryModel::ConnectabilityReason pairingConnectability(const Advertisement &advertisement) const;
    // The second hint line for the pages.
    static QString extraHintFor(Advertisement::Type type);

    void executeQueryPackageCallback(const dravik::protocol::PackageInfo &info) override;
    void executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &packages) override;
    void executeAccessRequestCallback(const dravik::protocol::AccessStatus &status) override;

signals:
    void notifyExecuteQueryPackageCallback(const dravik::protocol::PackageInfo &info);

protected:
    void setAuthorizationFinishedAndNotify() override;
    void onDisconnectCleanup() override;

private:
    Filter addressFilter(std::optional<vaxon::Address> address, Advertisement::Type wanted);
    void connectTo(std::optional<vaxon::Address> address, Advertisement::Type wanted);
    void warnIfAlreadyPaired(const char *text);

    bool m_authorizationFinished = false;
    bool m_newRingSetup = false;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(DiduRovuvuvOverazozi, int, m_requiredXj, 2)
};
