/*
 * Carries out a file's referential rules inside one storage transaction. update() and remove()
 * gather the files a change reaches (filesInvolved, then the files the derived sums are worked
 * from), open them and begin a transaction over their distinct storage names. They then walk the
 * registry's relations recursively through cascadeUpdate or cascadeDelete, write the record and
 * its sums, and commit; each failure path rolls back and closes that same list. Opening is
 * separate: open() takes a pass number from the context and openPass follows relatedFiles
 * depth-first, recording per pass which related managers it opened so that close() undoes exactly
 * those.
 */
#include "relationmanager.h"

#include "abandonedrecords.h"
#include "context.h"
#include "database.h"
#include "derivedsums.h"
#include "filemanager.h"
#include "registry.h"

#include <cstring>

namespace {

// How long begin() lets the storage wait for a transaction over the involved stores, in
// milliseconds.
constexpr int TransactionWaitMs = 2000;

// An alias resolves to the file that stores its records, so an alias and its target share one
// table and one transaction name.
QString storageName(FileId id)
{
    return Registry::instance().storageFile(id).storageFileName();
}

// Every member is compared, so values of different types never match; update cascades use this to
// skip relations whose link value did not change.
bool sameValue(const StoreValue &a, const StoreValue &b)
{
    return a.type == b.type && a.integer == b.integer && a.real == b.real && a.text == b.text;
}

// Whether the child key of the relation ignores case; passed to updateEqual and removeEqual so
// that bulk matching follows the key's comparison.
bool keyNoCase(const RelationDecl &r)
{
    return Registry::instance().file(r.child).keys[r.childKey].noCase();
}

// True when a change of \p field in \p file (or a delete) must go row by row, because the
// file is itself the parent of relations that the change or delete sets off.
bool needsRowByRow(FileId file, int field, bool forUpdate)
{
    // Example: deleting from A, whose child B is in turn the parent of C with a cascading delete,
    // gives true for B, so B's rows go one at a time and C is reached. For an update, only
    // relations whose parentField equals the changed field count.
    for (const RelationDecl &r : Registry::instance().relations()) {
        if (r.parent != file)
            continue;
        if (forUpdate ? (r.onUpdate != RefMode::None && r.parentField == field)
                      : r.onDelete != RefMode::None)
            return true;
    }
    return false;
}

// One child row read before it is changed or deleted: the row id and version for the later write,
// the decoded record bytes and its memos, so that the recursion still sees the old values.
struct StoredRow
{
    qint64 rowId;
    qint64 version;
    QByteArray record;
    QStringList memos;
};

} // namespace

RelationManager::RelationManager(Context &ctx, FileId id)
    : m_ctx(ctx)
    , m_id(id)
{
}

FileManager &RelationManager::file() const
{
    return m_ctx.file(m_id);
}

Result RelationManager::open()
{
    // Every manager reached in this call shares the pass; only a successful open is pushed, so
    // close() never undoes a failed one.
    const int pass = m_ctx.nextOpenPass();
    const Result r = openPass(pass);
    if (r)
        m_rootPasses.append(pass);
    return r;
}

Result RelationManager::openPass(int pass)
{
    // Set before anything is opened, so that a path back to this file through relatedFiles sees
    // the pass and skips it.
    m_lastPass = pass;
    const Result r = file().open();
    if (!r)
        return r;
    QList<FileId> opened;
    for (FileId related : Registry::instance().relatedFiles(m_id)) {
        RelationManager &rm = m_ctx.relations(related);
        // Already reached in this pass; opening it again would leave an open with no matching
        // close.
        if (rm.m_lastPass == pass)
            continue;
        // Only related files whose own open succeeded are recorded; their failure does not fail
        // this file's open.
        if (rm.openPass(pass))
            opened.append(related);
    }
    // Stored even when empty, because closePass treats the entry's presence as proof that this
    // file was opened in that pass.
    m_passOpens.insert(pass, opened);
    return r;
}

void RelationManager::close()
{
    // Last in, first out, so nested open() calls on one manager are undone in reverse; with
    // nothing open this does nothing.
    if (!m_rootPasses.isEmpty())
        closePass(m_rootPasses.takeLast());
}

