import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// Shotcut's panel: every control of the effect in the module's units, over
// the plug-in's parameters by index. It never sets `threads`: MLT would then
// cut the frame into slices, each with rays of its own.
Item {
    id: panel

    property int labelWidth: 90
    // The plug-in's defaults, which a new filter takes.
    property var defaults: ({
        '0': 0.5,
        '1': 0.5,
        '2': 0.1,
        '3': 0.75,
        '4': 'fade',
        '5': 0,
        '6': 0,
        '7': '#ffe640',
        '8': 'replace',
        '9': 0
    })

    function setControls() {
        var rows = [centerX, centerY, intensity, rayLength, burst, composite, threshold];
        for (var i = 0; i < rows.length; ++i)
            rows[i].load();
        haloAlpha.checked = filter.get('5') === '1';
        setColor.checked = filter.get('6') === '1';
        color.value = filter.get('7');
    }

    width: 400
    height: 360
    Component.onCompleted: {
        if (filter.isNew) {
            for (var name in defaults)
                filter.set(name, defaults[name]);
            filter.savePreset(Object.keys(defaults));
        }
        setControls();
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        RowLayout {
            Label {
                text: qsTr('Preset')
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: labelWidth
            }

            Shotcut.Preset {
                parameters: Object.keys(defaults)
                onPresetSelected: setControls()
            }
        }

        KeyframedSlider {
            id: centerX

            name: '0'
            label: qsTr('Center X')
            labelWidth: panel.labelWidth
            high: 100
            initial: 0.5
            decimals: 1
            suffix: ' %'
        }

        KeyframedSlider {
            id: centerY

            name: '1'
            label: qsTr('Center Y')
            labelWidth: panel.labelWidth
            high: 100
            initial: 0.5
            decimals: 1
            suffix: ' %'
        }

        KeyframedSlider {
            id: intensity

            name: '2'
            label: qsTr('Intensity')
            labelWidth: panel.labelWidth
            high: 1000
            initial: 0.1
            decimals: 1
        }

        KeyframedSlider {
            id: rayLength

            name: '3'
            label: qsTr('Ray Length')
            labelWidth: panel.labelWidth
            low: -100
            high: 100
            initial: 0.75
            decimals: 1
        }

        ChoiceRow {
            id: burst

            name: '4'
            label: qsTr('Burst')
            labelWidth: panel.labelWidth
            choices: [[qsTr('Straight'), 'straight'], [qsTr('Fade'), 'fade'], [qsTr('Center'), 'center']]
            initial: 'fade'
        }

        RowLayout {
            Item {
                Layout.preferredWidth: labelWidth
            }

            CheckBox {
                id: haloAlpha

                text: qsTr('Halo Alpha')
                onClicked: filter.set('5', checked ? 1 : 0)
            }

            CheckBox {
                id: setColor

                text: qsTr('Set Color')
                onClicked: filter.set('6', checked ? 1 : 0)
            }
        }

        RowLayout {
            Label {
                text: qsTr('Color')
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: labelWidth
            }

            Shotcut.ColorPicker {
                id: color

                enabled: setColor.checked
                eyedropper: true
                onValueChanged: {
                    if (filter.get('7') !== value)
                        filter.set('7', value);
                }
            }

            Shotcut.UndoButton {
                onClicked: color.value = defaults['7']
            }

            Item {
                Layout.fillWidth: true
            }
        }

        ChoiceRow {
            id: composite

            name: '8'
            label: qsTr('Composite')
            labelWidth: panel.labelWidth
            choices: [[qsTr('Replace'), 'replace'], [qsTr('Over'), 'over'], [qsTr('Add'), 'add'], [qsTr('Screen'), 'screen']]
            initial: 'replace'
        }

        KeyframedSlider {
            id: threshold

            name: '9'
            label: qsTr('Threshold')
            labelWidth: panel.labelWidth
            initial: 0
            decimals: 3
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Connections {
        function onChanged() {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }
}
