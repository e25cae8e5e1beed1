/*
 * FileManager keeps one file's record buffer in one context and moves records between that buffer
 * and either a keyed store table or a text file held as lines. Opens nest by count. Reads go
 * through fetch, reget or a cursor that fetches rows in batches and remembers the last row it
 * delivered. Writes go through writeTable so that a multi-file transaction under way sees them,
 * and an alias runs each write on its base file's instance through throughFile. On an
 * auto-numbered file, prime already writes the row, and insert then updates that reserved row.
 * Each successful read or write calls setCurrent, which snapshots the buffer as the original.
 */
#include "filemanager.h"

#include "abandonedrecords.h"
#include "context.h"
#include "database.h"
#include "derivedsums.h"
#include "filetransaction.h"
#include "registry.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <limits>

namespace {

// Caps the rows in one batch whatever the record width. MaxBatchBytes caps it further for wide
// layouts.
constexpr int MaxBatch = 1024;
// A batch of wide records (some layouts are kilobytes) stays within about a megabyte.
constexpr qsizetype MaxBatchBytes = 1 << 20;

} // namespace

FileManager::FileManager(Context &ctx, const FileDecl &decl)
    : m_ctx(ctx)
    , m_decl(decl)
{
    // The buffer and the original start out the same size and both hold a cleared record, so a
    // comparison with originalRecord() already works before the first read. m_memos holds one
    // string per declared memo.
    const int bytes = decl.layoutBytes();
    m_record.resize(bytes);
    m_original.resize(bytes);
    m_memos.resize(decl.memos.size());
    codec().clear(record());
    std::memcpy(m_original.data(), m_record.constData(), bytes);
}

FileManager::~FileManager()
{
    // Drops every open that is still outstanding, so the store is released even when opens and
    // closes were not paired.
    while (m_openCount > 0)
        close();
}

const RecordCodec &FileManager::codec() const
{
    // Looked up from the database on each call, by the file's id.
    return m_ctx.database().codec(m_decl.id);
}

FileManager &FileManager::base()
{
    // The instance of the file named by aliasOf, in this same context.
    return m_ctx.file(m_decl.aliasOf);
}

QString FileManager::storageFileName() const
{
    // The name of a text store comes from setStorageName at run time. Every other kind takes its
    // name from the registry's storage file.
    if (m_decl.kind == StoreKind::Text)
        return m_textStoreName;
    return Registry::instance().storageFile(m_decl.id).storageFileName();
}

Result FileManager::fail(int number, const QString &errorText, const QString &key) const
{
    // Always shows the message. Callers that ignore the returned Result, such as the fail(30) and
    // fail(2) calls in open, call it only for the message.
    const Message m = numberedMessage(number, {m_decl.label, key, errorText});
    m_ctx.messages().show(m);
    return Result::error(number, m.text);
}

Result FileManager::open(bool allowRepair)
{
    // A nested open only counts. allowRepair and the file's state are not looked at again.
    if (m_openCount > 0) {
        ++m_openCount;
        return Result::ok();
    }
    if (m_decl.kind == StoreKind::Text)
        return openTextStore();

    StorageFolder &storage = m_ctx.database().storage();
    const QString name = storageFileName();
    StoreTable *table = nullptr;
    StoreStatus st = storage.open(name, codec().layout(), m_decl.create, &table);
    // On damaged keys, message 30 is shown first. Without repair, the error is returned through
    // Result::error, so no second message appears. With repair, the keys are rebuilt and the store
    // is opened once more, and that second status goes through the switch below.
    if (st.code == StoreCode::KeysDamaged) {
        fail(30);
        if (!allowRepair)
            return Result::error(30);
        if (StoreStatus rebuilt = storage.rebuildKeys(name, codec().layout()); !rebuilt.ok())
            return fail(29, rebuilt.text);
        st = storage.open(name, codec().layout(), m_decl.create, &table);
    }
    m_readOnly = false;
    switch (st.code) {
    case StoreCode::Ok:
        break;
    // A read-only store still opens, after message 2. insert then refuses with "Access Denied".
    case StoreCode::ReadOnly:
        fail(2);
        m_readOnly = true;
        break;
    case StoreCode::Missing:
        return fail(m_decl.create ? 12 : 26, st.text);
    default:
        return fail(26, st.text);
    }
    // Only a first open gets here. It starts with no reservation and an unpositioned cursor.
    m_table = table;
    m_openCount = 1;
    m_reserved = false;
    m_cursor = Cursor{};
    return Result::ok();
}

