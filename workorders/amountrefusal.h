#pragma once

#include "workorderamounts.h"

class MessageSink;

/// Tells the user that a computed amount does not fit its field, naming the field, the value
/// and the field's limit.
void tellAmountRefused(MessageSink &messages, const AmountOverflow &overflow);
