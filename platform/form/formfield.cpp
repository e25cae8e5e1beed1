#include "formfield.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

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

FormField &FormField::withLookup(const QString &name, std::function<void()> lookup)
{
    if (!m_cell || m_lookup)
        return *this;
    m_lookup = new QToolButton;
    m_lookup->setText(u"..."_s);
    m_lookup->setObjectName(name);
    // After the calendar button, where there is one, and before what follows on the line.
    m_cell->insertWidget(m_calendar ? 2 : 1, m_lookup);
    QObject::connect(m_lookup, &QToolButton::clicked, m_lookup, std::move(lookup));
    return *this;
}

FormField &FormField::acceptStep(std::function<bool()> check)
{
    m_acceptStep = std::move(check);
    return *this;
}

FormField &FormField::hidden()
{
    m_hidden = true;
    // The whole row goes, the entry's line with it, so that the layout keeps no space for it
    // (before the form works out the size it opens with).
    if (m_widget)
        m_widget->hide();
    if (m_cell && m_cell->parentWidget())
        m_cell->parentWidget()->hide();
    if (m_prompt)
        m_prompt->hide();
    return *this;
}

FormField &FormField::skippedByTab()
{
    m_skippedByTab = true;
    return *this;
}
