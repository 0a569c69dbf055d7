/*
 * Acts as a virtual ring's secure element by installing three callbacks in the protocol
 * responder's state: one for a script header, one that may refuse an APDU, and one that executes
 * it. A header opens a script. Each APDU after it counts as an item, which is where faults are
 * injected. Its bytes are added up until they reach the header's script length. Then the tag from
 * fixtures::secureElementTag is compared with the header's tag, and only on a match does a pending
 * applet version replace the installed one. That version is then published to the responder and to
 * the device's advertisement.
 */
#include "devices/virtualsecureelement.h"

#include "devices/ringprotocolresponder.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "fixtures/firmwarefixtures.h"

#include <QTimer>

namespace vaxon::sim {

namespace {

constexpr quint8 kInstallClass = 0x80;
constexpr quint8 kInstallInstruction = 0xE8;
// The applet group the ring reports its FIDO applet under, and its entry kind.
constexpr uint32_t kFidoAppletGroup = 3;
constexpr uint32_t kAppletEntryKind = 1;

// Big-endian status word, for example 0x6982 becomes the bytes 0x69, 0x82.
QByteArray statusWordBytes(quint16 word)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(word >> 8);
    bytes[1] = char(word & 0xFF);
    return bytes;
}

} // namespace

QString VirtualSecureElement::AppletVersion::text() const
{
    // Without a patch the text has two parts: major 1, minor 2 gives "1.2", and patch 3 gives
    // "1.2.3".
    return patch ? QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(*patch)
                 : QStringLiteral("%1.%2").arg(major).arg(minor);
}

VirtualSecureElement *VirtualSecureElement::attachTo(
    VirtualDevice &device, RingProtocolResponder &responder, const AppletVersion &installed)
{
    // The element is parented to the device, so it is destroyed with it. Publishing at once makes
    // the responder and the advertisement show the installed version before any script runs.
    auto *element = new VirtualSecureElement(device, responder, installed);
    element->publishVersion();
    return element;
}

VirtualSecureElement::VirtualSecureElement(
    VirtualDevice &device, RingProtocolResponder &responder, const AppletVersion &installed)
    : QObject(&device)
    , m_device(&device)
    , m_responder(responder)
    , m_version(installed)
{
    RingProtocolState &state = responder.state();
    // Rebuilds the header's leading bytes, which feed the tag check: four magic bytes (copying
    // stops at the first NUL, so the rest stay zero), the protocol's low byte, the script length
    // big-endian, then the nonce.
    state.scriptHeaderSet = [this](const apdu_commands_ScriptHeader &header) {
        QByteArray start(4, '\0');
        for (int i = 0; i < 4 && header.magic[i] != '\0'; ++i)
            start[i] = header.magic[i];
        start.append(char(header.protocol & 0xFF));
        start.append(char((header.script_length >> 8) & 0xFF));
        start.append(char(header.script_length & 0xFF));
        start.append(reinterpret_cast<const char *>(header.nonce), sizeof header.nonce);
        headerSet(start, quint16(header.script_length),
            QByteArray(reinterpret_cast<const char *>(header.tag), sizeof header.tag));
    };
    state.apduRefusal = [this](const QByteArray &apdu) { return refusal(apdu); };
    state.apduHandler = [this](const QByteArray &apdu) { return execute(apdu); };
}

void VirtualSecureElement::clearRecord()
{
    m_headers = 0;
    m_executed.clear();
}

void VirtualSecureElement::headerSet(const QByteArray &headerStart, quint16 scriptLength, const QByteArray &tag)
{
    // A new header always starts afresh: any unfinished script and its pending version are
    // dropped.
    ++m_headers;
    forgetScript();
    m_scriptOpen = true;
    m_headerStart = headerStart;
    m_scriptLength = scriptLength;
    m_tag = tag;
}

void VirtualSecureElement::forgetScript()
{
    m_scriptOpen = false;
    m_headerStart.clear();
    m_tag.clear();
    m_scriptLength = 0;
    m_receivedBytes = 0;
    m_item = 0;
    m_scriptApdus.clear();
    m_pendingVersion.reset();
}

