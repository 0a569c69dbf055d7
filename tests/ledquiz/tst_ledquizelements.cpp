/*
 * Exercises the quiz tree element types from two sides: QML documents built with tutorialEngine
 * and createFromQml, and native objects driven through QQmlListReference by the property names QML
 * sees. Each data function pairs with the test of the same name, which QtTest runs once per row
 * with the columns fetched by QFETCH. Scalar properties all go through the shared
 * checkBindableProperty, so one rule set covers model, result and alias elements. The alias tests
 * follow one alias through source changes, a destroyed source and no source at all, checking where
 * appended answers end up.
 */
#include "ledquizaliaselement.h"
#include "ledquizmodelelement.h"
#include "ledquizresultelement.h"
#include "ledquiztestsupport.h"

#include <QQmlListReference>
#include <QSignalSpy>

using namespace ledquiztest;

namespace {

// Reads each element's itemName in list order, so an answer list can be compared with a
// QStringList in one QCOMPARE.
QStringList itemNames(const QList<LedQuizModelElement *> &elements)
{
    QStringList names;
    for (const auto *element : elements)
        names.append(element->itemName());
    return names;
}

} // namespace

// The quiz tree elements: nesting in QML builds the answer lists, the scalar
// properties are bindable without signals, an alias works on its source.
class TestLedQuizElements : public QObject
{
    Q_OBJECT

private slots:
    // The returned capture is dropped; no test in this class reads log lines.
    void initTestCase() { captureDefaultLogger(); }

