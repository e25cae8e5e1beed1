/*
 * Turns a Message into a QMessageBox and maps the button pressed back to a MessageAnswer. answer()
 * picks the thread. With no application object, or on the application's thread, it runs exec()
 * directly; otherwise it queues exec() on the application object with a blocking call and waits.
 * exec() builds the box with makeMessageBox(), runs it modally and converts the result with
 * answerFor(), and show() reduces that answer to true or false.
 */
#include "widgetmessagesink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QThread>

namespace {

QMessageBox::StandardButton standardButton(MessageAnswer a)
{
    switch (a) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    }
    // Reached only for a value outside the four listed answers.
    return QMessageBox::NoButton;
}

} // namespace

std::unique_ptr<QMessageBox> WidgetMessageSink::makeMessageBox(const Message &m, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(m.title);
    box->setTextFormat(Qt::PlainText);
    QString text = m.text;
    // The box takes plain text, so markup in the message shows literally and '|' is the only
    // line-break sign.
    text.replace(u'|', u'\n');
    box->setText(text);

    switch (m.icon) {
    case MessageIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Exclamation:
        box->setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }

    QList<MessageAnswer> buttons;
    MessageAnswer escape = MessageAnswer::Ok;
    switch (m.buttons) {
    case MessageButtons::Ok:
        buttons = {MessageAnswer::Ok};
        escape = MessageAnswer::Ok;
        break;
    case MessageButtons::YesNo:
        buttons = {MessageAnswer::Yes, MessageAnswer::No};
        escape = MessageAnswer::No;
        break;
    case MessageButtons::YesNoCancel:
        buttons = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel};
        escape = MessageAnswer::Cancel;
        break;
    }
    QMessageBox::StandardButtons set;
    for (MessageAnswer a : buttons)
        set |= standardButton(a);
    box->setStandardButtons(set);
    if (!m.yesText.isEmpty() && box->button(QMessageBox::Yes))
        box->button(QMessageBox::Yes)->setText(m.yesText);
    if (!m.noText.isEmpty() && box->button(QMessageBox::No))
        box->button(QMessageBox::No)->setText(m.noText);
    // A default that is not among the box's buttons falls back to the first: an Ok-only message
    // asking for No as default gets Ok.
    const MessageAnswer def = buttons.contains(m.defaultButton) ? m.defaultButton : buttons.first();
    box->setDefaultButton(standardButton(def));
    box->setEscapeButton(standardButton(escape));

    // A short text under a long title would make a box so narrow that the window's title
    // bar cuts the title ("Changes ...l be lost!"): the box is at least as wide as the title
    // with room for the title bar's buttons.
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    // For example, a title 200 pixels wide in a font 13 pixels high asks for 200 + 52 + 24 = 276
    // pixels.
    const int titleWidth = titleFont.horizontalAdvance(m.title) + 4 * titleFont.height() + 24;
    // A zero-height spacer in a new last row spanning every column widens the grid without
    // changing its height; a box whose layout is not a grid gets no minimum.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

MessageAnswer WidgetMessageSink::answerFor(int pressed)
{
    switch (pressed) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        // Ok is the only other button makeMessageBox() sets, so any other code reads as Ok.
        return MessageAnswer::Ok;
    }
}

MessageAnswer WidgetMessageSink::exec(const Message &m)
{
    // m_parent reads null once the parent is gone; unique_ptr deletes the box when exec() returns.
    const std::unique_ptr<QMessageBox> box = makeMessageBox(m, m_parent.data());
    return answerFor(box->exec());
}

MessageAnswer WidgetMessageSink::answer(const Message &m)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return exec(m);
    // Widgets live on the application's thread only.
    MessageAnswer result = MessageAnswer::Cancel;
    // The lambda captures result and m by reference, which holds because this thread waits until
    // the lambda has run on the application's thread.
    QMetaObject::invokeMethod(
        app, [&] { result = exec(m); }, Qt::BlockingQueuedConnection);
    return result;
}

bool WidgetMessageSink::show(const Message &m)
{
    const MessageAnswer a = answer(m);
    return a == MessageAnswer::Ok || a == MessageAnswer::Yes;
}
