// The three channel list models: fixed to their default channel, and reading
// the release service's channel-list sample handed to them as a finished reply.
#include "releaseworld.h"

#include "models/bootloaderchannelsmodel.h"
#include "models/firmwarechannelsmodel.h"
#include "models/secureelementchannelsmodel.h"
#include "persistentappstatestorage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using vaxon::sim::ReleaseService;

namespace {

// Any kind not matched above, "secureelement" included, yields the secure element model. "nightly"
// passes an empty key and its own default "Nightly". "bundle" passes a key, "Stable" and "Bundle",
// and the sample data shows it lists different rows than "firmware".
std::unique_ptr<ChannelListModel> makeModel(const QString &kind)
{
    // Every model built here gets the same storage instance.
    auto store = PersistentAppStateStorage::instance();
    if (kind == QLatin1String("firmware"))
        return std::make_unique<FirmwareChannelsModel>(store);
    if (kind == QLatin1String("bundle"))
        return std::make_unique<FirmwareChannelsModel>(store, QStringLiteral("bundle.selectedChannel"),
                                                       QStringLiteral("Stable"), QStringLiteral("Bundle"));
    if (kind == QLatin1String("nightly"))
        return std::make_unique<FirmwareChannelsModel>(store, QString(), QStringLiteral("Nightly"), QString());
    if (kind == QLatin1String("bootloader"))
        return std::make_unique<BootloaderChannelsModel>(store);
    return std::make_unique<SecureElementChannelsModel>(store);
}

// "name|rank|version" of every row, in order.
QStringList rows(const ChannelListModel &model)
{
    // Rows look like "Stable|0|6.4.0"; an unranked channel shows rank -1, as the secure element
    // data expects.
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        result << QStringLiteral("%1|%2|%3")
                      .arg(model.data(index, ChannelListModel::ChannelNameRole).toString())
                      .arg(model.data(index, ChannelListModel::StabilityRole).toInt())
                      .arg(model.data(index, ChannelListModel::VersionRole).toString());
    }
    return result;
}

// Every signal of the model, counted.
struct AllSignals
{
    // The spies attach when this is built, so they count only signals emitted afterwards; a test
    // builds a new one for each phase it checks.
    explicit AllSignals(ChannelListModel &model)
        : refreshing(&model, &ChannelListModel::refreshingModelChanged)
        , onlyRanked(&model, &ChannelListModel::onlyRankedChanged)
        , failed(&model, &ChannelListModel::channelRefreshFailed)
        , selected(&model, &ChannelListModel::selectedChannelChanged)
        , reset(&model, &QAbstractItemModel::modelReset)
    {
    }
    // Zero means the model emitted none of the five watched signals.
    int total() const { return int(refreshing.count() + onlyRanked.count() + failed.count() + selected.count() + reset.count()); }

    QSignalSpy refreshing;
    QSignalSpy onlyRanked;
    QSignalSpy failed;
    QSignalSpy selected;
    QSignalSpy reset;
};

} // namespace

class TestChannelModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newModelShowsOnlyTheDefault_data();
    void newModelShowsOnlyTheDefault();
    void sampleListPerModel_data();
    void sampleListPerModel();
    void failedListLeavesTheRows_data();
    void failedListLeavesTheRows();

private:
    // Hands the model the service's answer to a GET of the path.
    void feed(ChannelListModel &model, const QString &path)
    {
        // A real GET to the simulated server; the model receives the reply at once and processes
        // it asynchronously, which is why callers wait for a signal afterwards.
        QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_world.server->baseUrl() + path)));
        model.takeReply(reply);
    }

    ReleaseWorld m_world;
    QNetworkAccessManager m_network;
};

void TestChannelModels::initTestCase()
{
    // Runs once before all test slots, so the server is up before any model is fed.
    QVERIFY(m_world.start());
}

