#pragma once

// Stand-ins for the root-context objects that the dialogs, popups and search
// widgets reach: "clipboard", "registrationController", and a recent-searches
// model, each recording what it received; "dialogManager" is the real one,
// whose reports "dialogLog" reads from its log lines.
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vaxon::test {

// Reads the dialog manager's log lines ("Dialog <popup> open" / "Dialog <popup>
// closed") and keeps them as "open <objectName>" / "closed <objectName>".
class DialogLogRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList events READ events NOTIFY eventsChanged)

public:
    explicit DialogLogRecorder(QObject *parent = nullptr);
    QStringList events() const { return m_events; }

    Q_INVOKABLE void clearEvents();
    void record(const QString &logLine);

signals:
    void eventsChanged();

private:
    QStringList m_events;
};

class FakeClipboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int setTextCount READ setTextCount NOTIFY textChanged)

public:
    using QObject::QObject;
    QString text() const { return m_text; }
    int setTextCount() const { return m_count; }

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE void reset();

signals:
    void textChanged();

private:
    QString m_text;
    int m_count = 0;
};

// Tests emit its signals directly from QML.
class FakeRegistrationController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool registrationInProgress MEMBER m_inProgress NOTIFY registrationInProgressChanged)

public:
    using QObject::QObject;

signals:
    void registrationFinished();
    void registrationError(const QString &reason, const QString &detail);
    void registrationInProgressChanged();

private:
    bool m_inProgress = false;
};

// The recent searches, newest first: add() trims, ignores a blank text and
// keeps at most 17 entries by dropping the oldest, as the stored model does.
class FakeRecentSearchesModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { SearchIdRole = Qt::UserRole, SearchTextRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    Q_INVOKABLE QString textAt(int row) const;

public slots:
    void add(const QString &text);

signals:
    void countChanged();

private:
    struct Row
    {
        int id;
        QString text;
    };
    QList<Row> m_rows;
    int m_nextId = 1;
};

} // namespace vaxon::test
