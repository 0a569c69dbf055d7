#pragma once

// The user's answer to the Bluetooth access question, played by a test: access
// granted, refused, or not decided yet. Install it with
// platform::BluetoothPermission::install(&permission) and uninstall
// (install(nullptr)) before it is destroyed.

#include "bluetooth/platform/bluetoothpermission.h"

#include <QMutex>

namespace vaxon::sim {

class SimulatedBluetoothPermission : public platform::BluetoothPermission
{
public:
    enum class Access
    {
        Granted,
        Denied,
        NotDetermined
    };

    explicit SimulatedBluetoothPermission(Access access = Access::Granted);

    void setAccess(Access access);
    Access access() const;
    // What the user answers when asked while access is not determined.
    void setAnswerWhenAsked(bool grant);
    int requestCount() const;

    bool isAuthorized() const override;
    QFuture<bool> isAuthorizedAsync() const override;
    void request(std::function<void(bool granted)> callback) override;

private:
    mutable QMutex m_mutex;
    Access m_access;
    bool m_answerWhenAsked = true;
    int m_requestCount = 0;
};

} // namespace vaxon::sim
