import QtQuick 2.0
import org.shotcut.qml 1.0

// Shotcut's entry for the frei0r plug-in. The properties are the plug-in's
// parameters by index, each as the plug-in takes it (0 to 1).
Metadata {
    type: Metadata.Filter
    objectName: 'solvane'
    name: qsTr('Solvane')
    keywords: qsTr('light rays beams volumetric sun', 'search keywords for the Solvane video filter') + ' solvane'
    mlt_service: 'frei0r.solvane'
    qml: 'ui.qml'
    vui: 'vui.qml'

    // Keyframes only, no animation in and out: the player's Center handle
    // writes keyframes as the panel does.
    keyframes {
        allowAnimateIn: false
        allowAnimateOut: false
        parameters: [
            Parameter {
                name: qsTr('Center X')
                property: '0'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Center Y')
                property: '1'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Intensity')
                property: '2'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Ray Length')
                property: '3'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Threshold')
                property: '9'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
