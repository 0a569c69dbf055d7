#pragma once

// The product's public web site that pages link to (licence and privacy
// agreements). Its address is a setting: VAXON_WEB_SITE_URL overrides the
// built-in one, checked like the service addresses.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class WebSite : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)

public:
    using QObject::QObject;

    static constexpr const char *AddressVariable = "VAXON_WEB_SITE_URL";

    // Scheme and host, no trailing slash.
    static QString baseUrl();
};
