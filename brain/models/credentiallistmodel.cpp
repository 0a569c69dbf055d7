/*
 * Exposes a list of credentials to QML through roles and through the index-based get() and
 * getCredentialIdHex(). Every change of the rows replaces them inside a full model reset and then
 * emits countChanged, and loading is a separate flag that is signalled only when it changes.
 */
#include "models/credentiallistmodel.h"

CredentialListModel::CredentialListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int CredentialListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_credentials.size());
}

QString CredentialListModel::displayNameOf(const CredentialInfo &info)
{
    // Falls back to the user name when no display name is set.
    return info.displayName.isEmpty() ? info.userName : info.displayName;
}

QVariant CredentialListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_credentials.size())
        return {};
    const CredentialInfo &info = m_credentials.at(index.row());
    switch (role) {
    case RpIdRole: return info.rpId;
    case UserNameRole: return info.userName;
    case DisplayNameRole: return displayNameOf(info);
    case CredentialIdRole: return info.credentialId;
    case UserHandleRole: return info.userHandle;
    // QByteArray::toHex gives lower-case digits.
    case CredentialIdHexRole: return QString::fromLatin1(info.credentialId.toHex());
    default: return {};
    }
}

QHash<int, QByteArray> CredentialListModel::roleNames() const
{
    return {{RpIdRole, "rpId"}, {UserNameRole, "userName"}, {DisplayNameRole, "displayName"},
        {CredentialIdRole, "credentialId"}, {UserHandleRole, "userHandle"}, {CredentialIdHexRole, "credentialIdHex"}};
}

void CredentialListModel::setLoading(bool loading)
{
    // Setting the same value again emits nothing.
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QVariantMap CredentialListModel::get(int index) const
{
    if (index < 0 || index >= m_credentials.size())
        return {};
    const CredentialInfo &info = m_credentials.at(index);
    // Holds the display text and the hex id, but not the raw id or the user handle.
    return {{QStringLiteral("rpId"), info.rpId}, {QStringLiteral("userName"), info.userName},
        {QStringLiteral("displayName"), displayNameOf(info)},
        {QStringLiteral("credentialIdHex"), QString::fromLatin1(info.credentialId.toHex())}};
}

QString CredentialListModel::getCredentialIdHex(int index) const
{
    if (index < 0 || index >= m_credentials.size())
        return {};
    return QString::fromLatin1(m_credentials.at(index).credentialId.toHex());
}

void CredentialListModel::clear()
{
    setCredentials({});
}

void CredentialListModel::setCredentials(const QList<CredentialInfo> &credentials)
{
    beginResetModel();
    m_credentials = credentials;
    endResetModel();
    emit countChanged();
}

void CredentialListModel::removeByIdHex(const QString &credentialIdHex)
{
    beginResetModel();
    for (qsizetype row = 0; row < m_credentials.size(); ++row) {
        // Compared case-sensitively against lower-case hex, so upper-case text never matches. Only
        // the first match is removed.
        if (QString::fromLatin1(m_credentials.at(row).credentialId.toHex()) == credentialIdHex) {
            m_credentials.removeAt(row);
            break;
        }
    }
    // The reset and countChanged happen even when no row matched.
    endResetModel();
    emit countChanged();
}
