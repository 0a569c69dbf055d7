/*
 * Builds a rich-text document from a fixed prefix, the text and a suffix; the prefix carries the
 * list style sheet. The prefix and suffix are function-local statics, built on the first call and
 * shared afterwards. wrapPlainText escapes before wrapping, so its text never turns into markup.
 */
#include "htmlwrapper.h"

namespace vaxon {

const QString &HtmlWrapper::documentPrefix()
{
    // Bullet lists get disc bullets and a 15 px margin with the renderer's own
    // list indent switched off; numbered lists get no margin.
    static const QString prefix = QStringLiteral("<html><head><style>\n"
                                                 "ul {\n"
                                                 "list-style: disc;\n"
                                                 "margin-left: 15px;\n"
                                                 "-qt-list-indent: 0;\n"
                                                 "}\n"
                                                 "ol {\n"
                                                 "margin-left: 0px;\n"
                                                 "}\n"
                                                 "</style></head><body>\n");
    return prefix;
}

const QString &HtmlWrapper::documentSuffix()
{
    static const QString suffix = QStringLiteral("\n</body></html>");
    return suffix;
}

QString HtmlWrapper::wrapText(const QString &text)
{
    const QString &prefix = documentPrefix();
    const QString &suffix = documentSuffix();
    QString document;
    // One allocation holds all three parts.
    document.reserve(prefix.size() + text.size() + suffix.size());
    document.append(prefix);
    document.append(text);
    document.append(suffix);
    return document;
}

QString HtmlWrapper::wrapPlainText(const QString &text)
{
    return wrapText(escapeText(text));
}

QString HtmlWrapper::escapeText(const QString &text)
{
    // QString::toHtmlEscaped turns <, >, & and " into entities; for example "a<b" becomes
    // "a&lt;b".
    return text.toHtmlEscaped();
}

} // namespace vaxon
