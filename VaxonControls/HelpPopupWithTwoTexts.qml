import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// A help sheet whose content is a title, a body and a footer, all rich text
// written by the program (bodies with HTML lists pass through
// HtmlWrapper.wrapText first).
HelpPopup {
    id: control

    property string titleText: ""
    property string bodyText: ""
    property string footerText: ""

    helpComponent: ColumnLayout {
        id: texts

        TS.Header2SemiM {
            objectName: "helpTitle"
            text: control.titleText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            color: TS.VaxonStyleDefs.neutralWhite
            Layout.preferredWidth: texts.width
            Layout.maximumWidth: texts.width
        }

        TS.TextBodyMed1 {
            objectName: "helpBody"
            text: control.bodyText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            color: TS.VaxonStyleDefs.neutralWhite
            Layout.preferredWidth: texts.width
            Layout.maximumWidth: texts.width
            Layout.topMargin: 40
        }

        TS.TextBodyMed1 {
            objectName: "helpFooter"
            text: control.footerText
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            color: TS.VaxonStyleDefs.neutralWhite
            Layout.preferredWidth: texts.width
            Layout.maximumWidth: texts.width
            Layout.topMargin: 16
        }
    }
}
