/*
 * Runs a form over one file's record buffer in a shared context. start() opens the file with its
 * relations, then the form, then loads the child lists added by addChildList(). m_filesOpen tracks
 * whether the relations are open, so release() closes them only once, whether the form answers,
 * answers inside open(), or is destroyed.
 */
#include "recordformwindow.h"

#include "browselist.h"
#include "childlist.h"
#include "context.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordform.h"
#include "relationmanager.h"

RecordFormWindow::RecordFormWindow(const QString &procedure, FileId file, Context &ctx,
                                   const ProcedureServices &services, QWidget *parent)
    : FormWindow(procedure, ctx, *services.settings, *services.errors,
                 std::make_unique<RecordBinding>(ctx, file), parent)
    , m_ctx(ctx)
    , m_services(services)
    , m_file(file)
{
    // Each answer closes the relations before the window closes. The destructor's later release()
    // then finds the flag false and does nothing.
    connect(this, &FormWindow::finished, this, [this] {
        release();
        close();
    });
    // The form holds records as soon as any child list has a row. With no child lists it answers
    // false.
    setHoldsRecords([this] {
        for (const std::unique_ptr<ChildList> &child : m_children)
            if (child->list()->model()->rowCount() > 0)
                return true;
        return false;
    });
    // The lists show what is stored with the version the form now shows.
    connect(this, &FormWindow::storedVersionShown, this, [this] {
        for (const std::unique_ptr<ChildList> &child : m_children)
            child->list()->refresh();
    });
}

RecordFormWindow::~RecordFormWindow()
{
    // The lists read through the form's context and its open files: they go first.
    m_children.clear();
    release();
}

ChildList &RecordFormWindow::addChildList(FileId file)
{
    // Each list takes the form's next child slot, so lists sit in the order they are added. The
    // returned reference stays valid as the vector grows, because it holds unique pointers.
    m_children.push_back(std::make_unique<ChildList>(m_ctx, file, addChildSlot(), m_services));
    return *m_children.back();
}

void RecordFormWindow::start()
{
    if (!m_ctx.relations(m_file).open()) {
        // Nothing was shown: the caller still gets its answer.
        m_ctx.response = Response::Cancelled;
        Q_EMIT finished(Response::Cancelled);
        return;
    }
    // This is set before open() because the form may answer inside open(), and the finished
    // handler's release() must then close the relations.
    m_filesOpen = true;
    open();
    // A form that answered at once (a delete request) reads nothing more.
    if (!m_filesOpen)
        return;
    // Lists load only once the form is open. A list with sort orders loads through order 1, and
    // the others are refreshed.
    for (const std::unique_ptr<ChildList> &child : m_children) {
        if (child->hasForm())
            child->setCallsAllowed(!isViewOnly());
        if (child->list()->sortOrderCount() > 0)
            child->list()->applySortOrder(1, true);
        else
            child->list()->refresh();
    }
}

bool RecordFormWindow::accountGiven(const QString &fieldName, qint32 number)
{
    if (accountOnFile(m_ctx, number))
        return true;
    if (FormField *f = field(fieldName)) {
        // Zero means no account was typed, so the message asks for one instead of naming account
        // 0.
        refuse(*f, number == 0
                       ? QStringLiteral("Type the number of the account this is for, or pick "
                                        "the account with the \"...\" button.")
                       : QStringLiteral("There is no account %1: type the number of an account, "
                                        "or pick one with the \"...\" button.")
                             .arg(number));
    }
    return false;
}

void RecordFormWindow::release()
{
    if (m_filesOpen) {
        m_ctx.relations(m_file).close();
        m_filesOpen = false;
    }
}
