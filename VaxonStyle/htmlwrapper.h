#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// Wraps rich text for the labels of the style module in a small HTML document
// whose style sheet fixes how bullet and numbered lists are indented.
class HtmlWrapper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The document around the text; both are fixed for the whole run.
    static const QString &documentPrefix();
    static const QString &documentSuffix();

    // For the program's own texts (translated literals): their markup is kept.
    Q_INVOKABLE static QString wrapText(const QString &text);

    // For text that comes from outside the program (an error description, a
    // device name): shown as the characters it holds, never read as markup.
    Q_INVOKABLE static QString wrapPlainText(const QString &text);

    // For an outside value placed into one of the program's own rich texts,
    // e.g. qsTr("<b>%1</b>").arg(HtmlWrapper.escapeText(deviceName)).
    Q_INVOKABLE static QString escapeText(const QString &text);
};

} // namespace vaxon
