/*
 * Holds a tutorial's id, name and icon path; each setter stores the new text and emits its own
 * signal only when it differs, so equal assignments stay silent.
 */
#include "tutorialdata.h"

namespace vaxon {

TutorialData::TutorialData(QObject *parent) : QObject(parent) {}

void TutorialData::setGlobalId(const QString &globalId)
{
    if (m_globalId == globalId)
        return;
    m_globalId = globalId;
    emit globalIdChanged();
}

void TutorialData::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

void TutorialData::setIconPath(const QString &iconPath)
{
    if (m_iconPath == iconPath)
        return;
    m_iconPath = iconPath;
    emit iconPathChanged();
}

} // namespace vaxon
