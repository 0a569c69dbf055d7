#pragma once

// The passkey manager's world: the connectors' world (real scanner, channel,
// ring model and application on the virtual radio, the virtual ring speaking
// its protocol), the ring's authenticator behind its FIDO service, the passkey
// link's GATT client over the simulated central, administrator rights as the
// test sets them, and python3-fido2 on the authenticator's raw CTAP socket.

#include "../connectors/connectorworld.h"
#include "../fido/pythonclient.h"
#include "../fido/testlog.h"

#include "credentialmanager.h"
#include "credentialmanager_winrt.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/rawctapsocket.h"
#include "devices/simulatedfidogattlink.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "host/simulatedadministratorrights.h"

#include <QBluetoothAddress>
#include <QCborMap>
#include <QCborValue>
#include <QSignalSpy>

namespace passkeytest {

// Stands between the ring's FIDO service and its authenticator and may
// rewrite the authenticator's answers, to play devices that answer otherwise.
struct RewritingHandler : vaxon::sim::FidoMessageHandler
{
    vaxon::sim::FidoMessageHandler *inner = nullptr;
    std::function<QByteArray(const QByteArray &request, const QByteArray &answer)> rewrite;
    // Where it says so, the device drops its link instead of answering.
    std::function<bool(const QByteArray &request)> dropInstead;
    std::function<void()> dropLink;

    void handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive keepAlive) override
    {
        if (dropInstead && dropLink && dropInstead(message)) {
            dropLink();
            return;
        }
        inner->handleFidoMessage(
            message,
            [this, message, answer](const QByteArray &response) {
                answer(rewrite ? rewrite(message, response) : response);
            },
            keepAlive);
    }
    void fidoLinkLost() override { inner->fidoLinkLost(); }
};

// A credential-management request with that sub-command.
inline bool isCredentialManagement(const QByteArray &request, quint8 subCommand)
{
    return request.size() > 3 && quint8(request.at(0)) == 0x0A && quint8(request.at(3)) == subCommand;
}

// The answer's map with `edit` applied.
inline QByteArray editAnswer(const QByteArray &answer, const std::function<void(QCborMap &)> &edit)
{
    if (answer.isEmpty() || answer.at(0) != 0)
        return answer;
    QCborMap map = QCborValue::fromCbor(answer.mid(1)).toMap();
    edit(map);
    return QByteArray(1, '\0') + map.toCborValue().toCbor();
}

inline QString line(const QString &rpId, const QString &userName, const QString &displayName,
    const QByteArray &credentialId, const QByteArray &userHandle)
{
    return QStringLiteral("CRED %1 %2 %3 %4 %5")
        .arg(rpId, userName, QString(displayName).replace(QLatin1Char(' '), QLatin1Char('_')),
            QString::fromLatin1(credentialId.toHex()), QString::fromLatin1(userHandle.toHex()));
}

struct Rig
{
    connectortest::World world;
    vaxon::sim::VirtualAuthenticator authenticator;
    vaxon::sim::FidoAuthenticatorHandler handler{&authenticator};
    RewritingHandler rewriting;
    vaxon::sim::RawCtapSocket raw{authenticator};
    vaxon::sim::SimulatedFidoGattLink link;
    vaxon::sim::SimulatedAdministratorRights rights;
    bool listening = false;
    std::unique_ptr<CredentialManager> manager;
    int quits = 0;

    Rig()
    {
        AdministratorRights::install(&rights);
        authenticator.setApproveAtOnce(true);
        rewriting.inner = &handler;
        world.server->fido()->setHandler(&rewriting);
        world.pairWithTheRing();
        world.model->setPairedFromStorage();
        // The ring model knows the ring's MAC address from its device information.
        world.model->bluetooth()->setMacAddress(QBluetoothAddress(connectortest::World::RingAddress).toString());
        manager = std::make_unique<CredentialManager>(world.model.get(), &world.app, world.scanner.get());
    }

    ~Rig()
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AdministratorRights::install(nullptr);
    }

    // The back end, created as the manager creates it on first use.
    CredentialManagerWinRT *backEnd()
    {
        // disconnect() creates the back end and touches no device while idle.
        if (!manager->backEnd())
            manager->disconnect();
        CredentialManagerWinRT *winrt = manager->backEnd();
        winrt->setQuitFunction([this] { ++quits; });
        return winrt;
    }

    QStringList python(const QString &scenario)
    {
        if (!listening && !(listening = raw.listen()))
            return {QStringLiteral("no socket")};
        bool ok = false;
        const QByteArray output = runCtapClient({QString::number(raw.port()), scenario}, ok);
        if (!ok)
            return {QStringLiteral("python failed")};
        return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The credential-management requests the ring received, by sub-command.
    int credentialManagementRequests(quint8 subCommand) const
    {
        int count = 0;
        for (const QByteArray &message : world.server->fido()->messages())
            if (isCredentialManagement(message, subCommand))
                ++count;
        return count;
    }

    QStringList modelLines() const
    {
        QStringList lines;
        CredentialListModel *model = manager->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            lines << line(model->data(index, CredentialListModel::RpIdRole).toString(),
                model->data(index, CredentialListModel::UserNameRole).toString(),
                model->data(index, CredentialListModel::DisplayNameRole).toString(),
                model->data(index, CredentialListModel::CredentialIdRole).toByteArray(),
                model->data(index, CredentialListModel::UserHandleRole).toByteArray());
        }
        return lines;
    }
};

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace passkeytest
