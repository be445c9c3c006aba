import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One expected asset of a checkout inspection: its status, the buttons that set it by hand and, unless
// it is present, its discrepancy notes.
Pane {
    id: card

    required property string assetId
    required property string name
    required property string tag
    required property string status
    required property string notes

    signal statusPicked(string status)
    signal notesEdited(string notes)

    function statusColor(value, dark) {
        switch (value) {
        case "Present": return Theme.success
        case "Missing": return Theme.error
        case "Damaged": return dark ? "#FF8F00" : "#FFB300"
        default: return "#757575"
        }
    }

    padding: Theme.spacing
    Material.background: Theme.surface
    Material.elevation: 1

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingSmall

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: card.name
                    elide: Label.ElideRight
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("RFID: ") + card.tag
                    elide: Label.ElideMiddle
                    font.family: "monospace"
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            StatusChip {
                objectName: "statusBadge"
                text: card.status
                tint: card.statusColor(card.status, false)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Repeater {
                model: ["Present", "Missing", "Damaged"]
                delegate: Button {
                    required property string modelData
                    readonly property bool chosen: card.status === modelData
                    objectName: "status" + modelData
                    Layout.fillWidth: true
                    text: qsTr(modelData)
                    highlighted: chosen
                    Material.background: chosen ? card.statusColor(modelData, true) : "#EEEEEE"
                    Material.foreground: chosen ? "white" : Theme.textPrimary
                    Material.elevation: chosen ? 4 : 0
                    contentItem: Label {
                        text: parent.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font: parent.font
                        color: parent.chosen ? "white" : Theme.textPrimary
                    }
                    onClicked: card.statusPicked(modelData)
                }
            }
        }

        TextField {
            objectName: "notesField"
            Layout.fillWidth: true
            visible: card.status !== "Present"
            placeholderText: qsTr("Discrepancy Notes")
            text: card.notes
            onTextEdited: card.notesEdited(text)
            onVisibleChanged: if (visible) cursorPosition = length
            Component.onCompleted: cursorPosition = length
        }
    }
}
