#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QProperty>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One entry of a support request's attachment list: an item the application
// attaches itself (logs, ring logs) or a file the user picked.
class ReportIssueMediaItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool isUser READ isUser CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(qint64 contentSize READ contentSize CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
public:
    ReportIssueMediaItem(bool isUser, QString name, QString description, QUrl url, qint64 contentSize,
                         QObject *parent = nullptr);

    // Shared with a deleter that defers the deletion to the event loop, so a
    // page still holding the object in a binding never sees it vanish mid-pass.
    static std::shared_ptr<ReportIssueMediaItem> make(bool isUser, QString name, QString description, QUrl url,
                                                      qint64 contentSize);

    bool isUser() const { return m_isUser; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QUrl url() const { return m_url; }
    qint64 contentSize() const { return m_contentSize; }
    // The file-name part of the URL's local path; empty for other URLs.
    QString displayName() const;

private:
    bool m_isUser;
    QString m_name;
    QString m_description;
    QUrl m_url;
    qint64 m_contentSize;
};

// The attachment list of the support-request page: one role, "modelData".
class ReportIssueModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool userMediaAdded READ userMediaAdded NOTIFY userMediaAddedChanged BINDABLE bindableUserMediaAdded)
public:
    static constexpr int ModelDataRole = Qt::UserRole + 2;

    explicit ReportIssueModel(QObject *parent = nullptr);

    void appendItem(std::shared_ptr<ReportIssueMediaItem> item);
    void setItems(QList<std::shared_ptr<ReportIssueMediaItem>> items);
    void clearItems();
    // Removes the first user file with that URL; application items stay.
    void removeItemByUrl(const QUrl &url);

    bool userMediaAdded() const { return m_userMediaAdded.value(); }
    QBindable<bool> bindableUserMediaAdded() { return &m_userMediaAdded; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void userMediaAddedChanged();

private:
    bool anyUserItem() const;

    QList<std::shared_ptr<ReportIssueMediaItem>> m_items;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ReportIssueModel, bool, m_userMediaAdded, false,
                                         &ReportIssueModel::userMediaAddedChanged)
};
