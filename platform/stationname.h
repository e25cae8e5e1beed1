#pragma once

// How this process is named to other stations when it holds a file ("in use by counter-2
// (clerk)"): the host's name and the login of the program's user. Until someone has logged in
// (and in the command-line tools, which have no login) the operating system's account stands
// in for the login.

#include <QByteArray>
#include <QString>

#include <functional>

/// "workstation (login)" of this process, as other stations see it holding a file.
QByteArray holderName();

/// True when \p holder, a holderName() of any station, names a station on this workstation.
bool onThisWorkstation(const QString &holder);

/// Records \p login, the program's user now logged in at this station (empty: nobody), and
/// tells every watcher, so that holds already taken are named anew.
void setStationLogin(const QString &login);

/// Calls \p renamed after every change of holderName(); returns the handle to stop it with.
int watchHolderName(std::function<void()> renamed);
/// Stops the watcher \p handle; nothing happens for an unknown handle.
void unwatchHolderName(int handle);
