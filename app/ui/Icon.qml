import QtQuick
import Velquin

// One glyph of the Material Design icon font by its name ("check_circle", "sync", "wifi_off"…):
// the font's ligatures turn the name into the glyph.
Text {
    id: icon

    property string name: "info"
    property int size: 24

    text: name
    color: Theme.textPrimary
    font.family: Theme.iconFont
    font.pixelSize: size
    font.capitalization: Font.MixedCase
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
