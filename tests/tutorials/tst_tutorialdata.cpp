/*
 * Checks that TutorialData emits a property's change signal only when that property's value really
 * changes, and never another property's signal, and that its meta-object declares the properties
 * and signals in a fixed order. The data-driven setterSignals test writes each of the three string
 * properties through QObject::setProperty by name, so it reaches whatever setter the meta-object
 * binds. It counts emissions with one QSignalSpy per signal. declarationOrder reads only the
 * class's own meta-object entries.
 */
#include "tutorialdata.h"

#include <QSignalSpy>
#include <QTest>

using vaxon::TutorialData;

// A tutorial record signals only a real change of one property, and only
// that property's signal.
class TstTutorialData : public QObject
{
    Q_OBJECT

private slots:
    // Four rows per property. A repeated value expects no second signal. A different value, a
    // value differing only in case, and a return to empty each expect one, so the comparison must
    // be case-sensitive and empty counts as a value.
    void setterSignals_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondSignals");

        // These strings double as the Q_PROPERTY names handed to setProperty and as keys into the
        // spy hash, so they must match the declared property names exactly.
        const QStringList properties{QStringLiteral("globalId"), QStringLiteral("name"), QStringLiteral("iconPath")};
        for (const QString &property : properties) {
            QTest::addRow("%s: same value", qPrintable(property)) << property << "how_to_auth" << "how_to_auth" << 0;
            QTest::addRow("%s: other value", qPrintable(property)) << property << "how_to_auth" << "how_to_nfc" << 1;
            QTest::addRow("%s: case differs", qPrintable(property)) << property << "how_to_auth" << "HOW_TO_AUTH" << 1;
            QTest::addRow("%s: back to empty", qPrintable(property)) << property << "how_to_auth" << "" << 1;
        }
    }

    void setterSignals()
    {
        QFETCH(QString, property);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondSignals);

        TutorialData data;
        QSignalSpy globalId(&data, &TutorialData::globalIdChanged);
        QSignalSpy name(&data, &TutorialData::nameChanged);
        QSignalSpy iconPath(&data, &TutorialData::iconPathChanged);
        // Maps the row's property name to its spy so one test body serves all three properties;
        // the hash holds only addresses of the local spies.
        QHash<QString, QSignalSpy *> spies{{QStringLiteral("globalId"), &globalId},
                                           {QStringLiteral("name"), &name},
                                           {QStringLiteral("iconPath"), &iconPath}};

        // An empty value on a new record changes nothing.
        QVERIFY(data.setProperty(qPrintable(property), QString()));
        QCOMPARE(spies[property]->count(), 0);

        // Row "name: case differs": setting "how_to_auth" brings the name spy to 1, then
        // "HOW_TO_AUTH" brings it to 1 + 1 = 2, and the read-back must equal the second value.
        QVERIFY(data.setProperty(qPrintable(property), first));
        QCOMPARE(spies[property]->count(), 1);
        QVERIFY(data.setProperty(qPrintable(property), second));
        QCOMPARE(spies[property]->count(), 1 + secondSignals);
        QCOMPARE(data.property(qPrintable(property)).toString(), second);

        // Every spy but the row's own must still be at zero, so a setter that emitted a
        // neighbour's signal fails here.
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            if (it.key() != property)
                QCOMPARE(it.value()->count(), 0);
        }
    }

    // The meta-object lists the properties and the signals in their order.
    void declarationOrder()
    {
        const QMetaObject &meta = TutorialData::staticMetaObject;
        QStringList properties, signalNames;
        // Starting at the offsets skips the entries inherited from QObject, such as objectName and
        // destroyed.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                signalNames << QString::fromLatin1(meta.method(i).name());
        }
        QCOMPARE(properties, QStringList({"globalId", "name", "iconPath"}));
        // Signals are listed in their own declaration order, which differs from the property order
        // above.
        QCOMPARE(signalNames, QStringList({"nameChanged", "iconPathChanged", "globalIdChanged"}));
    }
};

QTEST_GUILESS_MAIN(TstTutorialData)
#include "tst_tutorialdata.moc"
