/*
 * Reads typed input for the command-line programs; only Unix builds can hide what is typed, and
 * elsewhere interactive() is false and hidden is ignored.
 */
#include "terminal.h"

#include <cstdio>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace terminal {

bool interactive()
{
#ifdef Q_OS_UNIX
    return isatty(fileno(stdin)) == 1;
#else
    return false;
#endif
}

QString readLine(bool hidden)
{
#ifdef Q_OS_UNIX
    termios saved{};
    // Echo is turned off only when the terminal's settings could be read, and only then are they
    // put back.
    const bool quiet = hidden && tcgetattr(fileno(stdin), &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops any input typed but not yet read.
        tcsetattr(fileno(stdin), TCSAFLUSH, &silent);
    }
#else
    Q_UNUSED(hidden);
#endif
    std::string line;
    int c;
    // Stops at the newline or at end of input; an immediate end of input gives an empty line.
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
#ifdef Q_OS_UNIX
    if (quiet) {
        tcsetattr(fileno(stdin), TCSAFLUSH, &saved);
        // The Enter key was not echoed, so the line end goes to standard error in its place.
        std::fputc('\n', stderr);
    }
#endif
    // Removes the carriage return of a CRLF line end, so both kinds of line end give the same
    // text.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace terminal
