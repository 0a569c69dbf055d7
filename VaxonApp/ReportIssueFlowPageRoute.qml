import QtQuick

// The window's "reportIssueFlowPage" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
ReportIssueFlow {
    onPageClosed: applicationStackView.pop()
}
