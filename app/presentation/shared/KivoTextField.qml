import QtQuick
import QtQuick.Controls
import Kivo.School

// The theme's text field: filled, rounded, a 1-pixel line at rest in the
// secondary text colour (the fill alone hardly differs from a white card or
// the page, so the line shows where the field is), a 2-pixel primary border
// when focused; a label that floats up once the field is focused or
// filled, an optional symbol before the text and an error text below.
Column {
    id: root

    property string label
    property int symbol: -1
    property string errorText
    property int errorMaximumLines: 3
    property alias text: input.text
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias inputMethodHints: input.inputMethodHints
    property alias echoMode: input.echoMode
    property alias input: input
    property int enterKeyType: Qt.EnterKeyDefault
    readonly property bool hasSymbol: symbol >= 0
    readonly property bool floating: input.activeFocus || input.length > 0 || input.preeditText !== ""

    signal accepted()
    signal textEdited()

    function focusInput() {
        input.forceActiveFocus();
    }

    spacing: 4

    TextField {
        id: input

        width: root.width
        font.family: KivoTheme.fontFamily
        font.pixelSize: 16
        color: enabled ? KivoTheme.onSurface : KivoTheme.disabledContent
        selectionColor: KivoTheme.primary
        selectedTextColor: KivoTheme.onPrimary
        leftPadding: KivoTheme.fieldPadding + (root.hasSymbol ? 36 : 0)
        rightPadding: KivoTheme.fieldPadding
        topPadding: KivoTheme.fieldPadding + 12
        bottomPadding: KivoTheme.fieldPadding - 4
        verticalAlignment: TextInput.AlignVCenter
        Accessible.name: root.label
        EnterKey.type: root.enterKeyType
        onAccepted: root.accepted()
        onTextEdited: root.textEdited()

        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 60
            radius: KivoTheme.fieldRadius
            color: KivoTheme.background
            border.width: input.activeFocus ? 2 : 1
            border.color: root.errorText !== "" ? KivoTheme.error
                        : input.activeFocus ? KivoTheme.primary
                        : input.enabled ? KivoTheme.secondaryText : KivoTheme.disabledContent

            KivoIcon {
                visible: root.hasSymbol
                symbol: root.hasSymbol ? root.symbol : KivoIcon.Bookmark
                color: input.enabled ? KivoTheme.secondaryText : KivoTheme.disabledContent
                x: KivoTheme.fieldPadding
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                x: input.leftPadding
                width: parent.width - input.leftPadding - input.rightPadding
                y: root.floating ? 9 : (parent.height - height) / 2
                text: root.label
                elide: Text.ElideRight
                font.family: KivoTheme.fontFamily
                font.pixelSize: root.floating ? 12 : 16
                color: !input.enabled ? KivoTheme.disabledContent
                     : root.errorText !== "" ? KivoTheme.error
                     : input.activeFocus ? KivoTheme.primary : KivoTheme.secondaryText

                Behavior on y {
                    NumberAnimation { duration: 150 }
                }
                // The field itself carries the label as its name.
                Accessible.ignored: true
            }
        }
    }

    Text {
        visible: root.errorText !== ""
        x: KivoTheme.fieldPadding
        width: root.width - 2 * KivoTheme.fieldPadding
        text: root.errorText
        color: KivoTheme.error
        font.family: KivoTheme.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: root.errorMaximumLines
        elide: Text.ElideRight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
