#pragma once

#include "formfield.h"
#include "formrecord.h"
#include "procedurewindow.h"

#include <QHash>
#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class ErrorManager;
class QBoxLayout;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class SettingsFile;

/// The form component: a window whose controls are bound to the fields of one record, called
/// with a request (insert, change, view) taken from its chain. A form window states its
/// fields, pictures, titles and handlers; the component takes the typed values into the record
/// and shows them back through their pictures, saves (over the reserved record for insert, as
/// an update for change), asks its question when closing with changes, deletes the reserved
/// record of a cancelled insert, recalls fields from the record it last saved on its chain,
/// and answers its caller through finished().
class FormWindow : public QWidget
{
    Q_OBJECT

public:
    /// The question asked on closing with changes.
    enum class CloseQuestion : quint8
    {
        /// "Save Record": Yes saves, No discards, Cancel stays.
        SaveRecord,
        /// "Changes will be lost!": Yes discards, No stays.
        ChangesWillBeLost,
    };

    /// \p procedure names the form: its settings section, error manager entry and the kind
    /// of record its recall copy is kept for.
    FormWindow(const QString &procedure, ProcedureChain &chain, SettingsFile &settings,
               ErrorManager &errors, FormRecord &record, QWidget *parent = nullptr);
    /// As above, the form owning \p record.
    FormWindow(const QString &procedure, ProcedureChain &chain, SettingsFile &settings,
               ErrorManager &errors, std::unique_ptr<FormRecord> record, QWidget *parent = nullptr);
    ~FormWindow() override;

    // Settings, given before open().
    /// The title for each request; a request not in the table keeps the window's title.
    void setTitles(const QHash<Request, QString> &titles);
    /// Works out the title when the form opens (after the table), e.g. with the record's name.
    void setTitleRule(std::function<QString(Request)> rule);
    void setCloseQuestion(CloseQuestion question) { m_question = question; }
    /// Makes Enter move to the next control instead of saving, while the form is open.
    void setEnterActsAsTab(bool on) { m_enterAsTab = on; }
    /// The recall key as a key code: a virtual-key code in the low byte, 0x100 Shift, 0x200
    /// Ctrl, 0x400 Alt (584 is Ctrl+H); 0 turns recall off.
    void setRecallKey(int keyCode);
    /// Called after a field was accepted and whenever refresh() runs, to work out computed
    /// fields before the window shows the record again.
    void setRefreshHandler(std::function<void()> handler) { m_refresh = std::move(handler); }
    /// Called when the form opens, once the request is known and before the record is first
    /// shown: the place for insert defaults.
    void setOpeningHandler(std::function<void(Request)> handler) { m_opening = std::move(handler); }
    /// Called when "Save" has taken every field, before the record is stored: false refuses
    /// to store (the check has said why and put the focus where the fault is).
    void setSaveCheck(std::function<bool()> check) { m_saveCheck = std::move(check); }
    void setResizable(bool resizable) { m_resizable = resizable; }
    /// The size in dialog units the form opens with, centred, until its placement is saved.
    void setDefaultSize(QSize units) { m_procedure.setDefaultSize(units); }
    void setButtonTexts(const QString &save, const QString &close);
    /// Tells whether records stored under the form's record (its lines, its payments) are
    /// there: a new record holding any counts as changed, so that closing asks first.
    void setHoldsRecords(std::function<bool()> holds) { m_holdsRecords = std::move(holds); }
    /// Names the record in messages ("Work order 1042"); the window's title when not given.
    void setRecordName(std::function<QString()> name) { m_recordName = std::move(name); }

