/*
 * Gives the parts of the storage interface that need no SQL: the base folder made an absolute
 * path, a default bulkInsert that refuses, and two helpers that turn values and holders into text.
 */
#include "storage.h"

#include <QDir>

StorageFolder::StorageFolder(const QString &folder)
    : m_folder(QDir(folder).absolutePath())
{
}

StoreStatus StorageFolder::bulkInsert(const QString &, int, const QList<int> &,
                                      const BulkRowProducer &, QList<BulkDuplicate> *)
{
    // A store that keeps this default answers Failed, so callers check bulkInserts() before using
    // it.
    return {StoreCode::Failed, QStringLiteral("this store writes rows one at a time")};
}

QByteArray numberGroup(const QList<StoreValue> &values)
{
    QByteArray group;
    for (int i = 0; i < values.size(); ++i) {
        // Values are joined by the byte 0x1f: the integer 7 and the text "AB" give "7\x1fAB".
        if (i > 0)
            group += '\x1f';
        const StoreValue &v = values[i];
        // Reals are written with 17 significant digits, enough that two different doubles never
        // give the same text.
        group += v.type == ColumnType::Integer ? QByteArray::number(v.integer)
                 : v.type == ColumnType::Real  ? QByteArray::number(v.real, 'g', 17)
                                               : v.text;
    }
    return group;
}

QString heldText(const StoreHolders &h)
{
    QStringList who;
    if (h.inThisProgram)
        who.append(QStringLiteral("another window of this program"));
    for (const QString &station : h.stations)
        who.append(station);
    // With neither this program nor any station named, a general sentence stands in.
    if (who.isEmpty())
        return QStringLiteral("The file is in use by another station.");
    return QStringLiteral("The file is in use by %1.").arg(who.join(QStringLiteral(", ")));
}
