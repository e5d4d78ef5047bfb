import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kivo.School
import Kivo.School.Home

// The practice tab's content: the mastery status, one map of lights per
// unit, the weak points and the recommended rounds. Its parent gives the
// width; it is as tall as its content and does not scroll by itself.
Item {
    id: hub

    required property StudentPracticeHubState hubState

    implicitHeight: column.implicitHeight

    Column {
        id: column

        width: hub.width
        spacing: 14

        RowLayout {
            objectName: "hubHeader"
            width: parent.width
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: "我的薄弱点"
                color: KivoTheme.onSurface
                font.family: KivoTheme.fontFamily
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            KivoComboBox {
                objectName: "subjectBox"
                implicitWidth: 120
                model: hub.hubState.subjectLabels
                currentIndex: hub.hubState.subjectIndex
                font.family: KivoTheme.fontFamily
                font.pixelSize: 15
                Accessible.name: "学科"
                onActivated: index => hub.hubState.chooseSubject(index)
            }
        }

        Notice {
            objectName: "masteryNotice"
            visible: hub.hubState.status === "failure"
            width: parent.width
            offline: true
            message: hub.hubState.failureText
            retryAction: function() { hub.hubState.retry() }
        }

        SectionCard {
            objectName: "summaryCard"
            visible: hub.hubState.status === "summary"
            width: parent.width
            padding: 20
            color: KivoTheme.secondaryContainer

            StudyHeading {
                objectName: "summaryHeading"
                width: parent.width
                title: "曜禾越亮，掌握得越好"
                trailing: hub.hubState.summaryText
            }
        }

        ProgressBar {
            objectName: "masteryProgress"
            visible: hub.hubState.status === "loading"
            width: parent.width
            indeterminate: visible
            Material.accent: KivoTheme.primary
            Accessible.name: "正在加载掌握情况"
        }

        Repeater {
            model: hub.hubState.unitMaps

            delegate: SectionCard {
                id: unitCard

                required property var modelData

                objectName: "unitMap"
                width: column.width
                padding: 20

                Column {
                    width: parent.width
                    spacing: 8

                    StudyHeading {
                        width: parent.width
                        title: "知识点地图"
                    }

                    Text {
                        objectName: "unitLabel"
                        width: parent.width
                        text: unitCard.modelData.label
                        color: KivoTheme.secondaryText
                        font.family: KivoTheme.fontFamily
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Item { width: 1; height: 4 }

                    Flow {
                        objectName: "cells"
                        width: parent.width
                        spacing: 8

                        Repeater {
                            model: unitCard.modelData.cells

                            delegate: LightCell {
                                required property var modelData

                                objectName: "lightCell"
                                label: modelData.label
                                status: modelData.status
                                statusColor: modelData.color
                            }
                        }
                    }
                }
            }
        }

        Repeater {
            model: hub.hubState.weakPoints

            delegate: SectionCard {
                required property var modelData

                objectName: "weakPoint"
                width: column.width
                padding: 20

                StudyHeading {
                    width: parent.width
                    title: modelData.heading
                    trailing: modelData.errorsText
                }
            }
        }

        Item {
            objectName: "recommendationCard"
            width: parent.width
            implicitHeight: recommendation.height + 2 * 24

            NightBackdrop {
                anchors.fill: parent
                Accessible.ignored: true
            }

            Column {
                id: recommendation

                x: 24
                y: 24
                width: parent.width - 48
                spacing: 8

                Text {
                    objectName: "recommendationHeadline"
                    width: parent.width
                    text: hub.hubState.headline
                    color: KivoTheme.gold
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "recommendationTarget"
                    width: parent.width
                    text: hub.hubState.targetLine
                    color: KivoTheme.nightSubtitle
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 16
                    lineHeight: 1.5
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "recommendationRounds"
                    width: parent.width
                    text: hub.hubState.roundsLine
                    color: KivoTheme.nightSubtitle
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 14
                    opacity: 0.85
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item { width: 1; height: 8 }

                KivoButton {
                    id: recommendButton

                    objectName: "recommendButton"
                    text: hub.hubState.buttonText
                    enabled: hub.hubState.buttonEnabled
                    onClicked: hub.hubState.recommend()

                    // On the dark card the primary fill hardly stands out
                    // (1.6:1 against the card): the button takes the gold of
                    // the card's title with the brand's dark text on it. The
                    // theme's disabled greys (meant for light surfaces) would
                    // vanish: a disabled button keeps a faint light fill and
                    // readable light text.
                    contentItem: Text {
                        text: recommendButton.text
                        font: recommendButton.font
                        color: recommendButton.enabled ? KivoTheme.brandSquare
                                                       : Qt.rgba(1, 1, 1, 0.62)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }

                    background: Rectangle {
                        radius: KivoTheme.buttonRadius
                        color: recommendButton.enabled ? KivoTheme.gold : Qt.rgba(1, 1, 1, 0.14)

                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: KivoTheme.brandSquare
                            opacity: !recommendButton.enabled ? 0
                                   : recommendButton.down || recommendButton.visualFocus ? 0.12
                                   : recommendButton.hovered ? 0.08 : 0
                        }
                    }
                }
            }
        }
    }
}
