import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// A row of the asset page: a grey label in a fixed column and the value in monospace. The ledger's
// variant (`ledger`) has a wider label column, smaller text and a semi-bold value.
RowLayout {
    id: row

    property string label: ""
    property string value: ""
    property bool ledger: false

    Layout.fillWidth: true
    spacing: Theme.spacingSmall

    Label {
        Layout.preferredWidth: row.ledger ? 120 : 90
        Layout.alignment: Qt.AlignTop
        text: row.label
        color: Theme.textSecondary
        font.pixelSize: row.ledger ? Theme.fontSmall : Theme.fontBody
    }
    Label {
        Layout.fillWidth: true
        text: row.value
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        font.family: "monospace"
        font.pixelSize: row.ledger ? Theme.fontSmall : Theme.fontBody
        font.weight: row.ledger ? Font.DemiBold : Font.Normal
        color: Theme.textPrimary
    }
}
