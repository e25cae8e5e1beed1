/*
 * Builds the report progress dialog and keeps its bar and percentage label in step with a clamped
 * percent. Clicking Cancel and rejecting the dialog both only emit cancelRequested and leave the
 * window open.
 */
#include "reportprogresswindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReportProgressWindow::ReportProgressWindow(const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_bar(new QProgressBar(this))
    , m_status(new QLabel(this))
    , m_percentLabel(new QLabel(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(title);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_percentLabel->setAlignment(Qt::AlignCenter);
    m_status->setAlignment(Qt::AlignCenter);
    m_cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancel->setToolTip(tr("Cancel Report"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ReportProgressWindow::cancelRequested);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    layout->addWidget(m_percentLabel);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(280);
    setPercent(0);
}

void ReportProgressWindow::setPercent(int percent)
{
    // Values below -1 become -1 (busy) and values above 100 become 100, so 150 shows 100%.
    m_percent = std::clamp(percent, -1, 100);
    if (m_percent < 0) {
        // A 0-to-0 range makes QProgressBar show a busy indicator, so the 0-to-100 range must be
        // set back before setValue.
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 100);
        m_bar->setValue(m_percent);
    }
    m_percentLabel->setText(percentText());
}

QString ReportProgressWindow::percentText() const
{
    return m_percent < 0 ? QString() : u"%1%"_s.arg(m_percent);
}

void ReportProgressWindow::setStatus(const QString &text)
{
    m_status->setText(text);
}

// Escape and the close box reach reject(); not calling QDialog::reject keeps the window open until
// the run ends it.
void ReportProgressWindow::reject()
{
    Q_EMIT cancelRequested();
}
