#pragma once

#include "error.h"

#include <QObject>

// Hands Error values made in C++ to the QML tests, as a property and as the
// argument of a signal, the two ways pages receive them.
class ErrorSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged)

public:
    using QObject::QObject;

    Error lastError() const { return m_lastError; }

    Q_INVOKABLE void fail(int code, const QString &text, const QString &detail)
    {
        m_lastError = Error(VaxonError(code), text, detail);
        emit lastErrorChanged();
        emit errorOccurred(m_lastError);
    }

    Q_INVOKABLE Error defaultError() const { return Error(); }

signals:
    void lastErrorChanged();
    void errorOccurred(const Error &error);

private:
    Error m_lastError;
};
