import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The card with the three location choices, or the note that nothing has been synced yet.
Pane {
    id: card

    property LocationPickerController picker: null

    padding: Theme.spacingLarge
    Material.elevation: 1
    Material.background: Theme.surface

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacing

        Label {
            objectName: "noLocationsText"
            visible: !card.picker || !card.picker.hasLocations
            Layout.fillWidth: true
            text: qsTr("No locations synced.\nPlease create assets on the web console and sync again.")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.italic: true
            color: Theme.textSecondary
        }
        LocationPickerField {
            objectName: "propertyField"
            visible: !!card.picker && card.picker.hasLocations
            label: qsTr("Property")
            options: card.picker ? card.picker.propertyOptions : []
            selectedIndex: card.picker ? card.picker.propertyIndex : -1
            onChosen: id => card.picker.onPropertySelected(id)
        }
        LocationPickerField {
            objectName: "floorField"
            visible: !!card.picker && card.picker.hasLocations
            enabled: !!card.picker && card.picker.floorEnabled
            label: qsTr("Floor")
            options: card.picker ? card.picker.floorOptions : []
            selectedIndex: card.picker ? card.picker.floorIndex : -1
            onChosen: id => card.picker.onFloorSelected(id)
        }
        LocationPickerField {
            objectName: "spaceField"
            visible: !!card.picker && card.picker.hasLocations
            enabled: !!card.picker && card.picker.spaceEnabled
            label: qsTr("Space / Room")
            options: card.picker ? card.picker.spaceOptions : []
            selectedIndex: card.picker ? card.picker.spaceIndex : -1
            onChosen: id => card.picker.onSpaceSelected(id)
        }
    }
}
