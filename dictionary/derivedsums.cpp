/*
 * Keeps a process-wide list of sum rules and uses it to work a header's stored sums out of its
 * stored rows. workInto reads every row of each of the rule's row files that links to the header
 * and hands them to the rule's work function. A refusal from that function becomes a Failed status
 * that names the header. storeFor turns a written row into its header's link value. It then either
 * stores that header through storeHeader at once or, while a Deferred of the same context is
 * active on this thread, notes the header once for Deferred::finish. storeHeader reads the header,
 * works its sums, and updates it, retrying when it meets a conflict.
 */
#include "derivedsums.h"

#include "context.h"
#include "database.h"
#include "registry.h"

#include <QMutex>

#include <deque>
#include <utility>

namespace {

// Guards every pass over rules() in add, forRow and forHeader.
QMutex rulesLock;
// The deferral under way on this thread, if any.
thread_local derivedsums::Deferred *deferred = nullptr;
// A deque keeps the rules where they are while more are added.
std::deque<SumRule> &rules()
{
    static std::deque<SumRule> all;
    return all;
}

QString storageName(FileId id)
{
    return Registry::instance().storageFile(id).storageFileName();
}

/// The relation that makes \p row a row of \p header.
const RelationDecl *relationOf(FileId header, FileId row)
{
    // The first relation in registry order with this parent and child; nullptr when there is none.
    for (const RelationDecl &r : Registry::instance().relations())
        if (r.parent == header && r.child == row)
            return &r;
    return nullptr;
}

/// The header's key that leads with its link field, to find the header a row belongs to.
int headerKey(const RelationDecl &r)
{
    const FileDecl &decl = Registry::instance().file(r.parent);
    // The first key whose leading component is the parent field. -1 when none, which makes
    // storeHeader do nothing.
    for (int k = 0; k < decl.keys.size(); ++k)
        if (!decl.keys[k].components.isEmpty() && decl.keys[k].components.first() == r.parentField)
            return k;
    return -1;
}

} // namespace

namespace derivedsums {

void add(SumRule rule)
{
    QMutexLocker lock(&rulesLock);
    // A rule for a header already listed replaces that rule in place, keeping its position.
    for (SumRule &r : rules()) {
        if (r.header == rule.header) {
            r = std::move(rule);
            return;
        }
    }
    rules().push_back(std::move(rule));
}

const SumRule *forRow(FileId file)
{
    QMutexLocker lock(&rulesLock);
    for (const SumRule &r : rules())
        if (r.rows.contains(file))
            return &r;
    return nullptr;
}

const SumRule *forHeader(FileId file)
{
    QMutexLocker lock(&rulesLock);
    for (const SumRule &r : rules())
        if (r.header == file)
            return &r;
    return nullptr;
}

QList<FileId> filesFor(FileId file)
{
    // The header rule is checked first, so a file that is a header answers its own rule.
    const SumRule *rule = forHeader(file);
    if (!rule)
        rule = forRow(file);
    if (!rule)
        return {};
    QList<FileId> files{rule->header};
    files.append(rule->rows);
    return files;
}

StoreStatus workInto(Context &ctx, FileId file, unsigned char *header)
{
    const SumRule *rule = forHeader(file);
    // With no rule the header is left untouched and success is answered.
    if (!rule)
        return StoreStatus::success();
    Database &db = ctx.database();
    StorageFolder &storage = db.storage();
    const RecordCodec &hc = db.codec(rule->header);
    HeaderRows rows;
    for (FileId rowFile : rule->rows) {
        const RelationDecl *r = relationOf(rule->header, rowFile);
        StoreTable *table = storage.table(storageName(rowFile));
        // A missing relation or row table ends early with success, and work is not called.
        if (!r || !table)
            return StoreStatus::success();
        const RecordCodec &rc = db.codec(rowFile);
        const StoreValue link = rc.converted(r->childField, hc.value(header, r->parentField));
        QList<QByteArray> records;
        // Each row gets its own zero-filled buffer the size of its file's layout.
        const int bytes = Registry::instance().file(rowFile).layoutBytes();
        const StoreStatus st =
            table->findEqual(r->childKey, {link}, 0, 0, [&](const RowReader &in, qint64, qint64) {
                QByteArray record(bytes, '\0');
                QStringList memos;
                rc.decode(in, reinterpret_cast<unsigned char *>(record.data()), memos);
                records.append(record);
                return true;
            });
        if (!st.ok())
            return st;
        // rows[i] holds the rows of rule->rows[i], the order work expects.
        rows.append(records);
    }
    if (const QString refusal = rule->work(header, rows); !refusal.isEmpty()) {
        const RelationDecl *r = relationOf(rule->header, rule->rows.value(0));
        // The header is named by the parent field of the first row file's relation. A text value "
        // 8" on a file labelled "Invoice" gives "Invoice 8: " followed by the refusal.
        const StoreValue no = r ? hc.value(header, r->parentField) : StoreValue();
        const QString named =
            QString::fromUtf8(no.type == ColumnType::Text ? no.text
                                                          : QByteArray::number(no.integer))
                .trimmed();
        return {StoreCode::Failed,
                QStringLiteral("%1 %2: %3")
                    .arg(Registry::instance().file(rule->header).label, named, refusal)};
    }
    return StoreStatus::success();
}

namespace {

// Stores the sums of the header whose link field holds \p link (as row file \p rowFile's link
// names it), as storeFor() describes.
StoreStatus storeHeader(Context &ctx, FileId rowFile, const StoreValue &link)
{
    const SumRule *rule = forRow(rowFile);
    const RelationDecl *r = rule ? relationOf(rule->header, rowFile) : nullptr;
    if (!r)
        return StoreStatus::success();
    Database &db = ctx.database();
    StorageFolder &storage = db.storage();
    StoreTable *headers = storage.table(storageName(rule->header));
    // The header is found through the key led by its link field; with no such key or no header
    // table nothing is stored.
    const int key = headerKey(*r);
    if (!headers || key < 0)
        return StoreStatus::success();
    const RecordCodec &hc = db.codec(rule->header);
    const int bytes = Registry::instance().file(rule->header).layoutBytes();
    StoreStatus st;
    // A store that lets another station write the header between the read and the write
    // answers Conflict: the sums are then worked out again from what is stored now.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray stored(bytes, '\0');
        QStringList memos;
        qint64 rowId = 0;
        qint64 version = 0;
        // A limit of 1 and a callback that returns false read only the first matching header,
        // along with its row id and version.
        st = headers->findEqual(key, {link}, 0, 1, [&](const RowReader &in, qint64 id, qint64 v) {
            hc.decode(in, reinterpret_cast<unsigned char *>(stored.data()), memos);
            rowId = id;
            version = v;
            return false;
        });
        // A row id of 0 means no stored header matches, and the ok status is answered.
        if (!st.ok() || rowId == 0)
            return st;
        QByteArray worked = stored;
        st = workInto(ctx, rule->header, reinterpret_cast<unsigned char *>(worked.data()));
        // The update is skipped when the worked bytes equal the stored ones.
        if (!st.ok() || worked == stored)
            return st;
        // The update carries the version that was read, so a header written in between answers
        // Conflict instead of being overwritten.
        st = headers->update(
            rowId, version,
            [&](RowWriter &w) {
                hc.encode(reinterpret_cast<const unsigned char *>(worked.constData()), memos, w);
            },
            nullptr);
        if (st.code != StoreCode::Conflict)
            return st;
    }
    // After five conflicts in a row, the last Conflict is answered.
    return st;
}

} // namespace

