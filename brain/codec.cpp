/*
 * Drives one device link as a strict request queue. execute stamps a deadline on each command and
 * appends it, and only the head is written to the channel. Each answer the channel reports is
 * paired with the head and delivered to the observer, and then the next head is written. A
 * periodic timer fails the whole queue once any deadline passes and remembers the head, so that
 * its late answer can be dropped. A single-shot timer queues a package query when the queue
 * drains. Errors, closes and disconnects all pass through cleanUp, which empties the queue and
 * stops both timers, and only then reach the observer, if it still exists.
 */
#include "codec.h"

#include <algorithm>
#include <exception>

#include "controlleridinternal.h"
#include "logging.h"
#include "protocol/requests.h"
#include "protocol/responsehandlers.h"
#include "semanticversion.h"
#include "settings.h"
#include "tracecontext.h"

namespace {

// Lower bound, in seconds, on every command's timeout; the keep-alive query also uses it as its
// own timeout.
constexpr int kMinimumTimeoutSeconds = 60;
// Deadlines are checked once a second, so a timeout is noticed up to a second after it passes.
constexpr int kPeriodicCheckMs = 1000;

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

Codec::Codec()
{
    VAXON_TRACE_SCOPE();
    m_keepAliveTimer.setObjectName(QStringLiteral("KeepAlive"));
    m_keepAliveTimer.setSingleShot(true);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &Codec::onKeepAliveTick);
    // Read once. A value of zero or less turns the keep-alive off, as checked when the queue
    // empties.
    m_keepAliveInterval = Settings::instance()->keepAliveInterval();
    m_periodicCheckTimer.setObjectName(QStringLiteral("CommandPeriodicCheck"));
    m_periodicCheckTimer.setSingleShot(false);
    m_periodicCheckTimer.setInterval(kPeriodicCheckMs);
    connect(&m_periodicCheckTimer, &QTimer::timeout, this, &Codec::onPeriodicCheckTick);
}

Codec::~Codec()
{
    if (m_channel) {
        // Drops the binding before detaching, so m_mtu no longer reads from the channel.
        m_mtu.setBinding(QPropertyBinding<int>());
        disconnectChannel();
        m_channel = nullptr;
    }
}

QDateTime Codec::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

ICodecObserver *Codec::observer() const
{
    QObject *object = m_observer.data();
    // Null once the observer object has been destroyed, since m_observer is a QPointer, and also
    // before setCodecObserver has been called.
    return object && m_toObserver ? m_toObserver(object) : nullptr;
}

void Codec::setChannel(Channel *channel)
{
    VAXON_TRACE_SCOPE();
    if (channel == m_channel) {
        // Of several codecs sharing one channel, the last one to attach
        // receives its reports.
        if (m_channel)
            connectChannel();
        return;
    }
    if (m_channel) {
        // With no channel attached, the mtu reads 0.
        m_mtu.setBinding(QPropertyBinding<int>());
        if (m_mtu.value() != 0)
            m_mtu = 0;
        disconnectChannel();
    }
    m_channel = channel;
    if (m_channel) {
        Channel *bound = m_channel;
        // The lambda holds the channel pointer itself, so the mtu follows that channel until the
        // binding is replaced.
        m_mtu.setBinding([bound] { return bound->bindableMtu().value(); });
        connectChannel();
    }
}

void Codec::connectChannel()
{
    VAXON_TRACE_SCOPE();
    if (!m_channel) {
        onError(Error(VaxonError::GeneralError, QStringLiteral("Invalid channel in Codec::connectChannel!"), {}));
        return;
    }
    m_channel->observer.set(this);
}

void Codec::disconnectChannel()
{
    VAXON_TRACE_SCOPE();
    if (!m_channel) {
        onError(Error(VaxonError::GeneralError, QStringLiteral("Invalid channel in Codec::disconnectChannel!"), {}));
        return;
    }
    m_channel->observer.clear();
}

void Codec::open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass)
{
    VAXON_TRACE_SCOPE();
    if (!m_channel) {
        onError(Error(VaxonError::GeneralError, QStringLiteral("Invalid channel in Codec::open!"), {}));
        return;
    }
    // A new link starts with no late answer owed.
    m_timedOutCommand.reset();
    m_serviceClass = serviceClass;
    m_channel->open(std::move(address), serviceClass);
}

