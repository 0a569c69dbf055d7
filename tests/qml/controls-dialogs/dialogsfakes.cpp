#include "dialogsfakes.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "qmltestsetup.h"

namespace vaxon::test {

static QString describe(QObject *object)
{
    return object ? object->objectName() : QStringLiteral("null");
}

void FakeDialogManager::clearEvents()
{
    m_events.clear();
    emit eventsChanged();
}

void FakeDialogManager::record(const QString &event)
{
    m_events.append(event);
    emit eventsChanged();
}

void FakeDialogManager::setCurrent(QObject *dialog)
{
    if (dialog == m_current)
        return;
    disconnect(m_destroyedConnection);
    m_current = dialog;
    if (dialog) {
        m_destroyedConnection = connect(dialog, &QObject::destroyed, this, [this] {
            record(QStringLiteral("deleted"));
            m_current = nullptr;
            emit currentDialogChanged();
        });
    }
    emit currentDialogChanged();
}

void FakeDialogManager::dialogOpen(QObject *dialog)
{
    record(QStringLiteral("open ") + describe(dialog));
    setCurrent(dialog);
}

void FakeDialogManager::dialogClosed(QObject *dialog)
{
    record(QStringLiteral("closed ") + describe(dialog));
    if (dialog && dialog == m_current)
        setCurrent(nullptr);
}

void FakeDialogManager::closeCurrentDialog()
{
    if (m_current)
        QMetaObject::invokeMethod(m_current, "close");
}

void FakeClipboard::setText(const QString &text)
{
    m_text = text;
    ++m_count;
    emit textChanged();
}

void FakeClipboard::reset()
{
    m_text.clear();
    m_count = 0;
    emit textChanged();
}

int FakeRecentSearchesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FakeRecentSearchesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case SearchIdRole:
        return row.id;
    case SearchTextRole:
    case Qt::DisplayRole:
        return row.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> FakeRecentSearchesModel::roleNames() const
{
    return { { SearchIdRole, "search_id" }, { SearchTextRole, "search_text" } };
}

QString FakeRecentSearchesModel::textAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).text : QString();
}

void FakeRecentSearchesModel::add(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_rows.size() > 16) {
        const int last = int(m_rows.size()) - 1;
        beginRemoveRows({}, last, last);
        m_rows.removeLast();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    m_rows.prepend({ m_nextId++, trimmed });
    endInsertRows();
    emit countChanged();
}

} // namespace vaxon::test

namespace {

void setContextObject(QQmlContext *context, const QString &name, QObject *object)
{
    if (context->contextProperty(name).isValid())
        delete object;
    else
        context->setContextProperty(name, object);
}

void setUpDialogsFakes(QQmlEngine *engine)
{
    static const int modelType = qmlRegisterType<vaxon::test::FakeRecentSearchesModel>(
        "ControlsDialogsFakes", 1, 0, "RecentSearchesModel");
    Q_UNUSED(modelType);

    QQmlContext *context = engine->rootContext();
    setContextObject(context, QStringLiteral("dialogManager"), new vaxon::test::FakeDialogManager(engine));
    setContextObject(context, QStringLiteral("clipboard"), new vaxon::test::FakeClipboard(engine));
    setContextObject(context, QStringLiteral("registrationController"),
                     new vaxon::test::FakeRegistrationController(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpDialogsFakes);
