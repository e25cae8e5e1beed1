#pragma once

// Pieces the security windows share: named entries, the message line and the OK/Cancel row of
// the windows that ask for entries and hand them on. The object names are what the tests and
// the program's shell find the widgets by, so every window names them the same way.

#include <QString>

#include <functional>
#include <initializer_list>

class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace DialogParts {

/// A line edit named \p name; its characters are masked when \p password is true.
QLineEdit *entry(const QString &name, QWidget *parent, bool password = false);

/// A word-wrapped label named "message" for the reason entries were refused.
QLabel *messageLabel(QWidget *parent);

/// Lays out \p dialog: \p intro (when not null), \p form, \p message and OK and Cancel buttons
/// named "ok" and "cancel"; OK calls \p submit, Cancel rejects the dialog.
void arrangeEntryWindow(QDialog *dialog, QWidget *intro, QFormLayout *form, QLabel *message,
                        const std::function<void()> &submit);

/// Shows \p text in \p message, growing its window to show it whole, and puts the focus on
/// \p focus.
void showMessage(QLabel *message, const QString &text, QWidget *focus);

/// Shows \p text in \p message, clears every entry of \p cleared and puts the focus on the first.
void showRefusal(QLabel *message, const QString &text, std::initializer_list<QLineEdit *> cleared);

/// Why a chosen password typed twice is refused, with \p what naming it ("password",
/// "new password"); empty when the two entries match and are long enough.
QString choiceProblem(const QString &password, const QString &repeated, const QString &what);

} // namespace DialogParts
