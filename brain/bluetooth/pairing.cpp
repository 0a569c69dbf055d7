#include "bluetooth/pairing.h"

#include "advertisement.h"
#include "logging.h"
#include "tracecontext.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/platformerror.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <future>
#include <memory>
#include <mutex>

namespace winrt_ble {

using namespace vaxon::platform;

// The PIN handed from the GUI thread to the waiting system thread. The first
// answer counts: the user's, or "no PIN" when the hand-off is withdrawn. A
// call that is dropped without running (the event loop went away) answers
// "no PIN", so the waiting thread never hangs.
class PinAnswer
{
public:
    std::future<std::optional<QString>> future() { return m_promise.get_future(); }

    // False when an answer was given already.
    bool give(std::optional<QString> pin)
    {
        std::lock_guard lock(m_mutex);
        if (m_answered)
            return false;
        m_promise.set_value(std::move(pin));
        m_answered = true;
        return true;
    }
    bool isAnswered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }
    ~PinAnswer() { give(std::nullopt); }

private:
    std::mutex m_mutex;
    std::promise<std::optional<QString>> m_promise;
    bool m_answered = false;
};

void PinHandOff::withdraw()
{
    std::shared_ptr<PinAnswer> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_withdrawn = true;
        waiting = std::move(m_answer);
    }
    if (waiting && waiting->give(std::nullopt))
        SPDLOG_INFO("WinRT BLE UI pairing: PIN hand-off withdrawn, the pairing goes on without a PIN");
}

bool PinHandOff::attach(std::shared_ptr<PinAnswer> answer)
{
    std::lock_guard lock(m_mutex);
    if (m_withdrawn)
        return false;
    m_answer = std::move(answer);
    return true;
}

namespace {

std::mutex promptMutex;
std::mutex answerHandOff;
PinPrompt customPrompt;

// The prompts on screen (one per device at most, nested when several devices
// ask at once) and the addresses they ask for; touched on the GUI thread only.
// A flow that ends while its prompt is open withdraws it.
struct OpenPrompt
{
    QPointer<QInputDialog> dialog;
    quint64 address = 0;
};
QList<OpenPrompt> openPrompts;

// The stick's PIN is asked as the stick's, every other device's as the ring's.
QString pinLabel(const QString &deviceName)
{
    return isOrvaletDeviceName(deviceName)
        ? QCoreApplication::translate("QObject", "Please enter the 6-digit PIN displayed on your Orvalet")
        : QCoreApplication::translate("QObject", "Please enter the 6-digit PIN displayed on your Ring");
}

std::optional<QString> showPinDialog(quint64 address, const QString &deviceName)
{
    // The dialog that QInputDialog::getText would make, kept reachable so
    // that it can be withdrawn; a guarded pointer, as the dialog may be gone
    // when its event loop returns.
    QPointer<QInputDialog> dialog = new QInputDialog;
    dialog->setWindowTitle(QCoreApplication::translate("QObject", "Enter PIN"));
    dialog->setLabelText(pinLabel(deviceName));
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(QString());
    openPrompts.append({dialog, address});
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    openPrompts.removeIf([&dialog](const OpenPrompt &open) { return !open.dialog || open.dialog == dialog; });
    const QString pin = dialog ? dialog->textValue() : QString();
    delete dialog;
    if (!confirmed || pin.isEmpty())
        return std::nullopt;
    return pin;
}


// Runs the prompt on the GUI thread and waits for its answer. The caller is a
// system thread, never the GUI thread itself. The answer travels through a
// std::promise, a hand-over that ThreadSanitizer can follow.
std::optional<QString> askForPinOnGuiThread(quint64 address, const QString &deviceName,
                                            const std::shared_ptr<PinHandOff> &handOff)
{
    PinPrompt prompt;
    {
        std::lock_guard lock(promptMutex);
        prompt = customPrompt;
    }
    std::shared_ptr<PinAnswer> answer;
    std::future<std::optional<QString>> future;
    {
        // Qt's posted event carries the answer object to the GUI thread in a
        // way ThreadSanitizer cannot see; this lock orders its creation here
        // before its use there.
        std::lock_guard lock(answerHandOff);
        answer = std::make_shared<PinAnswer>();
        future = answer->future();
        if (handOff && !handOff->attach(answer)) {
            SPDLOG_INFO("WinRT BLE UI pairing: PIN hand-off withdrawn before the PIN was asked");
            return std::nullopt;
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, prompt, address, deviceName] {
            { std::lock_guard lock(answerHandOff); }
            // Withdrawn meanwhile: nobody waits for this PIN any longer.
            if (answer->isAnswered())
                return;
            answer->give(prompt ? prompt() : showPinDialog(address, deviceName));
        }, Qt::QueuedConnection);
    }
    answer.reset();
    std::optional<QString> pin = future.get();
    if (pin && pin->isEmpty())
        pin.reset();
    return pin;
}

