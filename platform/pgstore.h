#pragma once

// The stores of a working folder as tables of one schema on a PostgreSQL server: one table per
// declared file, shared by every station that reaches the server. The working folder itself
// still holds the settings, reports and side files.
//
// One connection serves every store of the folder. Outside begin() each statement stands
// alone; inside a transaction a statement that fails (a duplicate key) is undone alone and the
// transaction goes on, as with the files of a folder.

#include "pgsource.h"
#include "storage.h"

class PgFolder final : public StorageFolder
{
public:
    PgFolder(const QString &workingFolder, const PgSource &source);
    ~PgFolder() override;

    /// Connects now, creating the schema when it is missing. Failed, in plain words, when the
    /// server cannot be reached, refuses the login, or keeps text in another encoding than
    /// UTF-8; ReadOnly when the login may read the schema but not create it. Every other call
    /// connects by itself when it has to.
    StoreStatus connect();
    bool onServer() const override { return true; }
    const PgSource &source() const;
    /// The declared files of the schema that hold at least one row, for a copy that must not
    /// overwrite anything.
    StoreStatus tablesWithRows(QStringList *fileNames);

    QString pathOf(const QString &fileName) const override;
    bool exists(const QString &fileName) const override;

    StoreStatus open(const QString &fileName, const TableLayout &layout, bool create,
                     StoreTable **table) override;
    void close(const QString &fileName) override;
    StoreStatus rebuildKeys(const QString &fileName, const TableLayout &layout) override;

    StoreStatus openExclusive(const QString &fileName, const TableLayout &layout, bool create,
                              StoreTable **table) override;
    bool isExclusive(const QString &fileName) const override;
    StoreHolders holders(const QString &fileName) const override;
    int layoutVersion(const QString &fileName) const override;
    qint64 changeCounter(const QString &fileName) const override;

    StoreStatus rebuildKey(const QString &fileName, int index,
                           const StoreProgress &progress = {}) override;
    StoreStatus pack(const QString &fileName) override;
    StoreStatus freshen(const QString &fileName) override;

    void setOpenObserver(StoreOpenObserver observer) override;

    StoreStatus begin(const QStringList &fileNames, int waitMs) override;
    StoreTable *table(const QString &fileName) override;
    StoreStatus commit() override;
    void rollback() override;
    bool inTransaction() const override;

    StoreStatus readTransaction(const QString &fileName,
                                const std::function<StoreStatus()> &work) override;
    StoreStatus writeTransaction(const QString &fileName,
                                 const std::function<StoreStatus()> &work) override;

    bool bulkInserts() const override { return true; }
    StoreStatus bulkInsert(const QString &fileName, int numberColumn,
                           const QList<int> &groupColumns, const BulkRowProducer &produce,
                           QList<BulkDuplicate> *duplicates) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
