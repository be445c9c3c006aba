import QtQuick
import QtQuick.Layouts
import Velquin

// The app's logo, 80 units high unless told otherwise.
Image {
    property int size: 80

    source: Theme.logo
    fillMode: Image.PreserveAspectFit
    sourceSize: Qt.size(2 * size, 2 * size)
    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    smooth: true
    mipmap: true
}
