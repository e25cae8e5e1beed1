#pragma once

// The program's icons and wallpaper, drawn from simple shapes so that every window of the
// program has the same plain look and no picture files are needed.

#include <QIcon>
#include <QPixmap>

namespace ProgramIcons {

/// The program's own icon, used by every window that sets none of its own.
QIcon application();
QIcon workOrder();
QIcon invoice();
QIcon purchaseOrder();
QIcon accounts();
QIcon employee();
QIcon vendor();
QIcon company();
QIcon startMenu();
// Buttons of lists and forms.
QIcon add();
QIcon open();
QIcon remove();
QIcon save();
QIcon close();
QIcon select();
QIcon print();
/// A plain check mark, shown in a list's cell for a row that has something done.
QIcon checkMark();
/// The light tan tile laid under the frame's child windows.
QPixmap wallpaper();

} // namespace ProgramIcons
