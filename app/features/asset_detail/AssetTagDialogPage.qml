import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A question of the asset page about its tag: the texts, a tag code in bold monospace, and the buttons.
ColumnLayout {
    id: page

    required property AssetTagDialogScreen controller

    spacing: Theme.spacingSmall

    Label {
        Layout.fillWidth: true
        text: page.controller.title
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Repeater {
        model: page.controller.lines
        delegate: Label {
            required property var modelData
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            wrapMode: modelData.kind === "code" ? Text.WrapAnywhere : Text.Wrap
            textFormat: Text.PlainText
            text: modelData.text
            font.family: modelData.kind === "code" ? "monospace" : Qt.application.font.family
            font.weight: modelData.kind === "code" ? Font.Bold : Font.Normal
            font.pixelSize: modelData.kind === "caption" ? Theme.fontSmall : Theme.fontBody
            color: modelData.kind === "caption" ? Theme.textSecondary : Theme.textPrimary
        }
    }
    DialogFooter {
        Layout.fillWidth: true
        Repeater {
            model: page.controller.buttons
            delegate: Button {
                required property var modelData
                objectName: "tagDialogButton"
                text: modelData.label
                flat: !modelData.destructive
                highlighted: modelData.destructive
                Material.accent: Theme.error
                Material.foreground: modelData.destructive ? "white" : Theme.brand
                onClicked: page.controller.answer(modelData.result)
            }
        }
    }
}
