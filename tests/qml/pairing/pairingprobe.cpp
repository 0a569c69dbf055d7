/*
 * Builds a ring pairing controller over the probe's own status, ring, app and brain members and
 * lends it to the QML pages. For its whole life it also adds a log sink to spdlog's default
 * logger, so tests can count log lines. Its setters write straight into the controller's bindable
 * properties, which lets a test force states without driving a ring.
 */
#include "pairingprobe.h"

#include "qmltestsetup.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

// The controller gets references to members built in the initializer list; members are built in
// declaration order, so these four must come before m_controller in the class.
PairingProbe::PairingProbe(QObject *parent)
    : QObject(parent)
    , m_controller(std::make_shared<RingPairController>(m_status, m_ring, m_app, m_brain))
{
    // The sink stays attached until the destructor removes it, so it catches lines from any code
    // that logs to the default logger.
    spdlog::default_logger()->sinks().push_back(m_log);
}

PairingProbe::~PairingProbe()
{
    auto &sinks = spdlog::default_logger()->sinks();
    // Erase-remove drops every copy of this sink and leaves other sinks in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_log), sinks.end());
}

// Counts lines, not occurrences: a line that contains the fragment twice still adds one.
int PairingProbe::logLinesWith(const QString &fragment)
{
    const std::string wanted = fragment.toStdString();
    int count = 0;
    for (const std::string &text : m_log->texts())
        count += text.find(wanted) != std::string::npos ? 1 : 0;
    return count;
}

void PairingProbe::setPacketInProgress(bool inProgress)
{
    m_controller->bindablePacketInProgress().setValue(inProgress);
}

void PairingProbe::setBeginSetupAlreadyClicked(bool clicked)
{
    m_controller->bindableBeginSetupAlreadyClicked().setValue(clicked);
}

void PairingProbe::setUpdaterHint(const QString &hint)
{
    m_controller->otaUpdater()->bindableUserHint().setValue(hint);
}

namespace {

void providePairingController(QQmlEngine *engine)
{
    // Only the pairing area's engines get a controller: it registers itself
    // process-wide and owns a ring of its own.
    const QStringList arguments = QCoreApplication::arguments();
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &argument) { return argument.endsWith(QLatin1String("/pairing")); }))
        return;
    auto *context = engine->rootContext();
    // Returns early if this engine already has a probe, so a second call does not build a second
    // controller.
    if (context->contextProperty(QStringLiteral("pairingProbe")).isValid())
        return;
    auto *probe = new PairingProbe(engine);
    context->setContextProperty(QStringLiteral("pairingProbe"), probe);
    context->setContextProperty(QStringLiteral("ringPairController"), probe->controller());
}

} // namespace

VAXON_QML_TEST_SETUP(providePairingController);
