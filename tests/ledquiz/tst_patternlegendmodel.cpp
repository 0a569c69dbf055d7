/*
 * Tests the light-pattern legend in three layers: RizoDideduzOzivData is one card,
 * SelectableTagModel is the list of selectable chips, and RizoDideduzOzivModel holds the cards,
 * feeds each card's listCategory into its chip model and exposes the cards that match the selected
 * chips. Chips are read back as tag strings in row order, cards as their descriptions in list
 * order. Many checks compare info-level log lines, so init renews the capture before each run and
 * tests clear it before the step they check. Models declared in QML behave differently from native
 * ones until the document is complete, so both paths are covered.
 */
#include "ledquiztestsupport.h"
#include "rizodideduzozivdata.h"
#include "rizodideduzozivmodel.h"
#include "selectabletagmodel.h"

#include <QAbstractItemModelTester>
#include <QQmlListReference>
#include <QSignalSpy>

using namespace ledquiztest;

namespace {

// Reads the tag role of every row in column 0, so chip order after sorting can be compared as
// strings.
QStringList chips(const QAbstractItemModel *model)
{
    QStringList tags;
    for (int row = 0; row < model->rowCount(); ++row)
        tags.append(model->index(row, 0).data(SelectableTagModel::TagRole).toString());
    return tags;
}

// Row of the first chip with that exact text, or -1 when absent; the index is narrowed from
// qsizetype to int for checkTag and uncheckTag.
int rowOf(const QAbstractItemModel *model, const QString &tag)
{
    return int(chips(model).indexOf(tag));
}

// Card descriptions in list order, for comparing card lists as text.
QStringList descriptions(const QList<RizoDideduzOzivData *> &cards)
{
    QStringList texts;
    for (const auto *card : cards)
        texts.append(card->description());
    return texts;
}

// Every selected chip stands before every unselected one.
bool selectedFirst(const QAbstractItemModel *model)
{
    // Trace: selections [true, false, true] set unselectedSeen at row 1 and return false at row 2;
    // [true, true, false] returns true.
    bool unselectedSeen = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool selected = model->index(row, 0).data(SelectableTagModel::TagSelectedRole).toBool();
        if (selected && unselectedSeen)
            return false;
        unselectedSeen = unselectedSeen || !selected;
    }
    return true;
}

// Two of the three cards share the category Red, so the chip model ends with two chips, Red then
// Blue; the tags lists appear only in log lines, not as chips.
const QByteArray kThreeCards = R"(
RizoDideduzOzivModel {
    RizoDideduzOzivData { category: "Red"; description: "Red, pulsing"; tags: ["On charger"] }
    RizoDideduzOzivData { category: "Blue"; description: "Blue, pulsing"; tags: ["After authentication"] }
    RizoDideduzOzivData { category: "Red"; description: "Red, blinked once"; tags: ["After a tap"] }
}
)";

} // namespace

// The light-pattern legend's data: one card, the chip model and the card
// model with its filter, native and declared in QML.
class TestPatternLegendModel : public QObject
{
    Q_OBJECT

private:
    // Renewed by init before every test function and data row; tests call clear on it to look only
    // at lines from a later step.
    std::shared_ptr<LogCapture> m_log;

private slots:
    void init() { m_log = captureDefaultLogger(); }

