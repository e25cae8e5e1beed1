#include "formfield.h"

FormField &FormField::readOnly()
{
    m_readOnly = true;
    return *this;
}

FormField &FormField::status(const QString &text)
{
    m_status = text;
    return *this;
}

FormField &FormField::noRecall()
{
    m_recall = false;
    return *this;
}

FormField &FormField::onAccepted(std::function<void()> handler)
{
    m_accepted = std::move(handler);
    return *this;
}

FormField &FormField::withCalendar()
{
    m_wantsCalendar = true;
    return *this;
}