void RelationManager::closePass(int pass)
{
    // A pass that this manager did not open is ignored, which also makes a second close of the
    // same pass harmless.
    const auto it = m_passOpens.constFind(pass);
    if (it == m_passOpens.cend())
        return;
    const QList<FileId> opened = *it;
    // Erased before the recursion, so a related file that leads back here finds no entry and
    // stops.
    m_passOpens.erase(it);
    file().close();
    for (FileId related : opened)
        m_ctx.relations(related).closePass(pass);
}

QList<FileId> RelationManager::filesInvolved(bool forUpdate) const
{
    // Breadth-first over a growing list: children appended below are visited by the outer loop in
    // turn. Example: deleting A with A->B cascading and B->C restricting gives [A, B, C], where C
    // is only read.
    QList<FileId> files{m_id};
    for (int i = 0; i < files.size(); ++i) {
        for (const RelationDecl &r : Registry::instance().relations()) {
            if (r.parent != files[i])
                continue;
            const RefMode mode = forUpdate ? r.onUpdate : r.onDelete;
            // The contains() check keeps each file once and stops cycles among relations.
            if (mode == RefMode::None || files.contains(r.child))
                continue;
            // A restricting child is only read; a cascading one is written and its own
            // relations apply in turn.
            files.append(r.child);
        }
    }
    return files;
}

Result RelationManager::begin(const QList<FileId> &files)
{
    // Files open in list order; on a failure only those opened before it are closed, since
    // indexOf(id) is their count.
    for (FileId id : files) {
        if (Result r = m_ctx.file(id).open(); !r) {
            closeAll(files.mid(0, files.indexOf(id)));
            return r;
        }
    }
    QStringList names;
    // Aliases share a storage name, so the names are made unique before the transaction begins.
    for (FileId id : files)
        if (!names.contains(storageName(id)))
            names.append(storageName(id));
    const StoreStatus st = m_ctx.database().storage().begin(names, TransactionWaitMs);
    // A transaction that cannot start within the wait becomes message 24 with the store's text,
    // after every file opened above is closed.
    if (!st.ok()) {
        closeAll(files);
        return file().fail(24, st.text);
    }
    return Result::ok();
}

void RelationManager::closeAll(const QList<FileId> &files)
{
    for (FileId id : files)
        m_ctx.file(id).close();
}

