import QtQuick
import QtQuick.Controls
import Velquin

// A small, bold, letter-spaced grey heading above a group of entries.
Label {
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    topPadding: Theme.spacingLarge
    bottomPadding: Theme.spacingTiny
    font.pixelSize: Theme.fontSmall
    font.bold: true
    font.letterSpacing: 1.2
    font.capitalization: Font.AllUppercase
    color: Theme.textSecondary
}
