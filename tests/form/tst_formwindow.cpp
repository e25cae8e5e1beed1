// The form component over an in-memory record: titles, saving, the close questions, view mode,
// field recall, Enter as Tab, refused input, read-only fields and the date picker.

#include "datepicker.h"
#include "errormanager.h"
#include "formrecall.h"
#include "formwindow.h"
#include "message.h"
#include "settingsfile.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FormWindow::CloseQuestion)

namespace {

// A record in memory with the field kinds forms meet, and what was asked of it.
class FakeRecord final : public FormRecord
{
public:
    struct Field
    {
        QString name;
        FormFieldInfo info;
        FormValue value;
    };

    FakeRecord(MessageSink &sink)
        : m_sink(sink)
    {
        fields = {
            {u"EmpId"_s, {FormFieldKind::Integer, 0, 0}, qint64(17)},
            {u"FNAME"_s, {FormFieldKind::Text, 20, 0}, u"Bob"_s},
            {u"CODE"_s, {FormFieldKind::Text, 4, 0}, u"AB"_s},
            {u"MN"_s, {FormFieldKind::Text, 10, 0}, QString()},
            {u"PHONE"_s, {FormFieldKind::Text, 13, 0}, QString()},
            {u"RATE"_s, {FormFieldKind::Decimal, 11, 5}, Decimal(7250, 5)},
            {u"HIRED"_s, {FormFieldKind::Date, 0, 0}, qint64(2460000)},
            {u"TOTAL"_s, {FormFieldKind::Decimal, 9, 5}, Decimal()},
            {u"ACTIVE"_s, {FormFieldKind::Integer, 0, 0}, qint64(0)},
            {u"SHIFTS"_s, {FormFieldKind::Integer, 0, 0}, qint64(3)},
            {u"TYPE"_s, {FormFieldKind::Text, 20, 0}, u"Service and Labor"_s},
        };
    }

    int fieldIndex(QStringView name) const override
    {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    FormFieldInfo fieldInfo(int field) const override { return fields[field].info; }
    FormValue value(int field) const override { return fields[field].value; }
    QString setValue(int field, const FormValue &v) override
    {
        Field &f = fields[field];
        switch (f.info.kind) {
        case FormFieldKind::Text:
        case FormFieldKind::Memo: {
            const QString *t = std::get_if<QString>(&v);
            const QString text = t ? *t : QString();
            if (text.size() > f.info.length)
                return u"is longer than the field"_s;
            f.value = text;
            return {};
        }
        case FormFieldKind::Decimal: {
            const Decimal d = std::holds_alternative<Decimal>(v) ? std::get<Decimal>(v)
                              : std::holds_alternative<qint64>(v)
                                  ? Decimal::fromInt(std::get<qint64>(v))
                                  : Decimal();
            if (!d.fits(f.info.length, f.info.places))
                return u"has too many digits"_s;
            f.value = d.rounded(f.info.places);
            return {};
        }
        default:
            if (const auto *i = std::get_if<qint64>(&v)) {
                f.value = *i;
                return {};
            }
            return u"is not a whole number"_s;
        }
    }
    FormSaveResult save(Request request) override
    {
        savedFor.append(request);
        if (failWith) {
            Message m;
            m.number = failWith;
            m.title = u"Record Not Saved"_s;
            m_sink.show(m);
            // A store refused by another station's change holds that station's version.
            if (storedNow)
                restore(*storedNow);
            return FormSaveResult::failed(failWith);
        }
        ++saves;
        saved.append(snapshot());
        return FormSaveResult::ok();
    }
    bool reread() override
    {
        if (!storedNow)
            return false;
        restore(*storedNow);
        return true;
    }
    void cancel(Request request) override
    {
        if (request == Request::Insert)
            reservedDeleted = true;
    }
    FormSaveResult update() override
    {
        updated.append(snapshot());
        if (failWith) {
            Message m;
            m.number = failWith;
            m_sink.show(m);
            if (storedNow)
                restore(*storedNow);
            return FormSaveResult::failed(failWith);
        }
        return FormSaveResult::ok();
    }
    QByteArray snapshot() const override
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        for (const Field &f : fields)
            s << int(f.value.index()) << text(f.value);
        return out;
    }
    void restore(const QByteArray &copy) override
    {
        for (int i = 0; i < fields.size(); ++i)
            fields[i].value = valueIn(copy, i);
    }
    FormValue valueIn(const QByteArray &copy, int field) const override
    {
        QDataStream s(copy);
        int index = 0;
        QString t;
        for (int i = 0; i <= field; ++i)
            s >> index >> t;
        switch (index) {
        case 1:
            return t.toLongLong();
        case 3:
            return *Decimal::parse(t);
        case 4:
            return t;
        default:
            return {};
        }
    }

    static QString text(const FormValue &v)
    {
        if (const auto *i = std::get_if<qint64>(&v))
            return QString::number(*i);
        if (const auto *d = std::get_if<Decimal>(&v))
            return d->toString();
        if (const auto *t = std::get_if<QString>(&v))
            return *t;
        return {};
    }
    QString text(const QString &name) const { return text(fields[fieldIndex(name)].value); }

    QList<Field> fields;
    QList<Request> savedFor;
    int saves = 0;
    int failWith = 0;
    bool reservedDeleted = false;
    QList<QByteArray> updated;           ///< the record at each update()
    QList<QByteArray> saved;             ///< the record at each save() that stored
    std::optional<QByteArray> storedNow; ///< the record as another station left it stored

    /// The record as it is now with \p changes, as a station would have stored it.
    QByteArray storedWith(const QList<QPair<QString, FormValue>> &changes)
    {
        const QByteArray now = snapshot();
        for (const auto &[name, value] : changes)
            fields[fieldIndex(name)].value = value;
        const QByteArray stored = snapshot();
        restore(now);
        return stored;
    }

private:
    MessageSink &m_sink;
};

const QString Procedure = u"UpdateEmployee"_s;

// One chain with its program-wide objects and a record; forms are made on it.
struct Fixture
{
    QTemporaryDir dir;
    CapturingMessageSink sink;
    ProcedureChain chain{sink};
    ErrorManager errors;
    SettingsFile settings{dir.filePath(u"Ostrevan.INI"_s)};
    FakeRecord record{sink};