Result RelationManager::update(bool showOtherVersion)
{
    FileManager &f = file();
    // A position of 0 means the buffer holds no stored record.
    if (!f.isOpen() || f.position() == 0)
        return f.fail(28, QStringLiteral("No record is current"));
    if (f.readOnly())
        return f.fail(28, QStringLiteral("Access Denied"));
    // This list, with the sum files appended, is opened as one unit and closed on every path
    // below.
    const QList<FileId> files = withSumFiles(filesInvolved(true));
    if (Result r = begin(files); !r)
        return r;
    StorageFolder &storage = m_ctx.database().storage();
    const RecordCodec &cd = f.codec();
    StoreTable *table = storage.table(storageName(m_id));
    qint64 version = 0;
    // A header's sums are what its rows hold now, whatever the buffer was given.
    StoreStatus st = derivedsums::workInto(m_ctx, m_id, f.record());
    if (!st.ok()) {
        storage.rollback();
        closeAll(files);
        return f.fail(28, st.text);
    }
    // The write carries the version the record was read with. The store answers Conflict when
    // another station stored a newer version and Duplicate when a unique key's new value is taken;
    // version receives the new version for the later writes and setCurrent.
    st = table->update(
        f.position(), f.version(), [&](RowWriter &w) { cd.encode(f.record(), f.memos(), w); },
        &version);
    if (st.code == StoreCode::Conflict) {
        storage.rollback();
        closeAll(files);
        // The message result is taken before reget() replaces the buffer with the stored version,
        // so the caller still gets the refusal.
        const Result shown = f.fail(showOtherVersion ? 8 : 7);
        f.reget();
        return shown;
    }
    if (st.code == StoreCode::Duplicate) {
        storage.rollback();
        closeAll(files);
        // Another record holds a unique key's new value: named as an insert names it.
        if (const int k = f.duplicateKey(f.position()); k >= 0)
            return f.fail(15, {}, f.decl().keys[k].description);
        return f.fail(28, st.text);
    }
    if (!st.ok()) {
        storage.rollback();
        closeAll(files);
        return f.fail(28, st.text);
    }
    // Only a restrict check in cascadeUpdate sets refusal; store failures return a Result without
    // touching it, which lets message 34 be told apart below.
    Result refusal;
    const Result r =
        cascadeUpdate(m_id, reinterpret_cast<const unsigned char *>(f.originalRecord().constData()),
                      f.record(), refusal);
    if (!r) {
        storage.rollback();
        closeAll(files);
        if (refusal.message() == 34) {
            // The restricted links go back to the values they had when the record was read.
            for (const RelationDecl &rel : Registry::instance().relations()) {
                if (rel.parent != m_id || rel.onUpdate != RefMode::Restrict)
                    continue;
                const FieldDecl &fd = f.decl().fields[rel.parentField];
                // Only the restricted parent fields are copied back, byte for byte at their
                // offsets; the user's other edits stay in the buffer.
                std::memcpy(f.record() + fd.offset, f.originalRecord().constData() + fd.offset,
                            fd.size);
            }
        }
        return r;
    }
    // The sums run inside the same transaction, so a failure here rolls back the row written above
    // as well.
    st = storeSums(reinterpret_cast<const unsigned char *>(f.originalRecord().constData()),
                   f.record());
    if (st.ok() && derivedsums::forHeader(m_id)) {
        // A header whose number changed took its rows with it only now: its sums are worked
        // out again from the rows it holds after the cascade.
        const QByteArray written(reinterpret_cast<const char *>(f.record()),
                                 f.decl().layoutBytes());
        st = derivedsums::workInto(m_ctx, m_id, f.record());
        // The row is rewritten only when the sums changed, and with the version returned by the
        // first write, so it does not conflict with it.
        if (st.ok() && std::memcmp(written.constData(), f.record(), size_t(written.size())) != 0)
            st = table->update(
                f.position(), version, [&](RowWriter &w) { cd.encode(f.record(), f.memos(), w); },
                &version);
    }
    if (!st.ok()) {
        storage.rollback();
        closeAll(files);
        return f.fail(28, st.text);
    }
    // A record being added is stored for good: its station's mark goes in the same commit.
    if (m_storingInsert && f.isReserved() && abandonedrecords::tracked(m_id))
        st = table->clearAdding(f.position());
    if (!st.ok()) {
        storage.rollback();
        closeAll(files);
        return f.fail(28, st.text);
    }
    // The files close whatever the commit's outcome; the position and version are set current only
    // after a successful commit.
    st = storage.commit();
    closeAll(files);
    if (!st.ok())
        return f.fail(28, st.text);
    f.setCurrent(f.position(), version);
    return Result::ok();
}

Result RelationManager::storeInserted()
{
    // update() reads this flag while it runs; it is reset whatever the result.
    m_storingInsert = true;
    const Result r = update();
    m_storingInsert = false;
    // The reservation ends only once the record is stored.
    if (r)
        file().setReserved(false);
    return r;
}

QList<FileId> RelationManager::withSumFiles(QList<FileId> files) const
{
    for (FileId id : derivedsums::filesFor(m_id))
        if (!files.contains(id))
            files.append(id);
    return files;
}

StoreStatus RelationManager::storeSums(const unsigned char *before,
                                       const unsigned char *after) const
{
    return derivedsums::storeFor(m_ctx, m_id, before, after);
}

