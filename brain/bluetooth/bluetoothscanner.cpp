/*
 * Wraps a WinRT scanner that ensure() creates on first use, forwards discovery and unpairing calls
 * to it, and runs operating-system pairing one job at a time. Each pairing request joins a queue
 * guarded by m_pairingMutex. The head request's device is paired on a QtConcurrent worker, whose
 * result a QFutureWatcher brings back to the scanner's thread. A time-out abandons a job by
 * bumping m_pairingJob; the late result is then ignored, but no new job starts until it returns.
 * finishPairing answers every queued request for the paired device and then starts the next queued
 * one.
 */
#include "bluetooth/bluetoothscanner.h"

#include "logging.h"
#include "tracecontext.h"

#include "bluetooth/pairing.h"
#include "bluetooth/winrtbluetoothscanner.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

using vaxon::platform::DevicePairingResultStatus;

namespace {

Error pairingError(const char *text)
{
    return Error(VaxonError::PairingError, QCoreApplication::translate("QObject", text), QString());
}

} // namespace

BluetoothScanner::BluetoothScanner() : Scanner(nullptr)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::BluetoothScanner()");
    // Single-shot bound on one pairing job: startPairing starts it after launching the worker, and
    // a result that arrives in time stops it before it fires.
    m_pairingTimeout.setParent(this);
    m_pairingTimeout.setObjectName(QStringLiteral("PairingTimeoutTimer"));
    m_pairingTimeout.setSingleShot(true);
    m_pairingTimeout.setInterval(kPairingTimeoutMs);
    connect(&m_pairingTimeout, &QTimer::timeout, this, &BluetoothScanner::onPairingTimeout);
}

BluetoothScanner::~BluetoothScanner()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::~BluetoothScanner()");
    // Set first so that requests arriving from now on are rejected and finishPairing,
    // deliverPairingResult and startNextQueuedPairing stop handing out results or starting jobs.
    m_shuttingDown = true;
    SPDLOG_INFO("BluetoothScanner destructor: Set shutdown flag");
    // A running pairing job may wait for the user's PIN: nobody asks for it
    // any longer, and the job ends without one instead of waiting for the
    // GUI thread or asking later for a scanner that is gone.
    withdrawPinHandOff();
    shutdown();
    delete m_impl;
    m_impl = nullptr;
}

QFuture<bool> BluetoothScanner::isBluetoothAuthorizedAsync()
{
    // Always answers true without asking the system.
    return QtFuture::makeReadyFuture(true);
}

void BluetoothScanner::ensure()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::ensure()");
    if (!m_impl) {
        SPDLOG_INFO("Create WinRT scanner (Windows)");
        m_impl = new WinRtBluetoothScanner(this);
    }
    m_impl->ensure();
}

void BluetoothScanner::discover(std::optional<vaxon::Address> address)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::discover()");
    if (!m_impl) {
        SPDLOG_WARN("BluetoothScanner::discover() before ensure(), ignored");
        return;
    }
    m_impl->discover(address);
}

void BluetoothScanner::discoverCancel()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::discoverCancel()");
    if (!m_impl) {
        SPDLOG_WARN("BluetoothScanner::discoverCancel() before ensure(), ignored");
        return;
    }
    m_impl->discoverCancel();
}

void BluetoothScanner::removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::removeBluetoothPairing()");
    if (!m_impl) {
        // Unpairing needs no scanning: go straight to the operating system.
        Scanner::removeBluetoothPairing(address, std::move(done));
        return;
    }
    m_impl->removeBluetoothPairing(address, std::move(done));
}

void BluetoothScanner::requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::requestBluetoothPairing()");
    SPDLOG_INFO("Using WinRT pairing API for BLE device: {}", address);
    if (m_shuttingDown) {
        SPDLOG_WARN("BluetoothScanner shutting down, rejecting pairing request");
        if (done)
            done(pairingError("Pairing failed - system shutting down"));
        return;
    }
    {
        std::lock_guard lock(m_pairingMutex);
        // The id comes from a counter that only grows; the wait timer uses it to find this request
        // again, because the list may have changed by then.
        PendingPairing pending{address, std::move(done), ++m_lastRequestId};
        // A request for the device being paired shares that pairing's
        // time-out; any other waits for its turn under a time-out of its own.
        const bool joinsRunningPairing = m_pairingInProgress && address == m_pairingAddress;
        // Example: while device A pairs, a second request for A needs no timer, but a request for
        // B gets one. After a time-out, even a request for A waits on its own timer, since no
        // running pairing covers it.
        if (m_abandonedJobRunning || (m_pairingInProgress && !joinsRunningPairing))
            pending.waitTimer = makeWaitTimer(pending.id);
        m_pendingPairings.append(std::move(pending));
        if (m_pairingInProgress) {
            SPDLOG_INFO("WinRT pairing already running \u2013 queued additional callback");
            return;
        }
        if (m_abandonedJobRunning) {
            SPDLOG_INFO("WinRT pairing: waiting for the timed-out pairing to return");
            return;
        }
        // The slot is claimed under the lock, so a request arriving on another thread queues
        // instead of starting a second job; the job itself starts outside the lock.
        m_pairingInProgress = true;
    }
    startPairing(address);
}

