#pragma once

#include "context.h"
#include "filedecl.h"
#include "formwindow.h"
#include "procedureservices.h"

#include <memory>
#include <type_traits>
#include <vector>

class ChildList;
class Context;

/// A form procedure's window over the record buffer of one file in its chain's context: it
/// opens the file with its related files when it opens and closes them when it answers.
class RecordFormWindow : public FormWindow
{
    Q_OBJECT

public:
    ~RecordFormWindow() override;

    Context &context() const { return m_ctx; }

    /// Opens the file with its relations, then the form; when the file cannot be opened the
    /// form answers cancelled after the file's message.
    void start();

    /// Adds a list of \p file's records in a child slot at this place of the form; its rows
    /// are loaded (in its first sort order) when the form opens. The form owns it. A list
    /// given a form calls it on this form's chain, unless the form only shows its record.
    ChildList &addChildList(FileId file);

    const ProcedureServices &services() const { return m_services; }

    /// True when \p number names an account on file; otherwise says so at the entry of field
    /// \p field (the focus goes there) and answers false, so that nothing is stored for an
    /// account that does not exist.
    bool accountGiven(const QString &field, qint32 number);

    /// Calls procedure W (a picker, a form, a printout made as W(chain, services)) on the
    /// form's chain with \p request; the form is held still until W answers, and \p done
    /// gets the answer. A form shown for viewing calls nothing and answers cancelled at once.
    template <typename W> void call(Request request, std::function<void(Response)> done)
    {
        if (isViewOnly() || isCallOpen()) {
            done(Response::Cancelled);
            return;
        }
        m_ctx.request = request;
        constexpr bool window = std::is_base_of_v<QWidget, W>;
        W *callee = nullptr;
        if constexpr (window)
            callee = new W(m_ctx, m_services);
        else
            callee = new W(m_ctx, m_services, this); // shows its own windows over the form
        connect(callee, &W::finished, this,
                [this, callee, done = std::move(done)](Response response) {
                    setCallOpen(false);
                    if constexpr (!window)
                        callee->deleteLater();
                    done(response);
                });
        setCallOpen(true);
        if constexpr (window)
            m_services.showWindow(callee);
        if constexpr (requires { callee->start(); })
            callee->start();
        else
            callee->open();
    }

protected:
    RecordFormWindow(const QString &procedure, FileId file, Context &ctx,
                     const ProcedureServices &services, QWidget *parent = nullptr);

private:
    void release();

    Context &m_ctx;
    ProcedureServices m_services;
    FileId m_file;
    bool m_filesOpen = false;
    std::vector<std::unique_ptr<ChildList>> m_children;
};
