// The hidden about box: the credits of the program. A mosaic of ink tiles
// flickers in the corner while the credits roll up through a window; a
// click or Escape closes the box (aboutBox is the window, set by the
// program). Its texts are translated in the "secret" context.
import QtQuick 2.12

Rectangle {
    id: scene
    width: 480
    height: 320
    focus: true

    gradient: Gradient {
        GradientStop { position: 0.0; color: "#34495e" }
        GradientStop { position: 1.0; color: "#141d26" }
    }

    readonly property var inks: ["#00a0e0", "#e6007e", "#ffe600", "#5a5a5a", "#2ecc71"]

    function closeBox() {
        if (typeof aboutBox !== "undefined" && aboutBox)
            aboutBox.closeWindow()
    }

    Keys.onEscapePressed: closeBox()
    MouseArea {
        anchors.fill: parent
        onClicked: scene.closeBox()
    }

    // The mosaic: a 4 x 4 grid whose tiles fade in and out one after the
    // other.
    Grid {
        id: mosaic
        x: 28
        y: 28
        columns: 4
        spacing: 6
        Repeater {
            model: 16
            Rectangle {
                width: 26
                height: 26
                radius: 5
                color: scene.inks[(index * 7 + Math.floor(index / 4)) % scene.inks.length]
                border.color: "#ffffff"
                border.width: 1
                opacity: 0.85
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    PauseAnimation { duration: (index * 373) % 2100 }
                    NumberAnimation { to: 0.25; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 0.85; duration: 900; easing.type: Easing.InOutQuad }
                    PauseAnimation { duration: 2100 - (index * 373) % 2100 }
                }
            }
        }
    }

    Column {
        anchors.left: mosaic.left
        anchors.top: mosaic.bottom
        anchors.topMargin: 18
        spacing: 4
        Text {
            text: qsTr("Tessarin")
            color: "#ffffff"
            font.pixelSize: 30
            font.bold: true
        }
        Text {
            width: 160
            wrapMode: Text.WordWrap
            text: qsTr("Preflight for print advertising")
            color: "#c9d3dc"
            font.pixelSize: 13
        }
    }

    // The credits roll up through this window and start again.
    // It ends above the closing hint, so that no credit passes under it.
    Item {
        id: window
        objectName: "creditsWindow"
        x: 212
        width: 252
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.bottom: hint.top
        anchors.bottomMargin: 8
        clip: true

        Column {
            id: credits
            width: parent.width
            spacing: 6

            Repeater {
                model: [
                    { heading: qsTr("Checks and fixes"), line: qsTr("Every page, every object, every rule") },
                    { heading: qsTr("Colour"), line: qsTr("Profiles, inks and the four plates") },
                    { heading: qsTr("Fonts"), line: qsTr("Outlines, glyphs and odd encodings") },
                    { heading: qsTr("Tickets"), line: qsTr("Publications, sizes and their specs") },
                    { heading: qsTr("Database"), line: qsTr("Kept in step with the publishers") },
                    { heading: qsTr("Desktop"), line: qsTr("Windows, menus and this box") },
                    { heading: qsTr("Testing"), line: qsTr("A thousand broken files, none left standing") }
                ]
                Column {
                    width: credits.width
                    spacing: 1
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.heading
                        color: "#ffe600"
                        font.pixelSize: 12
                        font.capitalization: Font.AllUppercase
                        font.letterSpacing: 1.5
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: modelData.line
                        color: "#ffffff"
                        font.pixelSize: 13
                    }
                    Item { width: 1; height: 10 }
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Thanks to every publisher who sent us a difficult PDF.")
                color: "#c9d3dc"
                font.pixelSize: 13
                font.italic: true
            }
        }

        NumberAnimation {
            target: credits
            property: "y"
            from: window.height / 3
            to: -credits.height
            duration: 40 * (window.height + credits.height)
            loops: Animation.Infinite
            running: true
        }
    }

    Text {
        id: hint
        objectName: "closeHint"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        text: qsTr("Click or press Escape to close.")
        color: "#7f8c99"
        font.pixelSize: 10
    }
}
