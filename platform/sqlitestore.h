#pragma once

// The stores of a working folder as SQLite files in the folder itself: one file per declared
// file, shared by the stations that reach the folder.

#include "storage.h"

class SqliteFolder final : public StorageFolder
{
public:
    explicit SqliteFolder(const QString &folder);
    ~SqliteFolder() override;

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

    /// The name of the side file through which stations see each other's use of \p fileName.
    static QString lockFileName(const QString &fileName);
    /// The side file through which stations see each other's use of the working folder.
    static QString folderLockName();
    /// True when \p name is such a side file, of the folder or of a file.
    static bool isLockName(const QString &name);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
