import QtQuick

// The window's "bundleUpdateFlow" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
BundleUpdateFlow {
    onCloseFlow: main.doCloseOtaFlow()
}
