// Messages shown to the user in message boxes: caption, icon, buttons, default and escape
// buttons, '|' line breaks, and the answer given back, also to a procedure on another thread.
// Also the answers of the capturing sink that data-layer tests use.

#include "messages.h"
#include "widgetmessagesink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Message)

namespace {

Message message(MessageButtons buttons, MessageAnswer defaultButton,
                MessageIcon icon = MessageIcon::Question)
{
    Message m;
    m.title = u"Save Record"_s;
    m.text = u"Do you want to save the changes to this record?"_s;
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return m;
}

// Presses \p key in the next message box that opens.
void pressInNextBox(Qt::Key key)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            QTest::keyClick(box, key);
        }
    });
    timer->start();
}

// Shows only; answers every question yes. For the default answer() of MessageSink.
class YesSink final : public MessageSink
{
public:
    bool show(const Message &) override { return true; }
};

} // namespace

class TestWidgetMessageSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a box that differs from the message: wrong caption or icon, missing or
    // extra buttons, the wrong button under Enter or Escape, '|' shown instead of a new line,
    // or message text taken as markup.
    void boxShowsTheMessage_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("escapeButton");

        const MessageArgs args{u"Vehicle"_s, u"VEH:KeyVehId"_s, u"disk full"_s};
        QTest::newRow("35: question over several lines")
            << numberedMessage(35, args) << u"Auto Increment Error"_s
            << u"Attempts to automatically number this record have failed.\nFile: Vehicle\n"
               u"Key: VEH:KeyVehId\nError: disk full.\nTry Again?"_s
            << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Yes) << int(QMessageBox::No);
        QTest::newRow("7: exclamation")
            << numberedMessage(7) << u"Record Was Not Updated"_s
            << u"This record was changed by another station."_s << int(QMessageBox::Warning)
            << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("4: exclamation with lines")
            << numberedMessage(4, {u"<b>Invoice</b>"_s, {}, u"35"_s}) << u"Record Insert Error"_s
            << u"An error was experienced during the creation of a record.\nFile: <b>Invoice</b>\n"
               u"Error: 35."_s
            << int(QMessageBox::Warning) << int(QMessageBox::Ok) << int(QMessageBox::Ok)
            << int(QMessageBox::Ok);
        QTest::newRow("11: confirm delete")
            << numberedMessage(11) << u"Confirm Delete"_s
            << u"Are you sure you want to delete the highlighted record?"_s
            << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Yes) << int(QMessageBox::No);
        QTest::newRow("save question, No under Enter")
            << message(MessageButtons::YesNoCancel, MessageAnswer::No) << u"Save Record"_s
            << u"Do you want to save the changes to this record?"_s << int(QMessageBox::Question)
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << int(QMessageBox::No)
            << int(QMessageBox::Cancel);
        QTest::newRow("default not among the buttons: the first")
            << message(MessageButtons::YesNo, MessageAnswer::Cancel, MessageIcon::Information)
            << u"Save Record"_s << u"Do you want to save the changes to this record?"_s
            << int(QMessageBox::Information) << int(QMessageBox::Yes | QMessageBox::No)
            << int(QMessageBox::Yes) << int(QMessageBox::No);
    }
    void boxShowsTheMessage()
    {
        QFETCH(Message, message);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, escapeButton);
        QWidget parent;
        const std::unique_ptr<QMessageBox> box =
            WidgetMessageSink::makeMessageBox(message, &parent);
        QCOMPARE(box->parentWidget(), &parent);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(int(box->standardButtons()), buttons);
        QCOMPARE(int(box->standardButton(box->defaultButton())), defaultButton);
        QCOMPARE(int(box->standardButton(box->escapeButton())), escapeButton);
    }

    // Guards against a box narrower than its title, which the title bar then cuts
    // ("Changes ...l be lost!").
    void boxIsAsWideAsItsTitle()
    {
        Message m = message(MessageButtons::YesNo, MessageAnswer::No);
        m.title = u"Changes will be lost! Are you sure you want to leave?"_s;
        m.text = u"Sure?"_s;
        QWidget parent;
        const std::unique_ptr<QMessageBox> box = WidgetMessageSink::makeMessageBox(m, &parent);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
        QVERIFY2(box->width() > titleFont.horizontalAdvance(m.title),
                 qPrintable(QString::number(box->width())));
        box->close();
    }

    // Guards against the answer not matching the button pressed, Enter not pressing the
    // default button, and a closed question read as yes.
    void answerIsTheButtonPressed_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<int>("key");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("shown");

        QTest::newRow("Enter on Yes") << message(MessageButtons::YesNo, MessageAnswer::Yes)
                                      << int(Qt::Key_Return) << MessageAnswer::Yes << true;
        QTest::newRow("Enter on No") << message(MessageButtons::YesNo, MessageAnswer::No)
                                     << int(Qt::Key_Return) << MessageAnswer::No << false;
        QTest::newRow("Escape on a question") << message(MessageButtons::YesNo, MessageAnswer::Yes)
                                              << int(Qt::Key_Escape) << MessageAnswer::No << false;
        QTest::newRow("Escape on save question")
            << message(MessageButtons::YesNoCancel, MessageAnswer::Yes) << int(Qt::Key_Escape)
            << MessageAnswer::Cancel << false;
        QTest::newRow("Escape on a notice")
            << numberedMessage(7) << int(Qt::Key_Escape) << MessageAnswer::Ok << true;
    }
    void answerIsTheButtonPressed()
    {
        QFETCH(Message, message);
        QFETCH(int, key);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, shown);
        WidgetMessageSink sink;
        pressInNextBox(Qt::Key(key));
        QCOMPARE(sink.answer(message), answer);
        pressInNextBox(Qt::Key(key));
        QCOMPARE(sink.show(message), shown);
    }

    // Guards against a procedure on its own thread building widgets off the application's
    // thread, or not waiting for the user's answer.
    void procedureOnAnotherThreadGetsTheAnswer()
    {
        QWidget frame;
        WidgetMessageSink sink(&frame);
        MessageAnswer answer = MessageAnswer::Ok;
        QThread *boxThread = nullptr;
        std::unique_ptr<QThread> procedure(QThread::create([&] {
            answer = sink.answer(message(MessageButtons::YesNoCancel, MessageAnswer::No));
        }));
        auto *timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [&boxThread, timer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                timer->stop();
                boxThread = box->thread();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        timer->start();
        procedure->start();
        QTRY_VERIFY_WITH_TIMEOUT(procedure->isFinished(), 10000);
        QCOMPARE(boxThread, QApplication::instance()->thread());
        QCOMPARE(answer, MessageAnswer::No);
        delete timer;
    }

    // Guards against tests of the data layer getting answers other than those they queued,
    // Cancel among them, and against sinks that only show() answering Cancel or Ok to a
    // question.
    void capturedAnswersComeFromTheQueue()
    {
        CapturingMessageSink sink(true);
        sink.queueAnswers(QList<bool>{false});
        sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::Cancel, MessageAnswer::Yes});
        const Message question = message(MessageButtons::YesNoCancel, MessageAnswer::Yes);
        QCOMPARE(sink.answer(numberedMessage(7)), MessageAnswer::Ok);
        QCOMPARE(sink.answer(question), MessageAnswer::No);
        QVERIFY(!sink.show(question));
        QCOMPARE(sink.answer(question), MessageAnswer::Yes);
        QCOMPARE(sink.answer(question), MessageAnswer::Yes); // queue empty: the default
        QCOMPARE(sink.messages().size(), 5);

        YesSink yes;
        QCOMPARE(yes.answer(numberedMessage(7)), MessageAnswer::Ok);
        QCOMPARE(yes.answer(question), MessageAnswer::Yes);
    }
};

QTEST_MAIN(TestWidgetMessageSink)
#include "tst_widgetmessagesink.moc"
