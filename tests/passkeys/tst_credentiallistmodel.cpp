// The passkey list as the page reads it: roles, the display-name fallback,
// the invokables and their answers out of range.

#include "models/credentiallistmodel.h"

#include <QSignalSpy>
#include <QtTest>

class TestCredentialListModel : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
    void outOfRange();
    void removeByIdHex_data();
    void removeByIdHex();
};

namespace {

// The mixed-case hex input checks that the hex role is derived as lower case ("00abff10"),
// whatever case the id was written in.
const CredentialInfo named{"example.com", "alice", "Alice A", QByteArray::fromHex("00ABff10"), "user-1"};
// The empty display name makes the display-name role fall back to the user name, so row 1 must
// show "bob".
const CredentialInfo unnamed{"example.org", "bob", "", QByteArray::fromHex("0102"), "user-2"};

} // namespace

void TestCredentialListModel::roles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("hex");

    QTest::newRow("display name given") << 0 << "Alice A" << "00abff10";
    QTest::newRow("empty display name shows the user name") << 1 << "bob" << "0102";
}

void TestCredentialListModel::roles()
{
    QFETCH(int, row);
    QFETCH(QString, displayName);
    QFETCH(QString, hex);

    CredentialListModel model;
    model.setCredentials({named, unnamed});
    const CredentialInfo &info = row == 0 ? named : unnamed;
    const QHash<int, QByteArray> names = model.roleNames();
    // The literal role numbers pin the values the page relies on: 257 through 262 are, in order,
    // rpId, userName, displayName, credentialId, userHandle and credentialIdHex, so renumbering
    // the roles fails here.
    QCOMPARE(names.value(257), QByteArray("rpId"));
    QCOMPARE(names.value(262), QByteArray("credentialIdHex"));
    const QModelIndex index = model.index(row);
    QCOMPARE(model.data(index, 257).toString(), info.rpId);
    QCOMPARE(model.data(index, 258).toString(), info.userName);
    QCOMPARE(model.data(index, 259).toString(), displayName);
    QCOMPARE(model.data(index, 260).toByteArray(), info.credentialId);
    QCOMPARE(model.data(index, 261).toByteArray(), info.userHandle);
    QCOMPARE(model.data(index, 262).toString(), hex);
    // Only the custom roles are served; Qt::DisplayRole yields an invalid variant.
    QVERIFY(!model.data(index, Qt::DisplayRole).isValid());

    // get() hands the page the same derived values by name, the display-name fallback and the
    // lower-case hex included.
    const QVariantMap map = model.get(row);
    QCOMPARE(map.value("displayName").toString(), displayName);
    QCOMPARE(map.value("credentialIdHex").toString(), hex);
    QCOMPARE(map.value("rpId").toString(), info.rpId);
    QCOMPARE(map.value("userName").toString(), info.userName);
    QCOMPARE(model.getCredentialIdHex(row), hex);
}

void TestCredentialListModel::outOfRange()
{
    CredentialListModel model;
    model.setCredentials({named});
    QCOMPARE(model.rowCount(), 1);
    // The list is flat: a valid index used as a parent has no children.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QVERIFY(!model.data(QModelIndex(), 257).isValid());
    // On a one-row model siblingAtRow(1) yields an invalid index, which data() must reject like
    // the default one.
    QVERIFY(!model.data(model.index(0).siblingAtRow(1), 257).isValid());
    // Both -1 and one past the end give empty values instead of reaching into the list.
    for (int index : {-1, 1}) {
        QVERIFY(model.get(index).isEmpty());
        QVERIFY(model.getCredentialIdHex(index).isEmpty());
    }
}

void TestCredentialListModel::removeByIdHex_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("left");

    // The text is compared with the lower-case hex role exactly, so the same id in upper case
    // matches nothing.
    QTest::newRow("lower-case hex removes the row") << "00abff10" << 1;
    QTest::newRow("upper-case hex removes nothing") << "00ABFF10" << 2;
    QTest::newRow("unknown id removes nothing") << "ffff" << 2;
}

void TestCredentialListModel::removeByIdHex()
{
    QFETCH(QString, hex);
    QFETCH(int, left);

    CredentialListModel model;
    model.setCredentials({named, unnamed});
    QSignalSpy count(&model, &CredentialListModel::countChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.removeByIdHex(hex);
    QCOMPARE(model.count(), left);
    // countChanged and modelReset each fire once on every call, even when no row was removed.
    QCOMPARE(count.size(), 1);
    QCOMPARE(reset.size(), 1);
}

QTEST_GUILESS_MAIN(TestCredentialListModel)
#include "tst_credentiallistmodel.moc"
