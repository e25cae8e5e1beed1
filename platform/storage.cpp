#include "storage.h"

#include <QDir>

StorageFolder::StorageFolder(const QString &folder)
    : m_folder(QDir(folder).absolutePath())
{
}

StoreStatus StorageFolder::bulkInsert(const QString &, int, const QList<int> &,
                                      const BulkRowProducer &, QList<BulkDuplicate> *)
{
    return {StoreCode::Failed, QStringLiteral("this store writes rows one at a time")};
}

QString heldText(const StoreHolders &h)
{
    QStringList who;
    if (h.inThisProgram)
        who.append(QStringLiteral("another window of this program"));
    for (const QString &station : h.stations)
        who.append(station);
    if (who.isEmpty())
        return QStringLiteral("The file is in use by another station.");
    return QStringLiteral("The file is in use by %1.").arg(who.join(QStringLiteral(", ")));
}
