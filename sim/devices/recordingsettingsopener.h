#pragma once

// The desktop's Bluetooth settings in the simulated world: each request to
// open them is counted instead of starting a program. In the try-it mode the
// "Virtual devices" window's adapter switch plays what the user would do
// there. Installs itself for its lifetime.

#include <QObject>

namespace vaxon::sim {

class RecordingSettingsOpener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int openCount READ openCount NOTIFY opened)

public:
    explicit RecordingSettingsOpener(QObject *parent = nullptr);
    ~RecordingSettingsOpener() override;

    int openCount() const { return m_openCount; }
    // What the next requests report: a desktop without a settings program
    // answers false.
    void setAvailable(bool available) { m_available = available; }

signals:
    void opened();

private:
    int m_openCount = 0;
    bool m_available = true;
};

} // namespace vaxon::sim