void Codec::close()
{
    VAXON_TRACE_SCOPE();
    cleanUp();
    m_timedOutCommand.reset();
    if (m_channel) {
        m_channel->close();
        return;
    }
    if (auto *o = observer())
        o->codec_closed();
    else
        SPDLOG_CRITICAL("Codec observer is gone");
}

void Codec::execute(const Command &command)
{
    VAXON_TRACE_SCOPE();
    if (!m_periodicCheckTimer.isActive())
        m_periodicCheckTimer.start();
    m_keepAliveTimer.stop();

    Command queued = command;
    // For example, a timeout of 10 gives a deadline 60 s from now, and a timeout of 90 gives 90 s.
    queued.deadline = now().addSecs(std::max(command.timeout, kMinimumTimeoutSeconds));
    m_commands.append(queued);
    // Only a command that enters an empty queue is written here; the others are written when the
    // answer before them arrives. While the observer handles an answer, even a first command
    // waits, and channel_dataRead writes it once the handler returns.
    if (m_commands.size() == 1 && !m_inResponse)
        sendCommand(m_commands.first());
}

void Codec::sendCommand(const Command &command)
{
    VAXON_TRACE_SCOPE();
    // The bootloader link takes the encoded request as it is; other links get a leading zero byte,
    // and channel_dataRead drops the first byte of each of their answers.
    if (m_serviceClass == vaxon::VaxonServiceClass::Bootloader) {
        try {
            m_channel->write(command.encodedRequest);
        } catch (const Error &error) {
            SPDLOG_CRITICAL("Failed to send message: {}", error);
            onError(error);
        } catch (const std::exception &e) {
            SPDLOG_CRITICAL("Message send failure: {}", e.what());
            onError(Error(VaxonError::ProtocolError, tr("Failed to send message: %1").arg(QString::fromUtf8(e.what())), {}));
        }
        return;
    }

    try {
        QByteArray frame;
        frame.reserve(command.encodedRequest.size() + 1);
        frame.append(char(0));
        frame.append(command.encodedRequest);
        m_channel->write(frame);
    } catch (const Error &error) {
        SPDLOG_CRITICAL("Message encryption failure: {}", error);
        onError(error);
    } catch (const std::exception &e) {
        SPDLOG_CRITICAL("Message encryption failure: {}", e.what());
        onError(Error(VaxonError::EncryptionError, tr("Failed to secure message: %1").arg(QString::fromUtf8(e.what())), {}));
    }
}

void Codec::onKeepAliveTick()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Keep alive tick!");
    // The package query's builder asks with procedure 0 (query package).
    const auto request = dravik::protocol::package_query::buildQueryPackageRequest(commonDataTypes_PackageId_PACKAGE_QUERY);
    // Queued like any command but tagged with the codec's own controller id, so its answer is
    // consumed here and never reaches the observer.
    execute(Command(Constants::ControllerIdInternal::Codec, 0, request, kMinimumTimeoutSeconds));
}

bool Codec::isLateAnswer(const QByteArray &payload)
{
    if (!m_timedOutCommand)
        return false;
    const Command timedOut = *m_timedOutCommand;
    // Only the first answer after a timeout is tested; after that, answers are paired with the
    // head as usual.
    m_timedOutCommand.reset();
    // The ring answers in order: once it answers the command in flight, the
    // timed-out one will not be answered any more. An answer is dropped only
    // when it cannot belong to the command in flight: the timed-out
    // command's package, which is not the package in flight. A
    // protected-operations acknowledgement (package 29) may answer any
    // command and is always kept.
    int package = -1;
    try {
        package = static_cast<int>(dravik::protocol::decodeResponse(toVector(payload), "Codec").packageId);
    } catch (const std::exception &) {
        // An answer whose package cannot be decoded is kept and treated as the head's answer.
        return false;
    }
    const int inFlight = m_commands.first().packageId;
    // For example, if the timed-out command was package 5 and package 7 is in flight, an answer of
    // package 5 is dropped, while one of package 7 or 29 is kept.
    if (package != timedOut.packageId || package == inFlight
        || package == commonDataTypes_PackageId_PROTECTED_OPERATIONS)
        return false;
    SPDLOG_WARN("Dropping a late answer to the timed-out {}", timedOut);
    return true;
}

