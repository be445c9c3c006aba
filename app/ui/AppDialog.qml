import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// The frame of every dialog the UI services open: centred, modal, closed by back navigation or a
// tap beside it when dismissible. A button calls answer(); the services then close it.
Dialog {
    id: dialog

    property var args: ({})
    property bool dismissible: args.dismissible !== false

    signal answered(var value)

    function answer(value) {
        answered(value)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingHuge : 360, 420)
    modal: true
    Material.elevation: 0
    focus: true
    title: args.title || ""
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
}
