#pragma once

// The passkeys of the ring as the passkey page lists them, in the order the
// back end delivered them.

#include "credentialinfo.h"

#include <QAbstractListModel>
#include <QVariantMap>

class CredentialListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    enum Roles
    {
        RpIdRole = Qt::UserRole + 1, // 257
        UserNameRole,
        DisplayNameRole,
        CredentialIdRole,
        UserHandleRole,
        CredentialIdHexRole,
    };

    explicit CredentialListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_credentials.size()); }
    bool loading() const { return m_loading; }
    void setLoading(bool loading);

    Q_INVOKABLE QVariantMap get(int index) const;
    Q_INVOKABLE QString getCredentialIdHex(int index) const;

    // Each inside a model reset, followed by countChanged.
    void clear();
    void setCredentials(const QList<CredentialInfo> &credentials);
    // Removes the first row whose id in lower-case hex equals the text.
    void removeByIdHex(const QString &credentialIdHex);

signals:
    void countChanged();
    void loadingChanged();

private:
    static QString displayNameOf(const CredentialInfo &info);

    QList<CredentialInfo> m_credentials;
    bool m_loading = false;
};
