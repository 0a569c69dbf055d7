#pragma once

#include "logging.h"

#include <QMetaProperty>
#include <QObject>
#include <QProperty>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace vaxon::detail {

// Receives the notify signal of a property that has no bindable.
class PropertyChangeReceiver : public QObject
{
    Q_OBJECT

public:
    explicit PropertyChangeReceiver(std::function<void()> callback)
        : m_callback(std::move(callback))
    {
    }

public slots:
    void onPropertyChanged() { m_callback(); }

private:
    std::function<void()> m_callback;
};

} // namespace vaxon::detail

// Mix-in that logs every change of watched Qt properties of its owner as
// "[property] Property <name> changed to: <value> for <object>". A class
// inherits it next to QObject and calls attachMonitor once per property in its
// constructor. The watches end with the owner.
class PropertyMonitor
{
public:
    PropertyMonitor() = default;
    PropertyMonitor(const PropertyMonitor &) = delete;
    PropertyMonitor &operator=(const PropertyMonitor &) = delete;

    // Watches `propertyName` of `object` (a property of type T). A bindable
    // property is observed through its bindable, any other property through its
    // notify signal; a name the class does not declare is never reported.
    template <typename T>
    void attachMonitor(QObject *object, const char *propertyName, spdlog::level::level_enum level,
                       spdlog::source_loc location)
    {
        const QByteArray name(propertyName);
        auto callback = [name, level, object, location] {
            T value{};
            const QMetaObject *meta = object->metaObject();
            const int index = meta->indexOfProperty(name.constData());
            if (index >= 0) {
                const QVariant read = meta->property(index).read(object);
                if (read.canConvert<T>())
                    value = read.value<T>();
            }
            spdlog::default_logger_raw()->log(location, level,
                                              "[property] Property {} changed to: {} for {}", name,
                                              value, vaxon::qptr(object));
        };
        attach(object, name, std::move(callback));
    }

private:
    void attach(QObject *object, const QByteArray &name, std::function<void()> callback);

    using Notifier = std::variant<QPropertyNotifier, std::unique_ptr<vaxon::detail::PropertyChangeReceiver>>;
    std::vector<Notifier> m_notifiers;
};

// A QObject carrying the mix-in.
class PropertyMonitorObject : public QObject, public PropertyMonitor
{
    Q_OBJECT

public:
    using QObject::QObject;
};
