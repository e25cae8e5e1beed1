#pragma once

#include "message.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QMessageBox;

/// Shows each message in a modal message box over a window and answers with the button the
/// user pressed. Safe to call from any thread: the box is shown on the application's thread,
/// and the calling thread waits for the answer (so that thread must not be the one the
/// application's thread is waiting for).
class WidgetMessageSink final : public MessageSink
{
public:
    /// Shows the boxes over \p parent (centred on the screen when none or once it is gone).
    explicit WidgetMessageSink(QWidget *parent = nullptr)
        : m_parent(parent)
    {
    }

    /// Shows \p m; returns true for Ok and Yes.
    bool show(const Message &m) override;
    /// Shows \p m and returns the button pressed; closing the box answers as Escape does
    /// (No for Yes/No, Cancel for Yes/No/Cancel).
    MessageAnswer answer(const Message &m) override;

    /// Builds the box for \p m without showing it: the title as caption, Information,
    /// Warning or Question icon, the buttons with their default and escape buttons, the
    /// text as plain text with each '|' starting a new line.
    static std::unique_ptr<QMessageBox> makeMessageBox(const Message &m, QWidget *parent);
    /// The answer that the button \p pressed of a box made by makeMessageBox() stands for.
    static MessageAnswer answerFor(int pressed);

private:
    MessageAnswer exec(const Message &m);

    QPointer<QWidget> m_parent;
};
