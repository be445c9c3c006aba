import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The four counters of the sweep header: a large number over a small label each.
RowLayout {
    id: counters

    property int found: 0
    property int manual: 0
    property int unexpected: 0
    property int missing: 0

    spacing: Theme.spacingSmall

    Repeater {
        model: [
            { name: "foundCounter", label: qsTr("RFID Found"), color: "#2E7D32" },
            { name: "manualCounter", label: qsTr("Manual"), color: "#00897B" },
            { name: "unexpectedCounter", label: qsTr("Unexpected"), color: "#F57C00" },
            { name: "missingCounter", label: qsTr("Missing"), color: "#C62828" }
        ]
        delegate: ColumnLayout {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 0

            Label {
                objectName: modelData.name
                Layout.alignment: Qt.AlignHCenter
                text: [counters.found, counters.manual, counters.unexpected, counters.missing][index]
                font.pixelSize: 28
                font.weight: Font.Bold
                color: modelData.color
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: modelData.label
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }
}