StoreStatus storeFor(Context &ctx, FileId rowFile, const unsigned char *row)
{
    const SumRule *rule = forRow(rowFile);
    const RelationDecl *r = rule ? relationOf(rule->header, rowFile) : nullptr;
    if (!r)
        return StoreStatus::success();
    Database &db = ctx.database();
    // The row's link field is converted to the type of the header's parent field, so both the
    // lookup and the deferral key use the header's form.
    const StoreValue link =
        db.codec(rule->header)
            .converted(r->parentField, db.codec(rowFile).value(row, r->childField));
    // A deferral of another context on this thread does not capture this write.
    if (deferred && &deferred->m_ctx == &ctx) {
        // The row file, link type, integer and text together identify one header, so repeated rows
        // of it are noted only once. The order of first notes is kept.
        QByteArray seen = QByteArray::number(int(rowFile)) + ':' +
                          QByteArray::number(int(link.type)) + ':' +
                          QByteArray::number(link.integer) + ':' + link.text;
        if (!deferred->m_seen.contains(seen)) {
            deferred->m_seen.insert(std::move(seen));
            deferred->m_noted.append({rowFile, link});
        }
        return StoreStatus::success();
    }
    return storeHeader(ctx, rowFile, link);
}

StoreStatus storeFor(Context &ctx, FileId rowFile, const unsigned char *before,
                     const unsigned char *after)
{
    const SumRule *rule = forRow(rowFile);
    const RelationDecl *r = rule ? relationOf(rule->header, rowFile) : nullptr;
    if (!r)
        return StoreStatus::success();
    // A deleted row (after null) updates the header it belonged to.
    StoreStatus st = storeFor(ctx, rowFile, after ? after : before);
    if (!st.ok() || !after)
        return st;
    const RecordCodec &rc = ctx.database().codec(rowFile);
    const StoreValue was = rc.value(before, r->childField);
    const StoreValue is = rc.value(after, r->childField);
    // When the link is unchanged, one store has covered it.
    if (was.type == is.type && was.integer == is.integer && was.text == is.text)
        return st;
    // A row whose link changed also updates the header it left, so that header loses the row's
    // share of the sums.
    return storeFor(ctx, rowFile, before);
}

Deferred::Deferred(Context &ctx)
    : m_ctx(ctx)
    , m_outer(deferred)
{
    // Deferrals nest per thread: this one takes over from the outer one until it is destroyed.
    deferred = this;
}

Deferred::~Deferred()
{
    // Restores the outer deferral. Notes that finish did not store are dropped.
    deferred = m_outer;
}

StoreStatus Deferred::finish()
{
    // The list is taken out before storing, so a failure drops the remaining notes and a later
    // finish starts empty. storeHeader stores directly, so nothing is noted again meanwhile.
    const QList<Noted> noted = std::exchange(m_noted, {});
    m_seen.clear();
    for (const Noted &n : noted)
        if (StoreStatus st = storeHeader(m_ctx, n.rowFile, n.link); !st.ok())
            return st;
    return StoreStatus::success();
}

} // namespace derivedsums
