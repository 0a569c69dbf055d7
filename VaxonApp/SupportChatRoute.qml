import QtQuick
import QtQuick.Controls as QQC
import VaxonTutorials

// The window's "supportChat" page, made when it first opens: the page with
// what the window sets on it and where its requests lead.
SupportChat { onCloseChat: applicationStackView.pop(QQC.StackView.PopTransition) }
