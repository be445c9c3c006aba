import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The old tag and its asset, the reason for the new tag, and the request for a replacement code.
ColumnLayout {
    id: step

    required property RetagScreen controller

    spacing: Theme.spacingSmall

    Label {
        text: qsTr("Old Tag")
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
    Label {
        objectName: "oldTag"
        Layout.fillWidth: true
        text: step.controller.oldTag
        wrapMode: Text.WrapAnywhere
        font.family: "monospace"
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
        color: Theme.textPrimary
    }
    Label {
        objectName: "oldCode"
        visible: step.controller.hasOldCode
        Layout.fillWidth: true
        text: step.controller.oldCodeHyphenated
        wrapMode: Text.WrapAnywhere
        font.family: "monospace"
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }

    Rectangle {
        objectName: "noAssetBox"
        visible: !step.controller.hasAsset
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing
        implicitHeight: noAsset.implicitHeight + 2 * Theme.spacing
        radius: Theme.radius
        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.08)
        border.width: 1
        border.color: Theme.warning

        ColumnLayout {
            id: noAsset
            anchors.fill: parent
            anchors.margins: Theme.spacing
            spacing: Theme.spacingSmall

            RowLayout {
                spacing: Theme.spacingSmall
                Icon {
                    name: "warning"
                    color: Theme.warning
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("No Asset Associated")
                    font.weight: Font.Bold
                    color: Theme.darkOrange
                }
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("This tag is not linked to any asset in the database.")
                wrapMode: Text.Wrap
                color: Theme.textPrimary
            }
            OutlinedButton {
                objectName: "linkAssetButton"
                text: qsTr("Link to Asset in Database")
                iconName: "link"
                enabled: !step.controller.generating
                onClicked: step.controller.selectFromDb()
            }
        }
    }

    ColumnLayout {
        visible: step.controller.hasAsset
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing
        spacing: Theme.spacingTiny
        Label {
            objectName: "assetLine"
            Layout.fillWidth: true
            text: qsTr("Asset: ") + step.controller.assetName
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Status: ") + step.controller.assetStatus
            color: Theme.textSecondary
        }
    }

    Label {
        Layout.topMargin: Theme.spacingLarge
        text: qsTr("Replacement Reason")
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
        color: Theme.textPrimary
    }
    ButtonGroup {
        id: reasonGroup
    }
    Repeater {
        model: step.controller.reasons
        delegate: RadioButton {
            required property string modelData
            objectName: "reason_" + modelData
            Layout.fillWidth: true
            text: modelData
            checked: step.controller.reason === modelData
            ButtonGroup.group: reasonGroup
            onClicked: step.controller.reason = modelData
        }
    }
    Label {
        objectName: "retagMessage"
        visible: step.controller.message !== ""
        Layout.fillWidth: true
        text: step.controller.message
        wrapMode: Text.Wrap
        color: step.controller.generating ? Theme.textSecondary : Theme.warning
    }
    PrimaryButton {
        objectName: "generateButton"
        Layout.topMargin: Theme.spacingSmall
        text: qsTr("Generate Replacement Code")
        busy: step.controller.generating
        onClicked: step.controller.generateNewEpc()
    }
}
