import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Tag assignment: the list of pending and done assets, or the assign view of the chosen one.
AppPage {
    id: page

    required property TagAssignScreen controller
    readonly property bool empty: controller.loaded && controller.pendingCount === 0 && controller.doneCount === 0

    screen: controller

    // A full-width button with an icon before its text.
    component IconLabel: RowLayout {
        property string iconName
        property string text
        property color color: "white"
        spacing: Theme.spacingSmall
        Item { Layout.fillWidth: true }
        Icon {
            name: parent.iconName
            color: parent.color
        }
        Label {
            text: parent.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            color: parent.color
        }
        Item { Layout.fillWidth: true }
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: !page.controller.loaded
        running: visible
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: page.empty && !page.controller.assignView
        icon: "check_circle"
        iconColor: Theme.success
        title: qsTr("No pending tag assignments")
        text: qsTr("Create assets in the web portal first")
    }

    ListView {
        objectName: "assetList"
        anchors.fill: parent
        visible: page.controller.loaded && !page.empty && !page.controller.assignView
        clip: true
        model: page.controller.list
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        delegate: TagAssetTile {
            width: ListView.view ? ListView.view.width : 0
            pendingAction: "chevron_right"
            onTapped: assetId => page.controller.selectAsset(assetId)
        }
    }

    Flickable {
        id: assignView
        objectName: "assignView"
        anchors.fill: parent
        visible: page.controller.assignView
        contentWidth: width
        contentHeight: assignColumn.implicitHeight + 2 * Theme.spacingLarge
        clip: true

        ColumnLayout {
            id: assignColumn
            x: (assignView.width - width) / 2
            y: Theme.spacingLarge
            width: Math.min(assignView.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
            spacing: Theme.spacingSmall

            Label {
                objectName: "selectedName"
                Layout.fillWidth: true
                text: page.controller.selectedName
                elide: Text.ElideRight
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Target EPC")
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Label {
                objectName: "targetEpc"
                Layout.fillWidth: true
                text: page.controller.targetEpc
                wrapMode: Text.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: Theme.fontBody
                font.bold: true
                color: Theme.textPrimary
            }
            Label {
                objectName: "targetHyphenated"
                visible: text.length > 0
                text: page.controller.targetHyphenated
                font.family: "monospace"
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Label {
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Read-back")
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "readBackBox"
                readonly property color toneColor: page.controller.readBackTone !== ""
                                                   ? Theme[page.controller.readBackTone] : Theme.divider
                Layout.fillWidth: true
                implicitHeight: readBackText.implicitHeight + 2 * Theme.spacing
                radius: Theme.radius
                color: Theme.surface
                border.width: page.controller.readBackTone !== "" ? 2 : 1
                border.color: toneColor

                Label {
                    id: readBackText
                    objectName: "readBackText"
                    anchors.fill: parent
                    anchors.margins: Theme.spacing
                    verticalAlignment: Text.AlignVCenter
                    text: page.controller.readBack
                    wrapMode: Text.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: Theme.fontBody
                    color: page.controller.readBackTone !== "" ? parent.toneColor : Theme.textSecondary
                }
            }
            Label {
                objectName: "assignMessage"
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSmall
                visible: text.length > 0
                text: page.controller.message
                wrapMode: Text.Wrap
                color: Theme.warning
            }
            PrimaryButton {
                objectName: "writeButton"
                Layout.topMargin: Theme.spacing
                visible: !page.controller.writtenOk
                text: page.controller.writing ? qsTr("Writing...") : qsTr("Write & Verify")
                enabled: !page.controller.writing
                contentItem: RowLayout {
                    spacing: Theme.spacingSmall
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        objectName: "writeBusy"
                        visible: page.controller.writing
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                        padding: 0
                    }
                    Icon {
                        visible: !page.controller.writing
                        name: "edit"
                        color: "white"
                    }
                    Label {
                        text: page.controller.writing ? qsTr("Writing...") : qsTr("Write & Verify")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Medium
                        color: page.controller.writing ? Theme.textDisabled : "white"
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: page.controller.writeAndVerify()
            }
            PrimaryButton {
                objectName: "confirmButton"
                Layout.topMargin: Theme.spacing
                visible: page.controller.writtenOk
                color: Theme.success
                busy: page.controller.confirming
                text: qsTr("Tag Stuck — Confirm")
                contentItem: IconLabel {
                    iconName: "check"
                    text: qsTr("Tag Stuck — Confirm")
                }
                onClicked: page.controller.confirmAssigned()
            }
            TextButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                flat: true
                text: qsTr("Cancel")
                onClicked: page.controller.cancel()
            }
        }
    }
}
