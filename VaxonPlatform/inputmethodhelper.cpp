/*
 * Creates the input-method singleton once, under the application object, and gives QML that same
 * instance with C++ ownership. scheduleUiScroll and timerEvent make a restartable one-shot delay
 * that ends in updateUiScroll, which each ImHelper attached object re-emits.
 */
#include "inputmethodhelper.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimerEvent>

InputMethodHelper::InputMethodHelper(QObject *parent)
    : QObject(parent)
{
}

InputMethodHelper *InputMethodHelper::instance()
{
    static QPointer<InputMethodHelper> helper;
    static bool created = false;
    // Before an application object exists nothing is made, and a later call can still create it;
    // after the application deletes the helper, it is never recreated.
    if (!created && QCoreApplication::instance()) {
        created = true;
        helper = new InputMethodHelper(QCoreApplication::instance());
    }
    return helper.data();
}

InputMethodHelper *InputMethodHelper::create(QQmlEngine *, QJSEngine *)
{
    InputMethodHelper *helper = instance();
    if (helper)
        QQmlEngine::setObjectOwnership(helper, QQmlEngine::CppOwnership);
    return helper;
}

void InputMethodHelper::scheduleUiScroll(int intervalMs)
{
    if (m_pendingTimer)
        killTimer(*m_pendingTimer);
    m_pendingTimer = startTimer(intervalMs);
}

void InputMethodHelper::timerEvent(QTimerEvent *event)
{
    if (m_pendingTimer && event->timerId() == *m_pendingTimer) {
        // Qt timers repeat, so the timer is killed here to make it fire once.
        killTimer(*m_pendingTimer);
        m_pendingTimer.reset();
        emit updateUiScroll();
        return;
    }
    QObject::timerEvent(event);
}

ImHelperAttachedType::ImHelperAttachedType(QObject *parent)
    : QObject(parent)
{
    if (InputMethodHelper *helper = InputMethodHelper::instance())
        connect(helper, &InputMethodHelper::updateUiScroll, this, &ImHelperAttachedType::updateUiScroll);
}

void ImHelperAttachedType::setApplyPlatformFixes(bool apply)
{
    if (apply == m_applyPlatformFixes)
        return;
    m_applyPlatformFixes = apply;
    emit applyPlatformFixesChanged();
}

ImHelperAttachedType *ImHelper::qmlAttachedProperties(QObject *object)
{
    return new ImHelperAttachedType(object);
}