Result FileManager::openTextStore()
{
    // An empty name fails with message 26 before any file is touched.
    if (m_textStoreName.isEmpty())
        return fail(26, QStringLiteral("No file name was given"));
    QFile f(QDir(m_ctx.database().folder()).absoluteFilePath(m_textStoreName));
    // A missing file is created empty, but only when the declaration asks for it. The whole file
    // is then read into m_textLines.
    if (!f.exists() && m_decl.create) {
        if (!f.open(QIODevice::WriteOnly))
            return fail(12, f.errorString());
        f.close();
    }
    if (!f.open(QIODevice::ReadOnly))
        return fail(26, f.errorString());
    m_textLines.clear();
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        // Strips every trailing CR and LF, so "abc\r\n" is stored as "abc".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        m_textLines.append(line);
    }
    m_openCount = 1;
    m_cursor = Cursor{};
    return Result::ok();
}

void FileManager::close()
{
    // A close with nothing open is ignored. Only the last close releases the keyed store and drops
    // the text lines.
    if (m_openCount == 0)
        return;
    if (--m_openCount > 0)
        return;
    if (m_decl.kind == StoreKind::Keyed)
        m_ctx.database().storage().close(storageFileName());
    m_table = nullptr;
    m_textLines.clear();
    m_cursor = Cursor{};
}

void FileManager::setCurrent(qint64 rowId, qint64 version)
{
    m_rowId = rowId;
    m_version = version;
    // Makes the current buffer and memos the original that later changes are measured against.
    std::memcpy(m_original.data(), m_record.constData(), m_record.size());
    m_originalMemos = m_memos;
}

void FileManager::forgetCurrent()
{
    // Leaves the buffer and the original alone. Only the link to a stored row is dropped.
    m_rowId = 0;
    m_version = 0;
}

void FileManager::copyStateFrom(const FileManager &other)
{
    // Copies the buffer, the original, the memos, the position, the version and the reservation.
    // The open count, table and cursor stay with each instance.
    std::memcpy(m_record.data(), other.m_record.constData(), m_record.size());
    std::memcpy(m_original.data(), other.m_original.constData(), m_original.size());
    m_memos = other.m_memos;
    m_originalMemos = other.m_originalMemos;
    m_rowId = other.m_rowId;
    m_version = other.m_version;
    m_reserved = other.m_reserved;
}

Result FileManager::fetch(int key)
{
    // Needs an open keyed store.
    if (!m_table)
        return fail(1, QStringLiteral("File Not Open"));
    // The key's values come from the buffer. The row is decoded into a temporary, so a not-found
    // or failed read leaves the buffer unchanged. The callback returns false to stop at the first
    // match.
    const QList<StoreValue> values = codec().keyValues(record(), m_decl.keys[key]);
    bool found = false;
    QByteArray row(m_record.size(), Qt::Uninitialized);
    QStringList memos;
    qint64 rowId = 0, version = 0;
    const StoreStatus st =
        m_table->findEqual(key, values, 0, 1, [&](const RowReader &r, qint64 id, qint64 v) {
            codec().decode(r, reinterpret_cast<unsigned char *>(row.data()), memos);
            rowId = id;
            version = v;
            found = true;
            return false;
        });
    if (!st.ok())
        return fail(1, st.text);
    if (!found)
        return Result::notFound();
    std::memcpy(m_record.data(), row.constData(), row.size());
    m_memos = memos;
    setCurrent(rowId, version);
    return Result::ok();
}

Result FileManager::reget()
{
    // Needs a current row. The decode goes straight into the buffer and takes the stored version,
    // so a later update is made against that version.
    if (!m_table || m_rowId == 0)
        return Result::notFound();
    bool found = false;
    qint64 version = 0;
    const StoreStatus st = m_table->read(m_rowId, [&](const RowReader &r, qint64, qint64 v) {
        codec().decode(r, record(), m_memos);
        version = v;
        found = true;
        return false;
    });
    if (!st.ok())
        return fail(1, st.text);
    if (!found)
        return Result::notFound();
    setCurrent(m_rowId, version);
    return Result::ok();
}

