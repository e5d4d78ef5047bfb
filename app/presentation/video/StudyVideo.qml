import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia
import Kivo.School
import Kivo.School.Video

// The preview video: the picture with its seek bar and controls, a preview of
// the warm-up questions, and the title bar's step chip, compact-window and
// full-screen buttons. A busy indicator while the video opens, a notice with
// "重试" (or the way on to the warm-up) when it failed.
Item {
    id: screen

    required property StudyVideoState pageState
    property Route route

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    Binding {
        target: screen.pageState
        property: "viewWidth"
        value: screen.width
    }

    Binding {
        target: screen.pageState
        property: "viewHeight"
        value: screen.height
    }

    // Everything that stays in view with the picture: the title bar, the
    // column's margins, the step progress and guidance above the picture,
    // the seek bar and controls under it. None of these depends on the
    // picture's size.
    Binding {
        target: screen.pageState
        property: "chromeHeight"
        value: titleBar.height + column.y + 16
               + (stepProgress.visible ? stepProgress.height + content.spacing : 0)
               + (guidance.visible ? guidance.height + content.spacing : 0)
               + content.spacing + seekBar.height + content.spacing + controls.height
    }

    Binding {
        target: screen.pageState
        property: "controlsWidth"
        value: controls.implicitWidth
    }

    // A round icon button of the title bar with its tooltip as its name.
    component BarButton: ToolButton {
        id: barButton

        property int symbol: KivoIcon.Bookmark
        property string tip

        implicitWidth: 48
        implicitHeight: 48
        focusPolicy: Qt.StrongFocus
        Accessible.name: tip
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: tip
        ToolTip.delay: 500
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing {
            shown: barButton.visualFocus
            ringRadius: 24
        }

        contentItem: KivoIcon {
            symbol: barButton.symbol
            color: KivoTheme.onSurface
        }
    }

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        id: titleBar

        objectName: "videoTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        title: screen.pageState.title
        backVisible: true
        onBackClicked: {
            if (screen.route)
                screen.route.close()
        }
        actions: [
            Rectangle {
                objectName: "stepChip"
                visible: !screen.pageState.enlarged
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: stepText.implicitWidth + 24
                height: 32
                radius: 8
                color: KivoTheme.secondaryContainer

                Text {
                    id: stepText

                    anchors.centerIn: parent
                    text: "步骤 1/2"
                    color: KivoTheme.secondary
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            },
            BarButton {
                objectName: "compactButton"
                visible: screen.pageState.compactButtonVisible
                enabled: !screen.pageState.windowBusy
                symbol: screen.pageState.compact ? KivoIcon.OpenInFull : KivoIcon.PictureInPicture
                tip: screen.pageState.compact ? "还原窗口" : "画中画"
                onClicked: screen.pageState.startChangeWindow()
            },
            BarButton {
                objectName: "fullScreenButton"
                visible: !screen.pageState.compact
                symbol: screen.pageState.fullScreen ? KivoIcon.FullscreenExit : KivoIcon.Fullscreen
                tip: screen.pageState.fullScreen ? "退出全屏" : "全屏"
                onClicked: screen.pageState.toggleFullScreen()
            }
        ]
    }

    BusyIndicator {
        objectName: "videoBusy"
        anchors.centerIn: body
        visible: screen.pageState.phase === "opening"
        running: visible
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "正在打开微课"
    }

    // The failure view.
    Flickable {
        id: failureView

        objectName: "videoFailure"
        visible: screen.pageState.phase === "failed"
        anchors.fill: body
        contentWidth: width
        contentHeight: failureColumn.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        FocusScroller {
            flickable: failureView
        }

        PageWidth {
            id: failureColumn

            y: 16
            width: parent.width
            maximumWidth: 960

            Column {
                width: parent.width
                spacing: 16

                Notice {
                    objectName: "failureNotice"
                    width: parent.width
                    offline: true
                    message: screen.pageState.failureText
                }

                KivoButton {
                    objectName: screen.pageState.canRetry ? "retryButton" : "toWarmupButton"
                    text: screen.pageState.canRetry ? "重试" : "进入热身题"
                    onClicked: {
                        if (screen.pageState.canRetry)
                            screen.pageState.startRetry()
                        else
                            screen.pageState.startAdvance()
                    }
                }
            }
        }
    }

    Item {
        id: body

        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Flickable {
        id: list

        objectName: "videoBody"
        visible: screen.pageState.phase === "ready"
        anchors.fill: body
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        FocusScroller {
            flickable: list
        }

        PageWidth {
            id: column

            y: screen.pageState.enlarged ? 0 : 16
            width: list.width
            maximumWidth: screen.pageState.contentWidth + 40

            Column {
                id: content

                width: parent.width
                spacing: screen.pageState.enlarged ? 4 : 16

                StudyProgress {
                    id: stepProgress

                    objectName: "videoProgress"
                    visible: !screen.pageState.enlarged
                    width: parent.width
                    fraction: 0.5
                    barColor: "#ffd56f"
                    label: "学习步骤进度"
                }

                Notice {
                    id: guidance

                    objectName: "guidanceNotice"
                    visible: screen.pageState.guidanceShown && !screen.pageState.enlarged
                    width: parent.width
                    message: "点播放开始。看完会进入三道热身题。"
                }

                // The picture with its seek bar and controls, centred; the
                // picture keeps the video's shape inside the room the page
                // leaves it (pageState.pictureWidth/Height).
                Column {
                    id: player

                    objectName: "videoBlock"
                    x: (parent.width - width) / 2
                    width: screen.pageState.blockWidth
                    spacing: content.spacing

                    Rectangle {
                        objectName: "videoPicture"
                        x: (parent.width - width) / 2
                        width: screen.pageState.pictureWidth
                        height: screen.pageState.pictureHeight
                        color: "#000000"
                        radius: 8
                        clip: true
                        Accessible.role: Accessible.Animation
                        Accessible.name: "微课画面"

                        VideoOutput {
                            id: picture

                            objectName: "videoOutput"
                            anchors.fill: parent
                            fillMode: VideoOutput.PreserveAspectFit
                            Component.onCompleted: screen.pageState.setVideoOutput(picture)
                        }

                        // Until playback first starts the picture shows the
                        // lesson's title, not a black box.
                        NightBackdrop {
                            objectName: "videoPoster"
                            anchors.fill: parent
                            visible: screen.pageState.posterShown
                            Accessible.ignored: true

                            Text {
                                objectName: "posterTitle"
                                anchors.centerIn: parent
                                width: parent.width - 32
                                text: screen.pageState.lessonTitle
                                color: KivoTheme.gold
                                font.family: KivoTheme.fontFamily
                                font.pixelSize: Math.max(16, Math.min(29, parent.height / 8))
                                font.weight: Font.Black
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    Slider {
                        id: seekBar

                        objectName: "seekBar"
                        width: parent.width
                        from: 0
                        to: Math.max(1, screen.pageState.durationMs)
                        value: pressed ? value : screen.pageState.positionMs
                        live: false
                        focusPolicy: Qt.StrongFocus
                        stepSize: 5000
                        Accessible.name: "播放进度"
                        Accessible.description: screen.pageState.clockText
                        onMoved: screen.pageState.seek(value)

                        FocusRing {
                            shown: seekBar.visualFocus
                            ringRadius: 8
                        }
                    }

                    Row {
                        id: controls

                        objectName: "videoControls"
                        spacing: 12

                        KivoButton {
                            id: playButton

                            objectName: "playButton"
                            text: screen.pageState.playing ? "暂停" : "播放"
                            leftPadding: 48
                            onClicked: screen.pageState.startTogglePlay()

                            KivoIcon {
                                x: 20
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                symbol: screen.pageState.playing ? KivoIcon.Pause : KivoIcon.Play
                                color: playButton.contentColor
                            }
                        }

                        KivoComboBox {
                            id: speedMenu

                            objectName: "speedMenu"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 110
                            model: ["1.0x", "1.25x", "1.5x"]
                            readonly property var speeds: [1.0, 1.25, 1.5]
                            currentIndex: Math.max(0, speeds.indexOf(screen.pageState.speed))
                            font.family: KivoTheme.fontFamily
                            Accessible.name: "播放速度"
                            onActivated: index => screen.pageState.setSpeed(speeds[index])
                        }

                        Text {
                            objectName: "clockText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.pageState.clockText
                            color: KivoTheme.secondaryText
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 15
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }

                SectionCard {
                    objectName: "warmupCard"
                    visible: !screen.pageState.enlarged && screen.pageState.warmupPrompts.length > 0
                    width: parent.width

                    Column {
                        width: parent.width
                        spacing: 12

                        Text {
                            text: "热身题预览"
                            color: KivoTheme.onSurface
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }

                        Repeater {
                            model: screen.pageState.warmupPrompts

                            delegate: Row {
                                id: promptRow

                                required property string modelData
                                required property int index

                                width: parent.width
                                spacing: 10

                                Rectangle {
                                    width: 26
                                    height: 26
                                    radius: 13
                                    color: KivoTheme.secondaryContainer

                                    Text {
                                        anchors.centerIn: parent
                                        text: promptRow.index + 1
                                        color: KivoTheme.secondary
                                        font.family: KivoTheme.fontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.Bold
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }

                                Text {
                                    width: parent.width - 36
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: promptRow.modelData
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 15
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }

                        KivoButton {
                            objectName: "startWarmupButton"
                            text: "开始热身"
                            onClicked: screen.pageState.startAdvance()
                        }
                    }
                }
            }
        }
    }
}
