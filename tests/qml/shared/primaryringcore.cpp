/*
 * Makes an engine's one set of core objects: the application object, a ring on idle links and the
 * brain over both, built in that order since each takes the one before.
 */
#include "primaryringcore.h"

#include <QQmlEngine>

PrimaryRingCore *PrimaryRingCore::ensure(QQmlEngine *engine)
{
    if (auto *existing = engine->findChild<QObject *>(QStringLiteral("primaryRingCore"), Qt::FindDirectChildrenOnly))
        return static_cast<PrimaryRingCore *>(existing);
    return new PrimaryRingCore(engine);
}

PrimaryRingCore::PrimaryRingCore(QObject *parent)
    : QObject(parent)
{
    // ensure() finds the existing core by this name among the engine's direct children.
    setObjectName(QStringLiteral("primaryRingCore"));
    m_app = std::make_unique<App>(m_screenSaver);
    m_ring = std::make_unique<vaxon::Ring>(*m_app, m_scanner, m_channel, 0);
    m_brain = std::make_unique<Brain>(m_status, *m_ring, *m_app, m_watchdog);
}
