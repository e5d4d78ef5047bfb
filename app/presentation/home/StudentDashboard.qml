import QtQuick
import QtQuick.Layouts
import Kivo.School
import Kivo.School.Home

// The home tab's four cards from the overview's figures (computed in C++).
// Two columns from an available width of 690 on, one below; 14 apart.
Item {
    id: dashboard

    required property var figures
    readonly property int columns: width >= 690 ? 2 : 1
    readonly property real cardWidth: (width - (columns - 1) * 14) / columns

    signal openTask(int index)
    signal resume()
    signal showCourses()
    signal showPractice()

    implicitHeight: flow.implicitHeight

    Flow {
        id: flow

        width: dashboard.width
        spacing: 14

        SectionCard {
            objectName: "weekCard"
            width: dashboard.cardWidth
            color: KivoTheme.secondaryContainer

            Column {
                width: parent.width
                spacing: 12

                Text {
                    text: "本周学习"
                    color: KivoTheme.onSurface
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                RowLayout {
                    width: parent.width

                    Text {
                        objectName: "weekDays"
                        Layout.fillWidth: true
                        text: dashboard.figures.daysText
                        color: KivoTheme.onSurface
                        font.family: KivoTheme.fontFamily
                        font.pixelSize: 40
                        font.weight: Font.ExtraBold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    KivoMark {
                        Layout.preferredWidth: 59
                        Layout.preferredHeight: 54
                        Accessible.ignored: true
                    }
                }

                StudyProgress {
                    objectName: "weekProgress"
                    width: parent.width
                    fraction: dashboard.figures.fraction
                    barColor: KivoTheme.gold
                    label: "本周学习进度"
                }

                Text {
                    width: parent.width
                    text: dashboard.figures.weekLine
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        SectionCard {
            objectName: "todayCard"
            width: dashboard.cardWidth

            Column {
                width: parent.width
                spacing: 8

                StudyHeading {
                    width: parent.width
                    title: "今日任务"
                    trailing: dashboard.figures.todayTrailing
                }

                Text {
                    visible: !dashboard.figures.hasFocus
                    width: parent.width
                    text: "打开教材目录，选择一节课开始学习。"
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Repeater {
                    model: dashboard.figures.tasks

                    delegate: Rectangle {
                        id: row

                        required property var modelData
                        required property int index

                        objectName: "taskRow" + index
                        width: parent.width
                        height: 44
                        radius: 12
                        color: rowArea.containsMouse ? Qt.rgba(0.14, 0.31, 0.47, 0.06) : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title + "，" + (modelData.done ? "已完成" : "待完成")
                        Accessible.onPressAction: dashboard.openTask(index)
                        Accessible.focusable: true
                        activeFocusOnTab: true
                        Keys.onReturnPressed: dashboard.openTask(index)
                        Keys.onEnterPressed: dashboard.openTask(index)
                        Keys.onSpacePressed: dashboard.openTask(index)

                        FocusRing {
                            shown: row.activeFocus
                            ringRadius: row.radius
                        }

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            spacing: 10

                            Rectangle {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                radius: 11
                                color: row.modelData.done ? "#FF467057" : "transparent"
                                border.width: row.modelData.done ? 0 : 2
                                border.color: "#FFA46B19"

                                KivoIcon {
                                    visible: row.modelData.done
                                    anchors.centerIn: parent
                                    width: 16
                                    height: 16
                                    symbol: KivoIcon.Check
                                    color: "white"
                                }
                            }

                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                color: KivoTheme.onSurface
                                font.family: KivoTheme.fontFamily
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }

                            Text {
                                text: row.modelData.done ? "已完成" : "待完成"
                                // The circle's amber is 4.47:1 on the card, under AA for
                                // text this small; the word takes the amber a shade darker.
                                color: row.modelData.done ? "#FF467057" : "#FF96611A"
                                font.family: KivoTheme.fontFamily
                                font.pixelSize: 13
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }

                        MouseArea {
                            id: rowArea

                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dashboard.openTask(row.index)
                        }
                    }
                }
            }
        }

        SectionCard {
            objectName: "resumeCard"
            width: dashboard.cardWidth

            Column {
                width: parent.width
                spacing: 12

                StudyHeading {
                    width: parent.width
                    title: "继续学习"
                }

                Text {
                    width: parent.width
                    text: dashboard.figures.resumeLine
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                KivoButton {
                    objectName: "resumeButton"
                    text: dashboard.figures.resumeButton
                    onClicked: dashboard.figures.hasResume ? dashboard.resume() : dashboard.showCourses()
                }
            }
        }

        SectionCard {
            objectName: "weakCard"
            width: dashboard.cardWidth

            Column {
                width: parent.width
                spacing: 12

                StudyHeading {
                    width: parent.width
                    title: "待巩固知识点"
                }

                Text {
                    width: parent.width
                    text: dashboard.figures.weakLine
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                KivoButton {
                    objectName: "weakButton"
                    kind: "outlined"
                    text: "查看知识点"
                    onClicked: dashboard.showPractice()
                }
            }
        }
    }
}
