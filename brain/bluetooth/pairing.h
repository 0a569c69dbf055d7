#pragma once

#include "bluetooth/platform/ospairing.h"

#include <QString>

#include <cstdint>
#include <functional>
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

// Removes any existing pairing, then pairs with a ceremony that offers only
// PIN entry; the PIN the ring shows is asked from the user on the GUI thread.
DevicePairingResultStatus pairBleMacWithUiAsync(std::uint64_t bluetoothAddress);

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
