/*
 * Adds the bits for others to the process's file-creation mask and keeps every bit it already
 * held.
 */
#include "filemodes.h"

#include <sys/stat.h>

namespace filemodes {

void keepWithinGroup()
{
    const mode_t started = ::umask(S_IRWXO);
    ::umask(started | S_IRWXO);
}

} // namespace filemodes
