import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Catalog

// The lesson detail: the lesson in a night panel, the buttons that start its
// activities and its knowledge points; a notice instead when the lesson has
// no knowledge points yet.
Item {
    id: screen

    required property CatalogLessonScreenState pageState
    property Route route
    readonly property bool hasPoints: pageState.points.length > 0

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        id: titleBar

        objectName: "lessonTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: "课时详情"
        backVisible: true
        onBackClicked: {
            if (screen.route)
                screen.route.close()
        }
    }

    Flickable {
        id: list

        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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

            y: 16
            width: list.width
            maximumWidth: 720

            Column {
                width: parent.width
                spacing: 16

                NightPanel {
                    objectName: "lessonPanel"
                    width: parent.width
                    title: screen.pageState.title
                    subtitle: "教材同步课时"
                }

                Flow {
                    objectName: "activityButtons"
                    visible: screen.hasPoints
                    width: parent.width
                    spacing: 12

                    KivoButton {
                        objectName: "videoButton"
                        text: "预习微课"
                        leftPadding: 50
                        enabled: !screen.pageState.busy
                        onClicked: screen.pageState.startStudy("video")

                        KivoIcon {
                            x: 22
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            symbol: KivoIcon.Play
                            color: parent.contentColor
                        }
                    }

                    KivoButton {
                        objectName: "readingButton"
                        kind: "outlined"
                        text: "知识点点读"
                        enabled: !screen.pageState.busy
                        onClicked: screen.pageState.startStudy("reading")
                    }

                    KivoButton {
                        objectName: "practiceButton"
                        kind: "outlined"
                        text: "同步练习"
                        enabled: !screen.pageState.busy
                        onClicked: screen.pageState.startStudy("practice")
                    }
                }

                SectionCard {
                    objectName: "pointsCard"
                    visible: screen.hasPoints
                    width: parent.width
                    color: KivoTheme.surface

                    Column {
                        id: pointsColumn

                        width: parent.width
                        spacing: 12

                        StudyHeading {
                            width: parent.width
                            title: "本课知识点"
                        }

                        Repeater {
                            model: screen.pageState.points

                            delegate: Row {
                                id: pointLine

                                required property string modelData

                                objectName: "pointLine"
                                width: pointsColumn.width
                                spacing: 10

                                KivoIcon {
                                    width: 22
                                    height: 22
                                    symbol: KivoIcon.LightBulb
                                    color: KivoTheme.secondary
                                }

                                Text {
                                    width: pointLine.width - 32
                                    text: pointLine.modelData
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 16
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: 22
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }

                Notice {
                    objectName: "pointsNotice"
                    visible: !screen.hasPoints
                    width: parent.width
                    message: "这堂课的知识点正在准备中。"
                }
            }
        }
    }
}
