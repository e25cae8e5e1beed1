// How a form lays out its controls beyond plain rows: panels side by side, caption bands,
// several controls on one line, and option groups.

#include "formwindow.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString trailingTrimmed(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

} // namespace

QFormLayout *&FormWindow::currentRows()
{
    if (m_column)
        return m_columnRows;
    return m_page ? m_pageRows : m_rootRows;
}

void FormWindow::beginColumns(int stretch)
{
    endColumns();
    m_columns = new QHBoxLayout;
    container()->addLayout(m_columns);
    // What follows the columns goes below them, not into the rows above them.
    currentRows() = nullptr;
    nextColumn(stretch);
}

void FormWindow::nextColumn(int stretch)
{
    if (!m_columns)
        return;
    endGroup();
    endLine();
    if (m_column)
        m_column->addStretch(1);
    m_column = new QVBoxLayout;
    m_columns->addLayout(m_column, stretch);
    m_columnRows = nullptr;
}

void FormWindow::endColumns()
{
    if (!m_columns)
        return;
    endGroup();
    endLine();
    if (m_column)
        m_column->addStretch(1);
    m_column = nullptr;
    m_columnRows = nullptr;
    m_columns = nullptr;
}

QLabel *FormWindow::addCaptionBand(const QString &text)
{
    endGroup();
    endLine();
    auto *band = new QLabel(text);
    band->setObjectName(text);
    QFont bold = band->font();
    bold.setBold(true);
    band->setFont(bold);
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    band->setPalette(pal);
    band->setContentsMargins(4, 2, 4, 2);
    container()->addWidget(band);
    currentRows() = nullptr;
    return band;
}

void FormWindow::beginLine()
{
    endLine();
    m_line = new QHBoxLayout;
    m_line->setContentsMargins(0, 0, 0, 0);
}

void FormWindow::endLine()
{
    if (m_line && m_line->count() == 0)
        delete m_line;
    m_line = nullptr;
}

void FormWindow::place(FormField &f, QWidget *cell, const QString &prompt)
{
    const bool prompted = !prompt.isEmpty() && f.m_control != FormField::Control::Check
                          && f.m_control != FormField::Control::Options;
    if (prompted) {
        f.m_prompt = new QLabel(prompt);
        f.m_prompt->setBuddy(f.m_widget);
    }
    if (m_line) {
        if (m_line->count() == 0) {
            // The line is one row of the form, headed by its first control's prompt.
            auto *line = new QWidget;
            line->setLayout(m_line);
            if (f.m_prompt)
                rows()->addRow(f.m_prompt, line);
            else
                rows()->addRow(line);
        } else if (f.m_prompt) {
            m_line->addWidget(f.m_prompt);
        }
        m_line->addWidget(cell, 1);
        return;
    }
    if (f.m_prompt)
        rows()->addRow(f.m_prompt, cell);
    else
        rows()->addRow(cell);
}

FormField &FormWindow::addOptions(const QString &field, const QString &prompt,
                                  const QList<QPair<QString, FormValue>> &choices)
{
    auto *box = new QGroupBox(prompt);
    auto *buttons = new QHBoxLayout(box);
    auto *group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < choices.size(); ++i) {
        auto *radio = new QRadioButton(choices[i].first, box);
        radio->setObjectName(choices[i].first);
        group->addButton(radio, i);
        buttons->addWidget(radio);
    }
    buttons->addStretch(1);
    FormField &f = addControl(FormField::Control::Options, field, box, prompt);
    f.m_choices = choices;
    f.m_options = group;
    // Nothing chosen until the record holds one of the values.
    f.m_shown = QString::number(group->checkedId());
    connect(group, &QButtonGroup::idToggled, this, [this, fp = &f](int, bool checked) {
        if (checked)
            acceptChange(*fp);
    });
    return f;
}

void FormWindow::showOption(FormField &f, const FormValue &v)
{
    // Stored text keeps trailing spaces; a choice's value is compared without them.
    const QString held = trailingTrimmed(plainText(v));
    int index = -1;
    for (int i = 0; i < f.m_choices.size(); ++i) {
        if (trailingTrimmed(plainText(f.m_choices[i].second)) == held) {
            index = i;
            break;
        }
    }
    if (index >= 0) {
        f.m_options->button(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: it lets go of it only while not exclusive.
    f.m_options->setExclusive(false);
    for (QAbstractButton *b : f.m_options->buttons())
        b->setChecked(false);
    f.m_options->setExclusive(true);
}