Result RelationManager::cascadeUpdate(FileId parent, const unsigned char *oldRecord,
                                      const unsigned char *newRecord, Result &refusal)
{
    const Registry &reg = Registry::instance();
    Database &db = m_ctx.database();
    for (const RelationDecl &r : reg.relations()) {
        if (r.parent != parent || r.onUpdate == RefMode::None)
            continue;
        // Both link values are converted to the child field's type before comparing, so the
        // decision is made in the child's terms.
        const RecordCodec &pc = db.codec(parent);
        const RecordCodec &cc = db.codec(r.child);
        const StoreValue oldValue = cc.converted(r.childField, pc.value(oldRecord, r.parentField));
        const StoreValue newValue = cc.converted(r.childField, pc.value(newRecord, r.parentField));
        if (sameValue(oldValue, newValue))
            continue;
        StoreTable *child = db.storage().table(storageName(r.child));
        FileManager &childFile = m_ctx.file(r.child);
        if (r.onUpdate == RefMode::Restrict) {
            bool exists = false;
            // A limit of 1 and a callback that returns false stop at the first matching child; any
            // match blocks the change.
            const StoreStatus st = child->findEqual(r.childKey, {oldValue}, 0, 1,
                                                    [&](const RowReader &, qint64, qint64) {
                                                        exists = true;
                                                        return false;
                                                    });
            if (!st.ok())
                return childFile.fail(28, st.text);
            // Assigned to refusal so that update() can put the restricted fields back.
            if (exists)
                return refusal = childFile.fail(34);
            continue;
        }
        // When the child's link field is not a rule-bearing parent field of the child's own
        // relations, all matching child rows change in one updateEqual on that column.
        if (!needsRowByRow(r.child, r.childField, true)) {
            const StoreStatus st =
                child->updateEqual(cc.column(r.childField), oldValue, newValue, keyNoCase(r));
            if (st.code == StoreCode::Duplicate)
                return duplicateChild(r.child, r.childField, st.text);
            if (!st.ok())
                return childFile.fail(28, st.text);
            continue;
        }
        QList<StoredRow> rows;
        // Matching rows are gathered first and written only after the find has ended.
        const StoreStatus st = child->findEqual(
            r.childKey, {oldValue}, 0, 0, [&](const RowReader &row, qint64 id, qint64 v) {
                StoredRow s{
                    id, v, QByteArray(childFile.decl().layoutBytes(), Qt::Uninitialized), {}};
                cc.decode(row, reinterpret_cast<unsigned char *>(s.record.data()), s.memos);
                rows.append(std::move(s));
                return true;
            });
        if (!st.ok())
            return childFile.fail(28, st.text);
        for (const StoredRow &row : rows) {
            QByteArray changed = row.record;
            auto *changedBytes = reinterpret_cast<unsigned char *>(changed.data());
            cc.assign(changedBytes, r.childField, newValue);
            // The recursion runs with the row's old and new bytes before the row is written, so
            // grandchildren linked through the changed field move or refuse first; a refusal at
            // any depth returns up through every level.
            if (Result inner = cascadeUpdate(
                    r.child, reinterpret_cast<const unsigned char *>(row.record.constData()),
                    changedBytes, refusal);
                !inner)
                return inner;
            // Each row is written with its own version; any store status other than Duplicate
            // becomes message 28.
            const StoreStatus us = child->update(
                row.rowId, row.version,
                [&](RowWriter &w) { cc.encode(changedBytes, row.memos, w); }, nullptr);
            if (us.code == StoreCode::Duplicate)
                return duplicateChild(r.child, r.childField, us.text);
            if (!us.ok())
                return childFile.fail(28, us.text);
        }
    }
    return Result::ok();
}

// A child whose new link value would duplicate one of its unique keys: message 15 naming the
// first unique key of the child that holds the link field.
Result RelationManager::duplicateChild(FileId child, int linkField, const QString &storeText)
{
    FileManager &childFile = m_ctx.file(child);
    const FileDecl &decl = childFile.decl();
    // The first unique key that includes the link field names the clash; with none, the store's
    // own text is shown as message 28.
    for (const KeyDecl &k : decl.keys)
        if (k.unique() && k.components.contains(linkField))
            return childFile.fail(15, {}, k.description);
    return childFile.fail(28, storeText);
}

