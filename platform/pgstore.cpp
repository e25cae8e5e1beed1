// The keyed store on a PostgreSQL server.

#include "pgstore.h"

namespace {

StoreStatus notYet()
{
    return {StoreCode::Failed, QStringLiteral("the database server store is not ready yet")};
}

} // namespace

struct PgFolder::Impl
{
    PgSource source;
    StoreOpenObserver observer;
};

PgFolder::PgFolder(const QString &workingFolder, const PgSource &source)
    : StorageFolder(workingFolder), m_impl(std::make_unique<Impl>())
{
    m_impl->source = source;
}

PgFolder::~PgFolder() = default;

StoreStatus PgFolder::connect() { return notYet(); }
const PgSource &PgFolder::source() const { return m_impl->source; }
StoreStatus PgFolder::tablesWithRows(QStringList *) { return notYet(); }
QString PgFolder::pathOf(const QString &fileName) const
{
    return QStringLiteral("table %1 in schema %2 on %3:%4")
        .arg(fileName, m_impl->source.schema, m_impl->source.host)
        .arg(m_impl->source.port);
}
bool PgFolder::exists(const QString &) const { return false; }
StoreStatus PgFolder::open(const QString &, const TableLayout &, bool, StoreTable **) { return notYet(); }
void PgFolder::close(const QString &) {}
StoreStatus PgFolder::rebuildKeys(const QString &, const TableLayout &) { return notYet(); }
StoreStatus PgFolder::openExclusive(const QString &, const TableLayout &, bool, StoreTable **) { return notYet(); }
bool PgFolder::isExclusive(const QString &) const { return false; }
StoreHolders PgFolder::holders(const QString &) const { return {}; }
int PgFolder::layoutVersion(const QString &) const { return -1; }
StoreStatus PgFolder::rebuildKey(const QString &, int, const StoreProgress &) { return notYet(); }
StoreStatus PgFolder::pack(const QString &) { return notYet(); }
StoreStatus PgFolder::freshen(const QString &) { return notYet(); }
void PgFolder::setOpenObserver(StoreOpenObserver observer) { m_impl->observer = std::move(observer); }
StoreStatus PgFolder::begin(const QStringList &, int) { return notYet(); }
StoreTable *PgFolder::table(const QString &) { return nullptr; }
StoreStatus PgFolder::commit() { return notYet(); }
void PgFolder::rollback() {}
bool PgFolder::inTransaction() const { return false; }
StoreStatus PgFolder::readTransaction(const QString &, const std::function<StoreStatus()> &work) { return work(); }
StoreStatus PgFolder::writeTransaction(const QString &, const std::function<StoreStatus()> &) { return notYet(); }
