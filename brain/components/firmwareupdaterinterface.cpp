#include "firmwareupdaterinterface.h"

FirmwareUpdaterInterface::FirmwareUpdaterInterface(QObject *parent)
    : QObject(parent)
{
}

FirmwareUpdaterInterface::~FirmwareUpdaterInterface() = default;

void FirmwareUpdaterInterface::setUpdateProgress(qreal progress)
{
    if (qFuzzyCompare(1.0 + m_updateProgress, 1.0 + progress))
        return;
    m_updateProgress = progress;
    emit updateProgressChanged();
}
