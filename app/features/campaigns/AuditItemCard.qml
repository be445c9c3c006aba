import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One asset of a room audit. Expected assets offer the three decisions; misplaced ones show where the
// register puts them and can be dropped. Decided assets other than present take a note.
Rectangle {
    id: card

    required property var controller
    required property string assetId
    required property string name
    required property string rfid
    required property string variance
    required property string varianceLabel
    required property string tone
    required property string note
    required property bool notesShown
    required property string expectedIn
    property bool misplacedItem: false

    readonly property color toneColor: Theme[tone]

    implicitHeight: column.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: misplacedItem ? Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.08) : Theme.surface
    border.color: misplacedItem ? Theme.warning : Theme.divider

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacing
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
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBody + 2
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    text: card.rfid
                    elide: Text.ElideMiddle
                    font.family: "monospace"
                    color: Theme.textSecondary
                }
                Label {
                    Layout.fillWidth: true
                    visible: card.misplacedItem
                    text: card.expectedIn
                    elide: Text.ElideRight
                    color: Theme.darkOrange
                }
            }
            StatusChip {
                objectName: "varianceChip"
                text: card.varianceLabel
                tint: card.toneColor
            }
            ToolButton {
                objectName: "dropButton"
                visible: card.misplacedItem
                Accessible.name: qsTr("Remove")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        color: Theme.textSecondary
                    }
                }
                onClicked: card.controller.dropMisplaced(card.assetId)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !card.misplacedItem
            spacing: Theme.spacingSmall
            Repeater {
                model: [
                    { value: "None", text: qsTr("Present"), color: Theme.success },
                    { value: "Missing", text: qsTr("Missing"), color: Theme.error },
                    { value: "Misplaced", text: qsTr("Misplaced"), color: Theme.warning }
                ]
                delegate: Button {
                    required property var modelData
                    objectName: "decision" + modelData.value
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: modelData.text
                    highlighted: card.variance === modelData.value
                    Material.background: highlighted ? modelData.color : Theme.divider
                    // Light text on the filled colour, as on every filled button of the app.
                    Material.theme: highlighted ? Material.Dark : Material.Light
                    onClicked: card.controller.setVariance(card.assetId, modelData.value)
                }
            }
        }

        TextField {
            objectName: "notesField"
            Layout.fillWidth: true
            visible: card.notesShown
            placeholderText: qsTr("Audit Notes")
            text: card.note
            onVisibleChanged: if (visible) cursorPosition = length
            Component.onCompleted: cursorPosition = length
            onTextEdited: card.controller.setNote(card.assetId, text)
        }
    }
}