QTimer *BluetoothScanner::makeWaitTimer(quint64 request)
{
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("PairingWaitTimer"));
    timer->setSingleShot(true);
    timer->setInterval(kPairingWaitTimeoutMs);
    // The id, not an iterator, is captured: the list may change before the timer fires.
    connect(timer, &QTimer::timeout, this, [this, request] { onWaitTimeout(request); });
    timer->start();
    return timer;
}

void BluetoothScanner::onWaitTimeout(quint64 request)
{
    PairingDone done;
    {
        std::lock_guard lock(m_pairingMutex);
        const auto it = std::find_if(m_pendingPairings.begin(), m_pendingPairings.end(),
                                     [request](const PendingPairing &pending) { return pending.id == request; });
        // Not found means the request was already answered or handed to a pairing, so there is
        // nothing to give up.
        if (it == m_pendingPairings.end())
            return;
        if (it->waitTimer)
            it->waitTimer->deleteLater();
        done = std::move(it->done);
        m_pendingPairings.erase(it);
    }
    SPDLOG_ERROR("WinRT pairing: Gave up a request that waited {} ms for an earlier pairing to end",
                 kPairingWaitTimeoutMs);
    // The callback runs after the lock is released, through the same exception-guarded delivery
    // that finishPairing uses.
    deliverPairingResult({std::move(done)}, pairingError("Pairing failed - an earlier pairing has not finished"));
}

void BluetoothScanner::startPairing(const QBluetoothAddress &address)
{
    {
        // The requests for this device stop waiting: the pairing's own
        // time-out covers them now.
        std::lock_guard lock(m_pairingMutex);
        for (PendingPairing &pending : m_pendingPairings) {
            if (pending.address == address && pending.waitTimer) {
                pending.waitTimer->stop();
                pending.waitTimer->deleteLater();
                pending.waitTimer = nullptr;
            }
        }
    }
    m_pairingAddress = address;
    // The job number is captured by the completion handler; onPairingTimeout bumps the counter, so
    // the result of an abandoned job no longer matches.
    const quint64 job = ++m_pairingJob;
    const quint64 mac = address.toUInt64();
    SPDLOG_INFO("WinRT pairing: Starting pairing process for {}", address);
    SPDLOG_INFO("WinRT pairing: Converted MAC address to 0x{:012X}", mac);

    auto *watcher = new QFutureWatcher<DevicePairingResultStatus>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
        watcher->deleteLater();
        // A stale result answers no one, because the time-out already failed its requests. It only
        // frees the queue, which may now start the next waiting pairing.
        if (job != m_pairingJob) {
            SPDLOG_WARN("WinRT pairing: Ignoring late result of a pairing that already timed out");
            {
                std::lock_guard lock(m_pairingMutex);
                m_abandonedJobRunning = false;
            }
            startNextQueuedPairing();
            return;
        }
        m_pairingTimeout.stop();
        std::optional<Error> result;
        try {
            // result() can rethrow an exception thrown on the worker; the catch clauses below turn
            // that into an internal pairing error.
            const DevicePairingResultStatus status = watcher->result();
            SPDLOG_INFO("WinRT pairing callback: Processing result with status {}", static_cast<int>(status));
            // Both Paired and AlreadyPaired count as success and leave result empty; every other
            // status is an error.
            if (status == DevicePairingResultStatus::Paired || status == DevicePairingResultStatus::AlreadyPaired) {
                SPDLOG_INFO("WinRT pairing callback: OS reports device is paired.");
            } else {
                SPDLOG_ERROR("WinRT pairing failed with status {}", static_cast<int>(status));
                result = pairingError("Could not pair with ring");
            }
        } catch (const std::exception &error) {
            SPDLOG_ERROR("WinRT pairing callback exception: {}", error.what());
            result = pairingError("Pairing failed due to internal error");
        } catch (...) {
            SPDLOG_ERROR("WinRT pairing callback unknown exception");
            result = pairingError("Pairing failed due to internal error");
        }
        finishPairing(result);
    });
    // The job's PIN hand-off stays with the scanner, which withdraws it when
    // it stops waiting for the job.
    auto handOff = std::make_shared<winrt_ble::PinHandOff>();
    // The worker and the scanner share the hand-off. The scanner keeps its reference so that
    // withdrawPinHandOff can cut the job off from the PIN prompt.
    m_pinHandOff = handOff;
    watcher->setFuture(QtConcurrent::run([mac, handOff] { return winrt_ble::pairBleMacWithUiAsync(mac, handOff); }));
    m_pairingTimeout.start();
}