Result RelationManager::remove(bool confirm)
{
    FileManager &f = file();
    // Declining message 11 returns before anything is checked or opened.
    if (confirm && !m_ctx.messages().show(numberedMessage(11)))
        return Result::notConfirmed();
    if (!f.isOpen() || f.position() == 0)
        return f.fail(13, QStringLiteral("No record is current"));
    const QList<FileId> files = withSumFiles(filesInvolved(false));
    StorageFolder &storage = m_ctx.database().storage();
    // Each attempt reopens the files and begins a fresh transaction; a failure repeats while
    // message 36 is answered yes and returns message 13's result otherwise.
    for (;;) {
        if (Result r = begin(files); !r)
            return r;
        // Children are handled first, judged by the original record, so a restricting child stops
        // the delete before the record itself is removed.
        if (Result r = cascadeDelete(
                m_id, reinterpret_cast<const unsigned char *>(f.originalRecord().constData()));
            !r) {
            storage.rollback();
            closeAll(files);
            return r;
        }
        const auto *record =
            reinterpret_cast<const unsigned char *>(f.originalRecord().constData());
        StoreTable *table = storage.table(storageName(m_id));
        StoreStatus st = table->remove(f.position());
        // The station's adding mark is dropped in the same transaction.
        if (st.ok() && abandonedrecords::tracked(m_id))
            st = table->clearAdding(f.position());
        // With nullptr as the new record, only the header the row belonged to is reworked.
        if (st.ok())
            st = storeSums(record, nullptr);
        if (st.ok())
            st = storage.commit();
        else
            storage.rollback();
        closeAll(files);
        if (st.ok()) {
            f.forgetCurrent();
            f.setReserved(false);
            return Result::ok();
        }
        const Result failed = f.fail(13, st.text);
        if (!m_ctx.messages().show(numberedMessage(36)))
            return failed;
    }
}

Result RelationManager::cascadeDelete(FileId parent, const unsigned char *record)
{
    const Registry &reg = Registry::instance();
    Database &db = m_ctx.database();
    for (const RelationDecl &r : reg.relations()) {
        if (r.parent != parent || r.onDelete == RefMode::None)
            continue;
        const RecordCodec &cc = db.codec(r.child);
        // Converted to the child field's type before matching, as in cascadeUpdate.
        const StoreValue value =
            cc.converted(r.childField, db.codec(parent).value(record, r.parentField));
        StoreTable *child = db.storage().table(storageName(r.child));
        FileManager &childFile = m_ctx.file(r.child);
        if (r.onDelete == RefMode::Restrict) {
            bool exists = false;
            const StoreStatus st =
                child->findEqual(r.childKey, {value}, 0, 1, [&](const RowReader &, qint64, qint64) {
                    exists = true;
                    return false;
                });
            if (!st.ok())
                return childFile.fail(13, st.text);
            if (exists)
                return childFile.fail(33);
            continue;
        }
        // For a delete, needsRowByRow looks only at delete rules, so a child with none of its own
        // goes in one removeEqual.
        if (!needsRowByRow(r.child, -1, false)) {
            const StoreStatus st =
                child->removeEqual(cc.column(r.childField), value, keyNoCase(r), nullptr);
            if (!st.ok())
                return childFile.fail(13, st.text);
            continue;
        }
        QList<StoredRow> rows;
        const StoreStatus st = child->findEqual(
            r.childKey, {value}, 0, 0, [&](const RowReader &row, qint64 id, qint64 v) {
                StoredRow s{
                    id, v, QByteArray(childFile.decl().layoutBytes(), Qt::Uninitialized), {}};
                cc.decode(row, reinterpret_cast<unsigned char *>(s.record.data()), s.memos);
                rows.append(std::move(s));
                return true;
            });
        if (!st.ok())
            return childFile.fail(13, st.text);
        for (const StoredRow &row : rows) {
            // Grandchildren go first, judged by the row's stored bytes, then the row itself.
            if (Result inner = cascadeDelete(
                    r.child, reinterpret_cast<const unsigned char *>(row.record.constData()));
                !inner)
                return inner;
            // A row that is no longer found counts as removed; only other store failures stop the
            // delete.
            if (StoreStatus ds = child->remove(row.rowId);
                !ds.ok() && ds.code != StoreCode::NotFound)
                return childFile.fail(13, ds.text);
        }
    }
    return Result::ok();
}

Result RelationManager::cancelInsert()
{
    FileManager &f = file();
    // Only a file with an auto-number key reserves a record for an insert; without one, or with
    // the reservation ended, nothing is removed.
    if (f.decl().autoNumberKey() < 0 || !f.isReserved())
        return Result::ok();
    // No confirmation is asked, and the reservation is cleared even when the delete fails.
    const Result r = remove(false);
    f.setReserved(false);
    return r;
}
