import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The question before approving or rejecting a request, with an optional note.
ColumnLayout {
    id: page

    required property ApprovalDecisionScreen controller

    spacing: Theme.spacing

    // The dialog's frame shows the title ("Approve Request"); the page holds the question.
    Label {
        objectName: "decisionQuestion"
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        text: qsTr("Are you sure you want to %1 this action?").arg(page.controller.action)
        wrapMode: Text.Wrap
        color: Theme.textPrimary
    }
    FontMetrics {
        id: notesMetrics
        font: notes.font
    }
    TextArea {
        id: notes
        objectName: "decisionNotes"
        Layout.fillWidth: true
        Layout.minimumHeight: 2 * notesMetrics.lineSpacing + topPadding + bottomPadding
        placeholderText: qsTr("Notes (Optional)")
        wrapMode: TextEdit.Wrap
        focus: true
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: Theme.spacingTiny
        TextButton {
            objectName: "decisionCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: page.controller.cancel()
        }
        TextButton {
            objectName: "decisionConfirm"
            text: page.controller.action
            flat: !page.controller.destructive
            highlighted: true
            Material.accent: page.controller.destructive ? Theme.error : Theme.brand
            onClicked: page.controller.confirm(notes.text)
        }
    }
}
