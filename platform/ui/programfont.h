#pragma once

#include <QFont>

/// The one font of every window of the program: the frame, its lists and forms, the security
/// windows and every dialog. Windows never set a font of their own; they take it from the
/// application.
namespace ProgramFont {

/// The face every window asks for; where the desktop lacks it, its substitutes stand in.
inline constexpr char16_t Face[] = u"MS Sans Serif";
inline constexpr int PointSize = 8;

/// The program's font: Face at PointSize points, normal weight.
QFont font();

/// Makes font() the application's font, so that every window (and dialogs, which do not take
/// their parent's font) shows it; a window that asks for Face by name gets the same font.
void install();

} // namespace ProgramFont
