#pragma once

// Shared by the LED quiz and pattern legend tests: the info lines of a log
// capture, a QML engine that imports the tutorial module, and the
// generic check of a bindable property without change signal.

#include "../fido/testlog.h"
#include "logcapture.h"
#include "qmlmodules.h"
#include "staticqmlplugins.h"

#include <spdlog/spdlog.h>

#include <QMetaProperty>
#include <QProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace ledquiztest {

// The info-level texts, in order.
inline QStringList infoLines(LogCapture &capture)
{
    QStringList texts;
    for (const auto &line : capture.lines()) {
        if (line.level == spdlog::level::info)
            texts.append(QString::fromStdString(line.text));
    }
    return texts;
}

inline std::unique_ptr<QQmlEngine> tutorialEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
    return engine;
}

// Builds a document that imports VaxonTutorials; fails the test on errors.
inline QObject *createFromQml(QQmlEngine &engine, const QByteArray &body)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport VaxonTutorials\n" + body, QUrl(QStringLiteral("file:///test.qml")));
    QObject *object = component.create();
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

// A bindable property without change signal: bound to the same property of
// `source`, it follows the source; an equal write notifies no observer, a
// different one does; a write removes the binding for good.
inline void checkBindableProperty(QObject *target, QObject *source, const char *name, const QVariant &first,
                                  const QVariant &second)
{
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(name);
    QVERIFY2(index >= 0, name);
    const QMetaProperty property = meta->property(index);
    QVERIFY(property.isBindable());
    QVERIFY(!property.hasNotifySignal());

    QUntypedBindable bindable = property.bindable(target);
    QVERIFY(bindable.setBinding(property.bindable(source).makeBinding()));
    QVERIFY(property.write(source, first));
    QCOMPARE(property.read(target), first);
    QVERIFY(property.write(source, second));
    QCOMPARE(property.read(target), second);

    int notified = 0;
    auto notifier = bindable.addNotifier([&notified] { ++notified; });
    QVERIFY(property.write(target, second));
    QCOMPARE(notified, 0);
    QVERIFY(!bindable.hasBinding()); // even an equal write removes the binding
    QVERIFY(property.write(source, first));
    QCOMPARE(property.read(target), second);
    QCOMPARE(notified, 0);
    QVERIFY(property.write(target, first));
    QCOMPARE(notified, 1);
    QCOMPARE(property.read(target), first);
}

} // namespace ledquiztest