const char *kindName(DevicePairingKinds kind)
{
    switch (kind) {
    case DevicePairingKinds::ProvidePin: return "ProvidePin";
    case DevicePairingKinds::ConfirmOnly: return "ConfirmOnly";
    case DevicePairingKinds::ConfirmPinMatch: return "ConfirmPinMatch";
    case DevicePairingKinds::DisplayPin: return "DisplayPin";
    default: return "Other";
    }
}

void onPairingRequested(PairingRequest &request, quint64 address, const QString &deviceName,
                        const std::shared_ptr<PinHandOff> &handOff)
{
    const DevicePairingKinds kind = request.pairingKind();
    SPDLOG_INFO("WinRT BLE UI pairing: PairingRequested callback - Kind: {} ({})", static_cast<unsigned>(kind),
                 kindName(kind));
    if (kind == DevicePairingKinds::ProvidePin) {
        SPDLOG_INFO("WinRT BLE UI pairing: ProvidePin requested - prompting user");
        if (const auto pin = askForPinOnGuiThread(address, deviceName, handOff)) {
            SPDLOG_INFO("WinRT BLE UI pairing: User provided PIN, accepting");
            request.acceptWithPin(*pin);
        } else {
            SPDLOG_WARN("WinRT BLE UI pairing: User canceled PIN entry");
        }
        return;
    }
    SPDLOG_INFO("WinRT BLE UI pairing: Kind {} - accepting without extra input", static_cast<unsigned>(kind));
    request.accept();
}

} // namespace

void withdrawPinPrompt(std::uint64_t bluetoothAddress)
{
    for (const OpenPrompt &open : std::as_const(openPrompts)) {
        if (open.dialog && open.address == bluetoothAddress) {
            SPDLOG_INFO("WinRT BLE UI pairing: PIN prompt withdrawn, nobody waits for it any longer");
            open.dialog->reject();
        }
    }
}

void setPinPrompt(PinPrompt prompt)
{
    std::lock_guard lock(promptMutex);
    customPrompt = std::move(prompt);
}

DevicePairingResultStatus pairBleDeviceAsync(const std::wstring &deviceId)
{
    const QString id = QString::fromStdWString(deviceId);
    try {
        SPDLOG_INFO("WinRT BLE pairing: Starting pairing for device ID: {}", id);
        OsPairing &pairing = BluetoothPlatform::instance().osPairing();
        const auto info = pairing.deviceFromId(id);
        if (!info) {
            SPDLOG_ERROR("WinRT BLE pairing: Failed to create device info from ID");
            return DevicePairingResultStatus::Failed;
        }
        SPDLOG_INFO("WinRT BLE pairing: Device info created successfully");
        SPDLOG_INFO("WinRT BLE pairing: Starting default pairing");
        const auto status = pairing.pair(info->id, DevicePairingProtectionLevel::EncryptionAndAuthentication);
        SPDLOG_INFO("WinRT BLE pairing: Pairing completed with status: {}", static_cast<int>(status));
        return status;
    } catch (const PlatformError &error) {
        SPDLOG_ERROR("WinRT BLE pairing: Exception occurred: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRT BLE pairing: Standard exception: {}", error.what());
    } catch (...) {
        SPDLOG_ERROR("WinRT BLE pairing: Unknown exception occurred");
    }
    return DevicePairingResultStatus::Failed;
}

DevicePairingResultStatus pairBleMacWithUiAsync(std::uint64_t bluetoothAddress, std::shared_ptr<PinHandOff> handOff)
{
    try {
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Starting pairing for MAC: {:012X}", bluetoothAddress);
        OsPairing &pairing = BluetoothPlatform::instance().osPairing();
        const auto info = pairing.deviceFromBluetoothAddress(bluetoothAddress);
        if (!info) {
            SPDLOG_ERROR("WinRT BLE UI pairing (MAC): Failed to get BLE device from address");
            return DevicePairingResultStatus::Failed;
        }
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Device found - Name: {}, ID: {}", info->name, info->id);
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Current pairing status - IsPaired: {}, CanPair: {}",
                     info->isPaired, info->canPair);
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Unpairing device to ensure clean state before pairing.");
        const auto unpaired = pairing.unpair(info->id);
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Unpair result: {}", static_cast<int>(unpaired));
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Attempting custom pairing with ProvidePin handler");
        const auto status = pairing.pairCustom(info->id, DevicePairingKinds::ProvidePin,
                                               DevicePairingProtectionLevel::EncryptionAndAuthentication,
                                               [bluetoothAddress, name = info->name, handOff](PairingRequest &request) {
                                                   onPairingRequested(request, bluetoothAddress, name, handOff);
                                               });
        SPDLOG_INFO("WinRT BLE UI pairing (MAC): Custom pairing completed with status: {}", static_cast<int>(status));
        return status;
    } catch (const PlatformError &error) {
        SPDLOG_ERROR("WinRT BLE UI pairing (MAC) exception: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRT BLE UI pairing (MAC) std exception: {}", error.what());
    } catch (...) {
        SPDLOG_ERROR("WinRT BLE UI pairing (MAC): Unknown exception");
    }
    return DevicePairingResultStatus::Failed;
}

} // namespace winrt_ble
