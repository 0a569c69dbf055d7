/*
 * Checks ControlHelpers::passwordHide against a table of inputs: up to three code units the whole
 * text becomes asterisks, and beyond that the first three code units stay while the rest is
 * masked. Each row also checks that the result keeps the input's length. A separate case calls the
 * method by name through the meta-object system.
 */
#include <QTest>

#include "controlhelpers.h"

class TestControlHelpers : public QObject
{
    Q_OBJECT

private slots:
    void passwordHide_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one") << QStringLiteral("a") << QStringLiteral("*");
        QTest::newRow("two") << QStringLiteral("ab") << QStringLiteral("**");
        QTest::newRow("three") << QStringLiteral("abc") << QStringLiteral("***");
        // Four code units is the first length that keeps a prefix: "abcd" keeps "abc" and masks
        // the one code unit left.
        QTest::newRow("four") << QStringLiteral("abcd") << QStringLiteral("abc*");
        QTest::newRow("ten") << QStringLiteral("0123456789") << QStringLiteral("012*******");
        QTest::newRow("white space is kept")
            << QStringLiteral(" a b ") << QStringLiteral(" a **");
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("***");
        // One character outside the Basic Multilingual Plane is two code units.
        QTest::newRow("astral alone") << QStringLiteral("\U0001F512") << QStringLiteral("**");
        QTest::newRow("astral after prefix")
            << QStringLiteral("abc\U0001F512") << QStringLiteral("abc**");
        // The prefix is cut by code units, so it may split a surrogate pair;
        // the masked rest must still keep the input's length.
        QTest::newRow("astral across prefix")
            << QStringLiteral("ab\U0001F512d") << (QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("**"));
    }

    void passwordHide()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);

        ControlHelpers helpers;
        const QString result = helpers.passwordHide(text);
        QCOMPARE(result, masked);
        QCOMPARE(result.size(), text.size());
    }

    void passwordHideIsCallableAsSlot()
    {
        ControlHelpers helpers;
        QString result;
        // Succeeds only if passwordHide is callable by name, as a slot or invokable method;
        // "secret" keeps "sec" and masks its other three characters.
        QVERIFY(QMetaObject::invokeMethod(&helpers, "passwordHide", Q_RETURN_ARG(QString, result),
                                          Q_ARG(QString, QStringLiteral("secret"))));
        QCOMPARE(result, QStringLiteral("sec***"));
    }
};

QTEST_GUILESS_MAIN(TestControlHelpers)
#include "tst_controlhelpers.moc"
