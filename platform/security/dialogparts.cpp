/*
 * Builds the widgets and layout that the entry windows share, and shows their messages. A window
 * creates its entries and message label here, then calls arrangeEntryWindow(), whose OK button
 * runs the window's own submit check instead of accepting. The window therefore closes only when
 * its listener accepts it. Refusals and checks then go through showMessage(), showRefusal() and
 * choiceProblem().
 */
#include "dialogparts.h"

#include "securitystore.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace DialogParts {

QLineEdit *entry(const QString &name, QWidget *parent, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel *messageLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    return label;
}

void arrangeEntryWindow(QDialog *dialog, QWidget *intro, QFormLayout *form, QLabel *message,
                        const std::function<void()> &submit)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // Both connections use the dialog as context, so they are dropped when it is destroyed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(dialog);
    if (intro)
        layout->addWidget(intro);
    // The layout takes over the form, which callers create without a parent.
    layout->addLayout(form);
    layout->addWidget(message);
    layout->addWidget(buttons);
}

void showMessage(QLabel *message, const QString &text, QWidget *focus)
{
    message->setText(text);
    message->show();
    // The window grows to the wrapped message instead of cutting it and squeezing the entries.
    QWidget *window = message->window();
    if (QLayout *layout = window->layout()) {
        // Activating first makes the size query count the new text. A word-wrapped label gives the
        // layout a height for width, so the height is measured at the window's current width.
        layout->activate();
        const int need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                     : layout->totalSizeHint().height();
        // The window only grows: a shorter message later leaves it at the larger height.
        if (window->height() < need)
            window->resize(window->width(), need);
    }
    focus->setFocus();
}

void showRefusal(QLabel *message, const QString &text, std::initializer_list<QLineEdit *> cleared)
{
    Q_ASSERT(cleared.size() > 0);
    for (QLineEdit *e : cleared)
        e->clear();
    showMessage(message, text, *cleared.begin());
}

QString choiceProblem(const QString &password, const QString &repeated, const QString &what)
{
    // The match is checked first, so two short entries that differ get the mismatch message, for
    // example "The two new passwords do not match."
    if (password != repeated)
        return QStringLiteral("The two %1s do not match.").arg(what);
    if (!SecurityStore::isLongEnough(password))
        return QStringLiteral("The %1 must have at least %2 characters.")
            .arg(what, QString::number(SecurityStore::MinimumPasswordLength));
    return {};
}

} // namespace DialogParts
