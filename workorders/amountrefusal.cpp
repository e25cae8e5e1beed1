/*
 * Shows an AmountOverflow's caption and text as a message with an exclamation icon and an OK
 * button.
 */
#include "amountrefusal.h"

#include "message.h"

void tellAmountRefused(MessageSink &messages, const AmountOverflow &overflow)
{
    Message m;
    m.title = overflow.caption();
    m.text = overflow.text();
    m.icon = MessageIcon::Exclamation;
    m.buttons = MessageButtons::Ok;
    messages.show(m);
}
