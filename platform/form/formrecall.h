#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class ProcedureChain;

/// The record each kind of form last saved on a chain, kept on the chain for field recall.
class FormRecall final
{
public:
    /// Keeps \p record as the copy of form \p form on \p chain, replacing the earlier one.
    static void keep(ProcedureChain &chain, const QString &form, const QByteArray &record);
    /// The copy form \p form last kept on \p chain; nothing before its first save.
    static std::optional<QByteArray> last(const ProcedureChain &chain, const QString &form);
};