    // The document mixes model and result children under one question; answers() keeps them in
    // declaration order whatever their type, while each child's own children go to that child's
    // list.
    void nestedElementsAreAnswersInDeclarationOrder()
    {
        auto engine = tutorialEngine();
        // The unique_ptr owns the root; if createFromQml returns null, the QVERIFY below ends the
        // test before any dereference.
        std::unique_ptr<QObject> root(createFromQml(*engine, R"(
LedQuizModelElement {
    title: "What is the device showing?"
    LedQuizModelElement { itemName: "One color"
        LedQuizResultElement { itemName: "Blue" }
        LedQuizResultElement { itemName: "Red" }
    }
    LedQuizResultElement { itemName: "Nothing" }
    LedQuizModelElement { itemName: "Several colors" }
}
)"));
        QVERIFY(root);
        auto *tree = qobject_cast<LedQuizModelElement *>(root.get());
        QVERIFY(tree);
        QCOMPARE(itemNames(tree->answers()), QStringList({"One color", "Nothing", "Several colors"}));
        QCOMPARE(itemNames(tree->answers().at(0)->answers()), QStringList({"Blue", "Red"}));
        QCOMPARE(tree->answers().at(2)->answers().size(), 0);
        // The second answer was declared as a result element, so the cast succeeds even though
        // answers() hands it out as its base type.
        auto *result = qobject_cast<LedQuizResultElement *>(tree->answers().at(1));
        QVERIFY(result);
        // subScreens is the name under which QML sees the answers list, as the alias tests show by
        // appending through it and reading answers(); a result declared without children has both
        // lists empty.
        QCOMPARE(QQmlListReference(result, "attachedTutorials").count(), 0);
        QCOMPARE(QQmlListReference(result, "subScreens").count(), 0);
    }

    // Every operation of the answer and tutorial lists, from a QML list reference.
    void listPropertiesOfferAllSixOperations_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("question answers") << "model" << QByteArray("subScreens");
        QTest::newRow("result answers") << "result" << QByteArray("subScreens");
        QTest::newRow("result tutorials") << "result" << QByteArray("attachedTutorials");
    }
    // A result element goes into the same unique_ptr as a model element, so one body covers both
    // owners.
    void listPropertiesOfferAllSixOperations()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, list);
        std::unique_ptr<LedQuizModelElement> owner(type == "model" ? new LedQuizModelElement
                                                                   : new LedQuizResultElement);
        // attachedTutorials takes QQmlComponent entries, the answer lists take model elements;
        // entries is declared after the engine, so the components are destroyed before it.
        const bool components = list == "attachedTutorials";
        QQmlEngine engine;
        std::vector<std::unique_ptr<QObject>> entries;
        for (int i = 0; i < 3; ++i) {
            if (components)
                entries.emplace_back(new QQmlComponent(&engine));
            else
                entries.emplace_back(new LedQuizModelElement);
        }
        QQmlListReference reference(owner.get(), list.constData());
        // All six capabilities must be present; the calls below would fail for a missing one, but
        // this states the requirement directly.
        QVERIFY(reference.canAppend() && reference.canCount() && reference.canAt() && reference.canClear()
                && reference.canReplace() && reference.canRemoveLast());
        QVERIFY(reference.append(entries[0].get()));
        QVERIFY(reference.append(entries[1].get()));
        QCOMPARE(reference.count(), 2);
        QCOMPARE(reference.at(1), entries[1].get());
        // Trace: after two appends the list is [0, 1]; replace makes it [2, 1], removeLast leaves
        // [2], clear leaves nothing.
        QVERIFY(reference.replace(0, entries[2].get()));
        QCOMPARE(reference.at(0), entries[2].get());
        QVERIFY(reference.removeLast());
        QCOMPARE(reference.count(), 1);
        QCOMPARE(reference.at(0), entries[2].get());
        QVERIFY(reference.clear());
        QCOMPARE(reference.count(), 0);
    }

    void scalarPropertiesAreBindableWithoutSignals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<bool>("component");
        // Component-typed properties are picked by name: pageComponent ends in Component and
        // elementIcon is matched exactly, so title and itemName use strings.
        for (const char *name : {"title", "itemName", "pageComponent", "elementIcon"}) {
            const bool component = QByteArray(name).endsWith("Component") || QByteArray(name) == "elementIcon";
            QTest::addRow("question %s", name) << "model" << QByteArray(name) << component;
        }
        QTest::newRow("result title") << "result" << QByteArray("title") << false;
        QTest::newRow("result visualSign") << "result" << QByteArray("visualSign") << true;
        for (const char *name : {"name", "context", "meaning"})
            QTest::addRow("result %s", name) << "result" << QByteArray(name) << false;
        // The alias row checks only itemName, on aliases with no source set.
        QTest::newRow("alias itemName") << "alias" << QByteArray("itemName") << false;
    }
    void scalarPropertiesAreBindableWithoutSignals()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, property);
        QFETCH(bool, component);
        // Target and source are made from the same type, so the property index found on the target
        // also fits the source.
        auto make = [&type]() -> LedQuizModelElement * {
            if (type == "result")
                return new LedQuizResultElement;
            if (type == "alias")
                return new LedQuizAliasElement;
            return new LedQuizModelElement;
        };
        std::unique_ptr<LedQuizModelElement> target(make()), source(make());
        QQmlEngine engine;
        // The values carry pointers to these components, which need an engine and must live until
        // checkBindableProperty returns.
        QQmlComponent first(&engine), second(&engine);
        const QVariant firstValue = component ? QVariant::fromValue(&first) : QVariant(QStringLiteral("Blue"));
        const QVariant secondValue = component ? QVariant::fromValue(&second) : QVariant(QStringLiteral("Red"));
        checkBindableProperty(target.get(), source.get(), property.constData(), firstValue, secondValue);
    }

    // A QML binding on a scalar property re-evaluates through the binding
    // system; an assignment from QML ends it.
    void qmlBindingFollowsUntilAssigned()
    {
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, R"(
QtObject {
    id: root
    property string colour: "Blue"
    property LedQuizResultElement result: LedQuizResultElement {
        name: root.colour + ", pulsing"
        itemName: root.colour
    }
    function assignName() { result.name = "Fixed" }
}
)"));
        QVERIFY(root);
        auto *result = qvariant_cast<LedQuizResultElement *>(root->property("result"));
        QVERIFY(result);
        QCOMPARE(result->name(), QStringLiteral("Blue, pulsing"));
        // Changing colour re-evaluates both bindings through the binding system; name becomes Red,
        // pulsing without any change signal on the element.
        root->setProperty("colour", QStringLiteral("Red"));
        QCOMPARE(result->name(), QStringLiteral("Red, pulsing"));
        // The JavaScript assignment replaces name's binding with a fixed value, so the later
        // colour change reaches itemName only.
        QMetaObject::invokeMethod(root.get(), "assignName");
        root->setProperty("colour", QStringLiteral("Green"));
        QCOMPARE(result->name(), QStringLiteral("Fixed"));
        QCOMPARE(result->itemName(), QStringLiteral("Green"));
    }

    void aliasWorksOnItsSourcesAnswers()
    {
        LedQuizModelElement source;
        LedQuizModelElement blue, red, green;
        blue.setItemName("Blue");
        red.setItemName("Red");
        green.setItemName("Green");
        QQmlListReference sourceList(&source, "subScreens");
        sourceList.append(&blue);
        sourceList.append(&red);

        LedQuizAliasElement alias;
        // The spies count emissions; the order list records which of the two signals comes first.
        QSignalSpy sourceChanged(&alias, &LedQuizAliasElement::sourceElementChanged);
        QSignalSpy listChanged(&alias, &LedQuizAliasElement::subScreensChanged);
        QStringList order;
        connect(&alias, &LedQuizAliasElement::sourceElementChanged, this, [&order] { order << "source"; });
        connect(&alias, &LedQuizAliasElement::subScreensChanged, this, [&order] { order << "list"; });

        // Setting a source emits sourceElementChanged before subScreensChanged.
        alias.setSourceElement(&source);
        QCOMPARE(order, QStringList({"source", "list"}));
        // Setting the same source again emits neither signal, so both counts stay at 1.
        alias.setSourceElement(&source);
        QCOMPARE(sourceChanged.count(), 1);
        QCOMPARE(listChanged.count(), 1);

        // Through the alias, subScreens reads and writes the source's answers: Green lands in
        // source and removeLast takes it back off.
        QQmlListReference aliasList(&alias, "subScreens");
        QCOMPARE(aliasList.count(), 2);
        QCOMPARE(aliasList.at(1), &red);
        QVERIFY(aliasList.append(&green));
        QCOMPARE(itemNames(source.answers()), QStringList({"Blue", "Red", "Green"}));
        QVERIFY(aliasList.removeLast());
        QCOMPARE(source.answers().size(), 2);
        QCOMPARE(alias.answers().size(), 0); // the alias's own list stays empty

        // Clearing the source is a change too and emits both signals once more.
        alias.setSourceElement(nullptr);
        QCOMPARE(sourceChanged.count(), 2);
        QCOMPARE(listChanged.count(), 2);
    }

    // A source destroyed before its alias: the alias reads as having none
    // (under ASan a raw pointer here is a use after free) and says so.
    void aliasOutlivesItsSource()
    {
        LedQuizAliasElement alias;
        // blue is declared outside the block, so it still exists after the source is gone and can
        // be appended again.
        LedQuizModelElement blue;
        QSignalSpy listChanged(&alias, &LedQuizAliasElement::subScreensChanged);
        {
            LedQuizModelElement source;
            QQmlListReference(&source, "subScreens").append(&blue);
            alias.setSourceElement(&source);
            QCOMPARE(QQmlListReference(&alias, "subScreens").count(), 1);
        }
        // One emission came from setSourceElement, the second from the source's destruction.
        QCOMPARE(listChanged.count(), 2);
        QCOMPARE(alias.sourceElement(), nullptr);
        QQmlListReference list(&alias, "subScreens");
        QCOMPARE(list.count(), 0);
        // Without a source the append still succeeds; the next test shows such entries wait in the
        // alias.
        QVERIFY(list.append(&blue));
        QCOMPARE(list.count(), 1);
    }

    // Without a source element the alias's list is empty (not a list on a
    // null object); what is appended meanwhile joins the source once it is set.
    void aliasWithoutSourceHoldsAnswersForIt()
    {
        LedQuizAliasElement alias;
        LedQuizModelElement blue, red, source, other;
        blue.setItemName("Blue");
        red.setItemName("Red");
        // The reference is valid with no source: appends and removeLast work, leaving only Blue
        // held by the alias, yet alias.answers() stays empty because that list is separate.
        QQmlListReference list(&alias, "subScreens");
        QVERIFY(list.isValid());
        QCOMPARE(list.count(), 0);
        QVERIFY(list.append(&blue));
        QVERIFY(list.append(&red));
        QVERIFY(list.removeLast());
        QCOMPARE(list.count(), 1);
        QCOMPARE(alias.answers().size(), 0);

        // Setting a source hands the held Blue over to it; switching to another source then moves
        // nothing, so held entries are given over once.
        alias.setSourceElement(&source);
        QCOMPARE(itemNames(source.answers()), QStringList({"Blue"}));
        QCOMPARE(QQmlListReference(&alias, "subScreens").count(), 1);
        alias.setSourceElement(&other);
        QCOMPARE(other.answers().size(), 0);
        QCOMPARE(source.answers().size(), 1);

        // From QML, subScreens.length on an alias without source evaluates to 0 rather than
        // failing.
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, R"(
QtObject {
    property LedQuizAliasElement alias: LedQuizAliasElement {}
    property int count: alias.subScreens.length
}
)"));
        QVERIFY(root);
        QCOMPARE(root->property("count").toInt(), 0);
    }

    // Elements declared inside an alias are appended to the source's answers.
    void declaredInsideAnAliasReachTheSource()
    {
        // Red is declared inside the alias, so it is appended to source's answers after Blue, and
        // aliasCount reads both through the alias.
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, R"(
LedQuizModelElement {
    id: source
    LedQuizResultElement { itemName: "Blue" }
    property LedQuizAliasElement alias: LedQuizAliasElement {
        sourceElement: source
        itemName: "Same answers"
        LedQuizResultElement { itemName: "Red" }
    }
    property int aliasCount: alias.subScreens.length
}
)"));
        QVERIFY(root);
        auto *source = qobject_cast<LedQuizModelElement *>(root.get());
        QCOMPARE(itemNames(source->answers()), QStringList({"Blue", "Red"}));
        QCOMPARE(root->property("aliasCount").toInt(), 2);
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestLedQuizElements)
#include "tst_ledquizelements.moc"
