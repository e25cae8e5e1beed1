/*
 * Builds a data-entry window whose controls are bound to the fields of a FormRecord, and runs it
 * from open() to finish(). The add functions make each widget, keep it as a FormField in m_fields
 * and lay it out through rows(), container() and place(). display() puts record values into
 * controls and remembers the shown text in m_shown; parse() and accept() take edited text back
 * through setValue. edited() compares a control with m_shown, and m_busy keeps the window's own
 * changes from being taken as edits. The snapshots m_opened and m_stored decide what discard()
 * restores and what counts as a change.
 */
#include "formwindow.h"

#include "datepicker.h"
#include "entrywidth.h"
#include "formrecall.h"
#include "message.h"
#include "picturevalidator.h"
#include "programicons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor FormBackground(253, 245, 230);

// Returns the prompt's text without its '&' mnemonic markers and without surrounding spaces; a
// control with no prompt gives empty text.
QString plainPrompt(const QLabel *prompt)
{
    if (!prompt)
        return {};
    QString text = prompt->text();
    text.remove(u'&');
    return text.trimmed();
}

// Keeps only the characters 0 to 9. A template that shows only its punctuation therefore gives
// empty text, which tells a blank entry apart from a typed zero.
QString digitsOf(QStringView text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

// "Tax Rate 1: has too many digits." for a value the record refused.
QString refusalText(const FormField &f, const QString &refusal)
{
    // Without a prompt, "%1 %2." starts with a space; trimmed() drops it, so the message begins
    // with the refusal itself.
    return u"%1 %2."_s.arg(plainPrompt(f.prompt()), refusal).trimmed();
}

bool isTextKind(FormFieldKind k)
{
    // Fields that store text. Dates, times and numbers bound to them are stored as digit strings
    // rather than as numbers (see parse()).
    return k == FormFieldKind::Text || k == FormFieldKind::Memo;
}

// Returns any value as a whole number. A Decimal gives unitsAt(0), and a double is cut toward
// zero, so 2.9 gives 2. Text is trimmed and parsed, giving 0 when it is not a number. Any other
// type gives 0.
qint64 wholeOf(const FormValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    if (const auto *d = std::get_if<Decimal>(&v))
        return d->unitsAt(0);
    if (const auto *r = std::get_if<double>(&v))
        return qint64(*r);
    if (const auto *t = std::get_if<QString>(&v))
        return t->trimmed().toLongLong();
    return 0;
}

} // namespace

// Works on a record held elsewhere, which must outlive the window.
FormWindow::FormWindow(const QString &procedure, ProcedureChain &chain, SettingsFile &settings,
                       ErrorManager &errors, FormRecord &record, QWidget *parent)
    : QWidget(parent)
    , m_procedure(procedure, chain, settings, errors)
    , m_chain(chain)
    , m_record(record)
{
    build(procedure);
}

// The window owns the record; m_record refers to the one m_ownedRecord holds for the window's
// whole life.
FormWindow::FormWindow(const QString &procedure, ProcedureChain &chain, SettingsFile &settings,
                       ErrorManager &errors, std::unique_ptr<FormRecord> record, QWidget *parent)
    : QWidget(parent)
    , m_ownedRecord(std::move(record))
    , m_procedure(procedure, chain, settings, errors)
    , m_chain(chain)
    , m_record(*m_ownedRecord)
{
    build(procedure);
}

