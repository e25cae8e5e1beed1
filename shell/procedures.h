#pragma once

/// Wires every procedure that the frame's toolbar starts to its button.
void registerProcedures();
