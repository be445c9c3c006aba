import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A button whose text is shown exactly as given. Qt's own button label reads "&" as the mark of a
// keyboard mnemonic and hides it ("Reassign & Verify" would lose its ampersand), so any button whose
// text comes from elsewhere (dialog answers, messages) draws it with a plain label instead.
Button {
    id: button

    contentItem: Label {
        objectName: "buttonText"
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !button.enabled ? button.Material.hintTextColor
                               : button.flat && button.highlighted ? button.Material.accentColor
                               : button.highlighted ? button.Material.primaryHighlightedTextColor
                               : button.Material.foreground
    }
}
