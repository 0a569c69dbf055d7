#pragma once

#include "host/screensaver.h"

#include <QObject>

#include <memory>

class KeepAwake;

// The application's keep-awake lock: the first lock asks the host to stay
// awake (display included), the last unlock lets it sleep again.
class AppScreenSaver : public QObject, public ScreenSaver
{
    Q_OBJECT
public:
    // Keeps the host awake through its own keep-awake service.
    AppScreenSaver();
    explicit AppScreenSaver(std::unique_ptr<KeepAwake> keepAwake);
    ~AppScreenSaver() override;

protected:
    void onLastUnlock() override;
    void onFirstLock() override;

private:
    std::unique_ptr<KeepAwake> m_keepAwake;
};
