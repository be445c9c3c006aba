import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// A list of options; choosing one answers its index, closing the dialog answers nothing.
AppDialog {
    id: dialog

    topPadding: Theme.spacingSmall
    leftPadding: 0
    rightPadding: 0

    contentItem: ListView {
        implicitHeight: Math.min(contentHeight, 360)
        clip: true
        model: dialog.args.options || []
        boundsBehavior: Flickable.StopAtBounds
        delegate: ItemDelegate {
            id: choice
            required property int index
            required property string modelData
            objectName: "choice_" + index
            width: ListView.view.width
            text: modelData
            leftPadding: Theme.spacingHuge
            onClicked: dialog.answer(index)
            // As written: the delegate's own label would take "&" for a mnemonic mark.
            contentItem: Label {
                objectName: "choiceText"
                text: choice.text
                textFormat: Text.PlainText
                font: choice.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: choice.enabled ? choice.Material.foreground : choice.Material.hintTextColor
            }
        }
    }
}