// Builds the frame both constructors share. It has a content widget whose m_rootLayout receives
// the controls, a button row ending in Save and Close, and a status line. Controls added later go
// into m_content, and buttons added later go before Save.
void FormWindow::build(const QString &procedure)
{
    setObjectName(procedure);
    QPalette pal = palette();
    // A plain QWidget paints no background of its own unless autoFillBackground is set, which is
    // done below.
    pal.setColor(QPalette::Window, FormBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    m_content = new QWidget(this);
    m_rootLayout = new QVBoxLayout(m_content);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    // The content takes all spare height, so the buttons and the status line stay at the foot of
    // the window.
    outer->addWidget(m_content, 1);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addStretch(1);
    m_save = new QPushButton(ProgramIcons::save(), u"&Save"_s, this);
    m_save->setObjectName(u"OK"_s);
    m_close = new QPushButton(ProgramIcons::close(), u"Close"_s, this);
    m_close->setObjectName(u"CANCEL"_s);
    m_buttonRow->addWidget(m_save);
    m_buttonRow->addWidget(m_close);
    outer->addLayout(m_buttonRow);
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(u"status"_s);
    // A sunken line across the foot of the form, read as its status bar even while empty.
    m_statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    outer->addWidget(m_statusLine);

    connect(m_save, &QPushButton::clicked, this, &FormWindow::save);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Every focus change in the program reaches focusMoved(), which ignores those outside this
    // form; the destructor cuts this connection first.
    connect(qApp, &QApplication::focusChanged, this, &FormWindow::focusMoved);
}

FormWindow::~FormWindow()
{
    // Focus moves while the window's widgets are taken down must not reach a form that is
    // already half destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // A form taken down without closing (its frame went first) leaves no reserved record.
    if (m_procedure.isOpen() && !m_finished)
        discard();
}

// Titles for each request, applied in open(). A title rule, when set, is asked after them and wins
// whenever it gives non-empty text.
void FormWindow::setTitles(const QHash<Request, QString> &titles)
{
    m_titles = titles;
}

void FormWindow::setTitleRule(std::function<QString(Request)> rule)
{
    m_titleRule = std::move(rule);
}

// A code of 0 turns field recall off. Any other code becomes the key combination handleKey()
// compares each key press with.
void FormWindow::setRecallKey(int keyCode)
{
    m_recallOn = keyCode != 0;
    m_recallKey = keyOfCode(keyCode);
}

void FormWindow::setButtonTexts(const QString &save, const QString &close)
{
    m_save->setText(save);
    m_close->setText(close);
}

// Turns a packed key code into a Qt key combination. Bits 0x100, 0x200 and 0x400 add Shift,
// Control and Alt, and the low byte picks the key. For example, 0x271 has Control and the low byte
// 0x71, which gives Key_F1 + 1, that is F2. A low byte with no case here leaves Qt::Key_unknown.
QKeyCombination FormWindow::keyOfCode(int keyCode)
{
    Qt::KeyboardModifiers mods;
    if (keyCode & 0x100)
        mods |= Qt::ShiftModifier;
    if (keyCode & 0x200)
        mods |= Qt::ControlModifier;
    if (keyCode & 0x400)
        mods |= Qt::AltModifier;
    const int vk = keyCode & 0xFF;
    Qt::Key key = Qt::Key_unknown;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = Qt::Key(vk); // digits and letters share their codes
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key(Qt::Key_F1 + (vk - 0x70));
    else {
        switch (vk) {
        case 0xBA:
            key = Qt::Key_Semicolon;
            break;
        case 0xBB:
            key = Qt::Key_Equal;
            break;
        case 0xBC:
            key = Qt::Key_Comma;
            break;
        case 0xBD:
            key = Qt::Key_Minus;
            break;
        case 0xBE:
            key = Qt::Key_Period;
            break;
        case 0xBF:
            key = Qt::Key_Slash;
            break;
        case 0xC0:
            key = Qt::Key_QuoteLeft;
            break;
        case 0xDB:
            key = Qt::Key_BracketLeft;
            break;
        case 0xDC:
            key = Qt::Key_Backslash;
            break;
        case 0xDD:
            key = Qt::Key_BracketRight;
            break;
        case 0xDE:
            key = Qt::Key_Apostrophe;
            break;
        case 0x0D:
            key = Qt::Key_Return;
            break;
        case 0x20:
            key = Qt::Key_Space;
            break;
        default:
            break;
        }
    }
    return QKeyCombination(mods, key);
}

// ---- Layout -----------------------------------------------------------------------------

QBoxLayout *FormWindow::container()
{
    // Says where the next block (a row set, group box, caption band or list) goes: into the open
    // column, else the open tab page, else the window's root layout.
    if (m_column)
        return m_column;
    // beginTab() gives every page a QVBoxLayout, so this cast holds.
    if (m_page)
        return static_cast<QBoxLayout *>(m_page->layout());
    return m_rootLayout;
}

// Returns the QFormLayout the next row goes into. An open group's rows come first; otherwise the
// current rows of the column, page or root are used. Those are made and appended to container() on
// first use, so when a band, group or column has cleared them, a fresh row set starts below that
// block.
QFormLayout *FormWindow::rows()
{
    if (m_groupRows)
        return m_groupRows;
    QFormLayout *&current = currentRows();
    if (!current) {
        current = new QFormLayout;
        container()->addLayout(current);
    }
    return current;
}

// Opens a titled box whose rows receive the controls that follow, until endGroup(), the next
// group, or a column, band or tab call ends it.
void FormWindow::beginGroup(const QString &title)
{
    endGroup();
    auto *box = new QGroupBox(title);
    m_groupRows = new QFormLayout(box);
    container()->addWidget(box);
    // Controls after the group go below it, not into the rows above it.
    currentRows() = nullptr;
}

void FormWindow::endGroup()
{
    // Only stops adding to the group; the box stays where it is.
    m_groupRows = nullptr;
}

// The first tab makes the tab widget in the root layout, stretched to take spare height. That call
// also clears m_rootRows, so controls stated after endTabs() start new rows below the tabs instead
// of joining the rows above them. Each call adds a page that becomes the current one.
void FormWindow::beginTab(const QString &title)
{
    endGroup();
    if (!m_tabs) {
        m_tabs = new QTabWidget;
        m_rootLayout->addWidget(m_tabs, 1);
        m_rootRows = nullptr;
    }
    m_page = new QWidget;
    m_page->setLayout(new QVBoxLayout);
    // Tab pages keep the form's colour rather than the style's pane colour.
    m_page->setAutoFillBackground(true);
    m_page->setPalette(palette());
    m_pageRows = nullptr;
    m_tabs->addTab(m_page, title);
}

// Leaves the tab widget in place, and controls go to the root layout again. A later beginTab()
// starts a second tab widget below the first.
void FormWindow::endTabs()
{
    endGroup();
    m_page = nullptr;
    m_pageRows = nullptr;
    m_tabs = nullptr;
}

// Adds an empty full-width row for a list the window fills itself. handleKey() leaves Enter to any
// widget inside a slot.
QWidget *FormWindow::addChildSlot()
{
    auto *slot = new QWidget;
    m_slots.append(slot);
    slot->setLayout(new QVBoxLayout);
    slot->layout()->setContentsMargins(0, 0, 0, 0);
    rows()->addRow(slot);
    return slot;
}

QLabel *FormWindow::addNote(const QString &text)
{
    auto *note = new QLabel(text);
    note->setWordWrap(true);
    rows()->addRow(note);
    return note;
}

// Extra buttons go just before Save, in the order they were added, so Save and Close stay last on
// the row.
QPushButton *FormWindow::addButton(const QString &text)
{
    auto *button = new QPushButton(text, this);
    m_buttonRow->insertWidget(m_buttonRow->indexOf(m_save), button);
    return button;
}

// The step every add function shares. It keeps the control in m_fields, resolves the field name to
// the record's handle (a display keeps -1), names the widget after the field and places it with
// its prompt. An unknown field name only gives a warning: the control keeps handle -1, so nothing
// is ever shown from the record or taken into it.
FormField &FormWindow::addControl(FormField::Control control, const QString &field, QWidget *widget,
                                  const QString &prompt, std::optional<Picture> picture)
{
    FormField &f = m_fields.emplace_back(FormField());
    f.m_control = control;
    f.m_picture = std::move(picture);
    f.m_widget = widget;
    if (control != FormField::Control::Display) {
        f.m_handle = m_record.fieldIndex(field);
        if (f.m_handle < 0)
            qWarning("%s: the record has no field %s", qPrintable(objectName()), qPrintable(field));
        else
            f.m_info = m_record.fieldInfo(f.m_handle);
    }
    // field() finds controls by this name, ignoring case.
    widget->setObjectName(field);
    QWidget *cell = widget;
    if (control == FormField::Control::Entry) {
        // An entry sits on a line of its own, where its buttons go.
        cell = new QWidget;
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(widget, 1);
        f.m_cell = line;
        // The line is as wide as its entry: an entry sized by its picture does not make the
        // form grow.
        cell->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // Every date entry has its calendar button in place; withCalendar() shows it.
        if (f.m_picture && f.m_picture->kind() == Picture::Kind::Date) {
            f.m_calendar = new QToolButton;
            f.m_calendar->setText(u"..."_s);
            f.m_calendar->setObjectName(field + u"#calendar"_s);
            f.m_calendar->hide();
            line->addWidget(f.m_calendar);
            FormField *fp = &f;
            connect(f.m_calendar, &QToolButton::clicked, this, [this, fp] { openCalendar(*fp); });
        }
    }
    // A check box or option group gets no separate prompt label here; its text or box title stands
    // for it.
    place(f, cell, prompt);
    // An empty control (a template shows its punctuation) is not an edit.
    f.m_shown = textOf(f);
    return f;
}

// Makes an entry shaped by its picture: alignment and width come from the picture, with an input
// mask for a template or else a PictureValidator that filters what is typed. A picture that does
// not parse only gives a warning; the entry then stores its text as typed.
FormField &FormWindow::addEntry(const QString &field, const QString &picture, const QString &prompt)
{
    auto *edit = new QLineEdit;
    std::optional<Picture> pic = Picture::parse(picture);
    if (!pic) {
        qWarning("%s: %s is no picture", qPrintable(objectName()), qPrintable(picture));
    } else {
        edit->setAlignment(pic->alignment() | Qt::AlignVCenter);
        EntryWidth::fit(*edit, *pic);
        if (pic->isEntryTemplate())
            edit->setInputMask(pic->inputMask());
        else
            edit->setValidator(new PictureValidator(*pic, edit));
    }
    FormField &f = addControl(FormField::Control::Entry, field, edit, prompt, std::move(pic));
    // Typing clears an earlier refusal or note from the status line.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_statusLine->clear(); });
    return f;
}

FormField &FormWindow::addMemo(const QString &field, const QString &prompt)
{
    auto *edit = new QPlainTextEdit;
    // Tab leaves the memo instead of typing a tab character; Enter still starts a new line there
    // (see handleKey()).
    edit->setTabChangesFocus(true);
    return addControl(FormField::Control::Memo, field, edit, prompt);
}

// A check box stores checked or unchecked. Each toggle the user makes goes into the record at once
// through acceptChange(), while toggles made by display() are passed over because m_busy is
// raised.
FormField &FormWindow::addCheck(const QString &field, const QString &text, FormValue checked,
                                FormValue unchecked)
{
    auto *box = new QCheckBox(text);
    FormField &f = addControl(FormField::Control::Check, field, box, text);
    f.m_checked = std::move(checked);
    f.m_unchecked = std::move(unchecked);
    connect(box, &QCheckBox::toggled, this, [this, fp = &f] { acceptChange(*fp); });
    return f;
}

FormField &FormWindow::addSpin(const QString &field, const QString &prompt, int minimum,
                               int maximum)
{
    auto *spin = new QSpinBox;
    // display() puts record values through QSpinBox::setValue, which holds them within this range.
    spin->setRange(minimum, maximum);
    FormField &f = addControl(FormField::Control::Spin, field, spin, prompt);
    connect(spin, &QSpinBox::valueChanged, this, [this, fp = &f] { acceptChange(*fp); });
    return f;
}

FormField &FormWindow::addChoice(const QString &field, const QString &prompt,
                                 const QList<QPair<QString, FormValue>> &choices)
{
    // The combo lists the choice texts in order, so a combo index is also an index into m_choices.
    auto *combo = new QComboBox;
    for (const auto &choice : choices)
        combo->addItem(choice.first);
    FormField &f = addControl(FormField::Control::Choice, field, combo, prompt);
    f.m_choices = choices;
    connect(combo, &QComboBox::currentIndexChanged, this, [this, fp = &f] { acceptChange(*fp); });
    return f;
}

// Adds a read-only line that shows value() formatted by the picture and is worked out again on
// every redisplay. It is bound to no record field. Its widget is renamed after its prompt, so
// field() finds it by that.
FormField &FormWindow::addDisplay(const QString &prompt, const QString &picture,
                                  std::function<FormValue()> value)
{
    auto *edit = new QLineEdit;
    std::optional<Picture> pic = Picture::parse(picture);
    if (pic) {
        edit->setAlignment(pic->alignment() | Qt::AlignVCenter);
        EntryWidth::fit(*edit, *pic);
    }
    FormField &f = addControl(FormField::Control::Display, QString(), edit, prompt, pic);
    f.m_display = std::move(value);
    f.m_readOnly = true;
    f.m_widget->setObjectName(plainPrompt(f.m_prompt));
    return f;
}

// Returns the first control whose widget name matches, ignoring case; null when there is none or
// the widget is gone.
FormField *FormWindow::field(const QString &name)
{
    for (FormField &f : m_fields) {
        if (f.m_widget && f.m_widget->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Returns the control a widget belongs to, also when the widget is a child inside it, such as a
// spin box's line edit or a radio button in an option group; null for a null widget.
FormField *FormWindow::fieldOf(const QWidget *widget)
{
    for (FormField &f : m_fields) {
        if (widget && (f.m_widget == widget || (f.m_widget && f.m_widget->isAncestorOf(widget))))
            return &f;
    }
    return nullptr;
}

// ---- Showing and taking values ----------------------------------------------------------

QString FormWindow::textOf(const FormField &f) const
{
    // Gives the control's state as text, the form that edited() compares. That is the entry or
    // memo text, "1" or "0" for a check box, the number for a spin box, and the selected index for
    // a choice or option group (-1 when none is selected).
    switch (f.m_control) {
    case FormField::Control::Entry:
    case FormField::Control::Display:
        return static_cast<QLineEdit *>(f.m_widget.data())->text();
    case FormField::Control::Memo:
        return static_cast<QPlainTextEdit *>(f.m_widget.data())->toPlainText();
    case FormField::Control::Check:
        return static_cast<QCheckBox *>(f.m_widget.data())->isChecked() ? u"1"_s : u"0"_s;
    case FormField::Control::Spin:
        return QString::number(static_cast<QSpinBox *>(f.m_widget.data())->value());
    case FormField::Control::Choice:
        return QString::number(static_cast<QComboBox *>(f.m_widget.data())->currentIndex());
    case FormField::Control::Options:
        return QString::number(f.m_options ? f.m_options->checkedId() : -1);
    }
    return {};
}

// True when the control now shows something other than what display() last put there. Controls
// bound to no field are never edited.
bool FormWindow::edited(const FormField &f) const
{
    return f.m_widget && f.m_handle >= 0 && textOf(f) != f.m_shown;
}

// Puts the record's value, or a display's worked-out value, into the control. m_busy is raised so
// that the change signals this fires are not taken back as edits. The shown text is then
// remembered, so edited() starts out false.
void FormWindow::display(FormField &f)
{
    if (!f.m_widget || (f.m_handle < 0 && !f.m_display))
        return;
    ++m_busy;
    const FormValue v = f.m_display ? f.m_display() : m_record.value(f.m_handle);
    switch (f.m_control) {
    case FormField::Control::Entry:
    case FormField::Control::Display: {
        const QString text = f.m_picture ? f.m_picture->formatValue(v) : plainText(v);
        auto *edit = static_cast<QLineEdit *>(f.m_widget.data());
        edit->setText(text);
        // setText leaves the cursor at the end; moving it to the start shows the beginning of long
        // text.
        edit->setCursorPosition(0);
        break;
    }
    case FormField::Control::Memo:
        static_cast<QPlainTextEdit *>(f.m_widget.data())->setPlainText(plainText(v));
        break;
    case FormField::Control::Check:
        static_cast<QCheckBox *>(f.m_widget.data())
            ->setChecked(plainText(v) == plainText(f.m_checked));
        break;
    case FormField::Control::Spin:
        static_cast<QSpinBox *>(f.m_widget.data())->setValue(int(wholeOf(v)));
        break;
    case FormField::Control::Choice: {
        int index = -1;
        // A choice's value and the record's may differ in type (a whole number and a
        // decimal): they are compared as the text they would store.
        for (int i = 0; i < f.m_choices.size(); ++i) {
            if (plainText(f.m_choices[i].second) == plainText(v)) {
                index = i;
                break;
            }
        }
        // An index of -1 empties the combo when the record holds none of the choice values.
        static_cast<QComboBox *>(f.m_widget.data())->setCurrentIndex(index);
        break;
    }
    case FormField::Control::Options:
        showOption(f, v);
        break;
    }
    f.m_shown = textOf(f);
    --m_busy;
}

// Turns a control's current state into the value to store, or into nothing with the reason in why.
// Check boxes, spin boxes, choices and options map straight to a value, and a display gives
// nothing. An entry goes through its picture, and the field's kind decides the stored type.
std::optional<FormValue> FormWindow::parse(const FormField &f, QString *why) const
{
    const bool intoText = isTextKind(f.m_info.kind);
    switch (f.m_control) {
    case FormField::Control::Memo:
        return FormValue(textOf(f));
    case FormField::Control::Check:
        return static_cast<QCheckBox *>(f.m_widget.data())->isChecked() ? f.m_checked
                                                                        : f.m_unchecked;
    case FormField::Control::Spin:
        return FormValue(qint64(static_cast<QSpinBox *>(f.m_widget.data())->value()));
    case FormField::Control::Choice: {
        const int i = static_cast<QComboBox *>(f.m_widget.data())->currentIndex();
        // With nothing selected, a choice stores an empty FormValue, while an option group stores
        // empty text.
        return i >= 0 && i < f.m_choices.size() ? f.m_choices[i].second : FormValue();
    }
    case FormField::Control::Options: {
        const int i = f.m_options->checkedId();
        return i >= 0 && i < f.m_choices.size() ? f.m_choices[i].second : FormValue(QString());
    }
    case FormField::Control::Display:
        return std::nullopt;
    case FormField::Control::Entry:
        break;
    }
    const QString text = textOf(f);
    if (!f.m_picture)
        return FormValue(text);
    const Picture &p = *f.m_picture;
    switch (p.kind()) {
    case Picture::Kind::Text:
        if (std::optional<QString> t = p.parseText(text, why))
            return FormValue(*t);
        return std::nullopt;
    case Picture::Kind::Date:
    case Picture::Kind::Time: {
        const std::optional<qint32> v =
            p.kind() == Picture::Kind::Date ? p.parseDate(text, why) : p.parseTime(text, why);
        if (!v)
            return std::nullopt;
        // A date or time bound to a text field is stored as its number in digits, and a 0 is
        // stored as empty text.
        if (intoText)
            return FormValue(*v ? QString::number(*v) : QString());
        return FormValue(qint64(*v));
    }
    case Picture::Kind::Number:
    case Picture::Kind::Layout:
        break;
    }
    const std::optional<Decimal> d = p.parseNumber(text, why);
    if (!d) {
        // Only Number pictures replace the parser's reason with this fuller message; Layout
        // pictures keep the parser's own.
        if (why && p.kind() == Picture::Kind::Number)
            *why = u"%1 takes %2; \"%3\" cannot be stored."_s.arg(
                plainPrompt(f.prompt()).remove(u':'), p.takes(), text.trimmed());
        return std::nullopt;
    }
    if (intoText) {
        // A blank phone is blank text, not "0".
        if (d->isZero() && digitsOf(text).isEmpty())
            return FormValue(QString());
        // Layout pictures store their digits with no decimal places, and number pictures with
        // their own count of places.
        return FormValue(d->toString(p.kind() == Picture::Kind::Layout ? 0 : p.places()));
    }
    if (f.m_info.kind == FormFieldKind::Integer || f.m_info.kind == FormFieldKind::Date) {
        // Integer and date fields refuse fractions: 12.5 gets this message, while 12.0 stores 12.
        if (d->rounded(0) != *d) {
            if (why)
                *why = u"\"%1\" is not a whole number."_s.arg(text);
            return std::nullopt;
        }
        return FormValue(d->unitsAt(0));
    }
    return FormValue(*d);
}

// Takes one control's value into the record and runs the steps that follow it: showing the value
// again as the picture formats it, the onAccepted handler, the form's refresh and the acceptStep.
// Returns false only when the text could not be parsed or the record refused it. A failed
// acceptStep puts the focus back into the control, but the value still counts as taken. A
// read-only field, a field with no handle and view mode all take nothing and answer true.
bool FormWindow::accept(FormField &f, QString *why)
{
    if (f.m_handle < 0 || f.m_readOnly || isViewOnly())
        return true;
    const std::optional<FormValue> v = parse(f, why);
    if (!v)
        return false;
    const QString refusal = m_record.setValue(f.m_handle, *v);
    if (!refusal.isEmpty()) {
        *why = refusalText(f, refusal);
        return false;
    }
    display(f);
    if (f.m_accepted)
        f.m_accepted();
    refresh();
    if (f.m_acceptStep && !f.m_acceptStep()) {
        refocus(f);
        return true;
    }
    return true;
}

// Signal handler for controls that take their value on each change (check boxes, spin boxes,
// choices, options). It is passed over while m_busy is raised, and a refusal shows only in the
// status line.
void FormWindow::acceptChange(FormField &f)
{
    QString why;
    if (!m_busy && edited(f) && !accept(f, &why))
        m_statusLine->setText(why);
}

// Sets a value chosen for the user (by recall, a picker or a fill-in) without parsing it. It then
// shows the value and runs the same steps as accept(), except acceptStep. A refusal goes to the
// status line and returns false.
bool FormWindow::putValue(FormField &control, const FormValue &value)
{
    if (control.m_handle < 0 || isViewOnly())
        return false;
    const QString refusal = m_record.setValue(control.m_handle, value);
    if (!refusal.isEmpty()) {
        m_statusLine->setText(refusalText(control, refusal));
        return false;
    }
    display(control);
    if (control.m_accepted)
        control.m_accepted();
    refresh();
    return true;
}

// Fills a field only when the user has typed nothing into it and the record holds no non-blank
// text for it. An empty value never fills.
bool FormWindow::fillIfBlank(const QString &name, const FormValue &value)
{
    FormField *f = field(name);
    if (!f || f->m_handle < 0 || f->m_readOnly || isViewOnly() || plainText(value).isEmpty())
        return false;
    // Text typed and not yet taken counts as much as text the record holds.
    if (edited(*f) || !plainText(m_record.value(f->m_handle)).trimmed().isEmpty())
        return false;
    return putValue(*f, value);
}

// Runs the window's own calculation first, then shows the record again, so computed fields show
// their new values.
void FormWindow::refresh()
{
    if (m_refresh)
        m_refresh();
    redisplay();
}

void FormWindow::redisplay()
{
    for (FormField &f : m_fields) {
        // Text the record refused is kept for the user to correct, not silently replaced.
        if (!edited(f))
            display(f);
    }
}

// True when any writable control is edited, when a new record holds records of its own, or when
// the record differs from the snapshot it is compared with.
bool FormWindow::hasChanges() const
{
    for (const FormField &f : m_fields) {
        if (!f.m_readOnly && edited(f))
            return true;
    }
    // A new record that holds records of its own (lines, payments) would take them with it.
    if (m_saveAs == Request::Insert && m_holdsRecords && m_holdsRecords())
        return true;
    // A record stored while the form stayed open (before a printout) holds no changes any
    // more; a new record not yet kept as stored still counts as one until it is saved.
    return m_record.snapshot() != (m_saveAs == Request::Insert ? m_opened : m_stored);
}

// Takes every edited, writable control into the record before a store, all or nothing. At the
// first failure the record goes back to the snapshot from before, the refusal is shown, the focus
// returns to that control, and false is returned. Controls are shown again only after all of them
// were taken.
bool FormWindow::takeAll()
{
    if (isViewOnly())
        return true;
    // This snapshot lets a failure halfway through undo the controls already taken.
    const QByteArray before = m_record.snapshot();
    QList<FormField *> taken;
    for (FormField &f : m_fields) {
        // Only what the user changed is taken: a value the record holds is never replaced
        // by its own display, which may be rounded or shown as '#' marks.
        if (f.m_readOnly || !edited(f))
            continue;
        QString why;
        std::optional<FormValue> v = parse(f, &why);
        if (v) {
            const QString refusal = m_record.setValue(f.m_handle, *v);
            if (!refusal.isEmpty())
                why = refusalText(f, refusal);
            else
                taken.append(&f);
        }
        // A parse that failed without giving a reason still ends the whole take.
        if (!why.isEmpty() || !v) {
            m_record.restore(before);
            refuse(f, why);
            return false;
        }
    }
    for (FormField *f : taken)
        display(*f);
    return true;
}

void FormWindow::refuse(FormField &f, const QString &why)
{
    Message m;
    // The message is titled with the prompt without its colon, or with the window title when the
    // control has no prompt.
    m.title = plainPrompt(f.m_prompt).remove(u':');
    if (m.title.isEmpty())
        m.title = windowTitle();
    m.text = why;
    m.icon = MessageIcon::Exclamation;
    m.buttons = MessageButtons::Ok;
    // The message window takes the focus for a while; the moves it makes are not the user's.
    ++m_busy;
    m_chain.messages().show(m);
    --m_busy;
    m_statusLine->setText(why);
    // Moving the focus back must not take the control it leaves after all.
    refocus(f);
}

// Takes all edits, runs the window's save check, then saves with m_saveAs. On success the saved
// record is kept for field recall under the procedure's name. After any other failure the record
// is shown as it is now, and unless the result asks to keep the form open, the form is marked done
// as cancelled, so save() closes it.
bool FormWindow::store()
{
    if (isViewOnly() || !takeAll())
        return false;
    if (m_saveCheck && !m_saveCheck())
        return false;
    const QByteArray pending = m_record.snapshot();
    const FormSaveResult r = m_record.save(m_saveAs);
    if (r.saved) {
        FormRecall::keep(m_chain, m_procedure.procedure(), m_record.snapshot());
        return true;
    }
    // The record may now hold another station's version, or its links put back.
    if (r.message == 7 || r.message == 8) {
        showStoredVersion(pending);
        return false;
    }
    redisplay();
    if (!r.keepOpen) {
        m_done = true;
        m_response = Response::Cancelled;
    }
    return false;
}

// Runs for the Save button and for Enter. The window closes when the record was stored, or when
// store() marked it done after a failure; otherwise the form stays open for corrections, and
// closeEvent() finishes it with m_response.
void FormWindow::save()
{
    if (m_finished || !m_procedure.isOpen())
        return;
    if (store()) {
        m_done = true;
        m_response = Response::Completed;
    }
    if (m_done)
        close();
}

void FormWindow::discard()
{
    // The record as it opened: a cancelled insert is deleted by the key it was reserved
    // under (so that lines stored under that key go with it), not by a key typed since. A
    // changed record goes back to the version last stored while the form was open.
    if (request() == Request::Insert || request() == Request::Change)
        m_record.restore(m_saveAs == Request::Insert ? m_opened : m_stored);
    // Only a form still saving as Insert has a reserved record to cancel. After keepAsStored() it
    // saves as Change, and nothing is cancelled.
    if (m_saveAs == Request::Insert)
        m_record.cancel(Request::Insert);
}

// Ends the form once: it stops the key filter, gives the response to the chain, tells the
// procedure it is closing and emits finished. Later calls do nothing.
void FormWindow::finish(Response response)
{
    if (m_finished)
        return;
    m_finished = true;
    m_filtering = false;
    m_chain.response = response;
    m_procedure.closing();
    Q_EMIT finished(response);
}

// Every way of closing ends here. A form already done finishes with its response. A form with
// unsaved changes asks first, by Save Record with Yes/No/Cancel or by "Changes will be lost!" with
// Yes/No, as m_question says. Otherwise the record is discarded and the form finishes as
// cancelled.
void FormWindow::closeEvent(QCloseEvent *event)
{
    if (m_finished || !m_procedure.isOpen()) {
        event->accept();
        return;
    }
    if (m_done) {
        event->accept();
        finish(m_response);
        return;
    }
    if (!isViewOnly() && hasChanges()) {
        Message m;
        m.icon = MessageIcon::Question;
        if (m_question == CloseQuestion::SaveRecord) {
            m.title = u"Save Record"_s;
            m.text = u"Do you want to save the changes to this record?"_s;
            m.buttons = MessageButtons::YesNoCancel;
            m.defaultButton = MessageAnswer::Yes;
        } else {
            m.title = u"Changes will be lost!"_s;
            m.text = u"Are you sure you want to cancel?"_s;
            m.buttons = MessageButtons::YesNo;
            m.defaultButton = MessageAnswer::No;
        }
        const MessageAnswer a = m_chain.messages().answer(m);
        // For Save Record, Yes stores, No discards and Cancel keeps the form open. For the other
        // question, Yes discards and No keeps the form open.
        const bool saveFirst = m_question == CloseQuestion::SaveRecord && a == MessageAnswer::Yes;
        const bool discardIt = m_question == CloseQuestion::SaveRecord ? a == MessageAnswer::No
                                                                       : a == MessageAnswer::Yes;
        if (saveFirst) {
            // A failed store that marked the form done still closes, with the response store()
            // set.
            if (store() || m_done) {
                event->accept();
                finish(m_done ? m_response : Response::Completed);
            } else {
                event->ignore();
            }
            return;
        }
        if (!discardIt) {
            event->ignore();
            return;
        }
    }
    discard();
    event->accept();
    finish(Response::Cancelled);
}

// ---- Opening and keys -------------------------------------------------------------------

void FormWindow::applyMode()
{
    // Brings every control into line with the mode and its settings. Controls are read-only where
    // the field or view mode asks for it, lookups are off in view mode, and hidden controls cannot
    // be reached. Save is gone in view mode, and Tab follows the order the controls were added in.
    const bool view = isViewOnly();
    for (FormField &f : m_fields) {
        if (!f.m_widget)
            continue;
        const bool readOnly = f.m_readOnly || view;
        switch (f.m_control) {
        case FormField::Control::Entry:
        case FormField::Control::Display:
            static_cast<QLineEdit *>(f.m_widget.data())->setReadOnly(readOnly);
            break;
        case FormField::Control::Memo:
            static_cast<QPlainTextEdit *>(f.m_widget.data())->setReadOnly(readOnly);
            break;
        case FormField::Control::Spin:
            static_cast<QSpinBox *>(f.m_widget.data())->setReadOnly(readOnly);
            break;
        case FormField::Control::Check:
        case FormField::Control::Choice:
        case FormField::Control::Options:
            // These controls have no read-only state of their own, so they are disabled instead.
            f.m_widget->setEnabled(!readOnly);
            break;
        }
        if (f.m_lookup)
            f.m_lookup->setEnabled(!view);
        if (f.m_hidden) {
            f.m_widget->hide();
            if (f.m_prompt)
                f.m_prompt->hide();
            f.m_widget->setFocusPolicy(Qt::NoFocus);
        }
        if (f.m_readOnly || f.m_skippedByTab)
            f.m_widget->setFocusPolicy(Qt::ClickFocus); // shown, not reached by Tab
        if (f.m_calendar) {
            f.m_calendar->setVisible(f.m_wantsCalendar);
            f.m_calendar->setEnabled(!readOnly);
        }
    }
    m_save->setVisible(!view);
    m_save->setEnabled(!view);

    // Tab order is the order in which the controls were stated, then the buttons.
    QList<QWidget *> order;
    for (const FormField &f : m_fields) {
        if (f.m_widget)
            order.append(f.m_widget);
        if (f.m_calendar)
            order.append(f.m_calendar);
        if (f.m_lookup)
            order.append(f.m_lookup);
    }
    for (int i = 0; i < m_buttonRow->count(); ++i) {
        if (QWidget *w = m_buttonRow->itemAt(i)->widget())
            order.append(w);
    }
    // Chains each widget to the next; the last button ends the order.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Opens the form once: it sizes the form, asks the procedure for the request, sets titles and runs
// the opening hook. It then sets the mode, shows the record, takes the snapshots, starts the key
// filter and focuses the first control Tab can reach. A Delete request finishes at once as
// cancelled, before any mode, snapshot or filter is set up.
void FormWindow::open()
{
    if (m_procedure.isOpen())
        return;
    // Before its placement is saved the form opens as large as its controls need, and larger
    // only where something in it grows (a list, a memo, a tab sheet) up to its designed size.
    // The calendar buttons count, so they are in place before the size is taken.
    for (FormField &f : m_fields) {
        if (f.m_calendar)
            f.m_calendar->setVisible(f.m_wantsCalendar);
    }
    m_procedure.setDefaultSizeRule([this](QSize designed) {
        // For example, with a need of 400x300, a designed size of 600x500 and a layout that grows
        // only vertically, the result is 400x500.
        const QSize need = sizeHint().expandedTo(minimumSizeHint());
        if (!designed.isValid())
            return need;
        const Qt::Orientations grows = m_rootLayout->expandingDirections();
        return QSize(grows & Qt::Horizontal ? qMax(designed.width(), need.width()) : need.width(),
                     grows & Qt::Vertical ? qMax(designed.height(), need.height()) : need.height());
    });
    m_procedure.opened(this, m_resizable);
    const Request req = request();
    if (req == Request::Delete) {
        finish(Response::Cancelled);
        return;
    }
    if (const auto title = m_titles.constFind(req); title != m_titles.cend())
        setWindowTitle(*title);
    if (m_titleRule) {
        if (const QString title = m_titleRule(req); !title.isEmpty())
            setWindowTitle(title);
    }
    if (m_opening)
        m_opening(req);
    applyMode();
    refresh();
    // Taken after the first refresh, so that computed fields alone are not a change.
    m_opened = m_record.snapshot();
    m_stored = m_opened;
    // Saves use the request the form opened with, until keepAsStored() turns an insert into a
    // change.
    m_saveAs = req;
    // The form's keys are its own: a filter on its widgets, not on the whole program.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    m_filtering = true;
    QWidget::show();
    for (const FormField &f : m_fields) {
        // The first control in stated order that Tab can reach and that is enabled gets the focus.
        // The Tab reason makes noteFocusIn() select an entry's text.
        if (f.m_widget && (f.m_widget->focusPolicy() & Qt::TabFocus) && f.m_widget->isEnabled()) {
            f.m_widget->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

// Replaces this one control's value with the one in the record this form last saved on the chain.
// Other fields are left as they are, and nothing happens before the form's first save.
void FormWindow::recall(FormField &f)
{
    const std::optional<QByteArray> copy = FormRecall::last(m_chain, m_procedure.procedure());
    if (!copy)
        return;
    putValue(f, m_record.valueIn(*copy, f.m_handle));
}

// Opens the date picker for a date entry, first taking any typed text. A refusal is not shown
// here, and the picker then starts from the record's value. The form's controls are disabled while
// the picker is open. The answer enables them again, stores any picked day and gives the focus
// back. The QPointer covers a form destroyed before the answer arrives.
void FormWindow::openCalendar(FormField &f)
{
    if (f.m_handle < 0 || isViewOnly())
        return;
    // Typed text not yet taken is the date the picker starts at.
    QString why;
    if (edited(f))
        accept(f, &why);
    // A field holding 0 or no date gives a day that starts the picker at today.
    const qint32 day = qint32(wholeOf(m_record.value(f.m_handle)));
    m_content->setEnabled(false);
    QPointer<FormWindow> self(this);
    FormField *fp = &f;
    DatePicker::pick(this, day, [self, fp](std::optional<qint32> picked) {
        if (!self)
            return;
        self->m_content->setEnabled(true);
        if (picked) {
            // The picked day is stored as digits for a text field and as a number otherwise, the
            // same as a typed date in parse().
            if (isTextKind(fp->m_info.kind))
                self->putValue(*fp, FormValue(QString::number(*picked)));
            else
                self->putValue(*fp, FormValue(qint64(*picked)));
        }
        if (fp->m_widget)
            fp->m_widget->setFocus(Qt::OtherFocusReason);
    });
}