    // Controls, in tab order. Each is laid out in the current group or tab page.
    /// A line entry shown and read through \p picture ("K" templates take an input mask).
    FormField &addEntry(const QString &field, const QString &picture, const QString &prompt);
    /// A multi-line text for a memo or text field.
    FormField &addMemo(const QString &field, const QString &prompt);
    /// A check box storing \p checked or \p unchecked.
    FormField &addCheck(const QString &field, const QString &text, FormValue checked = qint64(1),
                        FormValue unchecked = qint64(0));
    /// A spin box for a whole-number field.
    FormField &addSpin(const QString &field, const QString &prompt, int minimum, int maximum);
    /// A drop-down list: each choice's text and the value it stores.
    FormField &addChoice(const QString &field, const QString &prompt,
                         const QList<QPair<QString, FormValue>> &choices);
    /// A framed group of radio buttons captioned \p prompt, one per choice, storing the chosen
    /// choice's value; none is selected while the record holds none of the values (a new
    /// record's blank), and then the field is stored blank.
    FormField &addOptions(const QString &field, const QString &prompt,
                          const QList<QPair<QString, FormValue>> &choices);
    /// A read-only entry showing a value the window works out (a name looked up, a local).
    FormField &addDisplay(const QString &prompt, const QString &picture,
                          std::function<FormValue()> value);
    /// Starts a framed group with a caption; controls go into it until endGroup().
    void beginGroup(const QString &title);
    void endGroup();
    /// Starts a page of the form's tab sheet; controls go into it until the next page or
    /// endTabs().
    void beginTab(const QString &title);
    void endTabs();
    /// Starts panels side by side: controls, groups and bands go into the first column until
    /// nextColumn(), and so on until endColumns(); columns may hold groups of their own. Each
    /// column takes a share of the width by its \p stretch.
    void beginColumns(int stretch = 1);
    void nextColumn(int stretch = 1);
    void endColumns();
    /// A section's caption on a band across the current column (or the window).
    QLabel *addCaptionBand(const QString &text);
    /// Puts the controls stated until endLine() on one line: the first one's prompt heads the
    /// line, the others follow with their prompts beside them.
    void beginLine();
    void endLine();
    /// An empty place for an embedded list that the window fills.
    QWidget *addChildSlot();
    /// A line of text, e.g. a hint below the fields.
    QLabel *addNote(const QString &text);
    /// A button in the bottom row, left of "Save".
    QPushButton *addButton(const QString &text);

    /// Opens the form: takes the request from the chain, sets the title, shows the record;
    /// for view makes every control read-only and offers no save. A delete request shows
    /// nothing and answers cancelled (the list deletes).
    void open();

    Request request() const { return m_procedure.request(); }
    bool isViewOnly() const { return request() == Request::View; }
    FormField *field(const QString &name);
    const std::deque<FormField> &fields() const { return m_fields; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *closeButton() const { return m_close; }
    /// The form's status line.
    QLabel *statusLine() const { return m_statusLine; }

    /// Takes every editable control's text into the record. A text that its picture or field
    /// refuses is shown as a message, keeps the focus in its control, and nothing is stored.
    bool takeAll();
    /// Says \p why the value of \p control cannot be stored, in a message titled with its
    /// prompt and on the status line, and puts the focus there.
    void refuse(FormField &control, const QString &why);
    /// Works out computed fields (the refresh handler) and shows the record again.
    void refresh();
    /// Shows the record's values in every control (a control with text the record refused
    /// keeps it).
    void redisplay();
    /// True when a control holds text not yet taken, or the record differs from the one the
    /// form opened with.
    bool hasChanges() const;
    /// Stores \p value into the field of \p control and shows it (the calendar uses it).
    bool putValue(FormField &control, const FormValue &value);
    /// Stores \p value into the field named \p field only while its control shows nothing and
    /// the record holds nothing there: what the user typed is never overwritten (an account's
    /// address filling a document's blank customer fields). False when nothing was stored.
    bool fillIfBlank(const QString &field, const FormValue &value);
    /// "Save": takes every field, stores the record and closes with completed; a refusal or
    /// a failed save keeps the form open.
    void save();

    /// Takes the window's values and stores the record while the form stays open (before a
    /// printout), as an update that another station's change refuses: message 7, the record
    /// then showing that station's version. False when a value was refused or nothing stored.
    bool storeNow();
    /// Takes fields \p handles (sums stored with a line) from the record as stored now, while
    /// the form's other edits stay pending; the fields taken count as no change on closing.
    /// \p follow works out the fields that follow from them (a total) over the pending edits.
    /// When another station changed anything else, the form shows the stored version as after
    /// a refused save and answers false.
    bool takeStoredFields(const QList<int> &handles, const std::function<void()> &follow = {});
    /// The record stored for an insert counts as stored from now on: "Save" updates it, and
    /// closing without saving keeps it as last stored (dropping only the edits made since).
    void keepAsStored();
    /// What "Save" stores for: the request, until a new record was kept as stored (change).
    Request saveRequest() const { return m_saveAs; }
    /// Holds the form still while a procedure it called is open (modal to its chain only), or
    /// lets it go on.
    void setCallOpen(bool open);
    bool isCallOpen() const { return m_callOpen; }
    /// Moves the focus into \p control without taking what the control it leaves holds.
    void refocus(FormField &control);

    /// The key of a key code, see setRecallKey().
    static QKeyCombination keyOfCode(int keyCode);

Q_SIGNALS:
    /// The form closed with \p response (completed after a save, cancelled otherwise).
    void finished(Response response);
    /// Another station's change refused a store: the record holds the version stored now
    /// (with the user's edits over it), and whatever the form shows of other records (its
    /// lists) is read again.
    void storedVersionShown();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const QString &procedure);
    FormField &addControl(FormField::Control control, const QString &field, QWidget *widget,
                          const QString &prompt, std::optional<Picture> picture = {});
    QFormLayout *rows();
    QFormLayout *&currentRows();
    /// Lays out a control's cell with its prompt in the current rows or line.
    void place(FormField &f, QWidget *cell, const QString &prompt);
    QBoxLayout *container();
    void display(FormField &f);
    void showOption(FormField &f, const FormValue &v);
    QString textOf(const FormField &f) const;
    std::optional<FormValue> parse(const FormField &f, QString *why) const;
    /// Takes the control's text into the record; false (nothing stored) when refused.
    bool accept(FormField &f, QString *why);
    /// Takes a check box, spin box or list choice as soon as the user changes it.
    void acceptChange(FormField &f);
    /// Follows the focus: takes the control it left, refusing text its field does not take
    /// (a message, the focus kept there) while the focus stays in the form; selects the whole
    /// of an entry reached from elsewhere (see noteFocusIn()).
    void focusMoved(QWidget *old, QWidget *now);
    /// Takes the control \p old the focus left for \p now; false when its text was refused.
    bool acceptOnLeaving(QWidget *old, QWidget *now);
    /// Notes how an entry got the focus: by Tab, Shift+Tab, an access key, or its window coming
    /// to the front, its whole text is selected so that typing replaces it; by a click from
    /// outside the form, once the click is done.
    void noteFocusIn(QWidget *widget, Qt::FocusReason reason);
    bool edited(const FormField &f) const;
    void recall(FormField &f);
    void openCalendar(FormField &f);
    void applyMode();
    /// Takes every field and stores the record; keeps the recall copy when it was stored.
    bool store();
    /// After another station's change refused a store of \p pending (the record now holding
    /// the stored version): shows the stored version in full with the user's unsaved edits
    /// put back over it, so that Save stores them over it, and says which edits those are.
    void showStoredVersion(const QByteArray &pending);
    void finish(Response response);
    void discard();
    FormField *fieldOf(const QWidget *widget);
    bool handleKey(QKeyEvent *key);

