/*
 * Fills a printer list from the installed printers, each item carrying the printer's name as its
 * data. A paper list is rebuilt by listPapers() for the printer shown. The dialog starts on the
 * stored choice when there is one, otherwise on the system's default printer. accept() turns the
 * two current items into a PrinterChoice and stores it.
 */
#include "printersetupdialog.h"

#include "printerchoice.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PrinterSetupDialog::PrinterSetupDialog(QWidget *parent)
    : QDialog(parent)
    , m_printers(new QComboBox(this))
    , m_papers(new QComboBox(this))
{
    setWindowTitle(tr("Printer Setup"));
    m_printers->setObjectName(u"printer"_s);
    m_papers->setObjectName(u"paper"_s);

    const std::optional<PrinterChoice::Choice> chosen = PrinterChoice::current();
    const QString system = QPrinterInfo::defaultPrinterName();
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        m_printers->addItem(name == system ? tr("%1 (default)").arg(name) : name, name);
    // With no printers installed, a single item with an empty name stands for the system's
    // default, matching an empty Choice::printer.
    if (m_printers->count() == 0)
        m_printers->addItem(tr("The system's default printer"), QString());
    // A stored printer that is no longer installed is not found, so the first item is shown.
    const int at = m_printers->findData(chosen ? chosen->printer : system);
    m_printers->setCurrentIndex(at < 0 ? 0 : at);
    listPapers();
    // The stored paper is picked only when the shown printer offers it; otherwise the paper
    // listPapers() preselected stays.
    if (chosen) {
        const int paper = m_papers->findData(int(chosen->paper.id()));
        if (paper >= 0)
            m_papers->setCurrentIndex(paper);
    }
    // Connected after the first listing, so choosing the starting printer above does not list the
    // papers a second time.
    connect(m_printers, &QComboBox::currentIndexChanged, this, &PrinterSetupDialog::listPapers);

    auto *form = new QFormLayout;
    form->addRow(tr("&Printer:"), m_printers);
    form->addRow(tr("Pape&r:"), m_papers);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"ok"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"cancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrinterSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void PrinterSetupDialog::listPapers()
{
    const QString name = m_printers->currentData().toString();
    const QPrinterInfo printer = name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(name);
    QList<QPageSize> sizes = printer.isNull() ? QList<QPageSize>() : printer.supportedPageSizes();
    QPageSize preferred = printer.isNull() ? QPageSize() : printer.defaultPageSize();
    if (sizes.isEmpty()) {
        // Without a printer to ask, the papers of the shop's printouts.
        for (QPageSize::PageSizeId id : {QPageSize::Letter, QPageSize::Legal, QPageSize::A4,
                                         QPageSize::A5, QPageSize::Executive})
            sizes.append(QPageSize(id));
    }
    // Letter is preselected when there is no printer to ask or the printer reports no valid
    // default paper.
    if (!preferred.isValid())
        preferred = QPageSize(QPageSize::Letter);
    m_papers->clear();
    for (const QPageSize &size : sizes)
        m_papers->addItem(size.name(), int(size.id()));
    const int at = m_papers->findData(int(preferred.id()));
    // A preferred paper missing from the list leaves the first paper shown.
    m_papers->setCurrentIndex(at < 0 ? 0 : at);
}

void PrinterSetupDialog::accept()
{
    PrinterChoice::Choice choice;
    choice.printer = m_printers->currentData().toString();
    // The paper is rebuilt from its size id, the item data listPapers() stored.
    choice.paper = QPageSize(QPageSize::PageSizeId(m_papers->currentData().toInt()));
    PrinterChoice::set(choice);
    QDialog::accept();
}
