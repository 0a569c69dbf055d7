/*
 * Records the one popup that is open and opens help popups that delete themselves. Popups report
 * through dialogOpen and dialogClosed, which both go through setCurrentDialog; a destroyed
 * connection also clears the record when a popup is deleted without reporting its close.
 * openSelfDestructingDialog builds a popup in the page's context and parents it under dialogOwner.
 * It then opens the popup on the next pass, and deletes it either after it closes or as soon as
 * its page is destroyed.
 */
#include "dialogmanager.h"

#include "logging.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

DialogManager::DialogManager()
{
    setObjectName(QStringLiteral("Dialog Manager"));
}

DialogManager *DialogManager::instance()
{
    static DialogManager manager;
    return &manager;
}

DialogManager *DialogManager::create(QQmlEngine *, QJSEngine *)
{
    DialogManager *manager = instance();
    QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
    return manager;
}

void DialogManager::setCurrentDialog(QObject *dialog)
{
    // Returning here avoids a second destroyed connection to the same dialog and a change signal
    // when nothing changed.
    if (dialog == m_currentDialog)
        return;
    // Each recorded dialog keeps at most one destroyed connection, so a dialog that is no longer
    // recorded stops reaching _p_dialogDeleted.
    if (m_currentDialog)
        disconnect(m_currentDialog, &QObject::destroyed, this, &DialogManager::_p_dialogDeleted);
    m_currentDialog = dialog;
    if (dialog)
        connect(dialog, &QObject::destroyed, this, &DialogManager::_p_dialogDeleted);
    emit currentDialogChanged();
}

void DialogManager::dialogOpen(QObject *dialog)
{
    SPDLOG_INFO("Dialog {} open", vaxon::qptr(dialog));
    setCurrentDialog(dialog);
}

void DialogManager::dialogClosed(QObject *dialog)
{
    // A close report from any dialog other than the recorded one leaves the record as it is.
    if (dialog != m_currentDialog)
        return;
    SPDLOG_INFO("Dialog {} closed", vaxon::qptr(dialog));
    setCurrentDialog(nullptr);
}

void DialogManager::_p_dialogDeleted(QObject *object)
{
    if (object != m_currentDialog)
        return;
    SPDLOG_INFO("Dialog deleted");
    // The field is cleared directly: the object is being destroyed, and Qt drops its connections
    // with it.
    m_currentDialog = nullptr;
    emit currentDialogChanged();
}

void DialogManager::closeCurrentDialog()
{
    if (!m_currentDialog)
        return;
    SPDLOG_INFO("Close dialog {}", vaxon::qptr(m_currentDialog));
    // The call runs before this returns, but the record clears only when the popup reports its own
    // close.
    QMetaObject::invokeMethod(m_currentDialog, "close", Qt::DirectConnection);
}

void DialogManager::openSelfDestructingDialog(QQuickItem *ownerPage, QQmlComponent *component)
{
    QQuickItem *owner = m_dialogOwner.value();
    if (!owner) {
        SPDLOG_ERROR("There's no parent anymore");
        return;
    }
    QQmlContext *context = ownerPage ? qmlContext(ownerPage) : nullptr;
    // Only beginCreate runs here, so the parent is set before completion and the popup's bindings
    // see its owner.
    QObject *popup = component && context ? component->beginCreate(context) : nullptr;
    if (!popup) {
        SPDLOG_ERROR("Could not create component");
        return;
    }
    popup->setParent(owner);
    popup->setProperty("parent", QVariant::fromValue(owner));
    component->completeCreate();

    // The connection is made by signal name because the closed signal belongs to the QML popup
    // type, not to QObject.
    connect(popup, SIGNAL(closed()), this, SLOT(_p_selfDestructingDialogClosed()));
    // The guard turns null when the popup is deleted first, for example after it closed and was
    // deleted later.
    const QPointer<QObject> guardedPopup(popup);
    connect(ownerPage, &QObject::destroyed, this, [guardedPopup] {
        if (!guardedPopup)
            return;
        SPDLOG_INFO("Owner page destroyed. Close the dialog {}", vaxon::qptr(guardedPopup.data()));
        // The popup was created in the page's context, which is already gone
        // here, and a popup builds its closing transition in that context: a
        // close (queued or not) crashed, and so would a queued open still
        // pending. The popup goes at once instead; its record clears with it.
        delete guardedPopup.data();
    });
    QMetaObject::invokeMethod(popup, "open", Qt::QueuedConnection);
}

void DialogManager::_p_selfDestructingDialogClosed()
{
    // The popup is still emitting closed, so it is deleted on the next event-loop pass rather than
    // at once.
    QObject *popup = sender();
    if (!popup)
        return;
    SPDLOG_INFO("Popup {} closed. Delete later", vaxon::qptr(popup));
    popup->deleteLater();
}