void FileManager::setPosition(int key, int parts)
{
    // parts below zero takes every component. Example: with a three-component key and parts 1,
    // only the first component's value is kept, and next() starts at the first record whose first
    // component is at or above it.
    m_cursor = Cursor{};
    m_cursor.batchSize = m_readAhead;
    m_cursor.key = key;
    m_cursor.positioned = true;
    const KeyDecl &k = m_decl.keys[key];
    m_cursor.from = codec().keyValues(record(), k, parts < 0 ? int(k.components.size()) : parts);
    m_cursor.inclusive = true;
}

void FileManager::setStart(int key)
{
    // An empty from means the start (or, going backward, the end) of the order. Key -1 scans in
    // storage order.
    m_cursor = Cursor{};
    m_cursor.batchSize = m_readAhead;
    m_cursor.key = key;
    m_cursor.positioned = true;
}

Result FileManager::readBatch(bool forward)
{
    Cursor &c = m_cursor;
    const int bytes = int(m_record.size());
    // Rows lie back to back in c.rows, bytes apart. The callback returns false once batchSize rows
    // are decoded, which ends the scan.
    c.rows.resize(qsizetype(c.batchSize) * bytes);
    c.memos.resize(c.batchSize);
    c.rowIds.resize(c.batchSize);
    c.versions.resize(c.batchSize);
    c.count = 0;
    c.next = 0;
    c.forward = forward;
    const RecordCodec &cd = codec();
    const StoreStatus st = m_table->scan(
        c.key, c.from, c.useRowId, c.fromRowId, forward, c.inclusive, c.batchSize,
        [&](const RowReader &r, qint64 id, qint64 v) {
            cd.decode(r,
                      reinterpret_cast<unsigned char *>(c.rows.data()) + qsizetype(c.count) * bytes,
                      c.memos[c.count]);
            c.rowIds[c.count] = id;
            c.versions[c.count] = v;
            return ++c.count < c.batchSize;
        });
    if (!st.ok())
        return fail(1, st.text);
    // A batch shorter than asked means the scan reached the end of the order in this direction.
    c.exhausted = c.count < c.batchSize;
    // The next scan then starts strictly after the last row read, both by key values and by row
    // id.
    if (c.count > 0)
        positionAfter(c.count - 1);
    const int widest = int(std::max<qsizetype>(16, MaxBatchBytes / std::max<qsizetype>(1, bytes)));
    // The batch size grows fourfold per read, limited by MaxBatch and by width. Example: 100-byte
    // rows go 16, 64, 256, 1024. 4096-byte rows go 16, 64, 256, 256. 100000-byte rows stay at 16.
    c.batchSize = std::min({c.batchSize * 4, MaxBatch, std::max(widest, c.batchSize)});
    return Result::ok();
}

void FileManager::positionAfter(int batchRow)
{
    Cursor &c = m_cursor;
    const unsigned char *row = reinterpret_cast<const unsigned char *>(c.rows.constData()) +
                               qsizetype(batchRow) * m_record.size();
    // For storage order (key -1), from stays empty and the row id alone marks the place.
    if (c.key >= 0)
        c.from = codec().keyValues(row, m_decl.keys[c.key]);
    c.useRowId = true;
    c.fromRowId = c.rowIds[batchRow];
    c.inclusive = false;
}

