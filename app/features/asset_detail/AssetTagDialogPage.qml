import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A question of the asset page about its tag (its title is the dialog's): the texts, a tag code in bold
// monospace, and the buttons along the bottom, stacked at the right when there are more than two.
ColumnLayout {
    id: page

    required property AssetTagDialogScreen controller
    readonly property bool stacked: controller.buttons.length > 2

    spacing: Theme.spacingSmall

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
    GridLayout {
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: Theme.spacingSmall
        columns: page.stacked ? 1 : page.controller.buttons.length
        rowSpacing: 0
        columnSpacing: Theme.spacingTiny
        Repeater {
            model: page.controller.buttons
            delegate: Button {
                id: button
                required property var modelData
                objectName: "tagDialogButton"
                Layout.alignment: Qt.AlignRight
                text: modelData.label
                flat: !modelData.destructive
                highlighted: modelData.destructive
                Material.accent: Theme.error
                Material.foreground: Theme.brand
                onClicked: page.controller.answer(modelData.result)
                // As written: the button's own label would take "&" for a mnemonic mark.
                contentItem: Label {
                    text: button.text
                    textFormat: Text.PlainText
                    font: button.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: button.modelData.destructive ? "white" : Theme.brand
                }
            }
        }
    }
}
