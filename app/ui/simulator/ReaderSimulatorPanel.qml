import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Velquin

// The demo's window beside the app: where the simulated reader stands, which tags answer, the trigger.
Window {
    id: window

    required property ReaderSimulatorPanel panel

    title: qsTr("Reader simulator")
    width: 380
    height: 720
    color: Theme.background
    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.accent

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: Theme.spacingSmall

        Label {
            text: qsTr("Simulated handheld reader")
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            color: Theme.brand
        }
        RowLayout {
            Layout.fillWidth: true
            ChoiceComboBox {
                id: roomBox
                objectName: "roomBox"
                Layout.fillWidth: true
                model: window.panel.rooms
                textRole: "label"
                valueRole: "id"
                placeholder: qsTr("Choose the room the reader is in")
                // The panel owns the choice: the room the reader is in.
                chosenIndex: {
                    const rooms = window.panel.rooms
                    for (let i = 0; i < rooms.length; ++i) {
                        if (rooms[i].id === window.panel.roomId)
                            return i
                    }
                    return -1
                }
                onActivated: index => window.panel.chooseRoom(window.panel.rooms[index].id)
            }
            ToolButton {
                objectName: "refreshRooms"
                text: qsTr("Reload")
                font.capitalization: Font.MixedCase
                onClicked: window.panel.refreshRooms()
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
            text: window.panel.rooms.length === 0
                  ? qsTr("No rooms yet: sign in and let the app synchronise, then Reload.")
                  : qsTr("%1 tags in range. Untick a tag to take it out of range; slide it near or far.").arg(window.panel.inRangeCount)
        }
        ListView {
            objectName: "tagList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: window.panel.tags
            ScrollBar.vertical: ScrollBar {}
            delegate: ColumnLayout {
                id: tagRow
                required property var modelData
                width: ListView.view.width
                spacing: 0
                CheckDelegate {
                    Layout.fillWidth: true
                    checked: tagRow.modelData.inRange
                    text: tagRow.modelData.label + "\n" + tagRow.modelData.epc
                    font.pixelSize: Theme.fontSmall
                    Material.foreground: tagRow.modelData.foreign ? Theme.warning : Theme.textPrimary
                    onToggled: window.panel.setInRange(tagRow.modelData.epc, checked)
                }
                // Nearer the reader answers stronger: what the asset page's Locate shows.
                RowLayout {
                    visible: tagRow.modelData.inRange
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacingLarge
                    Layout.rightMargin: Theme.spacing
                    Label {
                        text: qsTr("far")
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                    Slider {
                        objectName: "strengthSlider"
                        Layout.fillWidth: true
                        from: -90
                        to: -25
                        stepSize: 1
                        value: tagRow.modelData.rssi
                        onMoved: window.panel.setStrength(tagRow.modelData.epc, Math.round(value))
                    }
                    Label {
                        text: qsTr("near · %1 dBm").arg(tagRow.modelData.rssi)
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                }
            }
        }
        Button {
            objectName: "addForeignTag"
            Layout.fillWidth: true
            text: qsTr("Add a foreign tag")
            font.capitalization: Font.MixedCase
            onClicked: window.panel.addForeignTag()
        }
        Button {
            objectName: "triggerButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            text: window.panel.triggerPressed ? qsTr("Trigger held — release to stop")
                                              : qsTr("Hold to press the trigger")
            font.capitalization: Font.MixedCase
            highlighted: window.panel.triggerPressed
            onPressed: window.panel.pressTrigger()
            onReleased: window.panel.releaseTrigger()
            onCanceled: window.panel.releaseTrigger()
        }
    }
}
