#pragma once

// Who may read what this program writes. A working folder, its backups and its exports hold
// the shop's customers and the employees' social security numbers: they are for the members of
// the shop's group, never for every user of the machine.

namespace filemodes {

/// From now on every file and folder this process creates gives nothing to users outside its
/// owner and group, whatever file-creation mask the process was started with; what the mask
/// already keeps from the group stays kept. Called first thing by the program and each tool.
void keepWithinGroup();

} // namespace filemodes
