#pragma once

#include "bluetooth/platform/ospairing.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Operating-system pairing of a Low Energy device. Both functions block the
// calling worker thread until the system has answered every step; run them on
// a thread pool, never on the GUI thread. Neither throws: every failure comes
// back as Failed.
namespace winrt_ble {

using vaxon::platform::DevicePairingResultStatus;

// Default ceremony of the system for a device id.
DevicePairingResultStatus pairBleDeviceAsync(const std::wstring &deviceId);

class PinAnswer;

// The PIN hand-off of one pairing, shared by the flow that started the
// pairing and the pairing thread. The flow withdraws it (on the GUI thread)
// once it no longer waits for the pairing (a time-out, its own end): a PIN
// not yet asked for is never asked, and a pairing thread that waits for the
// user's answer goes on at once without a PIN, instead of waiting for a GUI
// thread that may never ask or asking on behalf of a flow that is gone.
class PinHandOff
{
public:
    void withdraw();

    // For the pairing thread: the answer it is about to wait for, or false
    // when the hand-off was withdrawn already.
    bool attach(std::shared_ptr<PinAnswer> answer);

private:
    std::mutex m_mutex;
    bool m_withdrawn = false;
    std::shared_ptr<PinAnswer> m_answer; // the one waited for now
};

// Removes any existing pairing, then pairs with a ceremony that offers only
// PIN entry; the PIN the ring shows is asked from the user on the GUI thread,
// through `handOff` when one is given.
DevicePairingResultStatus pairBleMacWithUiAsync(std::uint64_t bluetoothAddress,
                                                std::shared_ptr<PinHandOff> handOff = {});

// Closes the PIN prompt that is open for the device at this address, as if
// the user had cancelled it: the flow that needed the PIN has ended. Runs on
// the GUI thread; without such a prompt it does nothing.
void withdrawPinPrompt(std::uint64_t bluetoothAddress);

// Asks the user for the PIN; runs on the GUI thread. Empty: no PIN.
using PinPrompt = std::function<std::optional<QString>()>;
// Replaces the PIN dialog (tests answer without a modal dialog); an empty
// function restores the dialog.
void setPinPrompt(PinPrompt prompt);

} // namespace winrt_ble
