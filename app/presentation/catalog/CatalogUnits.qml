import QtQuick
import QtQuick.Layouts
import Kivo.School
import Kivo.School.Catalog

// The units of one volume with their lessons, laid out by the width this
// view is given (not the window's): stacked expandable sections below 680,
// a unit column and the chosen unit's lessons from 680, and from 920 a third
// pane previewing the chosen lesson. It does not scroll itself; its height
// follows its content.
Item {
    id: catalog

    required property CatalogUnitsState unitsState
    readonly property bool wide: width >= 680
    readonly property bool preview: width >= 920
    readonly property string layout: preview ? "threePanes" : wide ? "twoPanes" : "stacked"

    implicitHeight: wide ? (paneLoader.item ? paneLoader.item.implicitHeight : 0)
                         : (stackedLoader.item ? stackedLoader.item.implicitHeight : 0)

    // One lesson: its status icon, label and status text.
    component LessonTile: Rectangle {
        id: tile

        required property var modelData
        property bool previewing: false
        readonly property bool highlighted: previewing && modelData.highlighted

        objectName: modelData.id
        implicitHeight: 64
        radius: 16
        color: highlighted ? "#FFEAF1F8" : tileArea.containsMouse ? "#FFF3F6FA" : KivoTheme.surface
        border.width: highlighted ? 2 : 1
        border.color: highlighted ? KivoTheme.primary : KivoTheme.line
        Accessible.role: Accessible.Button
        Accessible.name: modelData.label + "，" + modelData.statusText
        Accessible.onPressAction: catalog.unitsState.tapLesson(modelData.lessonId, previewing)
        Accessible.focusable: true
        activeFocusOnTab: true
        Keys.onReturnPressed: catalog.unitsState.tapLesson(modelData.lessonId, previewing)
        Keys.onEnterPressed: catalog.unitsState.tapLesson(modelData.lessonId, previewing)
        Keys.onSpacePressed: catalog.unitsState.tapLesson(modelData.lessonId, previewing)

        FocusRing {
            shown: tile.activeFocus
            ringRadius: tile.radius
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            Rectangle {
                objectName: "statusIcon"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 12
                color: tile.modelData.complete ? tile.modelData.color : "transparent"
                border.width: tile.modelData.complete ? 0 : 2
                border.color: tile.modelData.color

                KivoIcon {
                    visible: tile.modelData.complete
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    symbol: KivoIcon.Check
                    color: "white"
                }
            }

            Column {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    width: parent.width
                    text: tile.modelData.label
                    color: KivoTheme.onSurface
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "statusText"
                    width: parent.width
                    text: tile.modelData.statusText
                    color: KivoTheme.secondaryText
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        MouseArea {
            id: tileArea

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: catalog.unitsState.tapLesson(tile.modelData.lessonId, tile.previewing)
        }
    }

    // The lessons of a unit, or the line saying it has none.
    component LessonList: Column {
        id: list

        property var tiles: []
        property bool previewing: false

        spacing: 10

        Text {
            objectName: "noLessons"
            visible: list.tiles.length === 0
            width: list.width
            text: "这个单元暂时没有课时。"
            color: KivoTheme.secondaryText
            font.family: KivoTheme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Repeater {
            model: list.tiles

            delegate: LessonTile {
                width: list.width
                previewing: list.previewing
            }
        }
    }

    // --- Below 680: one expandable card per unit ---
    Loader {
        id: stackedLoader

        objectName: "stackedLayout"
        width: catalog.width
        active: !catalog.wide

        sourceComponent: Column {
            spacing: 14

            Repeater {
                model: catalog.unitsState.units

                delegate: SectionCard {
                    id: section

                    required property string unitId
                    required property string label
                    required property string counter
                    required property var tiles
                    required property bool expanded

                    objectName: "unitSection-" + unitId
                    width: catalog.width
                    padding: 0

                    Column {
                        width: parent.width

                        Item {
                            objectName: "sectionHeader"
                            width: parent.width
                            height: 72
                            Accessible.role: Accessible.Button
                            Accessible.name: section.label + "，" + section.counter
                            Accessible.onPressAction: catalog.unitsState.setExpanded(section.unitId, !section.expanded)
                            Accessible.focusable: true
                            activeFocusOnTab: true
                            Keys.onReturnPressed: catalog.unitsState.setExpanded(section.unitId, !section.expanded)
                            Keys.onEnterPressed: catalog.unitsState.setExpanded(section.unitId, !section.expanded)
                            Keys.onSpacePressed: catalog.unitsState.setExpanded(section.unitId, !section.expanded)

                            FocusRing {
                                shown: parent.activeFocus
                                ringRadius: 16
                            }

                            Column {
                                x: 20
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 76
                                spacing: 2

                                Text {
                                    width: parent.width
                                    text: section.label
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 17
                                    font.weight: Font.Bold
                                    elide: Text.ElideRight
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Text {
                                    objectName: "unitCounter"
                                    text: section.counter
                                    color: KivoTheme.secondaryText
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 13
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }

                            KivoIcon {
                                x: parent.width - 44
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 24
                                rotation: section.expanded ? 180 : 0
                                symbol: KivoIcon.ExpandMore
                                color: KivoTheme.secondaryText
                            }

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: catalog.unitsState.setExpanded(section.unitId, !section.expanded)
                            }
                        }

                        Loader {
                            objectName: "sectionContent"
                            x: 16
                            width: parent.width - 32
                            active: section.expanded
                            visible: active

                            sourceComponent: Item {
                                implicitHeight: lessons.implicitHeight + 16

                                LessonList {
                                    id: lessons

                                    width: parent.width
                                    tiles: section.tiles
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // --- From 680: the unit column, the chosen unit's lessons and, from
    // 920, the chosen lesson ---
    Loader {
        id: paneLoader

        objectName: "paneLayout"
        width: catalog.width
        active: catalog.wide

        sourceComponent: Item {
            id: panes

            readonly property bool third: catalog.preview && catalog.unitsState.hasSelectedLesson
            readonly property real rest: width - unitColumn.width - 16
            readonly property real middleWidth: third ? Math.min(380, (rest - 16) / 2) : rest

            implicitHeight: Math.max(unitColumn.implicitHeight, lessonPane.implicitHeight,
                                     third ? lessonPreview.implicitHeight : 0)

            SectionCard {
                id: unitColumn

                objectName: "unitColumn"
                width: 276
                padding: 8

                Column {
                    id: unitList

                    width: parent.width
                    spacing: 4

                    Repeater {
                        model: catalog.unitsState.units

                        delegate: Rectangle {
                            id: unitRow

                            required property string unitId
                            required property string label
                            required property string counter
                            readonly property bool selected: catalog.unitsState.selectedUnitId === unitId

                            objectName: "unit-" + unitId
                            width: unitList.width
                            // A name of two lines makes the row taller.
                            height: Math.max(52, unitName.implicitHeight + 16)
                            radius: 14
                            color: selected ? KivoTheme.secondaryContainer
                                            : unitArea.containsMouse ? "#FFF3F6FA" : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: label + "，" + counter
                            Accessible.selected: selected
                            Accessible.onPressAction: catalog.unitsState.selectUnit(unitId)
                            Accessible.focusable: true
                            activeFocusOnTab: true
                            Keys.onReturnPressed: catalog.unitsState.selectUnit(unitId)
                            Keys.onEnterPressed: catalog.unitsState.selectUnit(unitId)
                            Keys.onSpacePressed: catalog.unitsState.selectUnit(unitId)

                            FocusRing {
                                shown: unitRow.activeFocus
                                ringRadius: unitRow.radius
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 8

                                Text {
                                    id: unitName

                                    objectName: "unitName"
                                    Layout.fillWidth: true
                                    text: unitRow.label
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 15
                                    font.weight: unitRow.selected ? Font.Bold : Font.Medium
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: 20
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Text {
                                    objectName: "unitCounter"
                                    text: unitRow.counter
                                    color: unitRow.selected ? KivoTheme.secondary : KivoTheme.secondaryText
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }

                            MouseArea {
                                id: unitArea

                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: catalog.unitsState.selectUnit(unitRow.unitId)
                            }
                        }
                    }
                }
            }

            Column {
                id: lessonPane

                objectName: "lessonPane"
                x: unitColumn.width + 16
                width: panes.middleWidth
                spacing: 14

                Text {
                    objectName: "unitHeading"
                    width: parent.width
                    text: catalog.unitsState.selectedUnitLabel
                    color: KivoTheme.onSurface
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                LessonList {
                    width: parent.width
                    tiles: catalog.unitsState.selectedTiles
                    previewing: catalog.preview
                }
            }

            SectionCard {
                id: lessonPreview

                objectName: "lessonPreview"
                visible: panes.third
                x: lessonPane.x + lessonPane.width + 16
                width: Math.max(0, panes.width - x)

                Column {
                    id: previewColumn

                    width: parent.width
                    spacing: 12

                    StudyHeading {
                        objectName: "previewHeading"
                        width: parent.width
                        title: catalog.unitsState.selectedLessonLabel
                    }

                    Repeater {
                        model: catalog.unitsState.selectedLessonPoints

                        delegate: Row {
                            id: pointLine

                            required property string modelData

                            objectName: "previewPoint"
                            width: previewColumn.width
                            spacing: 8

                            KivoIcon {
                                width: 20
                                height: 20
                                symbol: KivoIcon.LightBulb
                                color: KivoTheme.secondary
                            }

                            Text {
                                width: pointLine.width - 28
                                text: pointLine.modelData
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
                        objectName: "enterLessonButton"
                        text: "进入课时"
                        onClicked: catalog.unitsState.enterSelected()
                    }
                }
            }
        }
    }
}
