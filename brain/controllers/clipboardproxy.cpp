/*
 * Puts text on the main system clipboard, not the selection.
 */
#include "controllers/clipboardproxy.h"

#include <QClipboard>
#include <QGuiApplication>

void ClipboardProxy::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
