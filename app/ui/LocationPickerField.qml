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
    ComboBox {
        id: combo
        objectName: field.objectName + "Combo"
        Layout.fillWidth: true
        model: field.options
        textRole: "label"
        valueRole: "value"
        // The picker owns the selection; the box only shows it. A box given new options picks their
        // first one by itself, so the picker's choice is put back each time.
        currentIndex: field.selectedIndex
        displayText: field.selectedIndex >= 0 && field.selectedIndex < field.options.length
                     ? field.options[field.selectedIndex].label : ""
        function restoreChoice() {
            if (combo.currentIndex !== field.selectedIndex)
                combo.currentIndex = Qt.binding(() => field.selectedIndex)
        }
        onCountChanged: Qt.callLater(restoreChoice)
        onCurrentIndexChanged: Qt.callLater(restoreChoice)
        onActivated: index => field.chosen(field.options[index].value)
    }
}
