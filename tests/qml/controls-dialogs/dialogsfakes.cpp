/*
 * Fills the root context for the dialog tests: the real dialog manager with a recorder fed by a
 * sink added to the default spdlog logger, a fake clipboard, a fake registration controller, and
 * the recent-searches model as a QML type. The recorder turns matching log lines into short event
 * strings and signals each one; the clipboard counts its setText calls; the model puts new rows on
 * top.
 */
#include "dialogsfakes.h"

#include <QPointer>
#include <QQmlContext>
#include <QRegularExpression>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <QQmlEngine>

#include "dialogmanager.h"
#include "qmltestsetup.h"

namespace vaxon::test {

namespace {

// Hands the manager's log lines to the recorder; the test runner's logger is
// synchronous, so lines arrive on the GUI thread.
class DialogLogSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit DialogLogSink(DialogLogRecorder *recorder)
        : m_recorder(recorder)
    {
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        // The recorder is held through a QPointer, so once it is destroyed its lines are dropped
        // instead of reaching a deleted object.
        if (m_recorder)
            m_recorder->record(QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size())));
    }
    void flush_() override {}

private:
    QPointer<DialogLogRecorder> m_recorder;
};

} // namespace

DialogLogRecorder::DialogLogRecorder(QObject *parent)
    : QObject(parent)
{
    // The sink joins whichever logger is the default at this moment and is never taken out again.
    spdlog::default_logger()->sinks().push_back(std::make_shared<DialogLogSink>(this));
}

void DialogLogRecorder::clearEvents()
{
    m_events.clear();
    emit eventsChanged();
}

void DialogLogRecorder::record(const QString &logLine)
{
    // For example, Dialog Popup(name = "about") open is stored as "open about"; lines that do not
    // match change nothing and emit no signal.
    static const QRegularExpression report(QStringLiteral(R"re(^Dialog .*name = "([^"]*)"\) (open|closed)$)re"));
    const QRegularExpressionMatch match = report.match(logLine);
    if (!match.hasMatch())
        return;
    m_events.append(match.captured(2) + QLatin1Char(' ') + match.captured(1));
    emit eventsChanged();
}

void FakeClipboard::setText(const QString &text)
{
    m_text = text;
    // Every call counts, also one that repeats the same text.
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
    // The last, oldest row is dropped only when there are more than 16 rows: 17 rows lose one, and
    // the new row brings them back to 17.
    if (m_rows.size() > 16) {
        const int last = int(m_rows.size()) - 1;
        beginRemoveRows({}, last, last);
        m_rows.removeLast();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    // Ids start at 1 and keep rising even after rows are dropped.
    m_rows.prepend({ m_nextId++, trimmed });
    endInsertRows();
    emit countChanged();
}

} // namespace vaxon::test

namespace {

void setContextObject(QQmlContext *context, const QString &name, QObject *object)
{
    // An object that another setup already placed keeps its name, and the new one is deleted.
    if (context->contextProperty(name).isValid())
        delete object;
    else
        context->setContextProperty(name, object);
}

void setUpDialogsFakes(QQmlEngine *engine)
{
    // The static runs the registration once per process, even though this setup runs for each
    // engine.
    static const int modelType = qmlRegisterType<vaxon::test::FakeRecentSearchesModel>(
        "ControlsDialogsFakes", 1, 0, "RecentSearchesModel");
    Q_UNUSED(modelType);

    QQmlContext *context = engine->rootContext();
    // When a dialogManager is already present, no second recorder is made, and so no second sink.
    if (!context->contextProperty(QStringLiteral("dialogManager")).isValid()) {
        context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
        context->setContextProperty(QStringLiteral("dialogLog"), new vaxon::test::DialogLogRecorder(engine));
    }
    setContextObject(context, QStringLiteral("clipboard"), new vaxon::test::FakeClipboard(engine));
    setContextObject(context, QStringLiteral("registrationController"),
                     new vaxon::test::FakeRegistrationController(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpDialogsFakes);