    void cardPropertiesAreBindableWithoutSignals_data()
    {
        // The icons row's values are set in the test body, since its components need an engine the
        // data function does not have.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::newRow("tagsAreOr") << QByteArray("tagsAreOr") << QVariant(true) << QVariant(false);
        for (const char *name : {"description", "meaning", "category", "listCategory"})
            QTest::addRow("%s", name) << QByteArray(name) << QVariant("Red") << QVariant("Blue");
        QTest::newRow("icons") << QByteArray("icons") << QVariant() << QVariant();
    }
    void cardPropertiesAreBindableWithoutSignals()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QQmlEngine engine;
        QQmlComponent firstIcon(&engine), secondIcon(&engine);
        if (property == "icons") {
            first = QVariant::fromValue(&firstIcon);
            second = QVariant::fromValue(&secondIcon);
        }
        // Both cards are plain native objects; checkBindableProperty binds the target's property
        // to the source's.
        RizoDideduzOzivData target, source;
        checkBindableProperty(&target, &source, property.constData(), first, second);
    }

    void listCategoryFollowsCategoryUntilWritten()
    {
        // listCategory starts empty and, while bound, follows category; the notifier added after
        // Red fires once, for the change to Blue.
        RizoDideduzOzivData card;
        QCOMPARE(card.listCategory(), QString());
        card.setCategory("Red");
        QCOMPARE(card.listCategory(), QStringLiteral("Red"));
        int notified = 0;
        auto notifier = card.bindableListCategory().addNotifier([&notified] { ++notified; });
        card.setCategory("Blue");
        QCOMPARE(card.listCategory(), QStringLiteral("Blue"));
        QCOMPARE(notified, 1);

        // Writing listCategory removes that binding, so the later category Green no longer reaches
        // it.
        card.setListCategory("No light");
        card.setCategory("Green");
        QCOMPARE(card.listCategory(), QStringLiteral("No light"));
        QVERIFY(!card.bindableListCategory().hasBinding());
        // Writing the value it already follows ends the binding all the same.
        RizoDideduzOzivData other;
        other.setCategory("Red");
        other.setListCategory("Red");
        other.setCategory("Yellow");
        QCOMPARE(other.listCategory(), QStringLiteral("Red"));
    }

    void descriptionAndMeaningLogEveryWrite()
    {
        // Construction logs a line, so the expected list starts with it; every setter call logs,
        // even the equal second description write, while the notifier fires only for the one real
        // change of description.
        RizoDideduzOzivData card;
        int notified = 0;
        auto notifier = card.bindableDescription().addNotifier([&notified] { ++notified; });
        card.setDescription("Red, pulsing");
        card.setDescription("Red, pulsing");
        card.setMeaning("Battery low");
        QCOMPARE(notified, 1);
        QCOMPARE(infoLines(*m_log), QStringList({"Create pattern card data", "Set descrition Red, pulsing",
                                                 "Set descrition Red, pulsing", "Set meaning Battery low"}));
        m_log->clear();
        {
            // A card that lives only for this block logs both its creation and its deletion.
            RizoDideduzOzivData gone;
        }
        QCOMPARE(infoLines(*m_log), QStringList({"Create pattern card data", "Delete pattern card data"}));
    }

    void tagsAddOnceAndAlwaysAnnounceAWrite()
    {
        RizoDideduzOzivData card;
        QSignalSpy changed(&card, &RizoDideduzOzivData::tagsChanged);
        // addTag skips an exact duplicate but compares case-sensitively, so on charger is added:
        // two changes, two emissions.
        card.addTag("On charger");
        card.addTag("On charger");
        card.addTag("on charger");
        QCOMPARE(card.tags(), QStringList({"On charger", "on charger"}));
        QCOMPARE(changed.count(), 2);
        // setTags emits even when the list is unchanged, bringing the count to 3.
        card.setTags(card.tags());
        QCOMPARE(changed.count(), 3);
    }

    void tagModelAddsEachTagOnce()
    {
        SelectableTagModel model;
        // The tester checks the model's consistency on every change for the rest of the test and
        // reports failures through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Duplicates within one call are dropped too; each new tag is a separate rowsInserted, and
        // the second one's first-row argument is 1.
        model.addTags({"Red", "Red", "Blue"});
        QCOMPARE(chips(&model), QStringList({"Red", "Blue"}));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        // Red is already there and is skipped without a log line; red differs by case and the
        // empty text is a chip of its own, each logged once.
        model.addTags({"Red", "red", ""});
        QCOMPARE(chips(&model), QStringList({"Red", "Blue", "red", ""}));
        QCOMPARE(infoLines(*m_log), QStringList({"Add tag Red", "Add tag Blue", "Add tag red", "Add tag "}));
        // The model is flat: a valid index has no child rows.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    }

    void tagModelRoles_data()
    {
        // Roles 258, 259 and 260 are the tag, tagSelected and tagSelectedPrio roles named in
        // tagModelRoleNamesAreExactlyThree.
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        for (bool selected : {false, true}) {
            const char *state = selected ? "selected" : "unselected";
            QTest::addRow("%s display", state) << selected << int(Qt::DisplayRole) << QVariant("Red");
            QTest::addRow("%s tag", state) << selected << 258 << QVariant("Red");
            QTest::addRow("%s tagSelected", state) << selected << 259 << QVariant(selected);
            // The priority is 0 for a selected chip and 1 otherwise, so ordering by it ascending
            // puts selected chips first.
            QTest::addRow("%s tagSelectedPrio", state) << selected << 260 << QVariant(selected ? 0 : 1);
            QTest::addRow("%s other role", state) << selected << 261 << QVariant();
            QTest::addRow("%s edit role", state) << selected << int(Qt::EditRole) << QVariant();
        }
    }
    void tagModelRoles()
    {
        QFETCH(bool, selected);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        SelectableTagModel model;
        model.addTags({"Red"});
        // For the unselected rows this setData changes nothing and returns false; its result is
        // not checked.
        model.setData(model.index(0, 0), selected, 259);
        const QVariant value = model.index(0, 0).data(role);
        QCOMPARE(value, expected);
        // The type is compared as well, so the selected role must come back as a bool and the
        // priority as an int, not merely convertible values.
        QCOMPARE(value.metaType(), expected.metaType());
        // An invalid index gives an invalid QVariant for every role.
        QVERIFY(!model.data(QModelIndex(), role).isValid());
    }

    // Only the card model makes chip models; with an empty reason QML gives
    // its generic message.
    void tagModelIsNotCreatableFromQml()
    {
        auto engine = tutorialEngine();
        QQmlComponent component(engine.get());
        component.setData("import VaxonTutorials\nSelectableTagModel {}\n", QUrl(QStringLiteral("file:///chips.qml")));
        QVERIFY(component.isError());
        QVERIFY2(component.errorString().endsWith(":2 Type cannot be created in QML.\n"),
                 qPrintable(component.errorString()));
    }

    void tagModelRoleNamesAreExactlyThree()
    {
        SelectableTagModel model;
        // Only the three custom roles are named; default role names such as display are not in the
        // hash.
        const QHash<int, QByteArray> expected{{258, "tag"}, {259, "tagSelected"}, {260, "tagSelectedPrio"}};
        QCOMPARE(model.roleNames(), expected);
    }

    // setData that changes nothing returns false and emits nothing.
    void tagModelRefusedSelections_data()
    {
        // Rows: roles other than 259 cannot be written, a selection equal to the current one is
        // refused, and a row past the end becomes an invalid index.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("value");
        QTest::newRow("tag role") << 0 << 258 << true;
        QTest::newRow("prio role") << 0 << 260 << true;
        QTest::newRow("edit role") << 0 << int(Qt::EditRole) << true;
        QTest::newRow("already selected") << 1 << 259 << true;
        QTest::newRow("already unselected") << 0 << 259 << false;
        QTest::newRow("row outside") << 5 << 259 << true;
    }
    void tagModelRefusedSelections()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(bool, value);
        SelectableTagModel model;
        model.addTags({"Red", "Blue"});
        // Blue is selected before the spies exist and the log is cleared, so only the refused call
        // is measured.
        QVERIFY(model.setData(model.index(1, 0), true, 259));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy selection(&model, &SelectableTagModel::selectedTagsChanged);
        m_log->clear();
        const QModelIndex index = row < model.rowCount() ? model.index(row, 0) : QModelIndex();
        QVERIFY(!model.setData(index, value, role));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(model.selectedTags(), QSet<QString>({"Blue"}));
        QVERIFY(infoLines(*m_log).isEmpty());
    }

    void tagModelSelectThenDeselect()
    {
        SelectableTagModel model;
        model.addTags({"Red", "Blue"});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy selection(&model, &SelectableTagModel::selectedTagsChanged);
        m_log->clear();
        // An int 1 is taken as true for the selected role.
        QVERIFY(model.setData(model.index(1, 0), 1, 259));
        QCOMPARE(model.selectedTags(), QSet<QString>({"Blue"}));
        QCOMPARE(changed.count(), 1);
        // dataChanged covers only row 1, from and to the same index, with an empty role list.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 0));
        QVERIFY(changed.at(0).at(2).value<QList<int>>().isEmpty());
        QVERIFY(model.setData(model.index(1, 0), false, 259));
        QVERIFY(model.selectedTags().isEmpty());
        // Each real change of the selection emits selectedTagsChanged once, giving 2 here.
        QCOMPARE(selection.count(), 2);
        QCOMPARE(infoLines(*m_log), QStringList({"Tag Blue selected true", "Tag Blue selected false"}));
    }

    void tagModelClearEmitsOnceAfterTheReset()
    {
        SelectableTagModel model;
        model.addTags({"Red", "Blue"});
        model.setData(model.index(0, 0), true, 259);
        QStringList order;
        connect(&model, &QAbstractItemModel::modelReset, this, [&order] { order << "reset"; });
        connect(&model, &SelectableTagModel::selectedTagsChanged, this, [&order] { order << "selection"; });
        // clear resets the model and only then emits the selection change, so a listener of
        // selectedTagsChanged already sees the empty model.
        model.clear();
        QCOMPARE(order, QStringList({"reset", "selection"}));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.selectedTags().isEmpty());
        model.addTags({"Red"}); // a cleared tag can come back
        QCOMPARE(chips(&model), QStringList({"Red"}));
    }

    // The declared cards get their chips only once the document is complete,
    // from their bound listCategory.
    void declaredCardsGiveTheirChipsAtCompletion()
    {
        // Chips are added only after End parsing model: each card's append line is followed by Add
        // tag when its listCategory is new, and the third card, Red again, gets none.
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, kThreeCards));
        QVERIFY(root);
        auto *model = qobject_cast<RizoDideduzOzivModel *>(root.get());
        QCOMPARE(chips(model->tagModel()), QStringList({"Red", "Blue"}));
        QCOMPARE(descriptions(model->filteredCardList()),
                 QStringList({"Red, pulsing", "Blue, pulsing", "Red, blinked once"}));
        QCOMPARE(model->tagModel()->roleNames().value(260), QByteArray("tagSelectedPrio"));

        // Card creation and description lines are removed so that only the model's own lines are
        // compared in order.
        QStringList modelLines = infoLines(*m_log);
        modelLines.removeAll("Create pattern card data");
        modelLines.erase(std::remove_if(modelLines.begin(), modelLines.end(),
                                        [](const QString &line) { return line.startsWith("Set descrition"); }),
                         modelLines.end());
        QCOMPARE(modelLines, QStringList({"Create pattern card model", "Begin parsing model", "End parsing model",
                                          "Append card Red, pulsing with tags [On charger]", "Add tag Red",
                                          "Append card Blue, pulsing with tags [After authentication]",
                                          "Add tag Blue", "Append card Red, blinked once with tags [After a tap]"}));
        m_log->clear();
        // Destroying the root logs the model's line first and the three card deletions after it.
        root.reset();
        QCOMPARE(infoLines(*m_log).first(), QStringLiteral("Destroy pattern card model"));
        QCOMPARE(infoLines(*m_log).count("Delete pattern card data"), 3);
    }

    void chipsFilterTheCards()
    {
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, kThreeCards));
        QVERIFY(root);
        auto *model = qobject_cast<RizoDideduzOzivModel *>(root.get());
        QAbstractItemModel *tags = model->tagModel();
        QSignalSpy filtered(model, &RizoDideduzOzivModel::filteredCardsChanged);

        // Selecting Blue leaves only the Blue card and moves its chip to row 0; each toggle that
        // changes the selection emits filteredCardsChanged once.
        model->checkTag(rowOf(tags, "Blue"));
        QCOMPARE(descriptions(model->filteredCardList()), QStringList({"Blue, pulsing"}));
        QCOMPARE(chips(tags), QStringList({"Blue", "Red"}));
        QCOMPARE(filtered.count(), 1);

        // With both chips selected every card matches, and the cards keep their list order, not
        // the chip order.
        model->checkTag(rowOf(tags, "Red"));
        QCOMPARE(descriptions(model->filteredCardList()),
                 QStringList({"Red, pulsing", "Blue, pulsing", "Red, blinked once"}));
        QVERIFY(selectedFirst(tags));

        // After Blue is unchecked the selected Red sorts back to row 0; unchecking it too leaves
        // no selection and the full list again, after four emissions in all.
        model->uncheckTag(rowOf(tags, "Blue"));
        QCOMPARE(descriptions(model->filteredCardList()), QStringList({"Red, pulsing", "Red, blinked once"}));
        QCOMPARE(chips(tags), QStringList({"Red", "Blue"}));
        model->uncheckTag(rowOf(tags, "Red"));
        QCOMPARE(model->filteredCardList(), model->cardList());
        QCOMPARE(filtered.count(), 4);
        // Red was at row 0 when it was unchecked, so the log names index 0.
        QVERIFY(infoLines(*m_log).contains("Uncheck index 0"));
    }

    // A toggle that changes nothing still logs and sorts, but leaves chips and
    // cards alone.
    void toggleThatChangesNothing_data()
    {
        // After setup Blue is selected at row 0 and Red unselected at row 1; rows 7, -1 and 2 lie
        // outside the two chips.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("check outside") << 7 << true << "Check index 7";
        QTest::newRow("check negative") << -1 << true << "Check index -1";
        QTest::newRow("uncheck outside") << 2 << false << "Uncheck index 2";
        QTest::newRow("check selected") << 0 << true << "Check index 0";
        QTest::newRow("uncheck unselected") << 1 << false << "Uncheck index 1";
    }
    void toggleThatChangesNothing()
    {
        QFETCH(int, row);
        QFETCH(bool, check);
        QFETCH(QString, logLine);
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, kThreeCards));
        auto *model = qobject_cast<RizoDideduzOzivModel *>(root.get());
        model->checkTag(1); // "Blue", now first
        const QStringList before = chips(model->tagModel());
        const auto filteredBefore = model->filteredCardList();
        QSignalSpy filtered(model, &RizoDideduzOzivModel::filteredCardsChanged);
        m_log->clear();
        // Exactly one log line, the toggle request itself, is expected; nothing else changes.
        check ? model->checkTag(row) : model->uncheckTag(row);
        QCOMPARE(infoLines(*m_log), QStringList({logLine}));
        QCOMPARE(filtered.count(), 0);
        QCOMPARE(chips(model->tagModel()), before);
        QCOMPARE(model->filteredCardList(), filteredBefore);
    }

    // Before any toggle the chips keep insertion order; the first toggle,
    // even one that changes nothing, sorts them with a stable sort.
    void firstSortKeepsInsertionOrderInsideGroups()
    {
        RizoDideduzOzivModel model;
        std::vector<std::unique_ptr<RizoDideduzOzivData>> cards;
        // Each colour is a distinct category, so there are eight chips in insertion order; the
        // vector owns the cards and, declared after the model, is destroyed before it.
        for (const char *colour : {"No light", "Rainbow", "White", "Blue", "Purple", "Red", "Yellow", "Green"}) {
            cards.emplace_back(new RizoDideduzOzivData);
            cards.back()->setCategory(colour);
            model.appendCard(cards.back().get());
        }
        QAbstractItemModel *tags = model.tagModel();
        QAbstractItemModelTester tester(tags, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Red sits at row 5; selecting it moves it to the front while the seven others keep their
        // order, which shows the sort is stable.
        model.checkTag(5);
        QCOMPARE(chips(tags), QStringList({"Red", "No light", "Rainbow", "White", "Blue", "Purple", "Yellow",
                                           "Green"}));
        // Row 1 now holds No light; the order between the two selected chips is left open, while
        // the unselected six keep insertion order.
        model.checkTag(1);
        QVERIFY(selectedFirst(tags));
        QCOMPARE(QSet<QString>({chips(tags).at(0), chips(tags).at(1)}), QSet<QString>({"Red", "No light"}));
        QCOMPARE(chips(tags).mid(2), QStringList({"Rainbow", "White", "Blue", "Purple", "Yellow", "Green"}));
        QCOMPARE(descriptions(model.filteredCardList()).size(), 2);
        // The filtered cards follow the card list's order: No light was appended first, Red sixth.
        QCOMPARE(model.filteredCardList().at(0), cards[0].get());
        QCOMPARE(model.filteredCardList().at(1), cards[5].get());
    }

    // A card destroyed while the model lives (the page drops a delegate
    // first) is skipped, not read through a dangling pointer.
    void destroyedCardIsSkipped()
    {
        RizoDideduzOzivModel model;
        auto kept = std::make_unique<RizoDideduzOzivData>();
        auto gone = std::make_unique<RizoDideduzOzivData>();
        kept->setCategory("Blue");
        gone->setCategory("Red");
        model.appendCard(kept.get());
        model.appendCard(gone.get());
        QSignalSpy filtered(&model, &RizoDideduzOzivModel::filteredCardsChanged);
        // Deleting the card while the model lives removes it from both lists and emits
        // filteredCardsChanged once.
        gone.reset();
        QCOMPARE(filtered.count(), 1);
        QCOMPARE(model.cardList(), QList<RizoDideduzOzivData *>({kept.get()}));
        QCOMPARE(model.filteredCardList(), QList<RizoDideduzOzivData *>({kept.get()}));
        // The QML view of filteredCards agrees with filteredCardList.
        QQmlListReference cards(&model, "filteredCards");
        QCOMPARE(cards.count(), 1);
        QCOMPARE(cards.at(0), kept.get());
        // Choosing the destroyed card's colour reads no card.
        model.checkTag(1);
        QCOMPARE(model.filteredCardList().size(), 0);
    }

    // Chips come from listCategory, exact text: a written one wins over the
    // category, letter case counts, an empty text is a chip too.
    void chipTexts_data()
    {
        // Each row's text is pasted inside a RizoDideduzOzivModel block, so the id and property in
        // the last row belong to the model.
        QTest::addColumn<QByteArray>("cards");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("written listCategory")
            << QByteArray(R"(RizoDideduzOzivData { category: "Ring’s light is off"; listCategory: "No light" }
                             RizoDideduzOzivData { category: "Rainbow" })")
            << QStringList({"No light", "Rainbow"});
        QTest::newRow("letter case")
            << QByteArray(R"(RizoDideduzOzivData { category: "Red" } RizoDideduzOzivData { category: "red" })")
            << QStringList({"Red", "red"});
        QTest::newRow("empty") << QByteArray("RizoDideduzOzivData {}") << QStringList({""});
        // Trace: colour Gre plus en gives Green, which wins over category Ignored.
        QTest::newRow("bound listCategory")
            << QByteArray(R"(id: model
                             property string colour: "Gre"
                             RizoDideduzOzivData { category: "Ignored"; listCategory: model.colour + "en" })")
            << QStringList({"Green"});
    }
    void chipTexts()
    {
        QFETCH(QByteArray, cards);
        QFETCH(QStringList, expected);
        auto engine = tutorialEngine();
        // The chips are read once the whole document has been created, so they reflect the cards'
        // final listCategory values.
        std::unique_ptr<QObject> root(createFromQml(*engine, "RizoDideduzOzivModel {\n" + cards + "\n}"));
        QVERIFY(root);
        QCOMPARE(chips(qobject_cast<RizoDideduzOzivModel *>(root.get())->tagModel()), expected);
    }

    // A model made in native code has no parsing phase: every appended card
    // gets its chip and its place in filteredCards at once.
    void nativeModelIsLiveAtOnce()
    {
        RizoDideduzOzivModel model;
        QSignalSpy filtered(&model, &RizoDideduzOzivModel::filteredCardsChanged);
        RizoDideduzOzivData red, blue;
        red.setCategory("Red");
        blue.setCategory("Blue");
        // appendCard ignores null: one card and one emission, from Red only.
        model.appendCard(&red);
        model.appendCard(nullptr);
        QCOMPARE(model.cardList().size(), 1);
        QCOMPARE(filtered.count(), 1);
        // Red is selected before Blue arrives, so Blue's chip is appended after it and Blue's card
        // stays out of the filtered list.
        model.checkTag(0);
        model.appendCard(&blue);
        QCOMPARE(chips(model.tagModel()), QStringList({"Red", "Blue"}));
        QCOMPARE(model.filteredCardList(), QList<RizoDideduzOzivData *>({&red}));
        QQmlListReference filteredList(&model, "filteredCards");
        // filteredCards is read-only from QML: count and at, no append or clear.
        QVERIFY(filteredList.canCount() && filteredList.canAt());
        QVERIFY(!filteredList.canAppend() && !filteredList.canClear());
        QCOMPARE(filteredList.count(), 1);
    }

    // Replacing the whole list from QML clears the cards, the chips and the
    // selection, then appends the new cards one by one.
    void replacingTheCardList()
    {
        auto engine = tutorialEngine();
        std::unique_ptr<QObject> root(createFromQml(*engine, R"(
RizoDideduzOzivModel {
    id: model
    RizoDideduzOzivData { category: "Red"; description: "Red, pulsing" }
    RizoDideduzOzivData { category: "Blue"; description: "Blue, pulsing" }
    property list<RizoDideduzOzivData> spare: [
        RizoDideduzOzivData { category: "Green"; description: "Green, solid" },
        RizoDideduzOzivData { category: "Yellow"; description: "Yellow, pulsing" },
        RizoDideduzOzivData { category: "Green"; description: "Green, pulsing" }
    ]
    function replace() { model.cards = spare }
    function replaceOne() { model.cards[0] = spare[2] }
    property int filteredCount: filteredCards.length
}
)"));
        QVERIFY(root);
        auto *model = qobject_cast<RizoDideduzOzivModel *>(root.get());
        // Red at row 0 is selected, so one of the two cards passes.
        model->checkTag(0);
        QCOMPARE(root->property("filteredCount").toInt(), 1);

        // Assigning the whole list replaces cards, chips and selection: with nothing selected all
        // three new cards pass, and filteredCount follows through its binding.
        QMetaObject::invokeMethod(root.get(), "replace");
        QCOMPARE(descriptions(model->cardList()), QStringList({"Green, solid", "Yellow, pulsing", "Green, pulsing"}));
        QCOMPARE(chips(model->tagModel()), QStringList({"Green", "Yellow"}));
        QCOMPARE(model->filteredCardList(), model->cardList());
        QCOMPARE(root->property("filteredCount").toInt(), 3);

        model->checkTag(1); // "Yellow"
        // Afterwards the Yellow selection is gone as well: the filtered list equals the card list,
        // in which the last Green card now appears twice.
        QMetaObject::invokeMethod(root.get(), "replaceOne"); // the list's fallback: clear, then append each
        QCOMPARE(descriptions(model->cardList()), QStringList({"Green, pulsing", "Yellow, pulsing", "Green, pulsing"}));
        QCOMPARE(chips(model->tagModel()), QStringList({"Green", "Yellow"}));
        QCOMPARE(model->filteredCardList(), model->cardList());
    }

    void clearingTheCardsAnnouncesTwice()
    {
        RizoDideduzOzivModel model;
        RizoDideduzOzivData red;
        red.setCategory("Red");
        model.appendCard(&red);
        model.checkTag(0);
        QSignalSpy filtered(&model, &RizoDideduzOzivModel::filteredCardsChanged);
        // Clearing through the QML list reference emits filteredCardsChanged twice and empties the
        // cards, the filtered list and the chips.
        QQmlListReference(&model, "cards").clear();
        QCOMPARE(filtered.count(), 2);
        QVERIFY(model.cardList().isEmpty());
        QVERIFY(model.filteredCardList().isEmpty());
        QCOMPARE(model.tagModel()->rowCount(), 0);
    }
};

// QTEST_MAIN supplies main; the moc include builds the Q_OBJECT class defined in this file.
QTEST_MAIN(TestPatternLegendModel)
#include "tst_patternlegendmodel.moc"