    // A small employee-like form: a read-only number first, a read-only code between two
    // names, a phone template, a rate, a date with its calendar and a computed total.
    std::unique_ptr<FormWindow> form(Request request, bool enterAsTab = false, int recallKey = 704)
    {
        chain.request = request;
        auto w = std::make_unique<FormWindow>(Procedure, chain, settings, errors, record);
        w->setTitles({{Request::Insert, u"Adding a Employee Record"_s},
                      {Request::Change, u"Changing a Employee Record"_s},
                      {Request::View, u"View Record"_s}});
        w->setEnterActsAsTab(enterAsTab);
        w->setRecallKey(recallKey);
        w->addEntry(u"EmpId"_s, u"S6"_s, u"Employee Id:"_s).readOnly();
        w->addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s).status(u"First name"_s);
        w->addEntry(u"CODE"_s, u"S4"_s, u"Code:"_s).readOnly();
        w->addEntry(u"MN"_s, u"S10"_s, u"Middle Name:"_s).noRecall();
        w->addEntry(u"PHONE"_s, u"K(###)###-####KB"_s, u"&Phone:"_s);
        w->addEntry(u"RATE"_s, u"n7.5"_s, u"&Tax Rate 1:"_s);
        w->addEntry(u"HIRED"_s, u"d2"_s, u"Hired:"_s).withCalendar();
        w->addEntry(u"TOTAL"_s, u"n10.5"_s, u"Total:"_s).readOnly();
        w->addNote(u"Tax rates should be entered in this format 0.10 for 10% "_s);
        FakeRecord *r = &record;
        w->setRefreshHandler([r] {
            const Decimal rate = std::get<Decimal>(r->fields[r->fieldIndex(u"RATE")].value);
            r->fields[r->fieldIndex(u"TOTAL")].value = rate + rate;
        });
        w->open();
        return w;
    }
};

// A line form as a clerk types it: a name, a signed quantity, an unsigned count, a price and
// a tax rate, holding Bob, 2, 0, 4.50 and 0.0625.
std::unique_ptr<FormWindow> lineForm(Fixture &f, bool enterAsTab = false)
{
    FakeRecord &r = f.record;
    r.fields[r.fieldIndex(u"SHIFTS")].value = qint64(2);
    r.fields[r.fieldIndex(u"ACTIVE")].value = qint64(0);
    r.fields[r.fieldIndex(u"TOTAL")].value = Decimal(450, 2);
    r.fields[r.fieldIndex(u"RATE")].value = Decimal(625, 4);
    f.chain.request = Request::Change;
    auto w = std::make_unique<FormWindow>(Procedure, f.chain, f.settings, f.errors, r);
    w->setEnterActsAsTab(enterAsTab);
    w->addEntry(u"FNAME"_s, u"S20"_s, u"&Name:"_s);
    w->addEntry(u"SHIFTS"_s, u"n-6"_s, u"&Qty:"_s);
    w->addEntry(u"ACTIVE"_s, u"n_4"_s, u"&Cores:"_s);
    w->addEntry(u"TOTAL"_s, u"n$-10.2"_s, u"&Price:"_s);
    w->addEntry(u"RATE"_s, u"n7.5"_s, u"&Tax Rate:"_s);
    w->open();
    QApplication::setActiveWindow(w.get());
    return w;
}

QLineEdit *entry(FormWindow &w, const QString &name)
{
    return qobject_cast<QLineEdit *>(w.field(name)->widget());
}

void focusOn(FormWindow &w, const QString &name)
{
    QApplication::setActiveWindow(&w);
    entry(w, name)->setFocus();
    QCoreApplication::processEvents();
}

} // namespace

class TestFormWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against entries stretched across the form whatever their picture, a phone
    // template cut, and a form opening at its designed size with empty space below and beside
    // its controls.
    void entriesAndFormSizedByTheirPictures()
    {
        Fixture f;
        f.chain.request = Request::Change;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        w.setDefaultSize({500, 400});
        w.addEntry(u"CODE"_s, u"S2"_s, u"S&tate:"_s);
        w.addEntry(u"MN"_s, u"S10"_s, u"&Zip:"_s);
        w.addEntry(u"FNAME"_s, u"S20"_s, u"&City:"_s);
        w.addEntry(u"PHONE"_s, u"K(###)###-####KB"_s, u"&Phone:"_s);
        w.addEntry(u"RATE"_s, u"n7.5"_s, u"&Tax Rate 1:"_s);
        w.addEntry(u"HIRED"_s, u"d2"_s, u"Hired:"_s).withCalendar();
        w.open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QLineEdit *state = entry(w, u"CODE"_s);
        QLineEdit *zip = entry(w, u"MN"_s);
        QLineEdit *city = entry(w, u"FNAME"_s);
        QLineEdit *phone = entry(w, u"PHONE"_s);
        const QFontMetrics fm(state->font());
        QVERIFY(state->width() < zip->width());
        QVERIFY(zip->width() < city->width());
        QVERIFY(state->width() < fm.horizontalAdvance(u"WWWWWW"_s) + 24);
        QVERIFY(phone->width() > fm.horizontalAdvance(u"(999)999-9999"_s));
        QVERIFY(city->width() < w.width() / 2 + fm.horizontalAdvance(u"x"_s) * 20);
        QVERIFY(entry(w, u"HIRED"_s)->width() < city->width());

        // Nothing in the form grows: it opens at what its controls need, not at 500 x 400.
        QCOMPARE(w.size(), w.sizeHint().expandedTo(w.minimumSizeHint()));
        w.close();
    }

    // Guards against a form keeping its design-time title, showing another request's title,
    // or showing itself for a delete (which the list handles).
    void titleNamesTheRequest_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("shown");
        QTest::newRow("insert") << Request::Insert << u"Adding a Employee Record"_s << true;
        QTest::newRow("change") << Request::Change << u"Changing a Employee Record"_s << true;
        QTest::newRow("view") << Request::View << u"View Record"_s << true;
        QTest::newRow("delete") << Request::Delete << QString() << false;
    }
    void titleNamesTheRequest()
    {
        QFETCH(Request, request);
        QFETCH(QString, title);
        QFETCH(bool, shown);
        Fixture f;
        auto w = f.form(request);
        QCOMPARE(w->request(), request);
        QCOMPARE(f.chain.request, Request::None);
        QCOMPARE(w->isVisible(), shown);
        if (shown)
            QCOMPARE(w->windowTitle(), title);
        else
            QCOMPARE(f.chain.response, Response::Cancelled);
    }

    // Guards against "Save" storing with the wrong request, leaving typed values out, not
    // answering completed, or staying open after a good save.
    void saveStoresForTheRequest_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("insert") << Request::Insert;
        QTest::newRow("change") << Request::Change;
    }
    void saveStoresForTheRequest()
    {
        QFETCH(Request, request);
        Fixture f;
        auto w = f.form(request);
        QSignalSpy finished(w.get(), &FormWindow::finished);
        entry(*w, u"FNAME"_s)->setText(u"Alice"_s);
        entry(*w, u"RATE"_s)->setText(u"0.0825"_s);
        w->saveButton()->click();
        QCOMPARE(f.record.savedFor, QList<Request>{request});
        QCOMPARE(f.record.text(u"FNAME"_s), u"Alice"_s);
        QCOMPARE(f.record.text(u"RATE"_s), u"0.08250"_s);
        QCOMPARE(f.record.text(u"EmpId"_s), u"17"_s);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<Response>(), Response::Completed);
        QCOMPARE(f.chain.response, Response::Completed);
        QVERIFY(!w->isVisible());
        QVERIFY(!f.record.reservedDeleted);
        QCOMPARE(f.errors.depth(), 0);
    }

    // Guards against a duplicate key or another station's change closing the form (the
    // user's input lost) or being answered as completed.
    void saveErrorKeepsTheFormOpen_data()
    {
        QTest::addColumn<int>("message");
        QTest::newRow("duplicate key") << 15;
        QTest::newRow("changed by another station") << 7;
        QTest::newRow("changed, other version shown") << 8;
    }
    void saveErrorKeepsTheFormOpen()
    {
        QFETCH(int, message);
        Fixture f;
        f.record.failWith = message;
        auto w = f.form(Request::Insert);
        QSignalSpy finished(w.get(), &FormWindow::finished);
        entry(*w, u"FNAME"_s)->setText(u"Alice"_s);
        w->save();
        // Another station's change is followed by the form's own word on what it shows.
        QCOMPARE(f.sink.numbers().value(0), message);
        QCOMPARE(f.sink.numbers().size(), message == 15 ? 1 : 2);
        QVERIFY(w->isVisible());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(f.chain.response, Response::None);
        QVERIFY(!f.record.reservedDeleted);

        // The user corrects and saves again.
        f.record.failWith = 0;
        w->save();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.chain.response, Response::Completed);
    }

    // Guards against the close question being asked without changes (or not asked with
    // them), the wrong question for the form, an answer acted on wrongly, a cancelled insert
    // leaving its reserved record behind, and a discarded change staying in the record.
    void closeQuestions_data()
    {
        QTest::addColumn<FormWindow::CloseQuestion>("question");
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<int>("failSave");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("reservedDeleted");
        QTest::addColumn<QString>("fname");

        using Q = FormWindow::CloseQuestion;
        using A = MessageAnswer;
        const Response C = Response::Completed;
        const Response X = Response::Cancelled;
        const Response N = Response::None;
        const Request I = Request::Insert;
        const Request H = Request::Change;
        // question, request, changed, answer, failSave | asked, open, response, saved,
        // reserved deleted, FNAME left in the record
        QTest::newRow("save: insert unchanged") << Q::SaveRecord << I << false << A::Yes << 0
                                                << false << false << X << false << true << u"Bob"_s;
        QTest::newRow("save: change unchanged")
            << Q::SaveRecord << H << false << A::Yes << 0 << false << false << X << false << false
            << u"Bob"_s;
        QTest::newRow("save: insert changed, yes")
            << Q::SaveRecord << I << true << A::Yes << 0 << true << false << C << true << false
            << u"Alice"_s;
        QTest::newRow("save: insert changed, no")
            << Q::SaveRecord << I << true << A::No << 0 << true << false << X << false << true
            << u"Bob"_s;
        QTest::newRow("save: insert changed, cancel")
            << Q::SaveRecord << I << true << A::Cancel << 0 << true << true << N << false << false
            << u"Alice"_s;
        QTest::newRow("save: change changed, yes")
            << Q::SaveRecord << H << true << A::Yes << 0 << true << false << C << true << false
            << u"Alice"_s;
        QTest::newRow("save: change changed, no")
            << Q::SaveRecord << H << true << A::No << 0 << true << false << X << false << false
            << u"Bob"_s;
        QTest::newRow("save: change changed, yes, duplicate")
            << Q::SaveRecord << H << true << A::Yes << 15 << true << true << N << false << false
            << u"Alice"_s;
        QTest::newRow("lost: insert unchanged") << Q::ChangesWillBeLost << I << false << A::Yes << 0
                                                << false << false << X << false << true << u"Bob"_s;
        QTest::newRow("lost: insert changed, yes")
            << Q::ChangesWillBeLost << I << true << A::Yes << 0 << true << false << X << false
            << true << u"Bob"_s;
        QTest::newRow("lost: insert changed, no")
            << Q::ChangesWillBeLost << I << true << A::No << 0 << true << true << N << false
            << false << u"Alice"_s;
        QTest::newRow("lost: change changed, yes")
            << Q::ChangesWillBeLost << H << true << A::Yes << 0 << true << false << X << false
            << false << u"Bob"_s;
    }
    void closeQuestions()
    {
        QFETCH(FormWindow::CloseQuestion, question);
        QFETCH(Request, request);
        QFETCH(bool, changed);
        QFETCH(MessageAnswer, answer);
        QFETCH(int, failSave);
        QFETCH(bool, asked);
        QFETCH(bool, staysOpen);
        QFETCH(Response, response);
        QFETCH(bool, saved);
        QFETCH(bool, reservedDeleted);
        QFETCH(QString, fname);

        Fixture f;
        f.chain.request = request;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        w.setCloseQuestion(question);
        w.addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s);
        w.open();
        QSignalSpy finished(&w, &FormWindow::finished);
        f.record.failWith = failSave;
        f.sink.queueAnswers(QList<MessageAnswer>{answer});
        if (changed) {
            // Accepted into the record already, as after leaving the field.
            QVERIFY(w.putValue(*w.field(u"FNAME"_s), u"Alice"_s));
        }
        w.closeButton()->click();

        QList<Message> questions;
        for (const Message &m : f.sink.messages()) {
            if (m.icon == MessageIcon::Question)
                questions.append(m);
        }
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked && question == FormWindow::CloseQuestion::SaveRecord) {
            QCOMPARE(questions[0].title, u"Save Record"_s);
            QCOMPARE(questions[0].text, u"Do you want to save the changes to this record?"_s);
            QCOMPARE(questions[0].buttons, MessageButtons::YesNoCancel);
        } else if (asked) {
            QCOMPARE(questions[0].title, u"Changes will be lost!"_s);
            QCOMPARE(questions[0].text, u"Are you sure you want to cancel?"_s);
            QCOMPARE(questions[0].buttons, MessageButtons::YesNo);
        }
        QCOMPARE(w.isVisible(), staysOpen);
        QCOMPARE(finished.size(), staysOpen ? 0 : 1);
        QCOMPARE(f.chain.response, response);
        QCOMPARE(f.record.saves > 0, saved);
        QCOMPARE(f.record.reservedDeleted, reservedDeleted);
        QCOMPARE(f.record.text(u"FNAME"_s), fname);
    }

    // Guards against Escape and the close box bypassing the close question.
    void escapeClosesLikeClose()
    {
        Fixture f;
        auto w = f.form(Request::Insert);
        focusOn(*w, u"FNAME"_s);
        QTest::keyClicks(entry(*w, u"FNAME"_s), u"x"_s);
        f.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::Cancel});
        QTest::keyClick(entry(*w, u"FNAME"_s), Qt::Key_Escape);
        QCOMPARE(f.sink.messages().size(), 1);
        QVERIFY(w->isVisible());
        f.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        QVERIFY(!w->close() || !w->isVisible());
        QCOMPARE(f.chain.response, Response::Cancelled);
        QVERIFY(f.record.reservedDeleted);
    }

    // Guards against a viewed record being editable or saved.
    void viewIsReadOnly()
    {
        Fixture f;
        auto w = f.form(Request::View);
        for (const FormField &field : w->fields())
            QVERIFY2(qobject_cast<QLineEdit *>(field.widget())->isReadOnly(),
                     qPrintable(field.widget()->objectName()));
        QVERIFY(!w->saveButton()->isVisible());
        QVERIFY(!w->field(u"HIRED"_s)->calendarButton()->isEnabled());
        w->save();
        QTest::keyClick(entry(*w, u"RATE"_s), Qt::Key_Return);
        QVERIFY(f.record.savedFor.isEmpty());
        w->close();
        QVERIFY(f.sink.messages().isEmpty());
        QCOMPARE(f.chain.response, Response::Cancelled);
    }

    // Guards against recall keys mapped to the wrong key, recalling from nothing, from
    // another chain, into a field that does not take part, or without storing the value.
    void recallKeyPutsBackTheLastSavedValue_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("584 Ctrl+H") << 584 << QKeyCombination(Qt::ControlModifier, Qt::Key_H);
        QTest::newRow("704 Ctrl+`")
            << 704 << QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
        QTest::newRow("734 Ctrl+'")
            << 734 << QKeyCombination(Qt::ControlModifier, Qt::Key_Apostrophe);
    }
    void recallKeyPutsBackTheLastSavedValue()
    {
        QFETCH(int, code);
        QFETCH(QKeyCombination, key);
        QCOMPARE(FormWindow::keyOfCode(code), key);
        Fixture f;
        {
            // Before any save there is nothing to recall.
            auto w = f.form(Request::Change, false, code);
            focusOn(*w, u"FNAME"_s);
            QTest::keyClick(entry(*w, u"FNAME"_s), key.key(), key.keyboardModifiers());
            QCOMPARE(entry(*w, u"FNAME"_s)->text(), u"Bob"_s);
            entry(*w, u"FNAME"_s)->setText(u"Alice"_s);
            entry(*w, u"MN"_s)->setText(u"Q"_s);
            w->save();
        }
        f.record.fields[f.record.fieldIndex(u"FNAME")].value = u"Carol"_s;
        f.record.fields[f.record.fieldIndex(u"MN")].value = u"Z"_s;
        auto w = f.form(Request::Change, false, code);
        focusOn(*w, u"FNAME"_s);
        QTest::keyClick(entry(*w, u"FNAME"_s), key.key(), key.keyboardModifiers());
        QCOMPARE(entry(*w, u"FNAME"_s)->text(), u"Alice"_s);
        QCOMPARE(f.record.text(u"FNAME"_s), u"Alice"_s);
        // A field left out of recall keeps its value.
        focusOn(*w, u"MN"_s);
        QTest::keyClick(entry(*w, u"MN"_s), key.key(), key.keyboardModifiers());
        QCOMPARE(f.record.text(u"MN"_s), u"Z"_s);

        // Another chain has copies of its own.
        CapturingMessageSink sink;
        ProcedureChain other(sink);
        QVERIFY(!FormRecall::last(other, Procedure));
        QVERIFY(FormRecall::last(f.chain, Procedure));
    }

    // Guards against Enter saving a form that asked for Enter as Tab, not moving on, or
    // not accepting the field it leaves; and against Enter not saving the other forms.
    void enterKey_data()
    {
        QTest::addColumn<bool>("asTab");
        QTest::newRow("as tab") << true;
        QTest::newRow("saves") << false;
    }
    void enterKey()
    {
        QFETCH(bool, asTab);
        Fixture f;
        auto w = f.form(Request::Change, asTab);
        focusOn(*w, u"RATE"_s);
        entry(*w, u"RATE"_s)->selectAll();
        QTest::keyClicks(entry(*w, u"RATE"_s), u"0.1"_s);
        QTest::keyClick(entry(*w, u"RATE"_s), Qt::Key_Return);
        QCOMPARE(f.record.text(u"RATE"_s), u"0.10000"_s);
        if (asTab) {
            QCOMPARE(QApplication::focusWidget(), w->field(u"HIRED"_s)->widget());
            QVERIFY(f.record.savedFor.isEmpty());
            QVERIFY(w->isVisible());
            // The computed total followed the accepted rate.
            QCOMPARE(entry(*w, u"TOTAL"_s)->text(), u"0.20000"_s);
        } else {
            QCOMPARE(f.record.savedFor, QList<Request>{Request::Change});
            QVERIFY(!w->isVisible());
        }
    }

    // Guards against text that does not fit a picture (or the field) being stored, cut,
    // silently dropped, or the save going on; and against part of the input being stored.
    void refusedInputKeepsFocus_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no number") << u"RATE"_s << u"abc"_s << u"abc"_s;
        QTest::newRow("too many integer digits") << u"RATE"_s << u"12.5"_s << u"12.5"_s;
        QTest::newRow("no such day") << u"HIRED"_s << u"02/30/2024"_s << u"02/30/2024"_s;
        QTest::newRow("template short of digits") << u"PHONE"_s << u"20155"_s << u"(201)55-"_s;
        QTest::newRow("longer than the picture")
            << u"MN"_s << u"Maximilianus"_s << u"Maximilianus"_s;
    }
    void refusedInputKeepsFocus()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Fixture f;
        auto w = f.form(Request::Change);
        QApplication::setActiveWindow(w.get());
        const QByteArray before = f.record.snapshot();
        entry(*w, u"FNAME"_s)->setText(u"Alice"_s);
        entry(*w, field)->setText(text);
        w->save();
        QCOMPARE(f.sink.messages().size(), 1);
        QVERIFY(!f.sink.messages()[0].text.isEmpty());
        QCOMPARE(f.sink.messages()[0].icon, MessageIcon::Exclamation);
        QVERIFY(f.record.savedFor.isEmpty());
        QCOMPARE(f.record.snapshot(), before);
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->field(field)->widget());
        QCOMPARE(entry(*w, field)->text(), shown);
    }

    // Guards against a template losing digits or a blank template stored as "0".
    void entryTemplate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ten digits") << u"2015550100"_s << u"2015550100"_s << u"(201)555-0100"_s;
        QTest::newRow("blank") << QString() << QString() << u"()-"_s;
    }
    void entryTemplate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Fixture f;
        f.record.fields[f.record.fieldIndex(u"PHONE")].value = u"9998887777"_s;
        auto w = f.form(Request::Change);
        QCOMPARE(entry(*w, u"PHONE"_s)->text(), u"(999)888-7777"_s);
        focusOn(*w, u"PHONE"_s);
        entry(*w, u"PHONE"_s)->clear();
        entry(*w, u"PHONE"_s)->setCursorPosition(0);
        QTest::keyClicks(entry(*w, u"PHONE"_s), typed);
        w->save();
        QVERIFY(f.sink.messages().isEmpty());
        QCOMPARE(f.record.text(u"PHONE"_s), stored);
        QCOMPARE(entry(*w, u"PHONE"_s)->text(), shown);
    }

    // Guards against Tab stopping in a read-only field.
    void readOnlySkippedByTab()
    {
        Fixture f;
        auto w = f.form(Request::Change);
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The first control that Tab reaches is the first editable one.
        QCOMPARE(QApplication::focusWidget(), w->field(u"FNAME"_s)->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->field(u"MN"_s)->widget());
        QVERIFY(entry(*w, u"CODE"_s)->isReadOnly());
        QCOMPARE(entry(*w, u"CODE"_s)->text(), u"AB"_s);
    }

    // Guards against check boxes, spin boxes and lists showing the wrong value, not storing
    // the user's choice at once, or staying editable in view mode.
    void otherControls_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("change") << Request::Change;
        QTest::newRow("view") << Request::View;
    }
    void otherControls()
    {
        QFETCH(Request, request);
        Fixture f;
        f.chain.request = request;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        w.addCheck(u"ACTIVE"_s, u"Active"_s);
        w.addSpin(u"SHIFTS"_s, u"Shifts:"_s, 0, 7);
        w.addChoice(u"TYPE"_s, u"Type:"_s,
                    {{u"Parts"_s, u"Parts and Materials"_s}, {u"Labor"_s, u"Service and Labor"_s}});
        w.open();
        auto *check = qobject_cast<QCheckBox *>(w.field(u"ACTIVE"_s)->widget());
        auto *spin = qobject_cast<QSpinBox *>(w.field(u"SHIFTS"_s)->widget());
        auto *combo = qobject_cast<QComboBox *>(w.field(u"TYPE"_s)->widget());
        QVERIFY(!check->isChecked());
        QCOMPARE(spin->value(), 3);
        QCOMPARE(combo->currentIndex(), 1);
        if (request == Request::View) {
            QVERIFY(!check->isEnabled());
            QVERIFY(spin->isReadOnly());
            QVERIFY(!combo->isEnabled());
            return;
        }
        check->setChecked(true);
        spin->setValue(5);
        combo->setCurrentIndex(0);
        QCOMPARE(f.record.text(u"ACTIVE"_s), u"1"_s);
        QCOMPARE(f.record.text(u"SHIFTS"_s), u"5"_s);
        QCOMPARE(f.record.text(u"TYPE"_s), u"Parts and Materials"_s);
        QVERIFY(w.hasChanges());
    }

    // Guards against the picker answering twice, answering a day on cancel, or answering
    // in another day-number origin than the date fields use.
    void datePickerAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("picked");
        QTest::newRow("chosen") << u"choose"_s << true;
        QTest::newRow("enter") << u"enter"_s << true;
        QTest::newRow("escape") << u"escape"_s << false;
        QTest::newRow("closed") << u"close"_s << false;
    }
    void datePickerAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, picked);
        QWidget parent;
        parent.show();
        int answers = 0;
        std::optional<qint32> answer;
        DatePicker *p = DatePicker::pick(&parent, 2460000, [&](std::optional<qint32> day) {
            ++answers;
            answer = day;
        });
        QCOMPARE(p->windowTitle(), u"Select a Date"_s);
        QCOMPARE(p->calendar()->selectedDate(), QDate::fromJulianDay(2460000));
        p->calendar()->setSelectedDate(QDate(2024, 3, 5));
        if (how == u"choose")
            p->choose();
        else if (how == u"enter")
            QTest::keyClick(p, Qt::Key_Return);
        else if (how == u"escape")
            QTest::keyClick(p, Qt::Key_Escape);
        else
            p->close();
        QCOMPARE(answers, 1);
        QCOMPARE(answer.has_value(), picked);
        if (picked)
            QCOMPARE(*answer, qint32(QDate(2024, 3, 5).toJulianDay()));
    }

    // Guards against the calendar button not starting at the field's date or not putting
    // the chosen day into the record and the entry.
    void calendarButtonFillsTheDate()
    {
        Fixture f;
        auto w = f.form(Request::Change);
        QToolButton *button = w->field(u"HIRED"_s)->calendarButton();
        QVERIFY(button->isVisible());
        button->click();
        auto *picker = w->findChild<DatePicker *>();
        QVERIFY(picker);
        QCOMPARE(picker->calendar()->selectedDate(), QDate::fromJulianDay(2460000));
        picker->calendar()->setSelectedDate(QDate(2025, 1, 31));
        picker->choose();
        QCOMPARE(f.record.text(u"HIRED"_s), QString::number(QDate(2025, 1, 31).toJulianDay()));
        QCOMPARE(entry(*w, u"HIRED"_s)->text(), u"01/31/2025"_s);
        QVERIFY(w->hasChanges());
    }

    // Guards against an option group that shows a choice for a record holding none (a new
    // line would look typed), misses a stored value padded with spaces, or stores nothing.
    void optionsShowNoneSelectedUntilChosen_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("checked");
        QTest::newRow("blank") << QString() << -1;
        QTest::newRow("second choice") << u"Service and Labor"_s << 1;
        QTest::newRow("padded") << u"Parts and Materials "_s << 0;
    }
    void optionsShowNoneSelectedUntilChosen()
    {
        QFETCH(QString, held);
        QFETCH(int, checked);
        Fixture f;
        f.record.fields[f.record.fieldIndex(u"TYPE")].value = held;
        f.chain.request = Request::Change;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        w.addOptions(u"TYPE"_s, u"Type"_s,
                     {{u"Parts and Materials"_s, u"Parts and Materials"_s},
                      {u"Service and Labor"_s, u"Service and Labor"_s}});
        w.open();
        const QList<QRadioButton *> buttons = w.findChildren<QRadioButton *>();
        QCOMPARE(buttons.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(buttons[i]->isChecked(), i == checked);
        QVERIFY(!w.hasChanges());
        buttons[checked == 1 ? 0 : 1]->click();
        QCOMPARE(f.record.text(u"TYPE"_s),
                 checked == 1 ? u"Parts and Materials"_s : u"Service and Labor"_s);
    }

    // Guards against an accept step's refusal letting the focus move on: a cancelled pick
    // must leave the focus in the field it was for, with the value typed kept.
    void refusedAcceptStepKeepsTheFocus()
    {
        Fixture f;
        f.chain.request = Request::Change;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        int asked = 0;
        w.addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s).acceptStep([&] {
            ++asked;
            return false;
        });
        w.addEntry(u"MN"_s, u"S10"_s, u"Middle Name:"_s);
        w.open();
        focusOn(w, u"FNAME"_s);
        entry(w, u"FNAME"_s)->clear();
        QTest::keyClicks(entry(w, u"FNAME"_s), u"Al"_s);
        QTest::keyClick(entry(w, u"FNAME"_s), Qt::Key_Tab);
        QCOMPARE(asked, 1);
        QCOMPARE(QApplication::focusWidget(), entry(w, u"FNAME"_s));
        QCOMPARE(f.record.text(u"FNAME"_s), u"Al"_s);
    }

    // Guards against a lookup button that a form shown for viewing still offers, and a
    // hidden field that is shown or reached by Tab.
    void lookupAndHiddenFields_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("change") << Request::Change;
        QTest::newRow("view") << Request::View;
    }
    void lookupAndHiddenFields()
    {
        QFETCH(Request, request);
        Fixture f;
        f.chain.request = request;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        int looked = 0;
        w.addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s).withLookup(u"CALLLOOKUP"_s, [&] {
            ++looked;
        });
        w.addEntry(u"MN"_s, u"S10"_s, u"Middle Name:"_s).hidden();
        w.open();
        auto *lookup = w.findChild<QToolButton *>(u"CALLLOOKUP"_s);
        QVERIFY(lookup);
        QCOMPARE(lookup->isEnabled(), request != Request::View);
        lookup->click();
        QCOMPARE(looked, request != Request::View ? 1 : 0);
        QVERIFY(!entry(w, u"MN"_s)->isVisible());
        QVERIFY(!w.field(u"MN"_s)->prompt()->isVisible());
        QCOMPARE(entry(w, u"MN"_s)->focusPolicy(), Qt::NoFocus);
    }

    // Guards against a hidden field keeping its row's height and spacing, which pushed the
    // invoice form's buttons below the frame: with a hidden field between two others the form
    // opens as high, and its neighbours stand as close, as without it.
    void hiddenFieldTakesNoRowSpace_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::newRow("rows") << false;
        QTest::newRow("group") << true;
    }
    void hiddenFieldTakesNoRowSpace()
    {
        QFETCH(bool, inGroup);
        // Each form on a chain and settings of its own, so that neither opens at a size kept.
        Fixture first;
        Fixture second;
        const auto make = [&](Fixture &f, bool withHidden) {
            f.chain.request = Request::Change;
            auto w =
                std::make_unique<FormWindow>(Procedure, f.chain, f.settings, f.errors, f.record);
            if (inGroup)
                w->beginGroup(u"Charges"_s);
            w->addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s);
            if (withHidden)
                w->addEntry(u"MN"_s, u"S10"_s, u"Middle Name:"_s).hidden();
            w->addEntry(u"TOTAL"_s, u"n10.2"_s, u"Total:"_s).readOnly();
            w->endGroup();
            w->open();
            return w;
        };
        const auto plain = make(first, false);
        const int height = plain->height();
        const int apart = entry(*plain, u"TOTAL"_s)->mapTo(plain.get(), QPoint()).y() -
                          entry(*plain, u"FNAME"_s)->mapTo(plain.get(), QPoint()).y();
        plain->close();
        const auto hiding = make(second, true);
        QCOMPARE(hiding->height(), height);
        QCOMPARE(entry(*hiding, u"TOTAL"_s)->mapTo(hiding.get(), QPoint()).y() -
                     entry(*hiding, u"FNAME"_s)->mapTo(hiding.get(), QPoint()).y(),
                 apart);
        hiding->close();
    }

    // Guards against a record stored before a printout being deleted when its new form is
    // closed without saving, or "Save" then storing it as a second new record.
    void keptNewRecordSurvivesClosing()
    {
        Fixture f;
        auto w = f.form(Request::Insert);
        entry(*w, u"FNAME"_s)->setText(u"Al"_s);
        QVERIFY(w->storeNow());
        QCOMPARE(f.record.updated.size(), 1);
        QCOMPARE(f.record.valueIn(f.record.updated.first(), f.record.fieldIndex(u"FNAME")),
                 FormValue(u"Al"_s));
        w->keepAsStored();
        QCOMPARE(w->saveRequest(), Request::Change);
        entry(*w, u"MN"_s)->setText(u"Q"_s);
        f.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        w->close();
        QVERIFY(!f.record.reservedDeleted);
        QCOMPARE(f.record.text(u"FNAME"_s), u"Al"_s);
        QCOMPARE(f.record.text(u"MN"_s), QString());

        Fixture g;
        auto again = g.form(Request::Insert);
        QVERIFY(again->storeNow());
        again->keepAsStored();
        again->save();
        QCOMPARE(g.record.savedFor, QList<Request>{Request::Change});
    }

    // Guards against a store before a printout that goes on after another station's change
    // (message 7), so that the printout would show what was never stored.
    // Guards against the close question after a printout stored every value: the clerk was
    // asked to save what was already stored.
    void closingAfterStoringAsksNothing_data()
    {
        QTest::addColumn<bool>("typedAfter");
        QTest::newRow("all stored") << false;
        QTest::newRow("typed after storing") << true;
    }
    void closingAfterStoringAsksNothing()
    {
        QFETCH(bool, typedAfter);
        Fixture f;
        auto w = f.form(Request::Change);
        entry(*w, u"FNAME"_s)->setText(u"Alice"_s);
        QVERIFY(w->storeNow());
        QCOMPARE(FakeRecord::text(f.record.valueIn(f.record.updated.last(), 1)), u"Alice"_s);
        if (typedAfter)
            entry(*w, u"MN"_s)->setText(u"Q"_s);
        f.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        w->close();
        QCOMPARE(f.sink.messages().size(), typedAfter ? 1 : 0);
        QVERIFY(!w->isVisible());
        QCOMPARE(f.record.text(u"FNAME"_s), u"Alice"_s);
    }

    void storeNowRefusedByAnotherStation()
    {
        Fixture f;
        auto w = f.form(Request::Change);
        f.record.failWith = 7;
        QVERIFY(!w->storeNow());
        QCOMPARE(f.sink.numbers().value(0), 7);
    }

    // Guards against sums stored with a line overwriting the form's pending edits, or counting
    // as the user's change on closing.
    void storedSumsLeaveOtherEditsPending()
    {
        Fixture f;
        auto w = f.form(Request::Change);
        entry(*w, u"FNAME"_s)->setText(u"Zed"_s);
        QVERIFY(w->takeAll());
        f.record.storedNow = f.record.storedWith({{u"FNAME"_s, u"Bob"_s}, {u"MN"_s, u"Lee"_s}});
        QVERIFY(w->takeStoredFields({f.record.fieldIndex(u"MN")}));
        QCOMPARE(entry(*w, u"MN"_s)->text(), u"Lee"_s);
        QCOMPARE(entry(*w, u"FNAME"_s)->text(), u"Zed"_s);
        QVERIFY(w->hasChanges());
        QVERIFY(f.sink.messages().isEmpty());
        entry(*w, u"FNAME"_s)->setText(u"Bob"_s);
        QVERIFY(w->takeAll());
        QVERIFY(!w->hasChanges());
    }

    // Guards against a form that, after another station's change refused its store, showed a
    // mixture of versions and replaced what the user typed without a word: the stored version
    // shows in full, the user's edits go back over it (so Save stores them over it), and the
    // message names each one with the value stored.
    void anotherStationsChangeShowsStoredVersionAndKeepsTyping_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("save") << u"save"_s;
        QTest::newRow("store before a printout") << u"storeNow"_s;
        QTest::newRow("sums stored with a line") << u"sums"_s;
    }
    void anotherStationsChangeShowsStoredVersionAndKeepsTyping()
    {
        QFETCH(QString, step);
        Fixture f;
        auto w = f.form(Request::Change);
        w->setRecordName([] { return u"Employee 17"_s; });
        entry(*w, u"FNAME"_s)->setText(u"Zed"_s);
        QVERIFY(w->takeAll());
        f.record.storedNow = f.record.storedWith(
            {{u"FNAME"_s, u"Ann"_s}, {u"CODE"_s, u"ZZ"_s}, {u"MN"_s, u"Lee"_s}});
        bool shown = false;
        connect(w.get(), &FormWindow::storedVersionShown, this, [&] { shown = true; });
        if (step == u"sums") {
            QVERIFY(!w->takeStoredFields({f.record.fieldIndex(u"MN")}));
        } else {
            f.record.failWith = 7;
            if (step == u"save")
                w->save();
            else
                QVERIFY(!w->storeNow());
            QVERIFY(w->isVisible() || step != u"save");
        }
        QVERIFY(shown);
        QCOMPARE(entry(*w, u"FNAME"_s)->text(), u"Zed"_s);
        QCOMPARE(entry(*w, u"CODE"_s)->text(), u"ZZ"_s);
        QCOMPARE(entry(*w, u"MN"_s)->text(), u"Lee"_s);
        QVERIFY(!f.sink.messages().isEmpty());
        const QString said = f.sink.messages().last().text;
        QVERIFY2(said.startsWith(u"Employee 17 was changed at another station"_s),
                 qPrintable(said));
        QVERIFY2(said.contains(u"Zed"_s) && said.contains(u"Ann"_s), qPrintable(said));
        QVERIFY(w->hasChanges());

        // Saving again stores the typing over the other station's version.
        f.record.failWith = 0;
        f.record.storedNow.reset();
        w->save();
        QCOMPARE(f.record.saved.size(), 1);
        const QByteArray stored = f.record.saved.last();
        QCOMPARE(f.record.valueIn(stored, f.record.fieldIndex(u"FNAME")), FormValue(u"Zed"_s));
        QCOMPARE(f.record.valueIn(stored, f.record.fieldIndex(u"CODE")), FormValue(u"ZZ"_s));
    }

    // Guards against an entry reached by Tab, Shift+Tab, Enter, an access key or a click from
    // another window keeping its old value under the cursor, so that typing adds to it
    // (quantity 2 became 20, a fee of 4.50 became 4,500.00, a rate of 0.0625 became 0).
    void reachedEntrySelectsItsText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("tab to qty") << u"FNAME"_s << u"tab"_s << u"SHIFTS"_s << u"3"_s << u"3"_s;
        QTest::newRow("tab to rate")
            << u"TOTAL"_s << u"tab"_s << u"RATE"_s << u".07"_s << u"0.07000"_s;
        QTest::newRow("shift+tab to price")
            << u"RATE"_s << u"backtab"_s << u"TOTAL"_s << u"49.99"_s << u"49.99"_s;
        QTest::newRow("enter as tab to qty")
            << u"FNAME"_s << u"enter"_s << u"SHIFTS"_s << u"3"_s << u"3"_s;
        QTest::newRow("access key to price")
            << u"FNAME"_s << u"alt+p"_s << u"TOTAL"_s << u"4.5"_s << u"4.50"_s;
        QTest::newRow("click from another window")
            << QString() << u"click"_s << u"TOTAL"_s << u"7"_s << u"7.00"_s;
        QTest::newRow("click in the entry that has the focus")
            << QString() << u"click again"_s << u"SHIFTS"_s << u"1"_s << u"12"_s;
    }
    void reachedEntrySelectsItsText()
    {
        QFETCH(QString, from);
        QFETCH(QString, how);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Fixture f;
        auto w = lineForm(f, how == u"enter");
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        if (!from.isEmpty()) {
            // The field left was typed into, so leaving it takes it and shows the record again.
            entry(*w, from)->setFocus(Qt::MouseFocusReason);
            entry(*w, from)->end(false);
            QTest::keyClick(entry(*w, from), Qt::Key_0);
            QTest::keyClick(entry(*w, from), Qt::Key_Backspace);
            QTest::keyClick(entry(*w, from), Qt::Key_1);
        }
        QLineEdit *target = entry(*w, field);
        if (how == u"tab")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else if (how == u"backtab")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        else if (how == u"enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (how == u"alt+p")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        else if (how == u"click" || how == u"click again") {
            if (how == u"click again") {
                entry(*w, u"FNAME"_s)->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(entry(*w, u"FNAME"_s), Qt::Key_Tab);
            } else {
                QLineEdit other;
                other.show();
                QApplication::setActiveWindow(&other);
                other.setFocus();
                QApplication::setActiveWindow(w.get());
            }
            // Left of the right-aligned value: a plain click puts the cursor before it.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
        }
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClicks(target, typed);
        QTest::keyClick(target, Qt::Key_Tab);
        QCOMPARE(f.record.text(field), stored);
        QVERIFY(f.sink.messages().isEmpty());
    }

    // Guards against a number entry dropping what its picture cannot hold, so that another
    // number is stored without a word ("1.5" became 15, "4O.00" became 4.00, a minus sign in
    // an unsigned count vanished).
    void numberEntryRefusesWhatItsPictureCannotHold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("retyped");
        QTest::newRow("fraction in a quantity")
            << u"SHIFTS"_s << u"1.5"_s << u"Qty takes whole numbers"_s << u"3"_s;
        QTest::newRow("letter O in a price")
            << u"TOTAL"_s << u"4O.00"_s << u"Price takes numbers with 2 decimal places"_s
            << u"3.00"_s;
        QTest::newRow("minus in an unsigned count")
            << u"ACTIVE"_s << u"-1"_s << u"Cores takes whole numbers of 0 or more"_s << u"3"_s;
    }
    void numberEntryRefusesWhatItsPictureCannotHold()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, retyped);
        Fixture f;
        auto w = lineForm(f);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        const QByteArray before = f.record.snapshot();
        QLineEdit *target = entry(*w, field);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(target, typed);
        QCOMPARE(target->text(), typed);
        QTest::keyClick(target, Qt::Key_Tab);
        QCOMPARE(f.sink.messages().size(), 1);
        QVERIFY2(f.sink.messages()[0].text.startsWith(message),
                 qPrintable(f.sink.messages()[0].text));
        QVERIFY(f.sink.messages()[0].text.contains(typed));
        QCOMPARE(QApplication::focusWidget(), target);
        QCOMPARE(target->text(), typed);
        QCOMPARE(f.record.snapshot(), before);
        // Typing over it puts it right.
        QTest::keyClicks(target, u"3"_s);
        QTest::keyClick(target, Qt::Key_Tab);
        QCOMPARE(f.sink.messages().size(), 1);
        QCOMPARE(f.record.text(field), retyped);
    }

    // Guards against Enter in a list inside the form saving the form (or moving on) instead
    // of reaching the list.
    void enterInsideAnEmbeddedListStaysThere()
    {
        Fixture f;
        f.chain.request = Request::Change;
        FormWindow w(Procedure, f.chain, f.settings, f.errors, f.record);
        w.addEntry(u"FNAME"_s, u"S20"_s, u"First Name:"_s);
        QWidget *slot = w.addChildSlot();
        auto *inner = new QLineEdit;
        slot->layout()->addWidget(inner);
        int entered = 0;
        connect(inner, &QLineEdit::returnPressed, this, [&] { ++entered; });
        w.open();
        QApplication::setActiveWindow(&w);
        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_Return);
        QCOMPARE(entered, 1);
        QCOMPARE(f.record.saves, 0);
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestFormWindow)
#include "tst_formwindow.moc"
