#pragma once

#include "firmwareupdaterinterface.h"
#include "protocol/responsehandlers.h"
#include "secureelementscript.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class FirmwareImage;
class FirmwareMeta;

// Installs a secure-element update: loads the script (a JSON web token with
// the 35-byte header and the APDUs), sends the header with the set-header
// procedure of the ring's APDU package, then one APDU at a time, each
// accepted only with an expected status word. A lost link starts the script
// over from the header, at most twice per run. Reports only through
// updateState and updateProgress.
class SecureElementUpdater : public FirmwareUpdaterInterface,
                             public dravik::protocol::ApduCommandsResponseHandler::CallbackExecutor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit SecureElementUpdater(std::shared_ptr<RingConnector> connector);
    ~SecureElementUpdater() override;

    void construct() override;
    RingConnector *connector() const override { return m_connector.get(); }
    void startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta) override;
    void resetUpdate() override;
    void setRingConnector(std::shared_ptr<RingConnector> connector);

    Q_INVOKABLE bool loadSecureElementJsonFile(const FirmwareImage &image);

    const QList<SecureElementScriptItem> &scriptItems() const { return items; }
    const SecureElementScriptHeader &scriptHeader() const { return m_header; }

    // --- ApduCommandsResponseHandler::CallbackExecutor ---
    void executeExecuteCommandCallback(const std::vector<uint8_t> &apdu) override;
    void executeExecuteCommandFailureCallback(const std::optional<std::string> &error) override;
    void executePollCommandWaitCallback() override {}
    void executePollCommandDoneCallback(const std::vector<uint8_t> &) override {}
    void executePollCommandFailureCallback(const std::optional<std::string> &) override {}
    void executeCancelCommandCallback() override {}
    void executeCancelCommandFailureCallback(const std::optional<std::string> &) override {}
    void executeSetHeaderCommandCallback() override;
    void executeSetHeaderCommandFailureCallback(const std::optional<std::string> &error) override;

private slots:
    void handleConnectorDisconnected();
    void linkLost();

private:
    void connectToTargetDevice();
    void sendHeaderToRing();
    void sendApdusToRing();
    void sendNextApdu();
    void sendRequest(int procedure, const unifiedProtocol_Request &request);
    void endRunInFailure();
    void disconnectOwnLink();
    bool runInProgress() const;
    bool runStopped() const;
    QString currentDescription() const;

    const quint8 maxConnectAttempts;
    SecureElementScriptHeader m_header;
    QList<SecureElementScriptItem> items;
    std::shared_ptr<RingConnector> m_connector;
    qint64 currentIndex = 0;
    vaxon::Address targetAddress;
    quint8 connectAttempts = 0;
    // The updater itself is dropping the link: that disconnect is no loss.
    bool m_ownDisconnect = false;
    // The header went out on the current link: an error now is a lost link.
    bool m_linkUp = false;
    bool m_lossHandled = false;
    QMetaObject::Connection m_connectedCallback;
    QMetaObject::Connection m_errorCallback;
};
