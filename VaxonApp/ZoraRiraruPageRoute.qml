import QtQuick

// The window's "zoraRiraruPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
ZoraRiraru {
    onClosePage: main.closeRingLoggingPage()
}
