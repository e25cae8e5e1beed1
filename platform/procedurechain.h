#pragma once

// A procedure chain: the procedures that call one another (a list, its form, the form's
// pickers and printouts) share one chain, its request and response codes and its message sink.
// Other chains run beside it; a procedure called within a chain is modal to that chain only.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

class MessageSink;

enum class Request : quint8 { None, Insert, Change, Delete, View, Select };
enum class Response : quint8 { None, Completed, Cancelled };

class ProcedureChain
{
public:
    explicit ProcedureChain(MessageSink &messages) : m_messages(&messages) {}
    virtual ~ProcedureChain() = default;
    ProcedureChain(const ProcedureChain &) = delete;
    ProcedureChain &operator=(const ProcedureChain &) = delete;

    MessageSink &messages() const { return *m_messages; }
    void setMessages(MessageSink &sink) { m_messages = &sink; }

    /// What the caller asks of the procedure it calls next; taken and cleared by that procedure.
    Request request = Request::None;
    /// How the last procedure called ended.
    Response response = Response::None;
    /// The record each kind of form last saved on this chain, by form name, for field recall;
    /// gone with the chain.
    QHash<QString, QByteArray> savedRecords;

private:
    MessageSink *m_messages;
};
