#pragma once

#include "masterfiles.h"

class Context;

/// Reads the first stored company record (the one at storage position 1) into \p ctx's
/// Company buffer, opening the file for the read when it is closed. Returns false, with the
/// buffer cleared, when there is none; the forms then work with zero rates and fees.
bool readFirstCompany(Context &ctx);
