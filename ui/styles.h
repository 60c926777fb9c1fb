// Style sheets the screens give widgets at run time. Visual state is only
// ever a whole style sheet replaced by one of these, so tests and code compare
// against the same texts.
#pragma once

#include <QString>

namespace kdx {

// not selected
inline const QString kStylePlain = QStringLiteral("");
// yellow: active mode, active knob target, chosen option
inline const QString kStyleSelected = QStringLiteral("background-color:rgb(209, 203, 13);color: black;");
// yellow on the exposure page's name buttons
inline const QString kStyleSelected14 =
    QStringLiteral("background-color:rgb(209, 203, 13);font-size:14pt;color: black;");
// camera button, not selected
inline const QString kStyleCamera = QStringLiteral("font-size:20pt;");
// camera button of the selected slot
inline const QString kStyleSelectedCamera =
    QStringLiteral("background-color:rgb(209, 203, 13);font-size:20pt;color: black;");
// What a slot button shows besides being the selected one. With nothing to
// show it keeps kStyleCamera or kStyleSelectedCamera to the letter.
struct SlotLook {
    bool absent = false;   // the network camera serving its id does not answer
    bool program = false;  // tally: its camera is on air
    bool preview = false;  // tally: its camera is next
};
// The grey text of kStyleUnavailable: a network camera that does not answer.
inline const QString kStyleAbsentCamera = QStringLiteral("font-size:20pt;color: rgb(140, 140, 140);");
inline const QString kStyleSelectedAbsentCamera =
    QStringLiteral("background-color:rgb(209, 203, 13);font-size:20pt;color: rgb(140, 140, 140);");
// The tally frame, added to a slot button's style: a border as wide as the
// gap it leaves, drawn over the button's own edge, so the button neither
// moves nor grows and its text stays centred. Program wins over preview.
inline const QString kStyleProgramFrame = QStringLiteral("border:4px solid rgb(235, 0, 0);");
inline const QString kStylePreviewFrame = QStringLiteral("border:4px solid rgb(0, 200, 0);");
inline QString cameraButtonStyle(bool selected, const SlotLook& look) {
    QString style = selected ? kStyleSelectedCamera : kStyleCamera;
    // Its network camera does not answer: the text greys, nothing moves.
    if (look.absent) style = selected ? kStyleSelectedAbsentCamera : kStyleAbsentCamera;
    if (look.program) {
        style += kStyleProgramFrame;
    } else if (look.preview) {
        style += kStylePreviewFrame;
    }
    return style;
}
// side button, not selected
inline const QString kStyleSide = QStringLiteral("border-radius:3px;");
// side button of the shown group
inline const QString kStyleSelectedSide =
    QStringLiteral("background-color:rgb(209, 203, 13);color: black;border-radius:3px;");
// grey: the model lacks the function, or the exposure mode makes it meaningless
inline const QString kStyleUnavailable = QStringLiteral("background-color: rgb(75, 75, 75);color: rgb(140, 140, 140);");
// blue: a control with a help text, while help mode is on
inline const QString kStyleHelp = QStringLiteral("background-color: blue;color: white;");
inline const QString kStyleHelpCamera =
    QStringLiteral("background-color: blue;font: 20pt 'Droid Sans';font-weight: 600;color: white;");
inline const QString kStyleHelpLabel =
    QStringLiteral("background-color: blue;color: white;font: 12pt 'Droid Sans';font-weight: 600;");
// BtOSL outside help mode
inline const QString kStyleSelectedLabel =
    QStringLiteral("background-color:rgb(209, 203, 13);color: black;font: 12pt 'Droid Sans';font-weight: 600;");
// exposure page: BtBrightness when the left knob is elsewhere
inline const QString kStyleSmall = QStringLiteral("font-size:12pt;");
// exposure page: BtShutter when the left knob is elsewhere (a single space)
inline const QString kStyleBlank = QStringLiteral(" ");

}  // namespace kdx
