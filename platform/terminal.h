#pragma once

// Reading from the terminal a command-line program was started on.

#include <QString>

namespace terminal {

/// True when standard input is a terminal someone types at.
bool interactive();
/// One line of standard input without its line end; with \p hidden the terminal does not echo
/// what is typed (a line end goes to standard error afterwards in its place).
QString readLine(bool hidden);

} // namespace terminal
