#pragma once

#include <QChar>
#include <QString>

class QWidget;

/// The access keys (Alt with a letter) of a window's controls, marked by `&` in their texts.
namespace AccessKeys {

/// The access key of \p text, lower case: the character after its first single `&`; null when
/// the text has none (`&&` shows an ampersand and marks nothing).
QChar of(const QString &text);

/// \p text with its access key moved to the character at \p index (-1: no access key); a
/// literal `&&` stays.
QString withKeyAt(const QString &text, int index);

/// Gives every control of \p window an access key no other control of it has: the window's
/// own buttons keep theirs first, then the buttons inside it, then prompts (labels with a
/// buddy) and tabs in the order they were made, and last the controls hidden or disabled as
/// the window opens (a list's unused "Select" never takes Save's key); a control whose key is
/// taken moves it to the first free word start of its text, then to any free letter or digit,
/// or loses it. Option buttons, check boxes and tabs written without a key get a free one the
/// same way. A label without a buddy loses its `&`, which would otherwise show as written. A
/// window inside another (a child window of the frame) leaves the keys of that window's menu
/// bar free. Controls of other windows (child windows, dialogs) are left alone.
void resolve(QWidget *window);

} // namespace AccessKeys
