import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The help sheet of a service tutorial step: a title over one to three
// paragraphs, closed by "Got it" alone. Paragraphs are plain text; the
// catalogue's wrapped texts (lists) are named in richTextParagraphs.
TC.HelpPopup {
    id: sheet

    property string helpTitle
    property var paragraphs: []
    // Indexes of the paragraphs drawn as full rich text.
    property var richTextParagraphs: []

    width: parent ? parent.width : 0

    helpComponent: ColumnLayout {
        id: helpColumn
        spacing: 40

        TS.Header2SemiM {
            objectName: "helpTitle"
            text: sheet.helpTitle
            textFormat: Text.PlainText
            color: TS.VaxonStyleDefs.neutralWhite
            wrapMode: Text.WordWrap
            Layout.preferredWidth: sheet.availableWidth
            Layout.maximumWidth: sheet.availableWidth
        }

        ColumnLayout {
            id: paragraphColumn
            objectName: "helpParagraphs"
            spacing: 16
            Layout.preferredWidth: sheet.availableWidth
            Layout.maximumWidth: sheet.availableWidth

            Repeater {
                model: sheet.paragraphs
                TS.TextBodyMed1 {
                    required property int index
                    required property string modelData
                    objectName: "helpParagraph" + index
                    text: modelData
                    textFormat: sheet.richTextParagraphs.indexOf(index) >= 0 ? Text.RichText : Text.PlainText
                    color: TS.VaxonStyleDefs.neutralWhite
                    wrapMode: Text.WordWrap
                    Layout.preferredWidth: sheet.availableWidth
                    Layout.maximumWidth: sheet.availableWidth
                }
            }
        }
    }
}