void Codec::channel_dataRead(const QByteArray &data)
{
    VAXON_TRACE_SCOPE();
    if (m_commands.isEmpty()) {
        SPDLOG_WARN("Got a Response but no m_commands! Was the Codec closed?");
        // That was the answer a timed-out command still owed.
        m_timedOutCommand.reset();
        return;
    }

    // Bootloader answers go to the observer whole, with no late-answer check and no
    // acknowledgement.
    if (m_serviceClass == vaxon::VaxonServiceClass::Bootloader) {
        const Command head = m_commands.takeFirst();
        m_acknowledgedCommand.reset();
        const Response response(head, data, false, std::nullopt);
        if (auto *o = observer())
            o->codec_response(response);
        else
            onError(Error(VaxonError::GeneralError, QStringLiteral("Codec observer is gone"), {}));
        return;
    }

    // Drops the first byte, the counterpart of the zero byte that sendCommand puts before each
    // request.
    const QByteArray payload = data.mid(1);
    if (isLateAnswer(payload))
        return;

    bool acknowledgement = false;
    try {
        acknowledgement = dravik::protocol::protected_operations::isProtectedOperationsAck(toVector(payload));
    } catch (const Error &error) {
        SPDLOG_CRITICAL("Response decode exception: {}", error);
        onError(error);
        return;
    } catch (const std::exception &e) {
        SPDLOG_CRITICAL("Response decode exception: {}", e.what());
        onError(Error(VaxonError::ProtocolError,
                      tr("Caught exception during response decoding: %1").arg(QString::fromUtf8(e.what())), {}));
        return;
    }

    // The response carries the command acknowledged by the previous answer, if there was one; a
    // new acknowledgement is remembered for the next response only.
    const Response response(m_commands.first(), payload, acknowledgement, m_acknowledgedCommand);
    m_acknowledgedCommand.reset();
    if (acknowledgement)
        m_acknowledgedCommand = m_commands.first();
    m_commands.removeFirst();

    if (response.command.controller != Constants::ControllerIdInternal::Codec) {
        // While this is set, execute only queues, so commands the observer issues from its handler
        // are written afterwards by the code below, in order.
        m_inResponse = true;
        try {
            if (auto *o = observer())
                o->codec_response(response);
            else
                SPDLOG_CRITICAL("Codec observer is gone");
        } catch (const Error &error) {
            m_inResponse = false;
            SPDLOG_CRITICAL("Exception {} while response processing", error.toString());
            SPDLOG_CRITICAL("From: {}", error.trace());
            SPDLOG_CRITICAL("Command stacktrace:\n{}", response.command.trace);
            onError(error);
            return;
        } catch (const std::exception &e) {
            SPDLOG_CRITICAL("Exception {} while response processing", e.what());
            SPDLOG_CRITICAL("Command stacktrace:\n{}", response.command.trace);
            m_inResponse = false;
            onError(Error(VaxonError::GeneralError, QStringLiteral("Received exception"), QString::fromUtf8(e.what())));
            return;
        }
        m_inResponse = false;
    }

    // The next head is written only after the previous answer has been handled, which keeps a
    // single command in flight.
    if (!m_commands.isEmpty())
        sendCommand(m_commands.first());
    else if (m_keepAliveInterval > 0)
        m_keepAliveTimer.start(m_keepAliveInterval);
}

void Codec::onPeriodicCheckTick()
{
    VAXON_TRACE_SCOPE();
    const QDateTime current = now();
    // Every queued command is checked, not only the head; the first overdue one fails the whole
    // queue through onError.
    for (const Command &command : std::as_const(m_commands)) {
        if (command.deadline < current) {
            m_periodicCheckTimer.stop();
            SPDLOG_ERROR("Current command timed out");
            SPDLOG_ERROR("Pending commands are: {}", m_commands);
            const Command inFlight = m_commands.first();
            SPDLOG_ERROR("Command stacktrace:\n{}", inFlight.trace);
            // The command in flight was written; its answer may still arrive.
            // Remembered before the report, so that a close or reopen done by
            // the observer from inside it forgets this command with the link.
            m_timedOutCommand = inFlight;
            onError(Error(VaxonError::GeneralError, QStringLiteral("Command execution timeout"), {}));
            return;
        }
    }
}

