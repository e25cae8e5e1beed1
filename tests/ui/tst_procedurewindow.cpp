// The steps every procedure window takes when it opens and closes: the error manager's name
// stack, the chain's request and response, and the window's placement.

#include "errormanager.h"
#include "message.h"
#include "procedurewindow.h"
#include "settingsfile.h"

#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Name = u"UpdateInvoice"_s;

// What one procedure window needs: a chain, the program-wide objects, a window.
struct Fixture
{
    QTemporaryDir dir;
    CapturingMessageSink sink;
    ProcedureChain chain{sink};
    ErrorManager errors;
    std::unique_ptr<SettingsFile> settings =
        std::make_unique<SettingsFile>(dir.filePath(u"Ostrevan.INI"_s));
    QWidget window;
};

// A window answered through a continuation it hands out, as the frame is by its login window.
class AnsweredWindow final : public QWidget
{
public:
    AnsweredWindow(Fixture &f, QList<int> &answers)
        : procedure(Name, f.chain, *f.settings, f.errors)
        , m_answers(answers)
    {
    }
    ~AnsweredWindow() override { procedure.closing(); }

    std::function<void(int)> continuation()
    {
        return procedure.whileOpen([this](int answer) { took(answer); });
    }
    void took(int answer) { m_answers.append(answer); }

    ProcedureWindow procedure;

private:
    QList<int> &m_answers;
};

} // namespace

class TestProcedureWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a procedure acting on a request meant for an earlier call, or leaving
    // the chain's request for the next procedure it calls, or a stale response read by its
    // caller as its own result.
    void openingTakesAndClearsTheRequest_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("insert") << Request::Insert;
        QTest::newRow("change") << Request::Change;
        QTest::newRow("select") << Request::Select;
        QTest::newRow("none") << Request::None;
    }
    void openingTakesAndClearsTheRequest()
    {
        QFETCH(Request, request);
        Fixture f;
        f.chain.request = request;
        f.chain.response = Response::Completed;
        ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
        QCOMPARE(pw.request(), Request::None);
        QCOMPARE(f.errors.depth(), 0);

        pw.opened(&f.window, true);
        QCOMPARE(pw.request(), request);
        QCOMPARE(f.chain.request, Request::None);
        QCOMPARE(f.chain.response, Response::None);
        QCOMPARE(f.errors.top(), Name);

        // A second call (a window shown again) takes nothing more and pushes nothing more.
        f.chain.request = Request::Delete;
        pw.opened(&f.window, true);
        QCOMPARE(pw.request(), request);
        QCOMPARE(f.chain.request, Request::Delete);
        QCOMPARE(f.errors.depth(), 1);
    }

    // Guards against a window that never opened saving a placement or popping a name it
    // never pushed, and against a closed window's placement not being saved or its name
    // staying on the stack (also when the window is deleted without being closed).
    void closingSavesAndPopsOnlyWhenOpened_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("closeExplicitly");
        QTest::newRow("opened and closed") << true << true;
        QTest::newRow("opened, deleted with its owner") << true << false;
        QTest::newRow("never opened") << false << true;
    }
    void closingSavesAndPopsOnlyWhenOpened()
    {
        QFETCH(bool, open);
        QFETCH(bool, closeExplicitly);
        Fixture f;
        f.errors.push(u"Main"_s);
        {
            ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
            if (open)
                pw.opened(&f.window, true);
            f.window.move(80, 60);
            if (closeExplicitly) {
                pw.closing();
                pw.closing(); // closing twice pops once
            }
        }
        QCOMPARE(f.errors.depth(), 1);
        QCOMPARE(f.errors.top(), u"Main"_s);
        bool saved = false;
        f.settings->value(Name, u"XPos"_s, &saved);
        QCOMPARE(saved, open);
    }

    // Guards against a window reopening at its designed place instead of where it was closed,
    // or out of view when it was closed on a screen that is gone.
    void reopenedWindowStandsWhereItWasClosed()
    {
        Fixture f;
        {
            ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
            pw.opened(&f.window, true);
            f.window.setGeometry(70, 40, 320, 240);
            pw.closing();
        }
        QWidget again;
        again.setGeometry(0, 0, 100, 100);
        {
            ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
            pw.opened(&again, true);
            QVERIFY(qAbs(again.x() - 70) <= 2 && qAbs(again.y() - 40) <= 2);
            QVERIFY(qAbs(again.width() - 320) <= 2 && qAbs(again.height() - 240) <= 2);
        }
        QVERIFY(f.settings->setValue(Name, u"XPos"_s, u"30000"_s));
        QWidget third;
        ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
        pw.opened(&third, true);
        QVERIFY(third.x() < 30000 && third.x() >= 0);
    }

    // Guards against a called window opening in the middle of the frame's area, away from the
    // window that called it, or past the area's edge when its caller stands near it.
    void calledWindowOpensOverItsCaller_data()
    {
        QTest::addColumn<QRect>("caller");
        QTest::addColumn<bool>("atTheCorner"); // pushed into the area's bottom-right corner
        QTest::newRow("caller at the left") << QRect(10, 20, 300, 200) << false;
        QTest::newRow("caller at the bottom right") << QRect(560, 480, 300, 200) << true;
    }
    void calledWindowOpensOverItsCaller()
    {
        QFETCH(QRect, caller);
        QFETCH(bool, atTheCorner);
        Fixture f;
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QMdiSubWindow *list = area.addSubWindow(new QWidget);
        list->setGeometry(caller);
        list->show();
        area.setActiveSubWindow(list);

        auto *form = new QWidget;
        QMdiSubWindow *sub = area.addSubWindow(form);
        sub->show();
        ProcedureWindow pw(Name, f.chain, *f.settings, f.errors);
        pw.setDefaultSizeRule([](QSize) { return QSize(200, 100); });
        pw.opened(form, true);
        const QRect room = area.viewport()->rect();
        QVERIFY(room.contains(sub->geometry()));
        if (atTheCorner)
            QCOMPARE(sub->geometry().bottomRight(), room.bottomRight());
        else
            QCOMPARE(sub->geometry().center(), caller.center());
    }

    // Guards against an answer reaching a window that has closed or is being destroyed: a
    // dialog deleted with its parent answers from its own destruction, when the parent is no
    // longer the window that asked, and a call into it is undefined.
    void answersReachOnlyAnOpenWindow()
    {
        Fixture f;
        QList<int> answers;
        auto *window = new AnsweredWindow(f, answers);
        window->procedure.opened(window, true);
        const std::function<void(int)> answer = window->continuation();
        answer(1);
        auto *dialog = new QDialog(window);
        QObject::connect(dialog, &QObject::destroyed, [answer] { answer(2); });
        delete window;
        answer(3);
        QCOMPARE(answers, QList<int>{1});

        // A window closed but not yet deleted takes no answer either.
        AnsweredWindow closed(f, answers);
        closed.procedure.opened(&closed, true);
        const std::function<void(int)> late = closed.continuation();
        closed.procedure.closing();
        late(4);
        QCOMPARE(answers, QList<int>{1});
    }

    // Guards against procedures of different threads, which open and close in any order,
    // taking each other's names off the stack, and against a stack without its own lock.
    void namesOfInterleavedProceduresStayTheirOwn()
    {
        ErrorManager errors;
        errors.push(u"Main"_s);
        errors.push(u"BrowseInvoice"_s);
        errors.push(u"BrowseWorkOrder"_s);
        QVERIFY(errors.pop(u"BrowseInvoice"_s));
        QCOMPARE(errors.top(), u"BrowseWorkOrder"_s);
        QVERIFY(!errors.pop(u"BrowseInvoice"_s));
        QCOMPARE(errors.pop(), u"BrowseWorkOrder"_s);
        QCOMPARE(errors.pop(), u"Main"_s);
        QCOMPARE(errors.pop(), QString());
        QCOMPARE(errors.depth(), 0);

        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&errors, t] {
                const QString name = u"Browse%1"_s.arg(t);
                for (int i = 0; i < 2000; ++i) {
                    errors.push(name);
                    errors.top();
                    errors.pop(name);
                }
            }));
            threads.back()->start();
        }
        for (auto &t : threads)
            QVERIFY(t->wait(30000));
        QCOMPARE(errors.depth(), 0);
    }
};

QTEST_MAIN(TestProcedureWindow)
#include "tst_procedurewindow.moc"
