import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// The main window. The host shows it once the first screen is in place.
ApplicationWindow {
    id: window

    required property QmlUiServices services

    title: AppIdentity.name
    x: 10
    y: 10
    width: 1280
    height: 720
    visible: false

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.accent
    // Labels read as written ("Start Scan"); Material would put every plain button in capitals. Fonts
    // set here reach every control in the window, and a control that wants capitals still says so.
    font.capitalization: Font.MixedCase

    UiRoot {
        anchors.fill: parent
        services: window.services
    }
}
