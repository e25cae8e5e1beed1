#pragma once

#include <QString>

class QWidget;
class SettingsFile;

/// Saves and restores where a procedure's window stands, in the settings file section named
/// after the procedure: "Maximize" and "Minimize" ("Yes"/"No"), "XPos", "YPos" and, for a
/// window the user may resize, "Width" and "Height", all in dialog units (DialogUnits).
///
/// The window may be a top-level window, or a child window of an MDI area (a QMdiSubWindow
/// or the widget inside one), whose position is then relative to the area.
namespace WindowPlacement {

/// Applies the placement saved for \p procedure to \p window, right after it opens: a saved
/// normal state first undoes a present maximised state, then the saved edges (and size, for
/// a \p resizable window) are set, each only when its key holds a number, then the saved
/// maximised and minimised states. Returns false, changing nothing, when the section's
/// "Maximize" is neither "Yes" nor "No" (also when the file or the section is missing), and
/// when a \p resizable window's saved size is smaller than its controls need or larger than
/// its MDI area (once shown) or the largest screen.
bool restore(SettingsFile &settings, const QString &procedure, QWidget *window, bool resizable);

/// Writes the placement of \p window for \p procedure as one change of the settings file:
/// both states, and the edges (and size, for a \p resizable window) only when the window is
/// neither maximised nor minimised; keys not written are removed. Returns false when the
/// settings file could not be written.
bool save(SettingsFile &settings, const QString &procedure, QWidget *window, bool resizable);

/// Moves \p window back into view when it does not lie wholly on the present desktop (or,
/// for a child window, inside its MDI area), onto the screen that shows most of it; a child
/// window larger than its MDI area is first made as small as the area (not below its minimum
/// size). A maximised or minimised window, or a child of an MDI area not yet shown, is left
/// alone.
void ensureVisibleOnDesktop(QWidget *window);

} // namespace WindowPlacement