void BluetoothScanner::onPairingTimeout()
{
    SPDLOG_ERROR("WinRT pairing: No result for {} within {} ms", m_pairingAddress, m_pairingTimeout.interval());
    ++m_pairingJob; // the result of the abandoned job is ignored when it comes
    // Its PIN prompt, if still open or not yet shown, no longer leads anywhere.
    withdrawPinHandOff();
    {
        std::lock_guard lock(m_pairingMutex);
        // While this flag is set, startNextQueuedPairing starts nothing, and new requests wait
        // under their own timers until the watcher of the abandoned job clears it.
        m_abandonedJobRunning = true;
    }
    finishPairing(pairingError("Could not pair with ring"));
}

void BluetoothScanner::withdrawPinHandOff()
{
    if (!m_pinHandOff)
        return;
    m_pinHandOff->withdraw();
    // Resetting makes a second call, such as the destructor's after a time-out, return early at
    // the check above.
    m_pinHandOff.reset();
    winrt_ble::withdrawPinPrompt(m_pairingAddress.toUInt64());
}

void BluetoothScanner::finishPairing(const std::optional<Error> &result)
{
    QList<PairingDone> callbacks;
    // During shutdown no request is answered and the queue is left as it is.
    if (m_shuttingDown) {
        SPDLOG_WARN("BluetoothScanner shutting down, skipping callback invocation");
    } else {
        // The result belongs to the requests for the device that was paired;
        // requests for other devices keep waiting for their own pairing.
        std::lock_guard lock(m_pairingMutex);
        for (auto it = m_pendingPairings.begin(); it != m_pendingPairings.end();) {
            // Example: with a queue of A, B, A and A just paired, both A requests get the result,
            // while B stays queued and becomes the head for the next pairing.
            if (it->address == m_pairingAddress) {
                if (it->waitTimer)
                    it->waitTimer->deleteLater();
                callbacks.append(std::move(it->done));
                it = m_pendingPairings.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Delivered without the lock held: a completion may start a new pairing.
    deliverPairingResult(callbacks, result);
    {
        std::lock_guard lock(m_pairingMutex);
        // Cleared only after delivery: a completion that asks for another pairing while being
        // called finds a pairing in progress and queues. The call below then starts it.
        m_pairingInProgress = false;
    }
    SPDLOG_INFO("WinRT pairing callback: Completed, allowing future pairing attempts");
    startNextQueuedPairing();
}

void BluetoothScanner::deliverPairingResult(QList<PairingDone> callbacks, const std::optional<Error> &result)
{
    // next counts the callbacks already taken. Example: with three callbacks where the second
    // throws, next is 2 at the catch. The first keeps its answer, the second gets nothing more,
    // and the third gets the internal error below.
    qsizetype next = 0;
    try {
        while (next < callbacks.size()) {
            PairingDone done = std::move(callbacks[next++]);
            if (done)
                done(result);
        }
        return;
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRT pairing callback exception: {}", error.what());
    } catch (...) {
        SPDLOG_ERROR("WinRT pairing callback unknown exception");
    }
    if (m_shuttingDown) {
        SPDLOG_WARN("BluetoothScanner shutting down, skipping exception callback");
        return;
    }
    // Only the completions that have not run yet hear of the failure; the
    // ones already called keep the answer they were given.
    const Error internal = pairingError("Pairing failed due to internal error");
    for (; next < callbacks.size(); ++next) {
        try {
            if (callbacks[next])
                callbacks[next](internal);
        } catch (const std::exception &error) {
            SPDLOG_ERROR("WinRT pairing callback exception: {}", error.what());
        } catch (...) {
            SPDLOG_ERROR("WinRT pairing callback unknown exception");
        }
    }
}

void BluetoothScanner::startNextQueuedPairing()
{
    if (m_shuttingDown)
        return;
    QBluetoothAddress next;
    {
        std::lock_guard lock(m_pairingMutex);
        // Nothing starts while a job runs, while an abandoned job has not returned, or when the
        // queue is empty.
        if (m_pairingInProgress || m_abandonedJobRunning || m_pendingPairings.isEmpty())
            return;
        m_pairingInProgress = true;
        // The head's device is paired next. All queued requests for that device are answered
        // together when it finishes.
        next = m_pendingPairings.first().address;
    }
    startPairing(next);
}

void BluetoothScanner::shutdown()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BluetoothScanner::shutdown()");
    if (!m_impl)
        return;
    // After cancelling, events are pumped twice around a short sleep, so that queued events from
    // the cancel can run before the destructor deletes m_impl.
    m_impl->discoverCancel();
    QCoreApplication::processEvents();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    SPDLOG_INFO("BluetoothScanner shutdown complete");
}
