import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut
import 'solvane.js' as Solvane

// One keyframable control: a slider in the module's units over the plug-in's
// 0 to 1 (shown = low + value (high - low)), its reset and keyframes buttons.
RowLayout {
    property string name
    property alias label: caption.text
    property int labelWidth: 90
    property real low: 0
    property real high: 1
    property real initial: 0
    property alias decimals: slider.decimals
    property alias suffix: slider.suffix
    property bool blockUpdate: false

    function shown(value) {
        return low + value * (high - low);
    }

    function stored(value) {
        return (value - low) / (high - low);
    }

    // The slider and the keyframes button from the filter at the player's position.
    function load() {
        blockUpdate = true;
        slider.value = shown(filter.getDouble(name, Solvane.position(filter, producer)));
        keyframesButton.checked = filter.keyframeCount(name) > 0;
        blockUpdate = false;
    }

    Label {
        id: caption

        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: labelWidth
    }

    Shotcut.SliderSpinner {
        id: slider

        minimumValue: low
        maximumValue: high
        onValueChanged: {
            if (!blockUpdate)
                Solvane.set(filter, producer, name, stored(value));
        }
    }

    Shotcut.UndoButton {
        onClicked: slider.value = shown(initial)
    }

    Shotcut.KeyframesButton {
        id: keyframesButton

        onToggled: {
            var value = stored(slider.value);
            if (checked) {
                filter.set(name, value, Solvane.position(filter, producer));
            } else {
                filter.resetProperty(name);
                filter.set(name, value);
            }
        }
    }
}