Result FileManager::deliver(bool forward)
{
    Cursor &c = m_cursor;
    // A read with no position set starts in storage order.
    if (!c.positioned)
        setStart(-1);
    if (m_decl.kind == StoreKind::Text) {
        const int i = forward ? c.next : int(m_textLines.size()) - 1 - c.next;
        if (i < 0 || i >= m_textLines.size())
            return Result::endOfFile();
        ++c.next;
        // The line is written as text across the whole cleared record.
        codec().clear(record());
        fieldcodec::assignText(reinterpret_cast<char *>(record()), int(m_record.size()),
                               m_textLines[i]);
        return Result::ok();
    }
    if (!m_table)
        return fail(1, QStringLiteral("File Not Open"));
    const int bytes = int(m_record.size());
    // Example: a forward batch held A, B, C, D and C was delivered last (next is 3). The scan
    // restarts after C going backward, so the next row delivered is B. The batch size returns to
    // the read-ahead.
    if (c.count > 0 && c.forward != forward) {
        // Turning round: continue from the record delivered last, in the other direction.
        if (c.next > 0)
            positionAfter(c.next - 1);
        c.count = 0;
        c.next = 0;
        c.exhausted = false;
        c.batchSize = m_readAhead;
    }
    // When the last batch was short, there is nothing more, and no new scan is made.
    if (c.next >= c.count) {
        if (c.count > 0 && c.exhausted)
            return Result::endOfFile();
        if (Result r = readBatch(forward); !r)
            return r;
        if (c.count == 0)
            return Result::endOfFile();
    }
    const int i = c.next++;
    // Row i becomes the buffer and the current row, with its stored version.
    std::memcpy(m_record.data(), c.rows.constData() + qsizetype(i) * bytes, bytes);
    m_memos = c.memos[i];
    setCurrent(c.rowIds[i], c.versions[i]);
    return Result::ok();
}

Result FileManager::next()
{
    return deliver(true);
}

Result FileManager::previous()
{
    return deliver(false);
}

Result FileManager::throughFile(const std::function<Result(FileManager &)> &op)
{
    // State goes to the base instance and comes back afterwards, so a reservation or position the
    // base sets ends up on the alias.
    FileManager &b = base();
    b.copyStateFrom(*this);
    // The alias has its own open count: when the file itself is not open in this context,
    // it works on the store that the alias has open.
    const bool lent = b.m_table == nullptr;
    // When the base is not open itself, it borrows the alias's table only for the length of op.
    if (lent) {
        b.m_table = m_table;
        b.m_readOnly = m_readOnly;
    }
    const Result r = op(b);
    if (lent) {
        b.m_table = nullptr;
        b.m_readOnly = false;
    }
    copyStateFrom(b);
    return r;
}

StoreTable *FileManager::writeTable() const
{
    StorageFolder &storage = m_ctx.database().storage();
    // Inside a transaction, storage's table for this file is used when there is one. Otherwise the
    // file's own table is.
    if (storage.inTransaction()) {
        if (StoreTable *t = storage.table(storageFileName()))
            return t;
    }
    return m_table;
}

Result FileManager::prime(bool keep)
{
    if (m_decl.isAlias)
        return throughFile([keep](FileManager &f) { return f.prime(keep); });
    // With keep set, the buffer's values stay, but insert defaults still overwrite the fields they
    // set. Only the reservation flag is cleared here.
    if (!keep) {
        codec().clear(record());
        for (QString &m : m_memos)
            m.clear();
    }
    forgetCurrent();
    m_reserved = false;
    if (m_decl.insertDefaults)
        m_decl.insertDefaults(m_ctx, record());
    // An auto-numbered file is numbered and written now, as the reserved record.
    if (m_decl.autoNumberKey() >= 0)
        return autoNumber();
    return Result::ok();
}

