import QtQuick
import QtQuick.Controls as QQC
import VaxonTutorials

// The window's "jiraWidget" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
JiraWidget {
    onBack: applicationStackView.pop(QQC.StackView.Immediate)
}
