import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One labelled drop-down of the location picker; options are {value, label}.
ColumnLayout {
    id: field

    property string label: ""
    property var options: []
    property int selectedIndex: -1

    signal chosen(string id)

    Layout.fillWidth: true
    spacing: Theme.spacingTiny

    Label {
        text: field.label
        font.pixelSize: Theme.fontSmall
        color: field.enabled ? Theme.textSecondary : Theme.textDisabled
    }
    ChoiceComboBox {
        objectName: field.objectName + "Combo"
        Layout.fillWidth: true
        model: field.options
        textRole: "label"
        valueRole: "value"
        // The picker owns the selection; the box only shows it.
        chosenIndex: field.selectedIndex
        onActivated: index => field.chosen(field.options[index].value)
    }
}