Result FileManager::autoNumber(bool beingAdded)
{
    // key.autoNumber is a one-based position in the key's components. The components before it
    // form the group that numbers count within. Example: for key {INVNO, ROW} with position 2, ROW
    // is numbered within the buffer's INVNO. With position 1, the group is empty and numbers run
    // over the whole file.
    if (!m_table)
        return fail(4, QStringLiteral("File Not Open"));
    const KeyDecl &key = m_decl.keys[m_decl.autoNumberKey()];
    const int field = key.components[key.autoNumber - 1];
    const RecordCodec &cd = codec();
    QList<int> groupColumns;
    for (int i = 0; i < key.autoNumber - 1; ++i)
        groupColumns.append(cd.column(key.components[i]));
    const QList<StoreValue> groupValues = cd.keyValues(record(), key, key.autoNumber - 1);
    StorageFolder &storage = m_ctx.database().storage();
    const QString name = storageFileName();
    StoreTable *const table = writeTable();
    // Each round makes up to 3 attempts. The rounds go on for as long as the shown message 35
    // returns true.
    for (;;) {
        StoreStatus st;
        for (int attempt = 0; attempt < 3; ++attempt) {
            qint64 rowId = 0;
            // Taking the next number and writing the record that holds it in one write
            // transaction keeps every other station out in between.
            const auto reserve = [&]() -> StoreStatus {
                qint64 next = 0;
                if (StoreStatus s =
                        table->takeNumber(cd.column(field), groupColumns, groupValues, &next);
                    !s.ok())
                    return s;
                // A number that the field cannot hold fails the attempt.
                if (!cd.assign(record(), field, StoreValue::ofInteger(next)))
                    return {StoreCode::Failed,
                            QStringLiteral("number %1 does not fit the field").arg(next)};
                return table->insert([&](RowWriter &w) { cd.encode(record(), m_memos, w); },
                                     &rowId);
            };
            const auto reserveMarked = [&]() -> StoreStatus {
                const StoreStatus s = reserve();
                // Only a reservation made for a form is marked as this station's. A failed reserve
                // is returned unmarked.
                return s.ok() && beingAdded ? markAdding(table, rowId) : s;
            };
            // Inside a transaction over several files the number is that transaction's too.
            st = table != m_table ? reserveMarked() : storage.writeTransaction(name, reserveMarked);
            if (st.ok()) {
                // A row just written has version 1.
                setCurrent(rowId, 1);
                m_reserved = true;
                return Result::ok();
            }
        }
        const Message m = numberedMessage(35, {m_decl.label, key.name, st.text});
        if (!m_ctx.messages().show(m)) {
            // When message 35 is declined, the numbered field is blanked (zero, or empty text for
            // a text field) and the buffer stands for no row.
            cd.assign(record(), field, StoreValue::ofInteger(0));
            if (m_decl.fields[field].kind == FieldKind::Text)
                cd.assign(record(), field, StoreValue::ofText({}));
            m_reserved = false;
            forgetCurrent();
            return Result::error(35, m.text);
        }
    }
}

int FileManager::duplicateKey(qint64 excludeRowId) const
{
    // Unique keys are checked in declaration order, and the first one matched is returned.
    // excludeRowId keeps the reserved row from matching itself.
    for (int k = 0; k < m_decl.keys.size(); ++k) {
        if (!m_decl.keys[k].unique())
            continue;
        bool found = false;
        writeTable()->findEqual(k, codec().keyValues(record(), m_decl.keys[k]), excludeRowId, 1,
                                [&](const RowReader &, qint64, qint64) {
                                    found = true;
                                    return false;
                                });
        if (found)
            return k;
    }
    return -1;
}

