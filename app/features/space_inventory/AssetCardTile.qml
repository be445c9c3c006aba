import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// One asset of a room: its picture, name, code and status, the found toggle, and chips for the tasks
// waiting on it. A found card is tinted green and lifted a little.
Item {
    id: tile

    property string name: ""
    property string qrCode: ""
    property string status: "-"
    property string statusColor: "grey"
    property bool found: false
    property var chips: []
    property string imageUrl: ""

    signal toggled()
    signal tapped()

    implicitHeight: card.implicitHeight + (found ? 2 : 0)

    Rectangle {
        // The slight elevation of a found card.
        visible: tile.found
        anchors.fill: card
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: card.radius
        color: Qt.rgba(0, 0, 0, 0.12)
    }

    Rectangle {
        id: card
        objectName: "assetCard"
        width: parent.width
        implicitHeight: content.implicitHeight + 2 * Theme.spacing
        radius: Theme.radius
        color: tile.found ? Qt.tint(Theme.surface, Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.08))
                          : Theme.surface
        border.width: tile.found ? 2 : 1
        border.color: tile.found ? Theme.success : Theme.divider

        MouseArea {
            anchors.fill: parent
            onClicked: tile.tapped()
        }

        ColumnLayout {
            id: content
            x: Theme.spacing
            y: Theme.spacing
            width: parent.width - 2 * Theme.spacing
            spacing: Theme.spacingSmall

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing

                Rectangle {
                    objectName: "picture"
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: Theme.radius / 2
                    color: Theme.background
                    clip: true

                    Icon {
                        objectName: "picturePlaceholder"
                        anchors.centerIn: parent
                        visible: photo.status !== Image.Ready
                        name: "inventory_2"
                        size: 28
                        color: Theme.textDisabled
                    }
                    Image {
                        id: photo
                        objectName: "photo"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: tile.imageUrl
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 112
                        sourceSize.height: 112
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: tile.name
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Bold
                        color: Theme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: tile.qrCode
                        elide: Text.ElideMiddle
                        font.family: "monospace"
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                    StatusChip {
                        objectName: "statusChip"
                        Layout.topMargin: 2
                        text: tile.status
                        tint: Theme.colorNamed(tile.statusColor)
                    }
                }

                ToolButton {
                    id: toggle
                    objectName: "foundToggle"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Accessible.name: tile.found ? qsTr("Mark as Not Found") : qsTr("Mark as Found")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            name: tile.found ? "check_circle" : "radio_button_unchecked"
                            size: 28
                            color: tile.found ? Theme.success : Theme.textDisabled
                        }
                    }
                    onClicked: tile.toggled()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                visible: tile.chips.length > 0
                implicitHeight: 1
                color: Theme.divider
            }
            Flow {
                Layout.fillWidth: true
                visible: tile.chips.length > 0
                spacing: Theme.spacingSmall

                Repeater {
                    model: tile.chips
                    delegate: StatusChip {
                        required property var modelData
                        objectName: "taskChip"
                        text: modelData.text
                        tint: Theme.colorNamed(modelData.color)
                    }
                }
            }
        }
    }
}
