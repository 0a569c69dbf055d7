/*
 * Hooks a callback to a named Qt property through its bindable, or else through its notify signal.
 * Each notifier or receiver is kept in m_notifiers, so the watch ends when the monitor is
 * destroyed.
 */
#include "propertymonitor.h"

void PropertyMonitor::attach(QObject *object, const QByteArray &name, std::function<void()> callback)
{
    if (!object)
        return;
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name.constData());
    // A null object, or a name the class does not declare, attaches nothing, so the callback never
    // runs.
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    if (property.isBindable()) {
        QUntypedBindable bindable = property.bindable(object);
        if (bindable.isValid()) {
            m_notifiers.emplace_back(bindable.addNotifier(std::move(callback)));
            return;
        }
    }
    // A property with neither a usable bindable nor a notify signal gets no watch.
    if (property.hasNotifySignal()) {
        auto receiver = std::make_unique<vaxon::detail::PropertyChangeReceiver>(std::move(callback));
        const QMetaMethod slot = receiver->metaObject()->method(
            receiver->metaObject()->indexOfSlot("onPropertyChanged()"));
        // DirectConnection runs the callback in the thread that emits the signal.
        QObject::connect(object, property.notifySignal(), receiver.get(), slot, Qt::DirectConnection);
        m_notifiers.emplace_back(std::move(receiver));
    }
}
