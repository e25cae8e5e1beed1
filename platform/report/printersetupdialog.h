#pragma once

#include <QDialog>

class QComboBox;

/// "Printer Setup": chooses the printer and its paper for every later preview and printout
/// (PrinterChoice). It prints nothing: its button reads "OK". Opened with open(), it answers
/// through accepted() after storing the choice, so no nested event loop runs.
class PrinterSetupDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit PrinterSetupDialog(QWidget *parent = nullptr);

    QComboBox *printers() const { return m_printers; }
    QComboBox *papers() const { return m_papers; }

    /// Stores the printer and paper shown as the program's choice and closes.
    void accept() override;

private:
    void listPapers();

    QComboBox *m_printers;
    QComboBox *m_papers;
};
