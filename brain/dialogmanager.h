#pragma once

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;

// Keeps the one popup that is open in the user interface, so that a flow can
// close it, and opens help popups for pages that delete themselves once closed
// or once their page is gone. Popups report through dialogOpen/dialogClosed.
// QML sees the one process-wide instance both as the singleton DialogManager
// and as the context property "dialogManager".
class DialogManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *currentDialog READ currentDialog WRITE setCurrentDialog NOTIFY currentDialogChanged)
    Q_PROPERTY(QQuickItem *dialogOwner READ dialogOwner WRITE setDialogOwner BINDABLE bindableDialogOwner)
public:
    // The process-wide instance, made on first use; it has no parent and lives
    // until the process ends.
    static DialogManager *instance();
    // The QML singleton factory: the same instance, never owned by QML.
    static DialogManager *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QObject *currentDialog() const { return m_currentDialog; }
    void setCurrentDialog(QObject *dialog);

    QQuickItem *dialogOwner() const { return m_dialogOwner.value(); }
    void setDialogOwner(QQuickItem *owner) { m_dialogOwner = owner; }
    QBindable<QQuickItem *> bindableDialogOwner() { return &m_dialogOwner; }

public slots:
    void dialogOpen(QObject *dialog);
    void dialogClosed(QObject *dialog);
    // Asks the recorded popup to close; its own close report clears the record.
    void closeCurrentDialog();
    // Creates the component's popup in ownerPage's context under dialogOwner
    // and opens it on the next event-loop pass.
    void openSelfDestructingDialog(QQuickItem *ownerPage, QQmlComponent *component);

signals:
    void currentDialogChanged();

private slots:
    void _p_dialogDeleted(QObject *object);
    void _p_selfDestructingDialogClosed();

private:
    DialogManager();

    QObject *m_currentDialog = nullptr;
    Q_OBJECT_BINDABLE_PROPERTY(DialogManager, QQuickItem *, m_dialogOwner)
};
