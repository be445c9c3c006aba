import QtQuick
import QtQuick.Controls

// A drop-down that shows only its owner's choice, `chosenIndex`, or the placeholder while there is none.
// Qt's box picks the first option by itself whenever it is given new ones, so the owner's choice is put
// back each time.
ComboBox {
    id: box

    property int chosenIndex: -1
    property string placeholder: ""

    function restoreChoice() {
        if (box.currentIndex !== box.chosenIndex)
            box.currentIndex = Qt.binding(() => box.chosenIndex)
    }

    currentIndex: chosenIndex
    displayText: {
        box.model; // new options with as many entries as before still bring their own text
        return chosenIndex >= 0 && chosenIndex < count ? textAt(chosenIndex) : placeholder;
    }
    onCountChanged: Qt.callLater(restoreChoice)
    onCurrentIndexChanged: Qt.callLater(restoreChoice)
}
