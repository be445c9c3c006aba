import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// What the quick scan (or the typed EPC) found: each line only once it is known.
SettingsCard {
    id: card

    required property ReaderSettingsScreen controller

    readonly property bool hasEpc: controller.diagnosisEpc.length > 0
    readonly property bool hasTid: controller.diagnosisTid.length > 0
    readonly property bool hasRssi: controller.diagnosisRssi !== undefined

    objectName: "diagnosisCard"
    visible: hasEpc || hasTid || hasRssi

    Label {
        Layout.fillWidth: true
        visible: card.hasEpc
        text: "EPC: " + card.controller.diagnosisEpc
        font.family: "monospace"
        wrapMode: Text.WrapAnywhere
        color: Theme.textPrimary
    }
    Label {
        Layout.fillWidth: true
        visible: card.hasTid
        text: "TID: " + card.controller.diagnosisTid
        font.family: "monospace"
        wrapMode: Text.WrapAnywhere
        color: Theme.textPrimary
    }
    Label {
        visible: card.hasRssi
        text: "RSSI: " + card.controller.diagnosisRssi
        color: Theme.textPrimary
    }
}
