#pragma once

// The product's public web site that pages link to (licence and privacy
// agreements, about page) and the support mailbox of the "Contact us" link.
// Both are settings: VAXON_WEB_SITE_URL overrides the built-in site, checked
// like the service addresses; VAXON_SUPPORT_MAILBOX overrides the mailbox,
// taken only when it is a plain address (it becomes part of a mailto: link).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class WebSite : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
    Q_PROPERTY(QString supportMailbox READ supportMailbox CONSTANT)
    // Whether this process started the web engine before its application
    // object, as the embedded support page needs (a web view made without it
    // crashes the process).
    Q_PROPERTY(bool embeddedPagesAvailable READ embeddedPagesAvailable CONSTANT)

public:
    using QObject::QObject;

    static constexpr const char *AddressVariable = "VAXON_WEB_SITE_URL";
    static constexpr const char *MailboxVariable = "VAXON_SUPPORT_MAILBOX";

    // Scheme and host, no trailing slash.
    static QString baseUrl();
    // A bare "name@host" address: no query, header or second recipient.
    static QString supportMailbox();
    static bool isPlainMailbox(const QString &address);
    static bool embeddedPagesAvailable();
    // "mailto:" the support mailbox, with subject and body percent-encoded.
    Q_INVOKABLE static QString supportMailUrl(const QString &subject, const QString &body);
};