    std::unique_ptr<FormRecord> m_ownedRecord;
    ProcedureWindow m_procedure;
    ProcedureChain &m_chain;
    FormRecord &m_record;
    std::deque<FormField> m_fields;
    QHash<Request, QString> m_titles;
    std::function<QString(Request)> m_titleRule;
    std::function<void()> m_refresh;
    std::function<void(Request)> m_opening;
    std::function<bool()> m_saveCheck;
    std::function<QString()> m_recordName;
    std::function<bool()> m_holdsRecords;
    CloseQuestion m_question = CloseQuestion::SaveRecord;
    bool m_enterAsTab = false;
    bool m_resizable = true;
    QKeyCombination m_recallKey;
    bool m_recallOn = false;
    QByteArray m_opened; ///< the record as the form opened with it
    bool m_done = false; ///< closing was decided: answer m_response
    Response m_response = Response::Cancelled;
    bool m_finished = false;
    bool m_filtering = false;
    int m_busy = 0;           ///< nested redisplays and accepts, during which focus moves are ours
    bool m_hadFocus = false;  ///< the focus was in the form at its last move
    bool m_activated = false; ///< the window came to the front; no key or click yet
    QPointer<QLineEdit> m_selectOnFocus;   ///< the entry to select once the focus move is done
    QPointer<QLineEdit> m_selectOnRelease; ///< the entry to select once the click is done

    QWidget *m_content = nullptr;
    QBoxLayout *m_rootLayout = nullptr;
    QFormLayout *m_groupRows = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_page = nullptr;
    QFormLayout *m_rootRows = nullptr;
    QFormLayout *m_pageRows = nullptr;
    QBoxLayout *m_columns = nullptr; ///< the row of side-by-side columns being filled
    QBoxLayout *m_column = nullptr;  ///< the column controls go into
    QFormLayout *m_columnRows = nullptr;
    QHBoxLayout *m_line = nullptr;    ///< the line controls go onto, see beginLine()
    Request m_saveAs = Request::None; ///< what "Save" stores for
    QByteArray m_stored;              ///< the record as last stored while the form is open
    bool m_callOpen = false;
    QPointer<QWidget> m_focusBeforeCall; ///< where the focus goes back when the call returns
    QList<QPointer<QWidget>> m_slots;    ///< the places of embedded lists, whose keys are theirs
    QBoxLayout *m_buttonRow = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_statusLine = nullptr;
};