void TestChannelModels::newModelShowsOnlyTheDefault_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("selectionProperty");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QByteArray>("versionRole");
    // Columns: the kind passed to makeModel, the property holding the selected name, its expected
    // value, and the role name expected under key 261.
    QTest::newRow("firmware") << "firmware" << "selectedChannel" << "Stable" << QByteArray("firmwareVersion");
    QTest::newRow("own default") << "nightly" << "selectedChannel" << "Nightly" << QByteArray("firmwareVersion");
    QTest::newRow("bootloader") << "bootloader" << "selectedChannelName" << "Stable" << QByteArray("bootloaderVersion");
    QTest::newRow("secure element") << "secureelement" << "selectedChannelName" << "Stable"
                                    << QByteArray("secureelementVersion");
}

void TestChannelModels::newModelShowsOnlyTheDefault()
{
    QFETCH(QString, kind);
    QFETCH(QString, selectionProperty);
    QFETCH(QString, selected);
    QFETCH(QByteArray, versionRole);
    auto model = makeModel(kind);
    AllSignals signals_(*model);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->property(selectionProperty.toLatin1()).toString(), selected);
    QCOMPARE(model->selectedChannelIndex(), -1);
    QCOMPARE(model->selectedChannelInfo().name, QString());
    QCOMPARE(model->selectedChannelInfo().stabilityRank, 0);
    QCOMPARE(model->roleNames().value(261), versionRole);
    // Each model exposes exactly four roles.
    QCOMPARE(model->roleNames().size(), 4);

    // Pages cannot move the selection; nothing is sent or emitted.
    const int requests = int(m_world.server->requests().size());
    // Writes report success, yet the checks below show that neither the selection nor onlyRanked
    // changes.
    QVERIFY(model->setProperty("selectedChannelIndex", 0));
    QVERIFY(model->setProperty(selectionProperty.toLatin1(), QStringLiteral("Beta")));
    const bool hasOnlyRanked = model->metaObject()->indexOfProperty("onlyRanked") >= 0;
    if (hasOnlyRanked)
        QVERIFY(model->setProperty("onlyRanked", false));
    // On a fresh model this sends nothing; the server's request count taken above must stay the
    // same.
    model->refreshChannels();
    QCOMPARE(model->property(selectionProperty.toLatin1()).toString(), selected);
    QCOMPARE(model->selectedChannelIndex(), -1);
    QCOMPARE(hasOnlyRanked, kind != QLatin1String("secureelement"));
    if (hasOnlyRanked)
        QCOMPARE(model->property("onlyRanked").toBool(), true);
    QVERIFY(!model->refreshingModel());
    QCOMPARE(signals_.total(), 0);
    QCOMPARE(int(m_world.server->requests().size()), requests);
}

void TestChannelModels::sampleListPerModel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("xjVersion");
    QTest::addColumn<QStringList>("expected");
    // The row of "Stable": 0 for the firmware kinds, 2 for the bootloader behind two rank-5 rows,
    // 1 for the secure element behind Beta at rank 2, and -1 for nightly, whose own default
    // "Nightly" is not in the list.
    QTest::addColumn<int>("selectedIndex");
    // Firmware: model 1 for generation 2, 2 otherwise; unranked left out;
    // rank ascending, then name, then version.
    QTest::newRow("firmware, xj 2") << "firmware" << 2
                                    << QStringList{"Stable|0|6.4.0", "Alpha|1|6.4.9", "Alpha|1|6.5.0",
                                                   "Beta_-_Tester|1|6.2.0"}
                                    << 0;
    // The same sample read for xjVersion 3 leaves a single row.
    QTest::newRow("firmware, xj 3") << "firmware" << 3 << QStringList{"Stable|0|6.4.0"} << 0;
    // The bundle kind reads other entries of the same sample than firmware does.
    QTest::newRow("bundle kind") << "bundle" << 2 << QStringList{"Stable|0|6.5.0", "Beta|1|6.5.0"} << 0;
    // The rows match plain firmware, but nothing is selected because the default is missing from
    // the list.
    QTest::newRow("default not listed") << "nightly" << 2
                                        << QStringList{"Stable|0|6.4.0", "Alpha|1|6.4.9", "Alpha|1|6.5.0",
                                                       "Beta_-_Tester|1|6.2.0"}
                                        << -1;
    // Bootloader: model 3, ranks below 0 and unranked left out; rank
    // descending, then name.
    QTest::newRow("bootloader") << "bootloader" << 2 << QStringList{"Beta|5|2.2.0", "Candidate|5|2.2.1", "Stable|0|2.1.9"}
                                << 2;
    // Secure element: model 4, everything kept, unranked (-1) last.
    QTest::newRow("secure element") << "secureelement" << 3
                                    << QStringList{"Beta|2|2.9.4", "Stable|0|2.8", "Experimental|-1|3.0"} << 1;
}