Result FileManager::insert()
{
    if (m_decl.isAlias)
        return throughFile([](FileManager &f) { return f.insert(); });
    // A text store appends the first field's text as a line, both to the file and to the lines
    // held in memory. No current row is set.
    if (m_decl.kind == StoreKind::Text) {
        QFile f(QDir(m_ctx.database().folder()).absoluteFilePath(m_textStoreName));
        if (!isOpen() || !f.open(QIODevice::Append))
            return fail(4, f.errorString());
        const QByteArray line = codec().value(record(), 0).text;
        f.write(line + '\n');
        m_textLines.append(line);
        return Result::ok();
    }
    if (!m_table)
        return fail(4, QStringLiteral("File Not Open"));
    if (m_readOnly)
        return fail(4, QStringLiteral("Access Denied"));
    StorageFolder &storage = m_ctx.database().storage();
    // The nested insert below runs inside the transaction, so it takes the plain path and stores
    // the sums with the row.
    if (!storage.inTransaction() && derivedsums::forRow(m_decl.id)) {
        // The row and its header's sums are stored together.
        FileTransaction tx(m_ctx, derivedsums::filesFor(m_decl.id));
        if (Result r = tx.begin(); !r)
            return r;
        const qint64 rowId = m_rowId;
        const qint64 version = m_version;
        const bool reserved = m_reserved;
        const QByteArray original = m_original;
        if (Result r = insert(); !r) {
            // The buffer goes on standing for the record it stood for (a reserved one).
            tx.rollback();
            m_rowId = rowId;
            m_version = version;
            m_reserved = reserved;
            m_original = original;
            return r;
        }
        return tx.commit();
    }
    StoreTable *const table = writeTable();
    const RecordCodec &cd = codec();
    const int ak = m_decl.autoNumberKey();
    const auto encode = [&](RowWriter &w) { cd.encode(record(), m_memos, w); };
    StoreStatus st;
    qint64 rowId = m_rowId;
    qint64 version = 1;
    // The reserved row is overwritten under its current version, and then its station mark is
    // taken off.
    if (ak >= 0 && m_reserved) {
        st = table->update(m_rowId, m_version, encode, &version);
        if (st.ok())
            st = clearAdding(table, m_rowId);
    } else if (ak >= 0) {
        const KeyDecl &key = m_decl.keys[ak];
        const StoreValue number = cd.value(record(), key.components[key.autoNumber - 1]);
        // A blank number is zero, or empty for a text field.
        const bool blank =
            number.type == ColumnType::Text ? number.text.isEmpty() : number.integer == 0;
        if (blank) {
            // Numbered as it is stored, the record is whole at once: no station is adding it.
            const Result r = autoNumber(false);
            // autoNumber leaves m_reserved set, but a record stored whole is not a reservation.
            m_reserved = false;
            return r;
        }
        // A number the caller supplied is stored as it is. The unique key refuses it if it is
        // taken.
        rowId = 0;
        st = table->insert(encode, &rowId);
    } else {
        rowId = 0;
        st = table->insert(encode, &rowId);
    }
    // Inside a transaction that holds its header the row's sums are stored with it. (A server's
    // store writes a transaction through the file's own table, so the table does not tell.)
    if (st.ok() && storage.inTransaction())
        st = derivedsums::storeFor(m_ctx, m_decl.id, record());
    if (st.ok()) {
        // Success makes the stored row current and ends any reservation.
        setCurrent(rowId, version);
        m_reserved = false;
        return Result::ok();
    }
    if (st.code == StoreCode::Duplicate) {
        // The reserved row is excluded, since updating it would otherwise clash with itself. When
        // no unique key matches, message 4 is shown instead.
        const int k = duplicateKey(m_reserved ? m_rowId : 0);
        if (k >= 0)
            return fail(15, {}, m_decl.keys[k].description);
    }
    return fail(4, st.text);
}

Result FileManager::cancelInsert()
{
    if (m_decl.isAlias)
        return throughFile([](FileManager &f) { return f.cancelInsert(); });
    if (m_decl.autoNumberKey() < 0 || !m_reserved)
        return Result::ok();
    // The flag is cleared first, so the reservation ends even if the removal fails.
    m_reserved = false;
    if (!m_table)
        return fail(13, QStringLiteral("File Not Open"));
    StoreStatus st = writeTable()->remove(m_rowId);
    if (st.ok())
        st = clearAdding(writeTable(), m_rowId);
    forgetCurrent();
    // NotFound is accepted, since the reserved row is already gone.
    if (!st.ok() && st.code != StoreCode::NotFound)
        return fail(13, st.text);
    return Result::ok();
}

// The marks by which a record being added is known as its station's (abandonedrecords).

StoreStatus FileManager::markAdding(StoreTable *table, qint64 rowId) const
{
    // An empty StoreStatus stands for success, so untracked files go straight on.
    return abandonedrecords::tracked(m_decl.id) ? table->markAdding(rowId) : StoreStatus{};
}

StoreStatus FileManager::clearAdding(StoreTable *table, qint64 rowId) const
{
    return abandonedrecords::tracked(m_decl.id) ? table->clearAdding(rowId) : StoreStatus{};
}

Result FileManager::endReservation()
{
    if (m_decl.isAlias)
        return throughFile([](FileManager &f) { return f.endReservation(); });
    if (!m_reserved)
        return Result::ok();
    // The row stays stored as an ordinary record, and only the station mark is removed.
    m_reserved = false;
    if (!m_table || m_rowId == 0)
        return Result::ok();
    if (const StoreStatus st = clearAdding(writeTable(), m_rowId); !st.ok())
        return fail(28, st.text);
    return Result::ok();
}
