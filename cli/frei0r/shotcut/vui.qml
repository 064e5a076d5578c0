import QtQuick 2.12
import Shotcut.Controls 1.0 as Shotcut
import 'solvane.js' as Solvane

// The Center on the player: a circle dragged over the video sets Center X and
// Center Y, a keyframe of each at the player's position once they have keyframes.
Shotcut.VuiBase {
    property real zoom: (video.zoom > 0) ? video.zoom : 1
    property int handleSize: Math.max(Math.round(20 / zoom), 8)

    function placeHandle() {
        if (dragArea.drag.active)
            return ;

        var position = Solvane.position(filter, producer);
        handle.x = filter.getDouble('0', position) * videoItem.width - handle.width / 2;
        handle.y = filter.getDouble('1', position) * videoItem.height - handle.height / 2;
    }

    function moveCenter() {
        Solvane.set(filter, producer, '0', (handle.x + handle.width / 2) / videoItem.width);
        Solvane.set(filter, producer, '1', (handle.y + handle.height / 2) / videoItem.height);
    }

    Component.onCompleted: {
        application.showStatusMessage(qsTr('Drag the circle to move the Center'));
        placeHandle();
    }

    Flickable {
        anchors.fill: parent
        interactive: false
        clip: true
        contentWidth: video.rect.width * zoom
        contentHeight: video.rect.height * zoom
        contentX: video.offset.x
        contentY: video.offset.y

        Item {
            id: videoItem

            x: video.rect.x
            y: video.rect.y
            width: video.rect.width
            height: video.rect.height
            scale: zoom

            Rectangle {
                id: handle

                width: handleSize
                height: handleSize
                radius: handleSize / 2
                color: 'white'
                border.color: 'black'
                border.width: Math.max(Math.round(2 / zoom), 1)
                opacity: 0.8

                MouseArea {
                    id: dragArea

                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.SizeAllCursor
                    drag.target: parent
                    drag.minimumX: -handle.width / 2
                    drag.maximumX: videoItem.width - handle.width / 2
                    drag.minimumY: -handle.height / 2
                    drag.maximumY: videoItem.height - handle.height / 2
                    onPositionChanged: moveCenter()
                }
            }
        }
    }

    Connections {
        function onChanged() {
            placeHandle();
            videoItem.enabled = filter.get('disable') !== '1';
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            placeHandle();
        }

        target: producer
    }

    Connections {
        function onRectChanged() {
            placeHandle();
        }

        target: video
    }
}