// A successful load emits refreshingModelChanged, exactly one model reset and one selection
// change, and no failure.
void TestChannelModels::sampleListPerModel()
{
    QFETCH(QString, kind);
    QFETCH(int, xjVersion);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedIndex);
    auto model = makeModel(kind);
    // Set before the reply is handed over, so filtering by generation uses it.
    model->setXjVersion(xjVersion);
    AllSignals signals_(*model);
    feed(*model, QString::fromLatin1(ReleaseService::ChannelListPath));
    QVERIFY(waitForSignals(signals_.refreshing));
    QCOMPARE(signals_.reset.count(), 1);
    QCOMPARE(signals_.selected.count(), 1);
    QCOMPARE(signals_.failed.count(), 0);
    QCOMPARE(rows(*model), expected);
    QCOMPARE(model->selectedChannelIndex(), selectedIndex);
    if (selectedIndex >= 0)
        QCOMPARE(model->selectedChannelInfo().name, QStringLiteral("Stable"));
    const QString beta = QStringLiteral("Beta_-_Tester|1|6.2.0");
    if (expected.contains(beta)) {
        // The display name of "Beta_-_Tester" version 6.2.0 is "Beta/Tester (6.2.0)": "_-_"
        // becomes "/" and the version follows in parentheses.
        const QModelIndex index = model->index(int(expected.indexOf(beta)));
        QCOMPARE(model->data(index, ChannelListModel::ChannelDisplayNameRole).toString(),
                 QStringLiteral("Beta/Tester (6.2.0)"));
    }
    // Qt::DisplayRole is not served, and a row one past the end returns an invalid value for a
    // real role.
    QVERIFY(!model->data(model->index(0), Qt::DisplayRole).isValid());
    QVERIFY(!model->data(model->index(int(expected.size())), ChannelListModel::ChannelNameRole).isValid());
}

void TestChannelModels::failedListLeavesTheRows_data()
{
    QTest::addColumn<int>("status"); // 0: 200 with a body that is not JSON
    QTest::addColumn<QString>("message");
    QTest::newRow("server error") << 500 << QString();
    // Only this case checks the exact text; for the server error any non-empty message passes.
    QTest::newRow("not JSON") << 0 << "Server returned empty response";
}

void TestChannelModels::failedListLeavesTheRows()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString path = QString::fromLatin1(ReleaseService::ChannelListPath);
    // Each kind first loads successfully, then meets one failing request on the same model.
    for (const QString &kind : {QStringLiteral("firmware"), QStringLiteral("bootloader"), QStringLiteral("secureelement")}) {
        auto model = makeModel(kind);
        AllSignals first(*model);
        feed(*model, path);
        QVERIFY(waitForSignals(first.refreshing));
        const QStringList before = rows(*model);
        QVERIFY(!before.isEmpty());

        // Status 0 asks the simulated service for a body that is not JSON; any other value makes
        // the server fail with that status. Each fault must be used up by the single request
        // below, because the next kind's first load must succeed.
        if (status == 0)
            m_world.service->injectFault(path, ReleaseService::Fault::NotJson, 1);
        else
            m_world.server->injectFault(failingOnce(path, status));
        AllSignals second(*model);
        feed(*model, path);
        QVERIFY(waitForSignals(second.failed));
        // A failure still toggles refreshing once but resets nothing, so the rows from the first
        // load stay as they were.
        QCOMPARE(second.refreshing.count(), 1);
        QCOMPARE(second.reset.count(), 0);
        QCOMPARE(rows(*model), before);
        const QString reported = second.failed.at(0).at(0).toString();
        if (message.isEmpty())
            QVERIFY(!reported.isEmpty());
        else
            QCOMPARE(reported, message);
    }
}

VAXON_FIRMWARE_TEST_MAIN(TestChannelModels)
#include "tst_channelmodels.moc"
