import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// Whether each tag read sounds and vibrates (new asset, repeat and unknown tag each have their own).
SettingsCard {
    id: card

    required property ReadFeedbackSettings settings

    component SettingRow: RowLayout {
        id: row

        property string iconName
        property string title
        property string subtitle
        property alias checked: toggle.checked
        property string switchName

        signal toggled(bool on)

        Layout.fillWidth: true
        spacing: Theme.spacing
        Icon {
            name: row.iconName
            size: 32
            color: toggle.checked ? Theme.success : Theme.textDisabled
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: row.title
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }
        }
        Switch {
            id: toggle
            objectName: row.switchName
            Accessible.name: row.title
            onToggled: row.toggled(checked)
        }
    }

    SettingRow {
        iconName: card.settings.soundsOn ? "volume_up" : "volume_off"
        title: qsTr("Read Sounds")
        subtitle: qsTr("A beep for each new asset, repeat and unknown tag")
        switchName: "readSoundsSwitch"
        checked: card.settings.soundsOn
        onToggled: function(on) { card.settings.soundsOn = on }
    }
    SettingRow {
        iconName: "vibration"
        title: qsTr("Read Vibration")
        subtitle: qsTr("A short buzz for each read, where the device can vibrate")
        switchName: "readVibrationSwitch"
        checked: card.settings.vibrationOn
        onToggled: function(on) { card.settings.vibrationOn = on }
    }
}
