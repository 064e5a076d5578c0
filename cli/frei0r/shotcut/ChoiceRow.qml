import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

// A list control over a string parameter: `choices` are [label, value] pairs,
// the value as the plug-in takes it.
RowLayout {
    property string name
    property alias label: caption.text
    property int labelWidth: 90
    property var choices: []
    property string initial

    function load() {
        var current = filter.get(name);
        for (var i = 0; i < choices.length; ++i) {
            if (choices[i][1] === current)
                combo.currentIndex = i;
        }
    }

    Label {
        id: caption

        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: labelWidth
    }

    Shotcut.ComboBox {
        id: combo

        implicitWidth: 180
        model: choices.map(function(choice) {
            return choice[0];
        })
        onActivated: filter.set(name, choices[index][1])
    }

    Shotcut.UndoButton {
        onClicked: {
            filter.set(name, initial);
            load();
        }
    }

    Item {
        Layout.fillWidth: true
    }
}
