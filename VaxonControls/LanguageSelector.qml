import QtQuick
import QtQuick.Controls as QQC

// The list of the application's languages, one radio row each with the
// language's flag and its own name. A pick becomes currentLanguage (a plain
// value from then on, replacing the page's binding) and is reported by
// languageChanged; storing it is the page's business.
Item {
    id: selector

    property string currentLanguage: "en"
    property var availableLanguages: [
        { code: "en", name: "English", nativeName: "English", flag: "resources/flag_US.png" },
        { code: "fr_CA", name: "French (Canada)", nativeName: "Français (Canada)", flag: "resources/flag_CA.png" }
    ]

    signal languageChanged(string languageCode)

    function getLanguageName(code) {
        for (let i = 0; i < availableLanguages.length; ++i) {
            if (availableLanguages[i].code === code)
                return availableLanguages[i].nativeName
        }
        return code
    }

    Column {
        anchors.fill: parent
        spacing: 20

        Repeater {
            model: selector.availableLanguages

            Item {
                id: languageRow

                required property var modelData
                required property int index

                width: parent.width
                height: 48

                QQC.RadioButton {
                    id: radio
                    objectName: "languageButton_" + languageRow.modelData.code
                    anchors.fill: parent
                    text: languageRow.modelData.nativeName
                    checked: languageRow.modelData.code === selector.currentLanguage

                    indicator: Rectangle {
                        objectName: "languageIndicator"
                        x: radio.leftPadding
                        y: (radio.height - height) / 2
                        width: 20
                        height: 20
                        radius: 10
                        color: "white"
                        border.width: 2
                        border.color: radio.checked ? "#8B5CF6" : "#666666"

                        Rectangle {
                            objectName: "languageMark"
                            x: 5
                            y: 5
                            width: 10
                            height: 10
                            radius: 5
                            color: "#8B5CF6"
                            visible: radio.checked
                        }
                    }

                    contentItem: Row {
                        leftPadding: radio.indicator.width + radio.spacing
                        spacing: 12

                        Image {
                            objectName: "languageFlag"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 16
                            source: Qt.resolvedUrl(languageRow.modelData.flag)
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: radio.text
                            font: radio.font
                            color: "#FFFFFF"
                        }
                    }

                    onToggled: {
                        if (!checked)
                            return
                        const code = languageRow.modelData.code
                        selector.currentLanguage = code
                        selector.languageChanged(code)
                    }
                }
            }
        }
    }
}
