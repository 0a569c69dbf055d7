#pragma once

// The secure element of a virtual ring behind the APDU package. Set-header
// starts a script afresh; each executed APDU is answered with a status word.
// The install APDU names the applet version it brings; once the script's
// bytes reach the header's length the element checks the header's tag with
// its own key and only then takes the new version (advertisement byte 6,
// GetInfo fields 8 and 14). Script progress lives in RAM: a power loss
// forgets it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace vaxon::sim {

class RingProtocolResponder;
class VirtualDevice;

class VirtualSecureElement : public QObject
{
    Q_OBJECT
public:
    struct AppletVersion
    {
        int major = 0;
        int minor = 0;
        std::optional<int> patch;
        QString text() const;
    };

    // Faults on demand; items count the executed APDUs of one script from 1.
    // Each happens once.
    struct Faults
    {
        int statusWordAtItem = -1;
        quint16 statusWord = 0x6A80;
        int refuseAtItem = -1; // the package's failure status with a message
        int dropAfterItem = -1; // answered, then the link drops
        int dropTimes = 1; // how many scripts in a row drop after that item
        int powerLossAfterItem = -1; // answered, then the ring is off for powerOffMs
    };

    static constexpr quint16 Success = 0x9000;
    static constexpr quint16 SecurityNotSatisfied = 0x6982;
    static constexpr quint16 InstructionNotSupported = 0x6D00;

    static VirtualSecureElement *attachTo(VirtualDevice &device, RingProtocolResponder &responder,
        const AppletVersion &installed);

    Faults &faults() { return m_faults; }
    AppletVersion appletVersion() const { return m_version; }
    int powerOffMs = 1500;

    // --- record ---
    int headersReceived() const { return m_headers; }
    QList<QByteArray> executed() const { return m_executed; }
    int installs() const { return m_installs; }
    int refusedTags() const { return m_refusedTags; }
    int powerLosses() const { return m_powerLosses; }
    void clearRecord();

private:
    VirtualSecureElement(VirtualDevice &device, RingProtocolResponder &responder, const AppletVersion &installed);
    void headerSet(const QByteArray &headerStart, quint16 scriptLength, const QByteArray &tag);
    std::optional<QString> refusal(const QByteArray &apdu);
    QByteArray execute(const QByteArray &apdu);
    void publishVersion();
    void powerLoss();
    void forgetScript();

    QPointer<VirtualDevice> m_device;
    RingProtocolResponder &m_responder;
    AppletVersion m_version;
    Faults m_faults;

    // The script in progress.
    bool m_scriptOpen = false;
    QByteArray m_headerStart; // bytes 0-18
    QByteArray m_tag;
    int m_scriptLength = 0;
    int m_receivedBytes = 0;
    int m_item = 0;
    QList<QByteArray> m_scriptApdus;
    std::optional<AppletVersion> m_pendingVersion;

    int m_headers = 0;
    QList<QByteArray> m_executed;
    int m_installs = 0;
    int m_refusedTags = 0;
    int m_powerLosses = 0;
};

} // namespace vaxon::sim
