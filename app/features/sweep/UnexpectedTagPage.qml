import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The "Unexpected Tag" diagnostic: what the tag is, what the space expects, and where the tag belongs.
ColumnLayout {
    id: page

    required property UnexpectedTagScreen controller

    spacing: Theme.spacing

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(lines.implicitHeight, 420)
        contentWidth: availableWidth

        ColumnLayout {
            id: lines
            width: parent ? parent.width : implicitWidth
            spacing: Theme.spacingTiny

            Repeater {
                model: page.controller.lines
                delegate: Item {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: modelData.kind === "divider" ? 17 : text.implicitHeight

                    Rectangle {
                        visible: modelData.kind === "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }
                    Label {
                        id: text
                        visible: modelData.kind === "text" || modelData.kind === "mono"
                        width: parent.width
                        // Tags break anywhere; sentences at their words.
                        wrapMode: modelData.kind === "mono" ? Text.WrapAnywhere : Text.WrapAtWordBoundaryOrAnywhere
                        textFormat: Text.PlainText
                        text: modelData.text
                        font.family: modelData.kind === "mono" ? "monospace" : Qt.application.font.family
                        color: Theme.textPrimary
                    }
                    Row {
                        visible: modelData.kind === "match"
                        Label {
                            text: qsTr("Match: ")
                            color: Theme.textPrimary
                        }
                        Label {
                            objectName: "matchAnswer"
                            text: modelData.text
                            font.weight: Font.Bold
                            color: modelData.tone === "success" ? Theme.success : Theme.error
                        }
                    }
                }
            }
        }
    }
    DialogFooter {
        Layout.fillWidth: true
        Button {
            objectName: "unexpectedClose"
            text: qsTr("Close")
            flat: true
            Material.foreground: Theme.brand
            onClicked: page.controller.close()
        }
    }
}