std::optional<QString> VirtualSecureElement::refusal(const QByteArray &apdu)
{
    // The item being asked about is m_item + 1, because m_item is only advanced in execute. With
    // refuseAtItem 3, two APDUs run and the third is refused. The script is then forgotten, so a
    // new header is needed.
    if (m_faults.refuseAtItem < 0 || m_item + 1 != m_faults.refuseAtItem)
        return std::nullopt;
    m_faults.refuseAtItem = -1;
    m_executed.append(apdu);
    forgetScript();
    return QStringLiteral("Secure element busy");
}

QByteArray VirtualSecureElement::execute(const QByteArray &apdu)
{
    m_executed.append(apdu);
    // Without an open script the APDU is still recorded, but it is answered 0x6D00 and nothing is
    // counted.
    if (!m_scriptOpen)
        return statusWordBytes(InstructionNotSupported);
    const int item = ++m_item;
    // After an injected status word the script is forgotten, so the following APDUs get
    // InstructionNotSupported until the next header.
    if (item == m_faults.statusWordAtItem) {
        m_faults.statusWordAtItem = -1;
        forgetScript();
        return statusWordBytes(m_faults.statusWord);
    }
    m_scriptApdus.append(apdu);
    m_receivedBytes += int(apdu.size());
    // Bytes 5 and 6 give major and minor. A byte 7 of 0xFF means no patch. The version only
    // becomes pending, and counts only if the tag matches later.
    if (apdu.size() >= 8 && quint8(apdu.at(0)) == kInstallClass && quint8(apdu.at(1)) == kInstallInstruction) {
        AppletVersion version;
        version.major = quint8(apdu.at(5));
        version.minor = quint8(apdu.at(6));
        if (quint8(apdu.at(7)) != 0xFF)
            version.patch = quint8(apdu.at(7));
        m_pendingVersion = version;
    }

    QByteArray answer = statusWordBytes(Success);
    // Completion goes by whole APDU sizes: with length 300, APDUs of 200 and 100 bytes complete on
    // the second. A matching tag without an install APDU answers Success and changes no version.
    if (m_receivedBytes >= m_scriptLength) {
        // The whole script is in: the tag decides whether the install counts.
        if (fixtures::secureElementTag(m_headerStart, m_scriptApdus) != m_tag) {
            ++m_refusedTags;
            answer = statusWordBytes(SecurityNotSatisfied);
        } else if (m_pendingVersion) {
            m_version = *m_pendingVersion;
            ++m_installs;
            publishVersion();
        }
        forgetScript();
    }

    if (item == m_faults.dropAfterItem) {
        // The item count restarts with each script, so with dropTimes 2 the link drops at that
        // item in two scripts before the fault is disarmed.
        if (--m_faults.dropTimes <= 0)
            m_faults.dropAfterItem = -1;
        m_responder.state().dropLinkAfterAnswer = true;
    }
    if (item == m_faults.powerLossAfterItem) {
        m_faults.powerLossAfterItem = -1;
        m_responder.state().dropLinkAfterAnswer = true;
        // Queued so that this answer is returned, and the link drop it flags happens, before the
        // ring goes dark.
        QMetaObject::invokeMethod(this, [this] { powerLoss(); }, Qt::QueuedConnection);
    }
    return answer;
}

void VirtualSecureElement::powerLoss()
{
    ++m_powerLosses;
    forgetScript();
    if (!m_device)
        return;
    m_device->setAdvertising(false);
    // The timer's context is the element and the lambda checks a QPointer copy, so a destroyed
    // element or device turns the re-advertise into a no-op.
    QPointer<VirtualDevice> device = m_device;
    QTimer::singleShot(powerOffMs, this, [device] {
        if (device)
            device->setAdvertising(true);
    });
}

void VirtualSecureElement::publishVersion()
{
    RingProtocolState &state = m_responder.state();
    state.fidoRevision = m_version.text();
    RingComponentVersion entry;
    entry.componentId = kFidoAppletGroup;
    entry.itemId = kAppletEntryKind;
    entry.major = uint32_t(m_version.major);
    entry.minor = uint32_t(m_version.minor);
    if (m_version.patch)
        entry.patch = uint32_t(*m_version.patch);
    // Any earlier entry for the applet is removed first, so the list keeps exactly one.
    state.components.removeIf([](const RingComponentVersion &c) {
        return c.componentId == kFidoAppletGroup && c.itemId == kAppletEntryKind;
    });
    state.components.append(entry);
    if (m_device)
        m_device->setSeAppletVersion(quint8(((m_version.major % 10) << 4) | (m_version.minor % 10)));
}

} // namespace vaxon::sim
