import QtQuick
import QtQuick.Controls
import Velquin

// A short line under a field or form: red for an error, grey for a hint. Hidden while empty.
Label {
    property bool error: true

    visible: text.length > 0
    wrapMode: Text.Wrap
    font.pixelSize: Theme.fontSmall
    color: error ? Theme.error : Theme.textSecondary
}