void Codec::onError(const Error &error)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_ERROR("Codec error {}", error);
    // The queue is emptied before the observer hears of the error, so any commands it issues in
    // reaction start a fresh queue.
    cleanUp();
    if (auto *o = observer())
        o->codec_error(error);
    else
        SPDLOG_CRITICAL("Codec observer is gone");
}

void Codec::cleanUp()
{
    VAXON_TRACE_SCOPE();
    m_keepAliveTimer.stop();
    m_periodicCheckTimer.stop();
    m_commands.clear();
    // An acknowledgement kept from before must not route a later answer to
    // the package of a command that no longer exists.
    m_acknowledgedCommand.reset();
}

void Codec::channel_opened(const std::optional<Error> &error)
{
    VAXON_TRACE_SCOPE();
    if (error)
        SPDLOG_ERROR("Open error {}", *error);
    else
        SPDLOG_ERROR("Open error {}", "!NoError!");
    if (m_channel) {
        const vaxon::SemanticVersion firmware(m_channel->firmwareRevision());
        SPDLOG_INFO("Firmware version: {}", firmware);
    }
    if (auto *o = observer())
        o->codec_opened(error);
    else
        SPDLOG_CRITICAL("Codec observer is gone");
}

void Codec::channel_closed()
{
    VAXON_TRACE_SCOPE();
    // Our own close() has emptied the queue already; commands still queued
    // here lost their link and would otherwise vanish without a word.
    const bool commandLost = std::any_of(m_commands.cbegin(), m_commands.cend(), [](const Command &command) {
        // Keep-alive queries alone are not reported as lost.
        return command.controller != Constants::ControllerIdInternal::Codec;
    });
    if (commandLost) {
        SPDLOG_ERROR("Link closed with commands pending: {}", m_commands);
        onError(Error(VaxonError::BluetoothConnectionError, tr("Ring disconnected"), {}));
    }
    // Also reached with no error report when only keep-alive queries, or nothing, were queued.
    cleanUp();
    m_timedOutCommand.reset();
    if (auto *o = observer())
        o->codec_closed();
    else
        SPDLOG_CRITICAL("Codec observer is gone");
}

void Codec::channel_disconnected()
{
    VAXON_TRACE_SCOPE();
    // A disconnect empties the queue silently; the observer is told nothing here.
    cleanUp();
    m_timedOutCommand.reset();
}

void Codec::channel_error(const Error &error)
{
    VAXON_TRACE_SCOPE();
    onError(error);
}

void Codec::channel_softwareRevisionDiscovered(const QByteArray &value)
{
    // Revision and serial-number reports are dropped silently when there is no observer.
    if (auto *o = observer())
        o->codec_softwareRevisionDiscovered(value);
}

void Codec::channel_firmwareRevisionDiscovered(const QByteArray &value)
{
    if (auto *o = observer())
        o->codec_firmwareRevisionDiscovered(value);
}

void Codec::channel_serialNumberDiscovered(const QByteArray &value)
{
    if (auto *o = observer())
        o->codec_serialNumberDiscovered(value);
}

void Codec::channel_requestDevicePair(const vaxon::Address &address,
                                      std::function<void(const std::optional<Error> &)> done)
{
    VAXON_TRACE_SCOPE();
    if (auto *o = observer()) {
        SPDLOG_INFO("Forward pairing request");
        o->codec_requestDevicePair(address, std::move(done));
        return;
    }
    SPDLOG_ERROR("Codec observer is gone");
    // The refusal arrives on a later event-loop pass, so done is never called back from inside the
    // caller's own call.
    QTimer::singleShot(0, this, [done = std::move(done)] {
        done(Error(VaxonError::GeneralError, QStringLiteral("Codec observer is gone"), {}));
    });
}
