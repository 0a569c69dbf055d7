#pragma once

#include "propertymonitor.h"

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

// The input-method state that text-heavy pages adapt to. On the desktop
// nothing computes the keyboard values: they keep their initial values, and
// the main window binds devicePixelRatio and screenHeight.
class InputMethodHelper : public QObject, public PropertyMonitor
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QRectF virtualKeyboardRect READ virtualKeyboardRect BINDABLE bindableVirtualKeyboardRect)
    Q_PROPERTY(qreal applicationBottomMargin READ applicationBottomMargin BINDABLE bindableApplicationBottomMargin)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio BINDABLE
                   bindableDevicePixelRatio)
    Q_PROPERTY(bool keyboardVisible READ keyboardVisible BINDABLE bindableKeyboardVisible)
    Q_PROPERTY(bool shouldHideFooter READ shouldHideFooter BINDABLE bindableShouldHideFooter)
    Q_PROPERTY(bool shouldHideHeader READ shouldHideHeader BINDABLE bindableShouldHideHeader)
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight BINDABLE bindableScreenHeight)
public:
    // The process-wide helper, a child of the application object; null once
    // the application object has destroyed it.
    static InputMethodHelper *instance();
    static InputMethodHelper *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QRectF virtualKeyboardRect() const { return m_virtualKeyboardRect.value(); }
    QBindable<QRectF> bindableVirtualKeyboardRect() { return &m_virtualKeyboardRect; }
    qreal applicationBottomMargin() const { return m_applicationBottomMargin.value(); }
    QBindable<qreal> bindableApplicationBottomMargin() { return &m_applicationBottomMargin; }
    qreal devicePixelRatio() const { return m_devicePixelRatio.value(); }
    void setDevicePixelRatio(qreal ratio) { m_devicePixelRatio.setValue(ratio); }
    QBindable<qreal> bindableDevicePixelRatio() { return &m_devicePixelRatio; }
    bool keyboardVisible() const { return m_keyboardVisible.value(); }
    QBindable<bool> bindableKeyboardVisible() { return &m_keyboardVisible; }
    bool shouldHideFooter() const { return m_shouldHideFooter.value(); }
    QBindable<bool> bindableShouldHideFooter() { return &m_shouldHideFooter; }
    bool shouldHideHeader() const { return m_shouldHideHeader.value(); }
    QBindable<bool> bindableShouldHideHeader() { return &m_shouldHideHeader; }
    qreal screenHeight() const { return m_screenHeight.value(); }
    void setScreenHeight(qreal height) { m_screenHeight.setValue(height); }
    QBindable<qreal> bindableScreenHeight() { return &m_screenHeight; }

    // A platform with a software keyboard schedules one updateUiScroll()
    // after the interval (a pending one is replaced).
    void scheduleUiScroll(int intervalMs);

signals:
    void updateUiScroll();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    explicit InputMethodHelper(QObject *parent);

    QProperty<QRectF> m_virtualKeyboardRect;
    QProperty<qreal> m_applicationBottomMargin{0};
    QProperty<qreal> m_devicePixelRatio{1.0};
    QProperty<bool> m_keyboardVisible{false};
    QProperty<bool> m_shouldHideFooter{false};
    QProperty<bool> m_shouldHideHeader{false};
    QProperty<qreal> m_screenHeight{0};
    std::optional<int> m_pendingTimer;
};

// What the attached ImHelper gives an item: the platform-fix switch of text
// fields and the repeated updateUiScroll() of the singleton.
class ImHelperAttachedType : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool applyPlatformFixes READ applyPlatformFixes WRITE setApplyPlatformFixes NOTIFY
                   applyPlatformFixesChanged)
public:
    explicit ImHelperAttachedType(QObject *parent);

    bool applyPlatformFixes() const { return m_applyPlatformFixes; }
    void setApplyPlatformFixes(bool apply);

signals:
    void updateUiScroll();
    void applyPlatformFixesChanged();

private:
    bool m_applyPlatformFixes = false;
};

// Owns the attached type: ImHelper.applyPlatformFixes, ImHelper.onUpdateUiScroll.
class ImHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ImHelper is an attached type")
    QML_ATTACHED(ImHelperAttachedType)
public:
    using QObject::QObject;
    static ImHelperAttachedType *qmlAttachedProperties(QObject *object);
};
