// Running a report over its records: slices on a timer with the progress window between
// them, the three ways a run ends (pages, cancelled, no records) and what each shows.

#include "memoryreportsource.h"
#include "message.h"
#include "printerchoice.h"
#include "reportpreview.h"
#include "reportprogresswindow.h"
#include "reportrun.h"

#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QList<QVariantHash> records(int count)
{
    QList<QVariantHash> list;
    for (int i = 1; i <= count; ++i)
        list.append({{u"n"_s, i}});
    return list;
}

ReportLayout numbersLayout()
{
    ReportLayout l;
    l.title = u"Report WorkOrderItem"_s;
    l.page.body = QRect(500, 500, 7500, 1000);
    ReportBand detail;
    detail.height = 200;
    detail.add(ReportControl::field({0, 0, 1000, 200}, u"n"_s));
    l.details = {detail};
    return l;
}

// A source that does not know how many records it holds.
class UncountedSource final : public ReportSource
{
public:
    explicit UncountedSource(int count) : m_inner(records(count)) {}
    bool next() override { return m_inner.next(); }
    QVariant value(const QString &name) const override { return m_inner.value(name); }
    std::unique_ptr<ReportValues> snapshot() const override { return m_inner.snapshot(); }

private:
    MemoryReportSource m_inner;
};

} // namespace

class TestReportRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a printer chosen in "Printer Setup" that later printouts ignore: the
    // pages are laid out on the chosen paper and the preview prints on it; without a choice
    // a report keeps the paper it was designed for.
    void chosenPaperLaysOutAndPrints_data()
    {
        QTest::addColumn<int>("chosen"); // -1: no choice
        QTest::addColumn<int>("paper");
        QTest::newRow("no choice") << -1 << int(QPageSize::Letter);
        QTest::newRow("A4 chosen") << int(QPageSize::A4) << int(QPageSize::A4);
        QTest::newRow("Legal chosen") << int(QPageSize::Legal) << int(QPageSize::Legal);
    }
    void chosenPaperLaysOutAndPrints()
    {
        QFETCH(int, chosen);
        QFETCH(int, paper);
        PrinterChoice::clear();
        if (chosen >= 0)
            PrinterChoice::set({QString(), QPageSize(QPageSize::PageSizeId(chosen))});
        MemoryReportSource source(records(3));
        CapturingMessageSink sink;
        ReportRun run;
        run.setInterval(0);
        QSignalSpy finished(&run, &ReportRun::finished);
        run.start(source, numbersLayout(), sink);
        QVERIFY(finished.wait(5000));
        const auto document = finished.at(0).at(0).value<ReportDocument>();
        PrinterChoice::clear();
        QCOMPARE(int(document.page.pageSize.id()), paper);
        ReportPreview preview(document, sink);
        QCOMPARE(int(preview.printer()->pageLayout().pageSize().id()), paper);
    }

    // Guards against a run that reads every record inside start() or in one go (the windows
    // would freeze on a long report, or a nested event loop would be needed), a percentage
    // that goes backwards or never reaches 100, and a progress window left open after the
    // pages are handed over.
    void processesInSlicesAndFinishes()
    {
        MemoryReportSource source(records(30));
        CapturingMessageSink sink;
        ReportRun run;
        run.setRecordsPerSlice(5);
        run.setInterval(0);
        QSignalSpy finished(&run, &ReportRun::finished);
        QSignalSpy progressed(&run, &ReportRun::progressed);
        QSignalSpy cancelled(&run, &ReportRun::cancelled);

        run.start(source, numbersLayout(), sink);
        QCOMPARE(run.processed(), 0);
        QVERIFY(run.isRunning());
        QPointer<ReportProgressWindow> window = run.progressWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), u"Report WorkOrderItem"_s);
        QCOMPARE(window->percentText(), u"0%"_s);
        QCOMPARE(window->cancelButton()->text(), u"Cancel"_s);
        QCOMPARE(window->cancelButton()->toolTip(), u"Cancel Report"_s);

        // The event loop turns between slices: a timer of the test sees the run half done.
        bool seenHalfDone = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            seenHalfDone = seenHalfDone || (run.processed() > 0 && run.processed() < 30);
        });
        sampler.start(0);
        QVERIFY(finished.wait(5000));
        QVERIFY(seenHalfDone);

        QList<int> percents;
        for (const QList<QVariant> &args : progressed)
            percents.append(args.at(0).toInt());
        QVERIFY2(percents.size() >= 6, qPrintable(QString::number(percents.size())));
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);

        const auto document = finished.at(0).at(0).value<ReportDocument>();
        QCOMPARE(document.pages.size(), 6); // five 200-high lines on each 1000-high page
        QCOMPARE(document.title, u"Report WorkOrderItem"_s);
        QCOMPARE(cancelled.size(), 0);
        QVERIFY(sink.messages().isEmpty());
        QVERIFY(!run.isRunning());
        QTRY_VERIFY(window.isNull());
    }

    // Guards against a run without records that previews blank pages, says nothing, or says
    // something else than "No Records" / "There are no records available to process.".
    void noRecordsShowsTheMessageAndNoPages()
    {
        MemoryReportSource source;
        CapturingMessageSink sink;
        ReportRun run;
        QSignalSpy finished(&run, &ReportRun::finished);
        QSignalSpy empty(&run, &ReportRun::empty);
        QSignalSpy cancelled(&run, &ReportRun::cancelled);
        run.start(source, numbersLayout(), sink);
        QVERIFY(empty.wait(5000));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages().at(0).title, u"No Records"_s);
        QCOMPARE(sink.messages().at(0).text, u"There are no records available to process."_s);
        QCOMPARE(sink.messages().at(0).buttons, MessageButtons::Ok);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(run.progressWindow(), nullptr);
    }

    // Guards against a cancel that lets the run read on, still hands over pages, shows a
    // message, or leaves its window open; for each way the user can cancel.
    void cancelStopsTheRun_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Escape key") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelStopsTheRun()
    {
        QFETCH(int, how);
        MemoryReportSource source(records(500));
        CapturingMessageSink sink;
        ReportRun run;
        run.setRecordsPerSlice(1);
        run.setInterval(5);
        QSignalSpy finished(&run, &ReportRun::finished);
        QSignalSpy cancelled(&run, &ReportRun::cancelled);
        QSignalSpy progressed(&run, &ReportRun::progressed);
        run.start(source, numbersLayout(), sink);
        QPointer<ReportProgressWindow> window = run.progressWindow();
        QTRY_VERIFY(run.processed() >= 2);

        if (how == 0)
            QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();

        QCOMPARE(cancelled.size(), 1);
        QVERIFY(!run.isRunning());
        const qsizetype reads = source.reads();
        QTest::qWait(50);
        QCOMPARE(source.reads(), reads);
        QVERIFY(reads < 500);
        QCOMPARE(finished.size(), 0);
        QVERIFY(sink.messages().isEmpty());
        QTRY_VERIFY(window.isNull());
        run.cancel();
        QCOMPARE(cancelled.size(), 1);
    }

    // Guards against a read error in the middle of the records printing the records read so
    // far as if they were all, or being taken for "no records" when it happens at once.
    void readErrorEndsWithoutPages_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("first record") << 0;
        QTest::newRow("third record") << 2;
    }
    void readErrorEndsWithoutPages()
    {
        QFETCH(int, failAt);
        MemoryReportSource source(records(10));
        source.failAt(failAt);
        CapturingMessageSink sink;
        ReportRun run;
        QSignalSpy finished(&run, &ReportRun::finished);
        QSignalSpy empty(&run, &ReportRun::empty);
        QSignalSpy cancelled(&run, &ReportRun::cancelled);
        run.start(source, numbersLayout(), sink);
        QVERIFY(cancelled.wait(5000));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(empty.size(), 0);
        QVERIFY(sink.messages().isEmpty());
    }

    // Guards against a made-up percentage for a source that cannot say how many records it
    // holds: the bar shows that it is busy and no percentage is given.
    void unknownCountShowsABusyBar()
    {
        UncountedSource source(12);
        CapturingMessageSink sink;
        ReportRun run;
        run.setRecordsPerSlice(4);
        run.setInterval(0);
        run.setProgressTitle(u"Progress..."_s);
        QSignalSpy finished(&run, &ReportRun::finished);
        QSignalSpy progressed(&run, &ReportRun::progressed);
        run.start(source, numbersLayout(), sink);
        QCOMPARE(run.progressWindow()->windowTitle(), u"Progress..."_s);
        QCOMPARE(run.progressWindow()->percent(), -1);
        QCOMPARE(run.progressWindow()->percentText(), QString());
        QVERIFY(finished.wait(5000));
        QCOMPARE(progressed.size(), 0);
        QCOMPARE(finished.at(0).at(0).value<ReportDocument>().pages.size(), 3);
    }

    // Guards against a second start() while a run goes, which would mix two reports' records.
    void startWhileRunningIsIgnored()
    {
        MemoryReportSource first(records(20));
        MemoryReportSource second(records(3));
        CapturingMessageSink sink;
        ReportRun run;
        run.setRecordsPerSlice(2);
        run.setInterval(0);
        QSignalSpy finished(&run, &ReportRun::finished);
        run.start(first, numbersLayout(), sink);
        run.start(second, numbersLayout(), sink);
        QVERIFY(finished.wait(5000));
        QCOMPARE(second.reads(), 0);
        QCOMPARE(finished.at(0).at(0).value<ReportDocument>().pages.size(), 4);
    }
};

QTEST_MAIN(TestReportRun)
#include "tst_reportrun.moc"
