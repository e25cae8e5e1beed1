#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

/// The window that shows how far a report has got: a progress bar, a status text (blank at
/// start), the percentage done and a "Cancel" button. Cancel, Escape and the close box all ask
/// to cancel; the window itself only reports the wish.
class ReportProgressWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit ReportProgressWindow(const QString &title, QWidget *parent = nullptr);

    /// Shows \p percent done (0 to 100); -1 shows a busy bar and no percentage, for a run
    /// that does not know how many records it will read.
    void setPercent(int percent);
    int percent() const { return m_percent; }
    QString percentText() const;
    void setStatus(const QString &text);
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void reject() override;

private:
    QProgressBar *m_bar;
    QLabel *m_status;
    QLabel *m_percentLabel;
    QPushButton *m_cancel;
    int m_percent = 0;
};
