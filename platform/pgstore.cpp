// The keyed store on a PostgreSQL server. Each storage file is one table of the folder's schema:
// a row id that never goes back (an identity column), a version number for lost-update detection,
// one typed column per field (text compared byte by byte, as the files of a folder compare it)
// and one index per key. A key that ignores letter case indexes lower() of its text columns,
// which under the "C" collation folds ASCII letters only, so both stores order names alike.
//
// The connection is opened through Qt SQL's PostgreSQL driver and used through libpq on the
// handle it opened: prepared statements kept per table, every value bound in binary form.
// A small catalog table of the schema records the layout version of each file.

#include "pgstore.h"

#include "stationname.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <QtEndian>

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <vector>

namespace {

// The server's own words for a refusal: a user reads the store's plain-words status instead, so
// they are shown only when asked for (QT_LOGGING_RULES="ostrevan.server.warning=true").
Q_LOGGING_CATEGORY(serverLog, "ostrevan.server", QtCriticalMsg)

constexpr Oid Int4Oid = 23;
// The server's fixed identifiers of its built-in types. They declare the types of binary
// parameters and tell, through PQftype, how to read each column of a binary result.
constexpr Oid Int8Oid = 20;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;
constexpr Oid Int2Oid = 21;
constexpr Oid TextOid = 25;
constexpr Oid ByteaOid = 17;
constexpr Oid BoolOid = 16;

// Set in setUp() as the session's lock_timeout, in milliseconds. A statement that waits longer for
// any lock fails, and statusOf reports that failure as Busy.
constexpr int LockWaitMs = 10000;
// One row per file, holding its name and the layout version its table was last made or converted
// to. catalogVersion reads it, setCatalogVersion writes it and tablesWithRows lists it.
constexpr const char *CatalogTable = "_ostrevan_layouts";

// Makes an identifier of any bytes: each double quote is doubled and the whole is wrapped, so my"x
// becomes "my""x". Unlike an unquoted name, a quoted one keeps its exact case.
QByteArray quoted(const QByteArray &name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// The parameter type sent for a column of type t. It is the same type sqlType declares, so a
// binary value binds without a cast; the last return covers a value outside the enumeration.
Oid oidOf(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
        return Int8Oid;
    case ColumnType::Real:
        return Float8Oid;
    case ColumnType::Text:
        return TextOid;
    case ColumnType::Blob:
        return ByteaOid;
    }
    return TextOid;
}

// Reads a stored column's server type back as a ColumnType, for matchesLayout and copyTable.
// Narrower integers and booleans count as Integer, float4 and numeric as Real, bytea as Blob, and
// any other type as Text.
ColumnType typeOfOid(Oid oid)
{
    switch (oid) {
    case Int8Oid:
    case Int4Oid:
    case Int2Oid:
    case BoolOid:
        return ColumnType::Integer;
    case Float8Oid:
    case Float4Oid:
    case NumericOid:
        return ColumnType::Real;
    case ByteaOid:
        return ColumnType::Blob;
    default:
        return ColumnType::Text;
    }
}

// Every column is NOT NULL with a default, so a row written without a field holds 0, empty text or
// empty bytes. Text uses the "C" collation, so it compares and orders byte by byte.
const char *sqlType(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
        return "bigint NOT NULL DEFAULT 0";
    case ColumnType::Real:
        return "double precision NOT NULL DEFAULT 0";
    case ColumnType::Text:
        return "text COLLATE \"C\" NOT NULL DEFAULT ''";
    case ColumnType::Blob:
        return "bytea NOT NULL DEFAULT '\\x'";
    }
    return "";
}

// The SQL literal of a field's empty value, matching the defaults of sqlType. copyTable puts it in
// place of a NULL that an earlier layout allowed.
const char *emptyValue(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
    case ColumnType::Real:
        return "0";
    case ColumnType::Text:
        return "''";
    case ColumnType::Blob:
        return "'\\x'::bytea";
    }
    return "0";
}

// Text counts as a number only when it is all digits (no sign, no spaces), as the numbering of
// the folder's files reads it; larger numbers than a bigint holds count as the largest.
QByteArray textAsNumber(const QByteArray &column)
{
    // '0042' gives 42, while ' 42', '-3' and '4.5' give 0. '99999999999999999999' gives
    // 9223372036854775807, because LEAST caps the numeric before the cast to bigint, so the cast
    // cannot overflow.
    return "CASE WHEN " + column + " ~ '^[0-9]+$' THEN LEAST(" + column +
           "::numeric, 9223372036854775807)::bigint ELSE 0 END";
}

// \p column (stored as \p from) as a value of type \p to.
QByteArray converted(const QByteArray &column, ColumnType from, ColumnType to)
{
    // Builds an SQL expression, not a value. copyTable places it in an INSERT ... SELECT, so the
    // server converts every row itself.
    if (from == to)
        return column;
    switch (to) {
    case ColumnType::Integer:
        // A real loses its fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
        if (from == ColumnType::Real)
            return "trunc(" + column + ")::bigint";
        if (from == ColumnType::Text)
            return textAsNumber(column);
        // Only a blob reaches here, and its bytes become 0.
        return "0";
    case ColumnType::Real:
        if (from == ColumnType::Integer)
            return column + "::double precision";
        // Text is cast only when it looks like a decimal or exponent number, with an optional sign
        // and surrounding spaces. ' -1.5e3 ' gives -1500 and 'abc' gives 0, so one bad value
        // cannot fail the whole copy.
        if (from == ColumnType::Text)
            return "CASE WHEN " + column +
                   " ~ '^\\s*[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$' THEN " +
                   column + "::double precision ELSE 0 END";
        return "0";
    case ColumnType::Text:
        if (from == ColumnType::Blob)
            return "encode(" + column + ", 'escape')";
        // Numbers become text in the server's own text form, so 3 gives '3'.
        return column + "::text";
    case ColumnType::Blob:
        // Any type becomes the UTF-8 bytes of its text form. setUp() insists on a UTF8 database,
        // so a text column's bytes come over unchanged.
        return "convert_to(" + column + "::text, 'UTF8')";
    }
    return column;
}

// Takes the first 8 bytes of the SHA-1 of what, read big-endian, with the sign bit cleared so the
// key is never negative. Every station computes the same key from the same text, so stations can
// lock the same file without a shared table.
qint64 hashKey(const QByteArray &what)
{
    const QByteArray h = QCryptographicHash::hash(what, QCryptographicHash::Sha1);
    return qFromBigEndian<qint64>(h.constData()) & Q_INT64_C(0x7fffffffffffffff);
}

// The words for a failed statement; the server's own text goes to the log only.
StoreStatus statusOf(const PGresult *res, PGconn *conn)
{
    // A missing result counts as a fatal error, so a call that could not even send still yields a
    // failure.
    const ExecStatusType rs = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (rs == PGRES_COMMAND_OK || rs == PGRES_TUPLES_OK)
        return {};
    // A dead connection takes precedence over any SQL state: the user is told the connection was
    // lost, whatever the result said.
    if (PQstatus(conn) == CONNECTION_BAD)
        return {StoreCode::Failed, QStringLiteral("The connection to the database server was lost.")};
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    const QByteArray detail = res ? QByteArray(PQresultErrorMessage(res)).trimmed()
                                  : QByteArray(PQerrorMessage(conn)).trimmed();
    // Each known SQL state maps to the store's own code and words. Callers branch on the code
    // (Duplicate, Busy, Conflict, Missing, ReadOnly), so this mapping decides how a refusal is
    // treated further up.
    if (state == "23505")
        return {StoreCode::Duplicate, QStringLiteral("A unique key would hold the same value twice.")};
    if (state == "55P03" || state == "40P01")
        return {StoreCode::Busy, QStringLiteral("Another station held the file for longer than the wait.")};
    if (state == "40001")
        return {StoreCode::Conflict, QStringLiteral("record changed")};
    if (state == "42P01")
        return {StoreCode::Missing, QStringLiteral("File Not Found")};
    if (state == "42501" || state == "25006")
        return {StoreCode::ReadOnly, QStringLiteral("Access Denied")};
    if (state == "22021" || state == "22P05")
        return {StoreCode::Failed, QStringLiteral("The text holds characters the database server cannot keep.")};
    if (state == "53100")
        return {StoreCode::Failed, QStringLiteral("The database server has no room left.")};
    if (state == "53300")
        return {StoreCode::Failed, QStringLiteral("The database server takes no more connections.")};
    // Whole classes count as a lost connection: every state starting with 08 and every one
    // starting with 57P. 57014 starts with 57 but not 57P, so it still reaches its own message
    // below.
    if (state.startsWith("57P") || state.startsWith("08"))
        return {StoreCode::Failed, QStringLiteral("The connection to the database server was lost.")};
    if (state == "57014")
        return {StoreCode::Failed, QStringLiteral("The request was cancelled.")};
    if (state == "25P02")
        return {StoreCode::Failed, QStringLiteral("the transaction was rolled back")};
    // Only an unmapped refusal writes the server's text to the log category, which shows nothing
    // below critical unless it is enabled. The user sees just the state code, or "no code".
    qCWarning(serverLog, "database server: %s", detail.constData());
    return {StoreCode::Failed, QStringLiteral("The database server refused the request (%1).")
                                   .arg(QString::fromLatin1(state.isEmpty() ? "no code" : state))};
}

// Lets a unique_ptr own a PGresult, so every return path clears it with PQclear.
struct ResultFree
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Values of one statement's parameters in binary form. Text and blobs given as views point at
// the caller's bytes, which stay valid until the statement has run.
class Params
{
public:
    explicit Params(int count = 0) { resize(count); }
    // The pointers of a copy would point into the original's storage.
    Params(const Params &) = delete;
    Params &operator=(const Params &) = delete;
    // Moving a deque leaves its elements where they are, so the stored pointers still hold in the
    // moved-to object. This is what lets Connection::Step keep a Params inside a vector.
    Params(Params &&) = default;

    // Each slot starts as a null pointer of length 0 in binary format (1). A slot that is never
    // set goes out as SQL NULL.
    void resize(int count)
    {
        m_values.assign(size_t(count), nullptr);
        m_lengths.assign(size_t(count), 0);
        m_formats.assign(size_t(count), 1);
    }
    int count() const { return int(m_values.size()); }

    void setInteger(int i, qint64 v)
    {
        // A deque never relocates its elements when it grows, so the 8 bytes behind an earlier
        // parameter stay where m_values points.
        auto &slot = m_numbers.emplace_back();
        qToBigEndian(v, slot.data());
        set(i, slot.data(), 8);
    }
    void setReal(int i, double v)
    {
        // A double goes out as its IEEE bits in network order, the binary form float8 expects.
        // memcpy moves the bits without breaking aliasing rules.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        auto &slot = m_numbers.emplace_back();
        qToBigEndian(bits, slot.data());
        set(i, slot.data(), 8);
    }
    // An empty view may carry no data pointer. "" is sent in its place, so empty text or bytes
    // arrive as a zero-length value rather than as NULL.
    void setBytes(int i, QByteArrayView v) { set(i, v.data() ? v.data() : "", int(v.size())); }
    void setNull(int i) { set(i, nullptr, 0); }
    // Keeps v alive inside the Params, for a value that exists only during the call, such as a
    // number spelled as text.
    void setOwned(int i, QByteArray v)
    {
        m_owned.push_back(std::move(v));
        setBytes(i, m_owned.back());
    }
    /// Binds \p v as a value of a column of type \p t.
    void setValue(int i, const StoreValue &v, ColumnType t)
    {
        // The column's type decides the binary form, whatever the value's type. For an integer
        // column, the real 3.7 binds as 3, the text " 12 " as 12, and text that is no number as 0.
        // For a text or blob column, a number is spelled out, so 0.1 becomes 0.10000000000000001
        // (17 significant digits).
        switch (t) {
        case ColumnType::Integer:
            setInteger(i, v.type == ColumnType::Integer ? v.integer
                          : v.type == ColumnType::Real  ? qint64(v.real)
                                                        : v.text.trimmed().toLongLong());
            break;
        case ColumnType::Real:
            setReal(i, v.type == ColumnType::Real      ? v.real
                       : v.type == ColumnType::Integer ? double(v.integer)
                                                       : v.text.trimmed().toDouble());
            break;
        case ColumnType::Text:
        case ColumnType::Blob:
            if (v.type == ColumnType::Integer)
                setOwned(i, QByteArray::number(v.integer));
            else if (v.type == ColumnType::Real)
                setOwned(i, QByteArray::number(v.real, 'g', 17));
            else
                setBytes(i, v.text);
            break;
        }
    }

    // The three arrays go to libpq as they are, one entry per parameter, each with format 1
    // (binary).
    const char *const *values() const { return m_values.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    void set(int i, const char *p, int n)
    {
        m_values[size_t(i)] = p;
        m_lengths[size_t(i)] = n;
    }

    std::vector<const char *> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::deque<std::array<char, 8>> m_numbers;
    std::deque<QByteArray> m_owned;
};

// Reads a big-endian float8 from a binary result: the bits are brought into host order, then
// copied into a double.
double float8Of(const char *p)
{
    const quint64 bits = qFromBigEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// A value of a binary result as a number or bytes, whatever its type.
qint64 integerAt(const PGresult *r, int row, int col)
{
    // A NULL reads as 0, the same as the empty value of a NOT NULL number column.
    if (PQgetisnull(r, row, col))
        return 0;
    const char *p = PQgetvalue(r, row, col);
    // The column's type decides how the bytes are read. int2 and int4 are sign-extended, a boolean
    // gives 1 or 0, and a float8 is truncated, so 2.9 gives 2. Any other type is parsed as text,
    // so text '42' gives 42.
    switch (PQftype(r, col)) {
    case Int8Oid:
        return qFromBigEndian<qint64>(p);
    case Int4Oid:
        return qFromBigEndian<qint32>(p);
    case Int2Oid:
        return qFromBigEndian<qint16>(p);
    case BoolOid:
        return *p ? 1 : 0;
    case Float8Oid:
        return qint64(float8Of(p));
    default:
        return QByteArray(p, PQgetlength(r, row, col)).trimmed().toLongLong();
    }
}

// Same dispatch for a real: integer types go through integerAt, float4 is widened, and other types
// parse their bytes as text, so '3.5' gives 3.5.
double realAt(const PGresult *r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return 0;
    const char *p = PQgetvalue(r, row, col);
    switch (PQftype(r, col)) {
    case Float8Oid:
        return float8Of(p);
    case Float4Oid: {
        const quint32 bits = qFromBigEndian<quint32>(p);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case Int8Oid:
    case Int4Oid:
    case Int2Oid:
    case BoolOid:
        return double(integerAt(r, row, col));
    default:
        return QByteArray(p, PQgetlength(r, row, col)).trimmed().toDouble();
    }
}

// A view into the result's own memory, valid only while the PGresult lives. Callers copy it with
// toByteArray before the Result is cleared.
QByteArrayView bytesAt(const PGresult *r, int row, int col)
{
    return QByteArrayView(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

// One row of a result whose first two columns are the row id and the version.
class ResultReader final : public RowReader
{
public:
    // Every statement read through this class selects rid and _ver first, as PgTable's column list
    // does, so field c of the layout is result column c + 2.
    explicit ResultReader(const PGresult *r) : m_r(r) {}
    // runRows moves one reader from row to row instead of making one per row.
    void setRow(int row) { m_row = row; }
    qint64 integer(int c) const override { return integerAt(m_r, m_row, c + 2); }
    double real(int c) const override { return realAt(m_r, m_row, c + 2); }
    QByteArrayView text(int c) const override { return bytesAt(m_r, m_row, c + 2); }
    QByteArrayView blob(int c) const override { return bytesAt(m_r, m_row, c + 2); }

private:
    const PGresult *m_r;
    int m_row = 0;
};

// Binds a row's values, column i to parameter i.
class ParamWriter final : public RowWriter
{
public:
    // Field c binds to parameter c, so a statement's fields must come before its other parameters.
    // update() therefore puts rid and the version after them.
    explicit ParamWriter(Params &p) : m_p(p) {}
    void integer(int c, qint64 v) override { m_p.setInteger(c, v); }
    void real(int c, double v) override { m_p.setReal(c, v); }
    // Copied: a memo's text is converted for the write and gone before the statement runs.
    void text(int c, QByteArrayView v) override { m_p.setOwned(c, v.toByteArray()); }
    // A blob view is bound without a copy and must stay valid until the statement runs.
    void blob(int c, QByteArrayView v) override { m_p.setBytes(c, v); }

private:
    Params &m_p;
};

/// A statement prepared on the connection under a name of its own.
struct Prepared
{
    // Given on first preparation as "s" plus a connection-wide serial, so statements of different
    // tables never share a name.
    QByteArray name;
    QByteArray sql;
    std::vector<Oid> types;
    // Compared with Connection::generation(). Prepared statements die with the session, so after a
    // reconnection raises the generation, run() prepares this one again.
    int generation = -1; ///< the connection's generation it was prepared on
    // Marks a statement that changes rows. Inside a transaction, run() wraps such a statement in a
    // savepoint.
    bool writes = false;
};

// The one connection of a folder, opened through Qt SQL.
// The server keeps an application name of at most 63 bytes of printable ASCII and replaces
// anything else, so the holder's name goes there percent-encoded, cut by whole characters.
QByteArray applicationName()
{
    // The server's limit on an application name, in bytes.
    constexpr qsizetype Longest = 63;
    // These characters stay as they are. Every other byte, including each byte of a non-ASCII
    // letter, becomes %XX, so the result is printable ASCII.
    const QByteArrayView kept(" ()-._~@:+,");
    QString name = QString::fromUtf8(holderName());
    QByteArray encoded = name.toUtf8().toPercentEncoding(kept.toByteArray());
    // The text is cut by characters, one at a time, rather than the encoded bytes, so each %XX
    // stays whole. A name whose encoding takes 70 bytes loses characters until it fits in 63.
    while (encoded.size() > Longest) {
        name.chop(1);
        encoded = name.toUtf8().toPercentEncoding(kept.toByteArray());
    }
    return encoded;
}

/// A station's name as applicationName() sent it.
QString stationOf(QByteArrayView applicationName)
{
    // Undoes applicationName's percent-encoding, so another station's name reads as that station
    // set it, cut or not.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(applicationName.toByteArray()));
}

// Owns one server session. It opens the session through Qt SQL's PostgreSQL driver, borrows the
// libpq handle the driver holds, and counts generations (one per successful open or reset), so
// that prepared statements know when to prepare again.
class Connection final
{
public:
    ~Connection() { close(); }

    StoreStatus open(const PgSource &source)
    {
        // Opening again first lets go of the previous session and its Qt connection name.
        close();
        // Each open registers under a name of its own in Qt's list of connections:
        // ostrevan-server-1, -2 and so on.
        static int serial = 0;
        m_name = QStringLiteral("ostrevan-server-%1").arg(++serial);
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        qdb.setHostName(source.host);
        qdb.setPort(source.port);
        qdb.setDatabaseName(source.database);
        qdb.setUserName(source.user);
        // An empty password is left unset, so libpq falls back to its password file, or to none.
        if (!source.password.isEmpty())
            qdb.setPassword(source.password);
        // connect_timeout=10 gives up on an unreachable server after ten seconds. sslmode is
        // passed on only when it is one of these six names; any other value is dropped, leaving
        // the library's default.
        QString options = QStringLiteral("connect_timeout=10");
        static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"),
                                          QStringLiteral("prefer"), QStringLiteral("require"),
                                          QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
        if (sslModes.contains(source.sslmode))
            options += QStringLiteral(";sslmode=") + source.sslmode;
        qdb.setConnectOptions(options);
        const QString where = QStringLiteral("%1:%2").arg(source.host).arg(source.port);
        // The driver's text goes to the log. The user's message is chosen by looking for words in
        // that text: login problems first, then a missing database, and otherwise an unreachable
        // server.
        if (!qdb.open()) {
            const QString why = qdb.lastError().text();
            qCWarning(serverLog, "database server: %s", qPrintable(why));
            if (why.contains(QLatin1String("password")) || why.contains(QLatin1String("authentication")) ||
                why.contains(QLatin1String("role")))
                return {StoreCode::Failed, QStringLiteral("The database server at %1 refused the login "
                                                          "\"%2\".").arg(where, source.user)};
            if (why.contains(QLatin1String("database")))
                return {StoreCode::Failed, QStringLiteral("The database server at %1 has no database "
                                                          "\"%2\" for this login.").arg(where, source.database)};
            return {StoreCode::Failed,
                    QStringLiteral("The database server at %1 cannot be reached.").arg(where)};
        }
        // The driver's native handle is a QVariant holding a PGconn pointer. Its type name is
        // checked before the cast, so a handle of another kind is never read as one.
        const QVariant handle = qdb.driver()->handle();
        // Qt names the handle by libpq's own struct name.
        if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
            return {StoreCode::Failed, QStringLiteral("The database server driver gives no connection.")};
        // The PGconn stays owned by the Qt driver, which closes it in close(); this class only
        // borrows it.
        m_conn = *static_cast<PGconn *const *>(handle.constData());
        // A new generation makes every Prepared from an earlier session prepare again.
        ++m_generation;
        return setUp();
    }

    void close()
    {
        // Closing a connection that was never opened, or is already closed, does nothing.
        if (m_name.isEmpty())
            return;
        m_conn = nullptr;
        {
            // The QSqlDatabase copy lives in its own block, so it is gone before removeDatabase,
            // which warns about a connection still in use.
            QSqlDatabase qdb = QSqlDatabase::database(m_name, false);
            qdb.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

    PGconn *conn() const { return m_conn; }
    // A live handle whose connection the library still counts as good.
    bool usable() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }
    int generation() const { return m_generation; }
    // A live handle with no transaction under way. begin(), pack() and bulkInsert require this.
    bool idle() const { return m_conn && PQtransactionStatus(m_conn) == PQTRANS_IDLE; }
    // A failed transaction (INERROR) counts too, since it still has to be ended by COMMIT or
    // ROLLBACK.
    bool inBlock() const
    {
        const auto s = m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }

    /// Tries once to connect again after the server went away (never inside a transaction,
    /// whose work is lost with the connection).
    StoreStatus revive()
    {
        // PQreset closes and reopens on the same handle, so the driver still owns it. A successful
        // reset is a new session, which setUp() must name and check again.
        if (usable())
            return {};
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            return {StoreCode::Failed, QStringLiteral("The connection to the database server was lost.")};
        ++m_generation;
        return setUp();
    }

    /// Runs a command without parameters (a statement the program spells out whole).
    StoreStatus command(const QByteArray &sql)
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // PQexec sends text without parameters and accepts several statements separated by
        // semicolons, as forget() and the savepoint rollbacks send.
        Result r(PQexec(m_conn, sql.constData()));
        return statusOf(r.get(), m_conn);
    }

    /// Commits the transaction under way. A transaction the server had already given up (a
    /// statement in it failed) ends in a rollback instead, which is a failure too.
    StoreStatus commit()
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // Outside a block there is nothing to commit: the server has already ended the
        // transaction, whether an error rolled it back or the connection was lost, and either way
        // this is reported as a failure.
        if (!inBlock())
            return usable() ? StoreStatus{StoreCode::Failed, QStringLiteral("the transaction was rolled back")}
                            : statusOf(nullptr, m_conn);
        Result r(PQexec(m_conn, "COMMIT"));
        StoreStatus s = statusOf(r.get(), m_conn);
        // The server answers a COMMIT of a failed transaction with the tag ROLLBACK and no error,
        // so the tag is what tells a rollback from a commit.
        if (s.ok() && qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
            s = {StoreCode::Failed, QStringLiteral("the transaction was rolled back")};
        // A failed commit that left the block open is rolled back here, so the session is idle for
        // the next transaction.
        if (!s.ok() && inBlock())
            command("ROLLBACK");
        return s;
    }

    /// Runs \p sql once with \p params (binary, of the given types); \p rows sees the result.
    StoreStatus query(const QByteArray &sql, const std::vector<Oid> &types, const Params &params,
                      const std::function<void(const PGresult *)> &rows = {})
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // Parameters go in binary and results are asked for in binary (the final 1), the form
        // integerAt, realAt and bytesAt read. rows runs only on success and must not keep the
        // result after it returns.
        Result r(PQexecParams(m_conn, sql.constData(), params.count(), types.data(), params.values(),
                              params.lengths(), params.formats(), 1));
        StoreStatus s = statusOf(r.get(), m_conn);
        if (s.ok() && rows)
            rows(r.get());
        return s;
    }

    /// Runs the COPY ... FROM STDIN statement \p sql and sends it \p data whole.
    StoreStatus copyIn(const QByteArray &sql, const QByteArray &data)
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // The server answers COPY FROM STDIN with COPY_IN and then waits for data. Any other
        // answer, such as an error for a missing table, is returned as it is.
        Result start(PQexec(m_conn, sql.constData()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN)
            return statusOf(start.get(), m_conn);
        // All the data goes in one call. When it cannot be sent, the copy is ended with an error
        // message, which makes the server reject the whole COPY.
        const bool sent = PQputCopyData(m_conn, data.constData(), int(data.size())) == 1;
        PQputCopyEnd(m_conn, sent ? nullptr : "the rows could not be sent");
        StoreStatus s;
        bool first = true;
        // Every result is read until none is left, so the connection is free for the next
        // statement. The status comes from the first result, which is the copy's own.
        while (PGresult *r = PQgetResult(m_conn)) {
            Result owned(r);
            if (first)
                s = statusOf(r, m_conn);
            first = false;
        }
        return s;
    }

    /// One statement of a pipeline().
    struct Step
    {
        QByteArray sql;
        std::vector<Oid> types;
        Params params;
    };

    /// Sends \p steps together and waits once for all their answers: the first failure, if
    /// any (the steps after it are not run).
    StoreStatus pipeline(const std::vector<Step> &steps)
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // In pipeline mode, statements go out without waiting for answers. The one sync after the
        // last step makes the server answer them all, in order, in a single round trip.
        if (!PQenterPipelineMode(m_conn))
            return statusOf(nullptr, m_conn);
        bool sent = true;
        for (const Step &st : steps)
            sent = sent && PQsendQueryParams(m_conn, st.sql.constData(), st.params.count(),
                                             st.types.data(), st.params.values(),
                                             st.params.lengths(), st.params.formats(), 1);
        // The sync is sent only when every step went out.
        sent = sent && PQpipelineSync(m_conn);
        StoreStatus first;
        if (sent) {
            // Each step's answer is followed by a null that ends it. After a failed step, the
            // server answers the remaining steps with PIPELINE_ABORTED; those are skipped, so the
            // first real error is the one returned.
            for (size_t i = 0; i < steps.size(); ++i) {
                Result r(PQgetResult(m_conn));
                if (!r) {
                    first = statusOf(nullptr, m_conn);
                    break;
                }
                while (PGresult *extra = PQgetResult(m_conn))
                    PQclear(extra);
                if (first.ok() && PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED)
                    first = statusOf(r.get(), m_conn);
            }
            // Pipeline mode can be left only after every result, the sync's included, has been
            // read.
            drainPipeline();
        }
        PQexitPipelineMode(m_conn);
        // When sending failed, the connection's own error message becomes the status.
        return sent ? first : statusOf(nullptr, m_conn);
    }

    /// Runs the prepared statement \p st; inside a transaction a statement that writes is undone
    /// alone when it fails, leaving the transaction usable.
    StoreStatus run(Prepared &st, const Params &params, Result *out)
    {
        if (!m_conn)
            return {StoreCode::Failed, QStringLiteral("The database server cannot be reached.")};
        // Statements are prepared lazily on the current session, so the first use after a
        // reconnection prepares again under the same name.
        if (st.generation != m_generation) {
            if (st.name.isEmpty())
                st.name = "s" + QByteArray::number(++m_statements);
            Result r(PQprepare(m_conn, st.name.constData(), st.sql.constData(), int(st.types.size()),
                               st.types.data()));
            if (StoreStatus s = statusOf(r.get(), m_conn); !s.ok()) {
                // A statement the server cannot prepare is logged in full, since its text is built
                // from the layout.
                qCWarning(serverLog, "database server statement: %s", st.sql.constData());
                return s;
            }
            st.generation = m_generation;
        }
        // A read, or a write outside a transaction (which then commits on its own), runs directly
        // with no savepoint.
        if (!(st.writes && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)) {
            out->reset(PQexecPrepared(m_conn, st.name.constData(), params.count(), params.values(),
                                      params.lengths(), params.formats(), 1));
            return statusOf(out->get(), m_conn);
        }
        // A savepoint, the statement and the savepoint's release go out together.
        if (!PQenterPipelineMode(m_conn))
            return statusOf(nullptr, m_conn);
        // If the write fails, only the savepoint's work is undone: a duplicate key in one insert
        // leaves the rest of a begin() transaction usable. All three statements go out in one
        // round trip.
        bool sent = PQsendQueryParams(m_conn, "SAVEPOINT ostrevan_statement", 0, nullptr, nullptr,
                                      nullptr, nullptr, 0) &&
                    PQsendQueryPrepared(m_conn, st.name.constData(), params.count(), params.values(),
                                        params.lengths(), params.formats(), 1) &&
                    PQsendQueryParams(m_conn, "RELEASE SAVEPOINT ostrevan_statement", 0, nullptr,
                                      nullptr, nullptr, nullptr, 0) &&
                    PQpipelineSync(m_conn);
        // results[0] answers the SAVEPOINT, [1] the statement and [2] the RELEASE. After a failed
        // statement, the RELEASE comes back aborted.
        Result results[3];
        if (sent) {
            for (Result &r : results) {
                r.reset(PQgetResult(m_conn));
                if (!r)
                    break;
                while (PGresult *extra = PQgetResult(m_conn))
                    PQclear(extra);
            }
            drainPipeline();
        }
        PQexitPipelineMode(m_conn);
        // A broken send, or no answer even to the SAVEPOINT, is reported through the connection's
        // own message.
        if (!sent || !results[0])
            return statusOf(nullptr, m_conn);
        if (StoreStatus s = statusOf(results[0].get(), m_conn); !s.ok())
            return s;
        // The statement's own status decides the call.
        StoreStatus s = statusOf(results[1].get(), m_conn);
        if (!s.ok()) {
            // After a failure, the rollback to the savepoint and its release go out as one command
            // outside the pipeline, which makes the transaction usable again.
            command("ROLLBACK TO SAVEPOINT ostrevan_statement; RELEASE SAVEPOINT ostrevan_statement");
            return s;
        }
        *out = std::move(results[1]);
        // The statement's rows go to the caller. The RELEASE's status is returned last, so a
        // failure there still fails the call.
        return statusOf(results[2].get(), m_conn);
    }

private:
    // Reads up to the end of the pipeline.
    void drainPipeline()
    {
        // Stops at the sync result, or when the connection is gone and no sync can come.
        while (PGresult *r = PQgetResult(m_conn)) {
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync || PQstatus(m_conn) != CONNECTION_OK)
                break;
        }
    }

public:
    /// Names this station to the others again, after its login changed.
    StoreStatus rename()
    {
        // Sends the same name setUp() sends, read anew from holderName(), so a changed login shows
        // at once to stations that list holders.
        Params p(1);
        const QByteArray name = applicationName();
        p.setBytes(0, name);
        // false makes the setting last for the session rather than for the current transaction.
        return query("SELECT set_config('application_name', $1, false)", {TextOid}, p,
                     [](const PGresult *) {});
    }

private:
    // Names this station to the others and checks that text is kept as UTF-8.
    StoreStatus setUp()
    {
        // One statement names the station, sets the lock wait, silences notices below warning and
        // reads the server's encoding. These are session settings, so revive() runs it again after
        // a reset.
        Params p(2);
        const QByteArray name = applicationName();
        p.setBytes(0, name);
        // lock_timeout is given as text in milliseconds, "10000".
        const QByteArray wait = QByteArray::number(LockWaitMs);
        p.setBytes(1, wait);
        QByteArray encoding;
        const StoreStatus s = query("SELECT set_config('application_name', $1, false), "
                                    "set_config('lock_timeout', $2, false), "
                                    "set_config('client_min_messages', 'warning', false), "
                                    "current_setting('server_encoding')",
                                    {TextOid, TextOid}, p, [&](const PGresult *r) {
            if (PQntuples(r) == 1)
                encoding = bytesAt(r, 0, 3).toByteArray();
        });
        if (!s.ok())
            return s;
        // Text is sent and read as raw UTF-8 bytes, so a database with any other encoding is
        // refused outright.
        if (encoding != "UTF8")
            return {StoreCode::Failed, QStringLiteral("The database keeps text as %1; this program "
                                                      "needs a database created with UTF8.")
                                           .arg(QString::fromLatin1(encoding))};
        return {};
    }

    QString m_name;
    PGconn *m_conn = nullptr;
    int m_generation = 0;
    int m_statements = 0;
};

// The column as it takes part in a key's order and comparisons.
QByteArray keyTerm(const TableLayout &layout, int column, bool noCase)
{
    // Column names are always quoted, so a name keeps its exact case and may hold any character.
    const QByteArray c = quoted(layout.columns[column].name);
    // Only text is folded. A number column in a key that ignores case is compared as it is.
    if (noCase && layout.columns[column].type == ColumnType::Text)
        return "lower(" + c + ')';
    return c;
}

// A parameter compared with keyTerm(): folded under the columns' "C" collation, not the
// database's, which may fold letters beyond ASCII.
QByteArray paramTerm(const TableLayout &layout, int column, bool noCase, int number)
{
    const QByteArray p = '$' + QByteArray::number(number);
    if (noCase && layout.columns[column].type == ColumnType::Text)
        return "lower(" + p + " COLLATE \"C\")";
    return p;
}

QByteArray indexColumns(const TableLayout &layout, const IndexDef &ix)
{
    // A non-unique, case-ignoring key on name and code gives lower("name"), "code", rid. A unique
    // key leaves rid out, since no two rows share its value.
    QByteArray cols;
    for (int i = 0; i < ix.columns.size(); ++i)
        cols += (i ? ", " : "") + keyTerm(layout, ix.columns[i], ix.noCase);
    // Rows with equal keys come in storage order.
    if (!ix.unique)
        cols += ix.columns.isEmpty() ? "rid" : ", rid";
    return cols;
}

// An index's name: the key's own name and a digest of the table and the key's definition, so
// that a key laid out differently is a different index, and names never clash in the schema.
QByteArray indexName(const QByteArray &table, const TableLayout &layout, const IndexDef &ix)
{
    // The digest covers the table, the uniqueness and the column list, so checkIndexes can tell
    // from the name alone that a key changed shape. 40 bytes of the key's name, an underscore and
    // 12 hex digits make at most 53 bytes, within the server's 63.
    const QByteArray def = table + '\0' + (ix.unique ? "u" : "n") + indexColumns(layout, ix);
    const QByteArray digest = QCryptographicHash::hash(def, QCryptographicHash::Sha1).toHex().left(12);
    return ix.name.left(40) + '_' + digest;
}

QByteArray createTableSql(const QByteArray &qualified, const TableLayout &layout)
{
    // rid is an identity column the server numbers. BY DEFAULT still lets copyTable insert the old
    // ids as they are. _ver starts at 1, and each update raises it.
    QByteArray sql = "CREATE TABLE " + qualified +
                     " (rid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                     "_ver bigint NOT NULL DEFAULT 1";
    for (const ColumnDef &c : layout.columns)
        sql += ", " + quoted(c.name) + ' ' + sqlType(c.type);
    return sql + ')';
}

QByteArray createIndexSql(const QByteArray &schema, const QByteArray &table,
                          const TableLayout &layout, const IndexDef &ix)
{
    // The index is created in the table's own schema, under the name indexName gives, which
    // checkIndexes and rebuildKey look up again.
    return QByteArray(ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
           quoted(indexName(table, layout, ix)) + " ON " + quoted(schema) + '.' + quoted(table) +
           " (" + indexColumns(layout, ix) + ')';
}

// A column as the server holds it: its name, and its type as typeOfOid reads it.
struct StoredColumn
{
    QByteArray name;
    ColumnType type;
};

// The stored column that holds \p column: its own name or a former one, compared without regard
// to case; null when the table has none.
const StoredColumn *sourceColumn(const TableLayout &layout, int column,
                                 const QList<StoredColumn> &stored)
{
    // The current name is tried before any former one, so a column that still bears today's name
    // wins. Case is ignored, so "Price" finds "price".
    QList<QByteArray> names{layout.columns[column].name};
    names += layout.formerNamesOf(column);
    for (const QByteArray &n : names)
        for (const StoredColumn &s : stored)
            if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                return &s;
    return nullptr;
}

// An exact match: rid and _ver first, then every field in order with the same name, case included,
// and the same type. A server type that typeOfOid maps to the same ColumnType, such as int4 for
// Integer, still matches; anything else makes prepareTable rewrite the table.
bool matchesLayout(const QList<StoredColumn> &stored, const TableLayout &layout)
{
    if (stored.size() != layout.columns.size() + 2 || stored[0].name != "rid" ||
        stored[1].name != "_ver")
        return false;
    for (int i = 0; i < layout.columns.size(); ++i)
        if (stored[i + 2].name != layout.columns[i].name || stored[i + 2].type != layout.columns[i].type)
            return false;
    return true;
}

class PgTable;

/// This station as the marks of the rows it adds name it: the schema's table of marks, and the
/// key of the advisory lock its session holds while it lives (the server gives it back when the
/// session ends, however the station ended).
struct PgStation
{
    // The quoted table of marks, or empty when this login could not make it, which turns marking
    // off.
    QByteArray marks;
    // 0 until announceStation draws the key. After that it stays the same for the folder's whole
    // life, across reconnections.
    qint64 key = 0;
};

} // namespace

// The folder's state: one connection, the open files with their open counts and holds, and the
// depths that tell ensure() a transaction is under way, during which it must not reconnect.
struct PgFolder::Impl
{
    // One open file: its table, how many opens share it, whether writes are refused, and whether
    // it was opened exclusively, which refuses any second open.
    struct Store
    {
        std::unique_ptr<PgTable> table;
        int opens = 0;
        bool readOnly = false;
        bool exclusive = false;
    };

    PgFolder *folder = nullptr;
    PgSource source;
    Connection conn;
    bool connected = false;
    // A map's entries stay in place as files open and close, so a reference to one Store is not
    // disturbed by others coming and going.
    std::map<QString, Store> stores;
    StoreOpenObserver observer;
    bool active = false;  ///< begin() under way
    int writeDepth = 0;   ///< writeTransaction() calls under way
    int readDepth = 0;    ///< readTransaction() calls under way
    int nameWatch = 0;    ///< names the station anew when its login changes
    PgStation station;

    QByteArray schema() const { return source.schema.toUtf8(); }
    // The quoted schema and file name, as statements write them: "shop"."stock", for example.
    QByteArray qualified(const QString &fileName) const
    {
        return quoted(schema()) + '.' + quoted(fileName.toUtf8());
    }
    QByteArray catalog() const { return quoted(schema()) + '.' + quoted(CatalogTable); }
    /// Takes the lock that tells other stations this one lives, and makes the schema's table
    /// of marks when it is missing (a login that may not make it marks nothing).
    StoreStatus announceStation();
    /// The key that every station's write transactions on \p fileName take.
    qint64 writeKey(const QString &fileName) const
    {
        // The '\0' between the schema and the file name keeps the parts apart, so schema "ab" with
        // file "c" and schema "a" with file "bc" give different keys.
        return hashKey("write\0" + schema() + '\0' + fileName.toUtf8());
    }
    /// The pair of keys of the hold every station that opens \p fileName takes.
    std::pair<qint32, qint32> holdKeys(const QString &fileName) const
    {
        // Two 31-bit halves, each kept non-negative, for the two-key form of advisory lock. The
        // server lists that form with objsubid 2, apart from the one-key locks of writeKey and the
        // station key, and otherHolders looks it up by these same halves.
        const qint64 k = hashKey("hold\0" + schema() + '\0' + fileName.toUtf8());
        return {qint32(k >> 32) & 0x7fffffff, qint32(k & 0x7fffffff)};
    }

    StoreStatus ensure();
    StoreStatus connectNow();
    /// Runs \p work in a transaction of its own, or as part of the one under way (inside a
    /// savepoint, so that a failure undoes \p work alone).
    StoreStatus inTransaction(const std::function<StoreStatus()> &work);
    StoreStatus tableExists(const QString &fileName, bool *exists);
    StoreStatus storedColumns(const QString &fileName, QList<StoredColumn> *columns);
    StoreStatus catalogVersion(const QString &fileName, int *version);
    StoreStatus setCatalogVersion(const QString &fileName, int version);
    StoreStatus createTable(const QString &fileName, const TableLayout &layout);
    StoreStatus copyTable(const QString &fileName, const TableLayout &layout);
    StoreStatus prepareTable(const QString &fileName, const TableLayout &layout, bool create);
    StoreStatus checkIndexes(const QString &fileName, const TableLayout &layout);
    StoreStatus takeHold(const QString &fileName, bool exclusive, bool *taken);
    void giveHold(const QString &fileName, bool exclusive);
    StoreStatus otherHolders(const QString &fileName, QStringList *stations);
    StoreStatus canWrite(const QString &fileName, bool *writable);
    StoreStatus openStore(const QString &fileName, const TableLayout &layout, bool create,
                          bool exclusive, StoreTable **table);
    StoreStatus beginWriting(const QList<qint64> &keys, int waitMs);
    StoreStatus writeLock(const QList<qint64> &keys);
};

namespace {

// One open file's table. Each statement is built from the layout the first time it is needed, kept
// in m_cache under a key that spells its shape, and run after ensure(). Rows come back through
// ResultReader with rid and _ver in front.
class PgTable final : public StoreTable
{
public:
    /// \p ensure reconnects when the server went away.
    PgTable(Connection &conn, std::function<StoreStatus()> ensure, QByteArray qualifiedName,
            TableLayout layout)
        : m_conn(conn), m_ensure(std::move(ensure)), m_table(std::move(qualifiedName)),
          m_layout(std::move(layout))
    {
        // The column list of every SELECT: rid and _ver, then each field quoted, in layout order.
        m_columns = "rid, _ver";
        for (const ColumnDef &col : m_layout.columns)
            m_columns += ", " + quoted(col.name);
    }

    // Leaves no prepared statement behind on the session when a file closes.
    ~PgTable() override { forget(); }

    /// Lets go of the prepared statements (the table was rewritten underneath).
    void forget()
    {
        Connection &c = m_conn;
        // Nothing is deallocated on a dead connection, where the statements are already gone, or
        // in a failed transaction, where the server would refuse. Statements of an older
        // generation are only forgotten, since they died with their session.
        if (c.usable() && !m_cache.isEmpty() && PQtransactionStatus(c.conn()) != PQTRANS_INERROR) {
            QByteArray sql;
            for (const Prepared &p : std::as_const(m_cache))
                if (p.generation == c.generation())
                    sql += "DEALLOCATE " + p.name + "; ";
            if (!sql.isEmpty())
                c.command(sql);
        }
        m_cache.clear();
    }

    const TableLayout &layout() const override { return m_layout; }

    StoreStatus insert(const RowSource &row, qint64 *rowId) override
    {
        const int n = int(m_layout.columns.size());
        // Every field is a parameter, in layout order, and RETURNING rid gives back the id the
        // server made.
        Prepared &st = prepared("insert", true, [&](std::vector<Oid> &types) {
            QByteArray sql = "INSERT INTO " + m_table + " (";
            QByteArray vals;
            for (int i = 0; i < n; ++i) {
                sql += (i ? ", " : "") + quoted(m_layout.columns[i].name);
                vals += (i ? ", $" : "$") + QByteArray::number(i + 1);
                types.push_back(oidOf(m_layout.columns[i].type));
            }
            return sql + ") VALUES (" + vals + ") RETURNING rid";
        });
        Params p(n);
        // Every parameter starts as an empty, non-NULL value, so a column the row leaves out takes
        // its empty value rather than NULL.
        for (int i = 0; i < n; ++i)
            p.setBytes(i, {}); // a column the row leaves out takes its empty value
        ParamWriter w(p);
        row(w);
        // A number the row left out would bind as zero bytes, which is no valid bigint or float8,
        // so it is rebound as 0.
        fillEmptyNumbers(p);
        Result r;
        StoreStatus s = run(st, p, &r);
        // rowId is 0 when no row came back.
        if (s.ok() && rowId)
            *rowId = PQntuples(r.get()) == 1 ? integerAt(r.get(), 0, 0) : 0;
        return s;
    }

    StoreStatus update(qint64 rowId, qint64 version, const RowSource &row,
                       qint64 *newVersion) override
    {
        const int n = int(m_layout.columns.size());
        // The update is optimistic. The WHERE matches rid and the version read earlier, and _ver
        // goes up by one, so a writer that read version 4 succeeds only if nobody moved the row to
        // 5 first.
        Prepared &st = prepared("update", true, [&](std::vector<Oid> &types) {
            QByteArray sql = "UPDATE " + m_table + " SET ";
            for (int i = 0; i < n; ++i) {
                sql += quoted(m_layout.columns[i].name) + "=$" + QByteArray::number(i + 1) + ", ";
                types.push_back(oidOf(m_layout.columns[i].type));
            }
            types.push_back(Int8Oid);
            types.push_back(Int8Oid);
            return sql + "_ver=_ver+1 WHERE rid=$" + QByteArray::number(n + 1) + " AND _ver=$" +
                   QByteArray::number(n + 2) + " RETURNING _ver";
        });
        Params p(n + 2);
        for (int i = 0; i < n; ++i)
            p.setBytes(i, {});
        ParamWriter w(p);
        row(w);
        fillEmptyNumbers(p);
        p.setInteger(n, rowId);
        p.setInteger(n + 1, version);
        Result r;
        if (StoreStatus s = run(st, p, &r); !s.ok())
            return s;
        // Exactly one row changed: the new version goes back to the caller.
        if (PQntuples(r.get()) == 1) {
            if (newVersion)
                *newVersion = integerAt(r.get(), 0, 0);
            return {};
        }
        // No row matched. A second read tells a row another station changed (Conflict) from one
        // that was removed (NotFound).
        bool exists = false;
        if (auto s = read(rowId, [&](const RowReader &, qint64, qint64) {
                exists = true;
                return false;
            }); !s.ok())
            return s;
        return exists ? StoreStatus{StoreCode::Conflict, QStringLiteral("record changed")}
                      : StoreStatus{StoreCode::NotFound, QStringLiteral("record no longer exists")};
    }

    StoreStatus remove(qint64 rowId) override
    {
        Prepared &st = prepared("remove", true, [&](std::vector<Oid> &types) {
            types.push_back(Int8Oid);
            return "DELETE FROM " + m_table + " WHERE rid=$1";
        });
        Params p(1);
        p.setInteger(0, rowId);
        Result r;
        if (StoreStatus s = run(st, p, &r); !s.ok())
            return s;
        // PQcmdTuples gives the count as text, and "0" means the row was already gone.
        if (qstrcmp(PQcmdTuples(r.get()), "0") == 0)
            return {StoreCode::NotFound, QStringLiteral("record no longer exists")};
        return {};
    }

    StoreStatus read(qint64 rowId, const RowVisitor &visit) override
    {
        // A read is never wrapped in a savepoint (writes is false).
        Prepared &st = prepared("read", false, [&](std::vector<Oid> &types) {
            types.push_back(Int8Oid);
            return "SELECT " + m_columns + " FROM " + m_table + " WHERE rid=$1";
        });
        Params p(1);
        p.setInteger(0, rowId);
        return runRows(st, p, visit);
    }

    StoreStatus scan(int index, const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                     bool forward, bool inclusive, int limit, const RowVisitor &visit) override
    {
        // An index becomes order terms of its columns, all ascending. Index -1 gives no terms, so
        // the scan orders by rid alone.
        QList<OrderTerm> terms;
        bool unique = false;
        if (index >= 0) {
            const IndexDef &ix = m_layout.indexes[index];
            unique = ix.unique;
            for (int c : ix.columns)
                terms.append({c, false, ix.noCase});
        }
        const int given = int(std::min(from.size(), terms.size()));
        // No other row shares a unique key, so the row id adds nothing to a position or order.
        const bool withRowId = useRowId && given == terms.size() && !unique;
        // The cache key starts with 'i' and the index number, and orderedScan adds the count of
        // values given and the flags. A unique index needs no tie on rid.
        return orderedScan('i' + QByteArray::number(index), terms, !unique, {}, from, given,
                           withRowId, fromRowId, forward, inclusive, limit, visit);
    }

    StoreStatus scanOrdered(const QList<OrderTerm> &terms, const QList<ColumnMatch> &match,
                            const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                            bool forward, bool inclusive, int limit,
                            const RowVisitor &visit) override
    {
        // The key spells the order terms and the matched columns, so each shape gets its own
        // prepared statement. Terms 2 descending and 0 ignoring case, with a match on 5, give
        // "o2d,0n,|5,".
        QByteArray key = "o";
        for (const OrderTerm &t : terms)
            key += QByteArray::number(t.column) + (t.descending ? "d" : "") + (t.noCase ? "n" : "") + ',';
        key += '|';
        for (const ColumnMatch &m : match)
            key += QByteArray::number(m.column) + (m.noCase ? "n," : ",");
        const int given = int(std::min(from.size(), terms.size()));
        // Always tied by rid, since arbitrary terms need not be unique.
        return orderedScan(key, terms, true, match, from, given, useRowId && given == terms.size(),
                           fromRowId, forward, inclusive, limit, visit);
    }

    StoreStatus findEqual(int index, const QList<StoreValue> &values, qint64 excludeRowId,
                          int limit, const RowVisitor &visit) override
    {
        const IndexDef &ix = m_layout.indexes[index];
        const int given = int(std::min(values.size(), ix.columns.size()));
        // One statement per index and per count of values given. A prefix of the key's columns is
        // matched, and the whole key still orders the rows.
        Prepared &st = prepared("eq:" + QByteArray::number(index) + ':' + QByteArray::number(given),
                                false, [&](std::vector<Oid> &types) {
            types.push_back(Int8Oid);
            // rid<>$1 leaves out the row excludeRowId names, so a row is never found equal to
            // itself.
            QByteArray sql = "SELECT " + m_columns + " FROM " + m_table + " WHERE rid<>$1";
            QByteArray order;
            for (int i = 0; i < ix.columns.size(); ++i) {
                const int c = ix.columns[i];
                if (i < given) {
                    sql += " AND " + keyTerm(m_layout, c, ix.noCase) + '=' +
                           paramTerm(m_layout, c, ix.noCase, i + 2);
                    types.push_back(oidOf(m_layout.columns[c].type));
                }
                order += (i ? ", " : "") + keyTerm(m_layout, c, ix.noCase);
            }
            if (!ix.unique)
                order += order.isEmpty() ? "rid" : ", rid";
            types.push_back(Int8Oid);
            // setLimit binds NULL for a limit of 0 or less, and LIMIT NULL means no limit.
            return sql + " ORDER BY " + order + " LIMIT $" + QByteArray::number(given + 2);
        });
        Params p(given + 2);
        p.setInteger(0, excludeRowId);
        for (int i = 0; i < given; ++i)
            p.setValue(i + 1, values[i], m_layout.columns[ix.columns[i]].type);
        setLimit(p, given + 1, limit);
        return runRows(st, p, visit);
    }

    StoreStatus removeEqual(int column, const StoreValue &value, bool noCase,
                            qint64 *removed) override
    {
        // One statement per column and case rule.
        Prepared &st = prepared("rmeq:" + QByteArray::number(column) + (noCase ? "n" : ""), true,
                                [&](std::vector<Oid> &types) {
            types.push_back(oidOf(m_layout.columns[column].type));
            return "DELETE FROM " + m_table + " WHERE " + keyTerm(m_layout, column, noCase) + '=' +
                   paramTerm(m_layout, column, noCase, 1);
        });
        Params p(1);
        p.setValue(0, value, m_layout.columns[column].type);
        Result r;
        const StoreStatus s = run(st, p, &r);
        // PQcmdTuples gives the count of rows deleted, as text.
        if (s.ok() && removed)
            *removed = QByteArray(PQcmdTuples(r.get())).toLongLong();
        return s;
    }

    StoreStatus updateEqual(int column, const StoreValue &oldValue, const StoreValue &newValue,
                            bool noCase) override
    {
        Prepared &st = prepared("upeq:" + QByteArray::number(column) + (noCase ? "n" : ""), true,
                                [&](std::vector<Oid> &types) {
            types.push_back(oidOf(m_layout.columns[column].type));
            types.push_back(oidOf(m_layout.columns[column].type));
            // Rewrites one column wherever it equals oldValue (folded when noCase) and raises each
            // changed row's version, so a holder of such a row meets Conflict on its next update.
            return "UPDATE " + m_table + " SET " + quoted(m_layout.columns[column].name) +
                   "=$1, _ver=_ver+1 WHERE " + keyTerm(m_layout, column, noCase) + '=' +
                   paramTerm(m_layout, column, noCase, 2);
        });
        Params p(2);
        p.setValue(0, newValue, m_layout.columns[column].type);
        p.setValue(1, oldValue, m_layout.columns[column].type);
        Result r;
        return run(st, p, &r);
    }

    StoreStatus highestNumber(int column, const QList<int> &groupColumns,
                              const QList<StoreValue> &groupValues, qint64 *highest) override
    {
        // The key lists the group's columns, so each grouping gets its own statement.
        const bool textual = m_layout.columns[column].type == ColumnType::Text;
        QByteArray key = "max:" + QByteArray::number(column);
        for (int g : groupColumns)
            key += ',' + QByteArray::number(g);
        Prepared &st = prepared(key, false, [&](std::vector<Oid> &types) {
            const QByteArray c = quoted(m_layout.columns[column].name);
            QByteArray where = " WHERE true";
            for (int i = 0; i < groupColumns.size(); ++i) {
                where += " AND " + quoted(m_layout.columns[groupColumns[i]].name) + "=$" +
                         QByteArray::number(i + 1);
                types.push_back(oidOf(m_layout.columns[groupColumns[i]].type));
            }
            // Text numbers are read through textAsNumber, so '0042' counts as 42 and 'A7' as 0.
            // With no rows, COALESCE gives 0.
            if (textual)
                return "SELECT COALESCE(MAX(" + textAsNumber(c) + "), 0) FROM " + m_table + where;
            // A number column gives the top value in descending order. A real is cast to bigint,
            // which rounds it.
            return "SELECT " + c + "::bigint FROM " + m_table + where + " ORDER BY " + c +
                   " DESC LIMIT 1";
        });
        Params p(int(groupColumns.size()));
        for (int i = 0; i < groupColumns.size(); ++i)
            p.setValue(i, groupValues.value(i), m_layout.columns[groupColumns[i]].type);
        Result r;
        // No matching row leaves *highest at 0.
        const StoreStatus s = run(st, p, &r);
        *highest = s.ok() && PQntuples(r.get()) > 0 ? integerAt(r.get(), 0, 0) : 0;
        return s;
    }

    StoreStatus count(qint64 *rows) override
    {
        Prepared &st = prepared("count", false, [&](std::vector<Oid> &) {
            return "SELECT count(*) FROM " + m_table;
        });
        Result r;
        const StoreStatus s = run(st, Params(), &r);
        *rows = s.ok() && PQntuples(r.get()) > 0 ? integerAt(r.get(), 0, 0) : 0;
        return s;
    }

    /// Marks rows being added as \p station's, in the table of marks under \p fileName.
    void setStation(const PgStation *station, const QString &fileName)
    {
        // station points into the folder's Impl, which owns this table and so outlives it.
        m_station = station;
        m_file = fileName.toUtf8();
    }

    StoreStatus markAdding(qint64 rowId) override
    {
        // Without a table of marks (this login could not make one), marking does nothing and
        // reports success.
        if (!m_station || m_station->marks.isEmpty())
            return {};
        Prepared &st = prepared("mark", true, [&](std::vector<Oid> &types) {
            types = {TextOid, Int8Oid, TextOid, Int8Oid};
            // One mark per file and row. Marking the same row again replaces its station and
            // owner.
            return "INSERT INTO " + m_station->marks +
                   " (file, rid, station, owner) VALUES ($1, $2, $3, $4) ON CONFLICT (file, rid) "
                   "DO UPDATE SET station=EXCLUDED.station, owner=EXCLUDED.owner";
        });
        Params p(4);
        const QByteArray name = holderName();
        p.setBytes(0, m_file);
        p.setInteger(1, rowId);
        p.setBytes(2, name);
        // The owner is this session's advisory key, which abandonedRows checks against the locks
        // the server grants.
        p.setInteger(3, m_station->key);
        Result r;
        return run(st, p, &r);
    }

    StoreStatus clearAdding(qint64 rowId) override
    {
        if (!m_station || m_station->marks.isEmpty())
            return {};
        Prepared &st = prepared("unmark", true, [&](std::vector<Oid> &types) {
            types = {TextOid, Int8Oid};
            return "DELETE FROM " + m_station->marks + " WHERE file=$1 AND rid=$2";
        });
        Params p(2);
        p.setBytes(0, m_file);
        p.setInteger(1, rowId);
        Result r;
        return run(st, p, &r);
    }

    StoreStatus abandonedRows(QList<AbandonedRow> *rows) override
    {
        if (!m_station || m_station->marks.isEmpty())
            return {};
        // A station's key is a 64-bit advisory lock, which the server lists split in halves.
        Prepared &st = prepared("abandoned", false, [&](std::vector<Oid> &types) {
            types = {TextOid};
            // The server lists a 64-bit key as classid (its high 32 bits) and objid (its low 32),
            // with objsubid 1. Shifting classid back up and OR-ing objid rebuilds the key. Only
            // marks whose row still exists count (the JOIN).
            return "SELECT a.rid, a.station FROM " + m_station->marks + " a JOIN " + m_table +
                   " t ON t.rid=a.rid WHERE a.file=$1 AND NOT EXISTS (SELECT 1 FROM pg_locks l "
                   "WHERE l.locktype='advisory' AND l.objsubid=1 AND l.granted AND "
                   "((l.classid::bigint << 32) | l.objid::bigint)=a.owner) ORDER BY a.rid";
        });
        Params p(1);
        p.setBytes(0, m_file);
        Result r;
        if (StoreStatus s = run(st, p, &r); !s.ok())
            return s;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            rows->append({integerAt(r.get(), i, 0),
                          QString::fromUtf8(bytesAt(r.get(), i, 1).toByteArray())});
        return {};
    }

private:
    template <typename F> Prepared &prepared(const QByteArray &key, bool writes, F makeSql)
    {
        // The builder runs only on a miss. The reference returned points into m_cache, so it is
        // used at once, before anything else is inserted.
        auto it = m_cache.find(key);
        if (it == m_cache.end()) {
            Prepared p;
            p.sql = makeSql(p.types);
            p.writes = writes;
            it = m_cache.insert(key, std::move(p));
        }
        return *it;
    }

    // Integer and real columns the row left empty hold 0 (text and blob columns hold "").
    void fillEmptyNumbers(Params &p) const
    {
        // A parameter left at length 0 is an omitted number. Text and blob columns keep their
        // empty value.
        for (int i = 0; i < m_layout.columns.size(); ++i)
            if (p.lengths()[i] == 0 && (m_layout.columns[i].type == ColumnType::Integer ||
                                        m_layout.columns[i].type == ColumnType::Real)) {
                if (m_layout.columns[i].type == ColumnType::Integer)
                    p.setInteger(i, 0);
                else
                    p.setReal(i, 0);
            }
    }

    static void setLimit(Params &p, int i, int limit)
    {
        // A positive limit binds as a bigint. 0 or less binds NULL, which means all rows.
        if (limit > 0)
            p.setInteger(i, limit);
        else
            p.setNull(i);
    }

    StoreStatus run(Prepared &st, const Params &p, Result *r)
    {
        // Reconnects first when the server went away. Inside a transaction, ensure() refuses
        // instead and reports the loss.
        if (StoreStatus s = m_ensure(); !s.ok())
            return s;
        return m_conn.run(st, p, r);
    }

    StoreStatus runRows(Prepared &st, const Params &p, const RowVisitor &visit)
    {
        Result r;
        if (StoreStatus s = run(st, p, &r); !s.ok())
            return s;
        ResultReader reader(r.get());
        const int rows = PQntuples(r.get());
        for (int i = 0; i < rows; ++i) {
            reader.setRow(i);
            // The visitor receives the reader, rid and _ver. Returning false stops the walk early,
            // and the status is still ok.
            if (!visit(reader, integerAt(r.get(), i, 0), integerAt(r.get(), i, 1)))
                break;
        }
        return {};
    }

    // Rows matching \p match in the order of \p terms (then the row id, when \p tieByRowId),
    // after the position given by the first \p given values of \p from (and the row id
    // \p fromRowId when \p withRowId). One statement: a position among rows with equal terms
    // is a comparison that goes on to the row id, which the server seeks in the index.
    StoreStatus orderedScan(const QByteArray &shape, const QList<OrderTerm> &terms, bool tieByRowId,
                            const QList<ColumnMatch> &match, const QList<StoreValue> &from,
                            int given, bool withRowId, qint64 fromRowId, bool forward,
                            bool inclusive, int limit, const RowVisitor &visit)
    {
        // The shape, the count of values given and the flags form the cache key. Index 1 with both
        // values, rid, forward and inclusive gives "scan:i1:2rfi".
        const QByteArray key = "scan:" + shape + ':' + QByteArray::number(given) +
                               (withRowId ? "r" : "") + (forward ? "f" : "b") + (inclusive ? "i" : "x");
        const int m0 = int(match.size());
        // Parameters come in order: matched values, then position values, then rid, then the
        // limit.
        const int positions = given + (withRowId ? 1 : 0);
        Prepared &st = prepared(key, false, [&](std::vector<Oid> &types) {
            QByteArray where = " WHERE true";
            for (int i = 0; i < m0; ++i) {
                const int c = match[i].column;
                where += " AND " + keyTerm(m_layout, c, match[i].noCase) + '=' +
                         paramTerm(m_layout, c, match[i].noCase, i + 1);
                types.push_back(oidOf(m_layout.columns[c].type));
            }
            // The position's terms: an expression, its parameter, and whether it runs down.
            struct Term
            {
                QByteArray expr, param;
                bool down;
            };
            QList<Term> pos;
            for (int i = 0; i < given; ++i) {
                const int c = terms[i].column;
                // down is true when the term runs downward in this scan: a descending term read
                // forward, or an ascending one read backward.
                pos.append({keyTerm(m_layout, c, terms[i].noCase),
                            paramTerm(m_layout, c, terms[i].noCase, m0 + i + 1),
                            terms[i].descending == forward});
                types.push_back(oidOf(m_layout.columns[c].type));
            }
            if (withRowId) {
                // The rid tiebreak ascends, so it runs down only when the scan goes backward.
                pos.append({"rid", '$' + QByteArray::number(m0 + given + 1), !forward});
                types.push_back(Int8Oid);
            }
            if (!pos.isEmpty()) {
                // When every term runs the same way, one row comparison states the position, for
                // example (a, b, rid) > ($1, $2, $3), which the server can seek in a matching
                // index.
                const bool sameWay = std::all_of(pos.begin(), pos.end(),
                                                 [&](const Term &t) { return t.down == pos[0].down; });
                const QByteArray inc = inclusive ? "=" : "";
                if (sameWay) {
                    // A row comparison, which the server seeks in an index of these terms.
                    QByteArray l, r;
                    for (int i = 0; i < pos.size(); ++i) {
                        l += (i ? ", " : "") + pos[i].expr;
                        r += (i ? ", " : "") + pos[i].param;
                    }
                    // Inclusive adds "=", so the row at the position itself is returned too.
                    const QByteArray op = (pos[0].down ? "<" : ">") + inc;
                    where += pos.size() == 1 ? " AND " + l + ' ' + op + ' ' + r
                                             : " AND (" + l + ") " + op + " (" + r + ')';
                } else {
                    // Mixed directions: term i decides when the terms before it are equal.
                    QByteArray after;
                    // For a ascending and b descending, read forward, the position becomes (a >
                    // $1) OR (a = $1 AND b < $2). The "=" of an inclusive scan goes only on the
                    // last comparison of the last branch.
                    for (int i = 0; i < pos.size(); ++i) {
                        QByteArray conj;
                        for (int j = 0; j <= i; ++j) {
                            const QByteArray op = j < i ? QByteArray("=")
                                                        : QByteArray(pos[j].down ? "<" : ">") +
                                                              (i == pos.size() - 1 ? inc : "");
                            conj += (j ? " AND " : "") + pos[j].expr + ' ' + op + ' ' + pos[j].param;
                        }
                        after += (i ? " OR (" : "(") + conj + ')';
                    }
                    where += " AND (" + after + ')';
                }
            }
            // Each term is DESC when it runs down. The trailing ", " is removed when no rid
            // follows.
            QByteArray order;
            for (const OrderTerm &t : terms)
                order += keyTerm(m_layout, t.column, t.noCase) +
                         (t.descending == forward ? " DESC, " : ", ");
            // A non-unique order ends with rid, and an empty one orders by rid alone.
            if (tieByRowId)
                order += QByteArray("rid") + (forward ? "" : " DESC");
            else if (order.isEmpty())
                order = QByteArray("rid") + (forward ? "" : " DESC");
            else
                order.chop(2);
            // The limit's type, always last.
            types.push_back(Int8Oid);
            return "SELECT " + m_columns + " FROM " + m_table + where + " ORDER BY " + order +
                   " LIMIT $" + QByteArray::number(m0 + positions + 1);
        });
        // One slot per parameter, counted as in the statement above.
        Params p(m0 + positions + 1);
        for (int i = 0; i < m0; ++i)
            p.setValue(i, match[i].value, m_layout.columns[match[i].column].type);
        for (int i = 0; i < given; ++i)
            p.setValue(m0 + i, from[i], m_layout.columns[terms[i].column].type);
        if (withRowId)
            p.setInteger(m0 + given, fromRowId);
        setLimit(p, m0 + positions, limit);
        return runRows(st, p, visit);
    }

    Connection &m_conn;
    std::function<StoreStatus()> m_ensure;
    QByteArray m_table;
    QByteArray m_file;
    const PgStation *m_station = nullptr;
    TableLayout m_layout;
    QByteArray m_columns;
    QHash<QByteArray, Prepared> m_cache;
};

StoreStatus notExclusive()
{
    return {StoreCode::Failed, QStringLiteral("the file is not held exclusively")};
}

} // namespace

StoreStatus PgFolder::Impl::ensure()
{
    // The first call connects. After that, a live connection costs only a status check.
    if (!connected)
        return connectNow();
    if (conn.usable())
        return {};
    // A transaction under way is lost with the connection; it is reported, never retried.
    if (active || writeDepth > 0 || readDepth > 0)
        return {StoreCode::Failed, QStringLiteral("The connection to the database server was lost.")};
    // Tries once to reset the session.
    if (StoreStatus s = conn.revive(); !s.ok())
        return s;
    // The station's lock died with the old session, so it is taken again before anything else.
    if (StoreStatus s = announceStation(); !s.ok())
        return s;
    // The holds of the open files went with the old session.
    for (auto &[name, store] : stores) {
        bool taken = false;
        // The holds are taken again file by file. If another station took one in a conflicting
        // mode meanwhile, the folder reports Busy, and the files after it stay without holds.
        if (StoreStatus s = takeHold(name, store.exclusive, &taken); !s.ok())
            return s;
        if (!taken)
            return {StoreCode::Busy, heldText({})};
    }
    return {};
}

StoreStatus PgFolder::Impl::connectNow()
{
    // A failed open may still have registered a Qt connection, which close() removes.
    if (StoreStatus s = conn.open(source); !s.ok()) {
        conn.close();
        return s;
    }
    // The schema and its catalog, made once by whichever station comes first.
    bool ready = false;
    Params p(2);
    const QByteArray name = schema();
    const QByteArray cat = catalog();
    p.setBytes(0, name);
    p.setBytes(1, cat);
    // Schema and catalog are first looked up without a transaction, so a login that may not create
    // anything can still use a schema another station made.
    StoreStatus s = conn.query("SELECT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname=$1) AND "
                               "to_regclass($2) IS NOT NULL",
                               {TextOid, TextOid}, p, [&](const PGresult *r) {
        ready = PQntuples(r) == 1 && integerAt(r, 0, 0) != 0;
    });
    if (s.ok() && !ready) {
        // Made under a transaction-scoped lock on the schema's key, so two stations arriving
        // together do not race. IF NOT EXISTS makes the second station's work a no-op.
        s = inTransaction([&] {
            Params k(1);
            k.setInteger(0, hashKey("schema\0" + name));
            StoreStatus t = conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, k);
            if (t.ok())
                t = conn.command("CREATE SCHEMA IF NOT EXISTS " + quoted(name));
            if (t.ok())
                t = conn.command("CREATE TABLE IF NOT EXISTS " + cat +
                                 " (file text PRIMARY KEY, version integer NOT NULL)");
            return t;
        });
        // A refused creation is reported with the login and the source named, rather than a bare
        // Access Denied.
        if (s.code == StoreCode::ReadOnly)
            s = {StoreCode::Failed, QStringLiteral("The login \"%1\" may not create %2.")
                                        .arg(source.user, source.describe())};
    }
    if (s.ok())
        s = announceStation();
    // Any failure closes the connection, so the next ensure() starts over with connectNow.
    if (!s.ok()) {
        conn.close();
        return s;
    }
    connected = true;
    return {};
}

StoreStatus PgFolder::Impl::announceStation()
{
    // The key is drawn once: 62 random bits with the lowest bit set, so it is positive and never
    // 0.
    if (station.key == 0)
        station.key = qint64(QRandomGenerator::system()->generate64() >> 2) | 1;
    Params k(1);
    k.setInteger(0, station.key);
    // A session-level lock held until the session ends. abandonedRows treats a mark whose owner
    // key no session holds as left behind by a station that ended.
    if (StoreStatus s = conn.query("SELECT pg_advisory_lock($1)", {Int8Oid}, k); !s.ok())
        return s;
    const QByteArray marks = quoted(schema()) + '.' + quoted("_ostrevan_adding");
    // to_regclass yields NULL for a missing table, so the test is false rather than an error.
    const auto exists = [&](bool *found) {
        Params p(1);
        p.setBytes(0, marks);
        return conn.query(
            "SELECT to_regclass($1) IS NOT NULL", {TextOid}, p,
            [&](const PGresult *r) { *found = PQntuples(r) == 1 && integerAt(r, 0, 0); });
    };
    bool found = false;
    if (StoreStatus s = exists(&found); !s.ok())
        return s;
    if (!found) {
        const StoreStatus made = inTransaction([&] {
            Params lock(1);
            lock.setInteger(0, hashKey("schema\0" + schema()));
            StoreStatus t = conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, lock);
            if (t.ok())
                t = conn.command(
                    "CREATE TABLE IF NOT EXISTS " + marks +
                    " (file text NOT NULL, rid bigint NOT NULL, station text NOT NULL, "
                    "owner bigint NOT NULL, PRIMARY KEY (file, rid))");
            return t;
        });
        // A failed creation, such as one refused to this login, is not an error: marks stay off
        // for this session.
        found = made.ok();
    }
    station.marks = found ? marks : QByteArray();
    return {};
}

StoreStatus PgFolder::Impl::inTransaction(const std::function<StoreStatus()> &work)
{
    // Inside a block the work gets a savepoint, and outside one a transaction of its own. Either
    // way, a failure undoes exactly the work.
    const bool nested = conn.inBlock();
    if (StoreStatus s = conn.command(nested ? "SAVEPOINT ostrevan_work" : "BEGIN"); !s.ok())
        return s;
    StoreStatus s = work();
    if (!s.ok()) {
        conn.command(nested ? "ROLLBACK TO SAVEPOINT ostrevan_work; RELEASE SAVEPOINT ostrevan_work"
                            : "ROLLBACK");
        return s;
    }
    // A transaction of its own ends through commit(), which also reports a rollback the server
    // forced.
    return nested ? conn.command("RELEASE SAVEPOINT ostrevan_work") : conn.commit();
}

StoreStatus PgFolder::Impl::tableExists(const QString &fileName, bool *exists)
{
    Params p(2);
    const QByteArray s = schema(), t = fileName.toUtf8();
    p.setBytes(0, s);
    p.setBytes(1, t);
    *exists = false;
    // The name is compared exactly as stored, case included, matching the quoted names the store
    // creates.
    return conn.query("SELECT 1 FROM pg_tables WHERE schemaname=$1 AND tablename=$2",
                      {TextOid, TextOid}, p,
                      [&](const PGresult *r) { *exists = PQntuples(r) > 0; });
}

StoreStatus PgFolder::Impl::storedColumns(const QString &fileName, QList<StoredColumn> *columns)
{
    Params p(1);
    const QByteArray q = qualified(fileName);
    p.setBytes(0, q);
    columns->clear();
    // attnum > 0 leaves out system columns, and attisdropped leaves out dropped ones. The order is
    // the table's own column order, which matchesLayout compares position by position. A missing
    // table gives no rows.
    return conn.query("SELECT attname::text, atttypid::bigint FROM pg_attribute "
                      "WHERE attrelid=to_regclass($1) AND attnum>0 AND NOT attisdropped "
                      "ORDER BY attnum",
                      {TextOid}, p, [&](const PGresult *r) {
        for (int i = 0; i < PQntuples(r); ++i)
            columns->append({bytesAt(r, i, 0).toByteArray(), typeOfOid(Oid(integerAt(r, i, 1)))});
    });
}

StoreStatus PgFolder::Impl::catalogVersion(const QString &fileName, int *version)
{
    Params p(1);
    const QByteArray f = fileName.toUtf8();
    p.setBytes(0, f);
    *version = -1;
    // version stays -1 when the catalog has no row for the file.
    return conn.query("SELECT version::bigint FROM " + catalog() + " WHERE file=$1", {TextOid}, p,
                      [&](const PGresult *r) {
        if (PQntuples(r) == 1)
            *version = int(integerAt(r, 0, 0));
    });
}

StoreStatus PgFolder::Impl::setCatalogVersion(const QString &fileName, int version)
{
    Params p(2);
    const QByteArray f = fileName.toUtf8();
    p.setBytes(0, f);
    p.setInteger(1, version);
    // Inserts the file's row, or overwrites the version of one already there.
    return conn.query("INSERT INTO " + catalog() + " (file, version) VALUES ($1, $2) "
                      "ON CONFLICT (file) DO UPDATE SET version=EXCLUDED.version",
                      {TextOid, Int8Oid}, p);
}

StoreStatus PgFolder::Impl::createTable(const QString &fileName, const TableLayout &layout)
{
    // Each step runs only after the one before succeeded. The caller's transaction takes a
    // half-made table back.
    StoreStatus s = conn.command(createTableSql(qualified(fileName), layout));
    for (const IndexDef &ix : layout.indexes)
        if (s.ok())
            s = conn.command(createIndexSql(schema(), fileName.toUtf8(), layout, ix));
    if (s.ok())
        s = setCatalogVersion(fileName, layout.version);
    return s;
}

// Rewrites \p fileName in \p layout inside the transaction under way: a new table takes every
// row with its row id and version, then the old one's place; the numbering goes on from where
// the old table's had reached.
StoreStatus PgFolder::Impl::copyTable(const QString &fileName, const TableLayout &layout)
{
    QList<StoredColumn> stored;
    if (StoreStatus s = storedColumns(fileName, &stored); !s.ok())
        return s;
    const QByteArray table = qualified(fileName);
    // The rewrite is built under the file's name plus "~new". openStore keeps file names to 59
    // bytes, so this fits the server's 63.
    const QString aside = fileName + QStringLiteral("~new");
    const QByteArray fresh = qualified(aside);
    qint64 reached = 0;
    Params p(1);
    p.setBytes(0, table);
    // The identity sequence's last value, read before the old table goes, so ids once handed out
    // are not reused. A table that reached rid 500 but now keeps rows only up to 420 goes on from
    // 501.
    StoreStatus s = conn.query("SELECT COALESCE(pg_sequence_last_value(pg_get_serial_sequence($1, "
                               "'rid')::regclass), 0)",
                               {TextOid}, p, [&](const PGresult *r) {
        if (PQntuples(r) == 1)
            reached = integerAt(r, 0, 0);
    });
    if (!s.ok())
        return s;
    // Any table already named "~new" is dropped first, so the CREATE cannot fail on it.
    s = conn.command("DROP TABLE IF EXISTS " + fresh);
    if (s.ok())
        s = conn.command(createTableSql(fresh, layout));
    if (s.ok()) {
        // A table from a layout without _ver gives every row version 1.
        const bool hasVersion = std::any_of(stored.begin(), stored.end(),
                                            [](const StoredColumn &c) { return c.name == "_ver"; });
        QByteArray target = "rid, _ver";
        QByteArray source = QByteArray("rid, ") + (hasVersion ? "COALESCE(_ver, 1)" : "1");
        for (int i = 0; i < layout.columns.size(); ++i) {
            const ColumnDef &col = layout.columns[i];
            const StoredColumn *found = sourceColumn(layout, i, stored);
            // A field new to the layout has no source column and takes its column default.
            if (!found)
                continue;
            target += ", " + quoted(col.name);
            // A NULL an earlier layout allowed becomes the field's empty value.
            source += ", COALESCE(" + converted(quoted(found->name), found->type, col.type) + ", " +
                      emptyValue(col.type) + ')';
        }
        // Rows keep their rid, so marks and callers' row ids still point at the same rows.
        s = conn.command("INSERT INTO " + fresh + " (" + target + ") SELECT " + source + " FROM " +
                         table);
    }
    // The old table goes, and the new one takes its name.
    if (s.ok())
        s = conn.command("DROP TABLE " + table);
    if (s.ok())
        s = conn.command("ALTER TABLE " + fresh + " RENAME TO " + quoted(fileName.toUtf8()));
    // Indexes are built after the rows are in, one build per key. Their names are made from the
    // file's name, not the "~new" name.
    for (const IndexDef &ix : layout.indexes)
        if (s.ok())
            s = conn.command(createIndexSql(schema(), fileName.toUtf8(), layout, ix));
    if (s.ok()) {
        Params q(2);
        q.setBytes(0, table);
        q.setInteger(1, reached);
        // With last value 500 and a top rid of 420, setval(500, true) makes the next rid 501. With
        // an empty table that never numbered a row, setval(1, false) makes the next rid 1.
        s = conn.query("SELECT setval(pg_get_serial_sequence($1, 'rid'), "
                       "GREATEST($2, (SELECT COALESCE(MAX(rid), 0) FROM " + table + "), 1), "
                       "GREATEST($2, (SELECT COALESCE(MAX(rid), 0) FROM " + table + ")) > 0)",
                       {TextOid, Int8Oid}, q);
    }
    if (s.ok())
        s = setCatalogVersion(fileName, layout.version);
    return s;
}

StoreStatus PgFolder::Impl::checkIndexes(const QString &fileName, const TableLayout &layout)
{
    Params p(1);
    const QByteArray q = qualified(fileName);
    p.setBytes(0, q);
    QSet<QByteArray> present;
    // Only indexes the server marks valid count.
    if (StoreStatus s = conn.query("SELECT c.relname::text FROM pg_index i JOIN pg_class c ON "
                                   "c.oid=i.indexrelid WHERE i.indrelid=to_regclass($1) AND "
                                   "i.indisvalid",
                                   {TextOid}, p, [&](const PGresult *r) {
            for (int i = 0; i < PQntuples(r); ++i)
                present.insert(bytesAt(r, i, 0).toByteArray());
        });
        !s.ok())
        return s;
    // Each declared key must be present under the name indexName gives now. A key whose columns,
    // case rule or uniqueness changed has another name and reports KeysDamaged. Extra indexes are
    // not checked.
    for (const IndexDef &ix : layout.indexes)
        if (!present.contains(indexName(fileName.toUtf8(), layout, ix)))
            return {StoreCode::KeysDamaged, QStringLiteral("key %1 is missing or differs")
                                                .arg(QString::fromUtf8(ix.name))};
    return {};
}

// Creates a missing table, or brings one written with another layout to \p layout; then checks
// its keys.
StoreStatus PgFolder::Impl::prepareTable(const QString &fileName, const TableLayout &layout,
                                         bool create)
{
    bool exists = false;
    if (StoreStatus s = tableExists(fileName, &exists); !s.ok())
        return s;
    if (!exists && !create)
        return {StoreCode::Missing, QStringLiteral("File Not Found")};
    QList<StoredColumn> stored;
    int version = -1;
    if (exists) {
        if (StoreStatus s = storedColumns(fileName, &stored); !s.ok())
            return s;
        if (StoreStatus s = catalogVersion(fileName, &version); !s.ok())
            return s;
    }
    // The common case, a matching and up-to-date table, takes no lock and opens no transaction.
    if (!exists || !matchesLayout(stored, layout) || version < layout.version) {
        // One station at a time makes or converts a table; the next one finds it done.
        StoreStatus s = inTransaction([&] {
            Params k(1);
            k.setInteger(0, writeKey(fileName));
            // Under the file's write key, the same one writers take, so no station writes the
            // table while it is made or rewritten. Everything is checked again after the wait,
            // since another station may have done the work meanwhile.
            StoreStatus t = conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, k);
            bool nowExists = false;
            if (t.ok())
                t = tableExists(fileName, &nowExists);
            if (t.ok() && !nowExists) {
                // Made whole or not at all: the transaction takes a half-made table back.
                t = createTable(fileName, layout);
                // A failed creation other than a refused right is reported as Missing: the file
                // could not be made.
                return t.ok() || t.code == StoreCode::ReadOnly ? t : StoreStatus{StoreCode::Missing, t.text};
            }
            if (t.ok())
                t = storedColumns(fileName, &stored);
            if (t.ok())
                t = catalogVersion(fileName, &version);
            if (!t.ok())
                return t;
            // Different columns: the whole table is rewritten under the lock already held.
            if (!matchesLayout(stored, layout))
                return copyTable(fileName, layout);
            // Same columns but an older version: only the catalog moves on.
            if (version < layout.version)
                return setCatalogVersion(fileName, layout.version);
            return t;
        });
        if (!s.ok())
            return s;
    }
    // The keys are checked on every open, even when nothing needed doing.
    return checkIndexes(fileName, layout);
}

StoreStatus PgFolder::Impl::takeHold(const QString &fileName, bool exclusive, bool *taken)
{
    const auto [k1, k2] = holdKeys(fileName);
    Params p(2);
    p.setInteger(0, k1);
    p.setInteger(1, k2);
    *taken = false;
    // A try-lock never waits: taken is false at once when another session holds the key in a
    // conflicting mode. Shared holds admit each other; an exclusive one admits none. The lock
    // lasts until giveHold or the session's end.
    return conn.query(exclusive ? "SELECT pg_try_advisory_lock($1::int4, $2::int4)"
                                : "SELECT pg_try_advisory_lock_shared($1::int4, $2::int4)",
                      {Int8Oid, Int8Oid}, p,
                      [&](const PGresult *r) { *taken = PQntuples(r) == 1 && integerAt(r, 0, 0); });
}

void PgFolder::Impl::giveHold(const QString &fileName, bool exclusive)
{
    // On a dead connection, the holds went with the session.
    if (!conn.usable())
        return;
    const auto [k1, k2] = holdKeys(fileName);
    Params p(2);
    p.setInteger(0, k1);
    p.setInteger(1, k2);
    conn.query(exclusive ? "SELECT pg_advisory_unlock($1::int4, $2::int4)"
                         : "SELECT pg_advisory_unlock_shared($1::int4, $2::int4)",
               {Int8Oid, Int8Oid}, p);
}

StoreStatus PgFolder::Impl::otherHolders(const QString &fileName, QStringList *stations)
{
    const auto [k1, k2] = holdKeys(fileName);
    Params p(2);
    p.setInteger(0, k1);
    p.setInteger(1, k2);
    // Other sessions granted the hold's two-key lock, listed by application name, which carries
    // the holder's name percent-encoded. An empty name reads as 'another station', and DISTINCT
    // lists each name once.
    return conn.query("SELECT DISTINCT COALESCE(NULLIF(a.application_name, ''), 'another station') "
                      "FROM pg_locks l JOIN pg_stat_activity a ON a.pid=l.pid "
                      "WHERE l.locktype='advisory' AND l.classid::bigint=$1 AND "
                      "l.objid::bigint=$2 AND l.objsubid=2 AND l.granted AND "
                      "l.pid<>pg_backend_pid() ORDER BY 1",
                      {Int8Oid, Int8Oid}, p, [&](const PGresult *r) {
        for (int i = 0; i < PQntuples(r); ++i)
            stations->append(stationOf(bytesAt(r, i, 0)));
    });
}

StoreStatus PgFolder::Impl::canWrite(const QString &fileName, bool *writable)
{
    Params p(1);
    const QByteArray q = qualified(fileName);
    p.setBytes(0, q);
    *writable = false;
    // Writable only with all three rights, on a server not in recovery, whose transactions are not
    // read-only by default.
    return conn.query("SELECT has_table_privilege($1, 'INSERT') AND has_table_privilege($1, 'UPDATE') "
                      "AND has_table_privilege($1, 'DELETE') AND NOT pg_is_in_recovery() AND "
                      "current_setting('default_transaction_read_only')='off'",
                      {TextOid}, p,
                      [&](const PGresult *r) { *writable = PQntuples(r) == 1 && integerAt(r, 0, 0); });
}

StoreStatus PgFolder::Impl::openStore(const QString &fileName, const TableLayout &layout,
                                      bool create, bool exclusive, StoreTable **table)
{
    if (StoreStatus s = ensure(); !s.ok())
        return s;
    auto it = stores.find(fileName);
    // A second open in this program shares the table and its hold. Asking for exclusivity on
    // either side makes it Busy.
    if (it != stores.end()) {
        if (exclusive || it->second.exclusive) {
            StoreHolders h;
            h.inThisProgram = true;
            return {StoreCode::Busy, heldText(h)};
        }
        ++it->second.opens;
        *table = it->second.table.get();
        // A read-only store is still handed out, with ReadOnly as its status.
        return it->second.readOnly ? StoreStatus{StoreCode::ReadOnly, QStringLiteral("Access Denied")}
                                   : StoreStatus{};
    }
    // A server's names hold 63 bytes, and a table is rewritten under its name and "~new".
    if (fileName.toUtf8().size() > 59)
        return {StoreCode::Failed, QStringLiteral("The file name is too long for a table name.")};
    bool taken = false;
    // The hold is taken before prepareTable, so a station holding the file exclusively keeps this
    // one from even checking or converting it.
    if (StoreStatus s = takeHold(fileName, exclusive, &taken); !s.ok())
        return s;
    if (!taken) {
        StoreHolders h;
        // The names are looked up on a best-effort basis: a failed lookup leaves the list short
        // but still reports Busy.
        otherHolders(fileName, &h.stations);
        return {StoreCode::Busy, heldText(h)};
    }
    // The observer hears when preparing starts and ends, since preparing may rewrite a whole
    // table.
    if (observer)
        observer(fileName, true);
    StoreStatus status = prepareTable(fileName, layout, create);
    if (observer)
        observer(fileName, false);
    bool writable = false;
    // canWrite also runs after a ReadOnly preparation; if the check itself fails, its status
    // replaces that one.
    if (status.ok() || status.code == StoreCode::ReadOnly) {
        if (StoreStatus s = canWrite(fileName, &writable); !s.ok())
            status = s;
    }
    Store store;
    // A table this login may read but not write opens read-only.
    if (status.code == StoreCode::ReadOnly || (status.ok() && !writable)) {
        store.readOnly = true;
        status = {StoreCode::ReadOnly, QStringLiteral("Access Denied")};
    } else if (!status.ok()) {
        // Any other failure gives back the hold taken above.
        giveHold(fileName, exclusive);
        return status;
    }
    // The table reconnects through ensure() before each statement, which also takes the holds
    // again after a reconnection.
    store.table = std::make_unique<PgTable>(conn, [this] { return ensure(); }, qualified(fileName),
                                            layout);
    store.table->setStation(&station, fileName);
    store.opens = 1;
    store.exclusive = exclusive;
    *table = store.table.get();
    stores.emplace(fileName, std::move(store));
    return status;
}

// Begins a transaction that holds the write keys of \p keys, taken in one order so that two
// transactions over the same files never wait for each other crosswise; with \p waitMs > 0
// every lock the transaction waits for waits at most that long. One round trip to the server.
StoreStatus PgFolder::Impl::beginWriting(const QList<qint64> &keys, int waitMs)
{
    // Sorted and without repeats, so two stations locking files A and B both lock A first, and
    // neither can hold B while it waits for A.
    QList<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<Connection::Step> steps;
    steps.reserve(size_t(sorted.size()) + 2);
    // BEGIN, the lock wait and the locks all go out as one pipeline. If any step fails, the steps
    // after it do not run.
    steps.push_back({"BEGIN", {}, Params()});
    if (waitMs > 0) {
        Params p(1);
        p.setOwned(0, QByteArray::number(waitMs));
        // set_config with true lasts only for this transaction, so the session's own 10-second
        // wait returns after it.
        steps.push_back({"SELECT set_config('lock_timeout', $1, true)", {TextOid}, std::move(p)});
    }
    for (qint64 k : sorted) {
        Params p(1);
        p.setInteger(0, k);
        // Transaction-scoped locks, released when the transaction ends, whether by commit or
        // rollback.
        steps.push_back({"SELECT pg_advisory_xact_lock($1)", {Int8Oid}, std::move(p)});
    }
    const StoreStatus s = conn.pipeline(steps);
    // A failure after BEGIN leaves a block open. It is rolled back here, so the session is idle
    // again.
    if (!s.ok() && conn.inBlock())
        conn.command("ROLLBACK");
    return s;
}

// Takes the write keys of \p keys inside the transaction under way.
StoreStatus PgFolder::Impl::writeLock(const QList<qint64> &keys)
{
    QList<qint64> sorted = keys;
    // Sorted for the same reason as in beginWriting.
    std::sort(sorted.begin(), sorted.end());
    for (qint64 k : sorted) {
        Params p(1);
        p.setInteger(0, k);
        if (StoreStatus s = conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, p); !s.ok())
            return s;
    }
    return {};
}

namespace {

// The rows of a bulk insert, gathered in the binary form of COPY: the place of each row among
// those given, then its columns.
class BulkBuffer
{
public:
    // Keeps a reference to the layout, which must outlive the buffer.
    explicit BulkBuffer(const TableLayout &layout)
        : m_layout(layout)
    {
    }

    void add(const RowSource &row)
    {
        const int n = int(m_layout.columns.size());
        // Values are bound through the same ParamWriter as insert(), then copied into the stream
        // while the Params still holds them.
        Params p(n);
        for (int i = 0; i < n; ++i)
            p.setBytes(i, {});
        ParamWriter w(p);
        row(w);
        // Each row is a 16-bit field count (the fields plus ord), then each field as a 32-bit
        // length and its bytes. ord is an 8-byte bigint numbering the rows 0, 1, 2 and so on, in
        // the order given.
        appendInt16(qint16(n + 1));
        appendInt32(8);
        appendInt64(m_rows++);
        for (int i = 0; i < n; ++i) {
            const ColumnType t = m_layout.columns[i].type;
            const int length = p.lengths()[i];
            // Length 0 for a number is no valid bigint or float8, so 8 zero bytes are written.
            if (length == 0 && (t == ColumnType::Integer || t == ColumnType::Real)) {
                // A number the row leaves out is 0 (the bits of 0.0 are those of 0 too).
                appendInt32(8);
                appendInt64(0);
                continue;
            }
            appendInt32(length);
            m_data.append(p.values()[i], length);
        }
    }
    qsizetype size() const { return m_data.size(); }
    /// The gathered rows as one COPY stream; the buffer is emptied.
    QByteArray take()
    {
        // The 11-byte signature of binary COPY, followed by a 32-bit flags field and a 32-bit
        // header-extension length, both 0.
        QByteArray stream("PGCOPY\n\377\r\n\0", 11);
        stream.append(8, '\0'); // no flags, no header extension
        stream += m_data;
        // A field count of -1 ends the stream.
        stream.append("\xff\xff", 2);
        // Each part taken is a complete stream with its own header and trailer, so one bulk insert
        // can send many parts.
        m_data.clear();
        return stream;
    }

private:
    void appendInt16(qint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        m_data.append(b, 2);
    }
    void appendInt32(qint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        m_data.append(b, 4);
    }
    void appendInt64(qint64 v)
    {
        char b[8];
        qToBigEndian(v, b);
        m_data.append(b, 8);
    }

    const TableLayout &m_layout;
    QByteArray m_data;
    qint64 m_rows = 0;
};

// pg_temp names this session's own temporary schema, where CREATE TEMP TABLE puts ostrevan_bulk.
constexpr const char *BulkTable = "pg_temp.ostrevan_bulk";

QByteArray aliased(const char *alias, const TableLayout &layout, int column, bool noCase)
{
    const QByteArray c = alias + ('.' + quoted(layout.columns[column].name));
    if (noCase && layout.columns[column].type == ColumnType::Text)
        return "lower(" + c + ')';
    return c;
}

// The rows gathered aside that repeat a unique value of index \p index: of a stored row, or
// of a row given before them. Rows left to be numbered cannot repeat a key that holds the
// number.
QByteArray duplicatesSql(const QByteArray &table, const TableLayout &layout, int index,
                         const QByteArray &unnumbered)
{
    // For a unique key on code, rows given as A, B, A (ord 0, 1, 2) against a stored B report ord
    // 1 (B is already stored) and ord 2 (the second A, n = 2). The first A is kept.
    const IndexDef &ix = layout.indexes[index];
    QByteArray partition;
    QByteArray stored;
    for (int i = 0; i < ix.columns.size(); ++i) {
        partition += (i ? ", " : "") + aliased("s", layout, ix.columns[i], ix.noCase);
        stored += (i ? " AND " : "") + aliased("t", layout, ix.columns[i], ix.noCase) + " = " +
                  aliased("s", layout, ix.columns[i], ix.noCase);
    }
    // Each row reports the place and the key's index number, so the UNION ALL over several keys
    // tells which key clashed.
    return "SELECT ord, " + QByteArray::number(index) +
           "::bigint AS ix FROM (SELECT s.ord, row_number() OVER (PARTITION BY " + partition +
           " ORDER BY s.ord) AS n, EXISTS (SELECT 1 FROM " + table + " t WHERE " + stored +
           ") AS stored FROM " + BulkTable + " s WHERE " + unnumbered + ") d WHERE n > 1 OR stored";
}

// Moves the gathered rows into \p table in the order given. A row whose \p numberColumn is
// blank takes the next number after the highest of its group, stored or given.
QByteArray moveSql(const QByteArray &table, const TableLayout &layout, int numberColumn,
                   const QList<int> &groupColumns)
{
    QByteArray columns;
    for (int i = 0; i < layout.columns.size(); ++i)
        columns += (i ? ", " : "") + quoted(layout.columns[i].name);
    // Without a numbered column, the rows go over as given, in ord order.
    if (numberColumn < 0)
        return "INSERT INTO " + table + " (" + columns + ") SELECT " + columns + " FROM " +
               BulkTable + " ORDER BY ord";
    const bool textual = layout.columns[numberColumn].type == ColumnType::Text;
    const QByteArray number = quoted(layout.columns[numberColumn].name);
    // A number counts as blank when it is 0, or, in a text column, when it is empty or only
    // spaces.
    const QByteArray blank = textual ? "btrim(" + number + ") = ''" : number + " = 0";
    const QByteArray value = textual ? textAsNumber(number) : number;
    QByteArray group;
    QByteArray sameGroup = "true";
    for (int g : groupColumns) {
        const QByteArray c = quoted(layout.columns[g].name);
        group += c + ", ";
        sameGroup += " AND t." + c + " = b." + c;
    }
    QByteArray picked;
    for (int i = 0; i < layout.columns.size(); ++i) {
        picked += i ? ", " : "";
        if (i != numberColumn) {
            picked += "b." + quoted(layout.columns[i].name);
            continue;
        }
        // The highest number already stored in the row's group, with text read through
        // textAsNumber.
        const QByteArray stored = "(SELECT COALESCE(MAX(" +
                                  (textual ? textAsNumber("t." + number) : "t." + number) +
                                  "), 0) FROM " + table + " t WHERE " + sameGroup + ')';
        // Group X stores numbers up to 7, and the rows given bring 3 and 9. top is 9, so the blank
        // rows of X, rn 1 and 2, get 10 and 11. Without given numbers, top is 0 and they get 8 and
        // 9.
        const QByteArray next = "GREATEST(b.top, " + stored + ") + b.rn";
        // A row that brings its number keeps it (its rn is 0). A text column gets the new number
        // back as text.
        picked += "CASE WHEN b.rn > 0 THEN " + (textual ? "(" + next + ")::text" : next) +
                  " ELSE b." + number + " END";
    }
    // rn counts blank rows within their group in ord order, and top is the highest number brought
    // within the group, blank rows counting as 0.
    return "WITH b AS (SELECT *, CASE WHEN " + blank + " THEN row_number() OVER (PARTITION BY " +
           group + '(' + blank + ") ORDER BY ord) ELSE 0 END AS rn, MAX(CASE WHEN " + blank +
           " THEN 0 ELSE " + value + " END) OVER (" +
           (group.isEmpty() ? QByteArray() : "PARTITION BY " + group.chopped(2)) +
           ") AS top FROM " + BulkTable + ") INSERT INTO " + table + " (" + columns + ") SELECT " +
           picked + " FROM b ORDER BY b.ord";
}

} // namespace

PgFolder::PgFolder(const QString &workingFolder, const PgSource &source)
    : StorageFolder(workingFolder), m_impl(std::make_unique<Impl>())
{
    m_impl->folder = this;
    m_impl->source = source;
    // The callback renames the session only while connected, alive and idle. Otherwise, the next
    // reset's setUp() sends the name as it then stands.
    m_impl->nameWatch = watchHolderName([impl = m_impl.get()] {
        if (impl->connected && impl->conn.usable() && impl->conn.idle())
            impl->conn.rename();
    });
}

PgFolder::~PgFolder()
{
    unwatchHolderName(m_impl->nameWatch);
    // Ending the session rolls back what is under way and gives back every hold and prepared
    // statement at once.
    m_impl->conn.close();
    // The stores are cleared after close, so each PgTable's forget() finds no usable connection
    // and sends nothing.
    m_impl->stores.clear();
}

StoreStatus PgFolder::connect()
{
    return m_impl->ensure();
}

const PgSource &PgFolder::source() const
{
    return m_impl->source;
}

StoreStatus PgFolder::tablesWithRows(QStringList *fileNames)
{
    if (StoreStatus s = m_impl->ensure(); !s.ok())
        return s;
    QStringList files;
    // Files named in the catalog whose table still exists and holds at least one row. A catalog
    // row whose table is gone is skipped.
    StoreStatus s = m_impl->conn.query("SELECT file FROM " + m_impl->catalog() + " ORDER BY file",
                                       {}, Params(), [&](const PGresult *r) {
        for (int i = 0; i < PQntuples(r); ++i)
            files.append(QString::fromUtf8(bytesAt(r, i, 0)));
    });
    // The first failed query ends the loop and is returned. EXISTS stops at the first row rather
    // than counting them all.
    for (const QString &f : std::as_const(files)) {
        if (!s.ok())
            break;
        bool exists = false;
        s = m_impl->tableExists(f, &exists);
        if (!s.ok() || !exists)
            continue;
        s = m_impl->conn.query("SELECT EXISTS (SELECT 1 FROM " + m_impl->qualified(f) + ")", {},
                               Params(), [&](const PGresult *r) {
            if (PQntuples(r) == 1 && integerAt(r, 0, 0))
                fileNames->append(f);
        });
    }
    return s;
}

QString PgFolder::pathOf(const QString &fileName) const
{
    return QStringLiteral("table %1 in schema %2 on %3:%4")
        .arg(fileName, m_impl->source.schema, m_impl->source.host)
        .arg(m_impl->source.port);
}

bool PgFolder::exists(const QString &fileName) const
{
    // An open file exists without asking the server. Without a connection, a file reads as
    // missing.
    if (m_impl->stores.count(fileName))
        return true;
    if (!m_impl->ensure().ok())
        return false;
    bool found = false;
    return m_impl->tableExists(fileName, &found).ok() && found;
}

StoreStatus PgFolder::open(const QString &fileName, const TableLayout &layout, bool create,
                           StoreTable **table)
{
    return m_impl->openStore(fileName, layout, create, false, table);
}

StoreStatus PgFolder::openExclusive(const QString &fileName, const TableLayout &layout,
                                    bool create, StoreTable **table)
{
    return m_impl->openStore(fileName, layout, create, true, table);
}

void PgFolder::close(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    // Only the last close of a file gives its hold back. The table and its prepared statements go
    // with the Store.
    if (it == m_impl->stores.end() || --it->second.opens > 0)
        return;
    const bool exclusive = it->second.exclusive;
    m_impl->stores.erase(it);
    m_impl->giveHold(fileName, exclusive);
}

StoreStatus PgFolder::rebuildKeys(const QString &fileName, const TableLayout &layout)
{
    if (StoreStatus s = m_impl->ensure(); !s.ok())
        return s;
    Impl &d = *m_impl;
    // Under the file's write key, every index except the primary key is dropped and each declared
    // key made again, all in one transaction, so a failure leaves the old indexes in place.
    return d.inTransaction([&] {
        Params k(1);
        k.setInteger(0, d.writeKey(fileName));
        StoreStatus s = d.conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, k);
        // Every index of the table but its row ids' goes, and the declared ones are made anew.
        QList<QByteArray> present;
        Params p(1);
        const QByteArray q = d.qualified(fileName);
        p.setBytes(0, q);
        if (s.ok())
            s = d.conn.query("SELECT c.relname::text FROM pg_index i JOIN pg_class c ON "
                             "c.oid=i.indexrelid WHERE i.indrelid=to_regclass($1) AND NOT "
                             "i.indisprimary",
                             {TextOid}, p, [&](const PGresult *r) {
                for (int i = 0; i < PQntuples(r); ++i)
                    present.append(bytesAt(r, i, 0).toByteArray());
            });
        // s is checked at each step, so after the first failure the remaining drops and builds are
        // skipped.
        for (const QByteArray &name : std::as_const(present))
            if (s.ok())
                s = d.conn.command("DROP INDEX " + quoted(d.schema()) + '.' + quoted(name));
        for (const IndexDef &ix : layout.indexes)
            if (s.ok())
                s = d.conn.command(createIndexSql(d.schema(), fileName.toUtf8(), layout, ix));
        return s;
    });
}

bool PgFolder::isExclusive(const QString &fileName) const
{
    const auto it = m_impl->stores.find(fileName);
    return it != m_impl->stores.end() && it->second.exclusive;
}

StoreHolders PgFolder::holders(const QString &fileName) const
{
    StoreHolders h;
    const auto it = m_impl->stores.find(fileName);
    // inThisProgram counts only further opens, so a single open of one's own is not reported.
    if (it != m_impl->stores.end())
        h.inThisProgram = it->second.opens > 1;
    if (m_impl->ensure().ok())
        m_impl->otherHolders(fileName, &h.stations);
    return h;
}

int PgFolder::layoutVersion(const QString &fileName) const
{
    // -1 both without a connection and for a file missing from the catalog.
    if (!m_impl->ensure().ok())
        return -1;
    int version = -1;
    return m_impl->catalogVersion(fileName, &version).ok() ? version : -1;
}

qint64 PgFolder::changeCounter(const QString &fileName) const
{
    // The server's own count of the rows written to the table, which every station's commit
    // moves (reported by the server within about a second); one catalogue row is read.
    Impl &d = *m_impl;
    // -1 inside begin(), for a file not open here, or without a connection.
    if (d.active || d.stores.find(fileName) == d.stores.end() || !d.ensure().ok())
        return -1;
    Params p(2);
    const QByteArray s = d.schema(), t = fileName.toUtf8();
    p.setBytes(0, s);
    p.setBytes(1, t);
    qint64 counter = -1;
    // Inserted, updated and deleted row counts are summed, so a commit elsewhere that inserts 2
    // rows and updates 1 moves the number by 3. No statistics row leaves -1.
    const StoreStatus st =
        d.conn.query("SELECT (n_tup_ins + n_tup_upd + n_tup_del)::bigint FROM "
                     "pg_stat_user_tables WHERE schemaname=$1 AND relname=$2",
                     {TextOid, TextOid}, p, [&](const PGresult *r) {
                         if (PQntuples(r) == 1)
                             counter = integerAt(r, 0, 0);
                     });
    return st.ok() ? counter : -1;
}

StoreStatus PgFolder::rebuildKey(const QString &fileName, int index, const StoreProgress &progress)
{
    auto it = m_impl->stores.find(fileName);
    // Needs the file held exclusively by this program.
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    if (StoreStatus s = m_impl->ensure(); !s.ok())
        return s;
    Impl &d = *m_impl;
    const TableLayout &layout = it->second.table->layout();
    const IndexDef &ix = layout.indexes.at(index);
    // The progress callback is asked first with 0, and a false answer cancels before anything is
    // dropped.
    if (progress && !progress(0))
        return {StoreCode::Failed, QStringLiteral("the build was cancelled")};
    return d.inTransaction([&] {
        const QByteArray name = quoted(d.schema()) + '.' +
                                quoted(indexName(fileName.toUtf8(), layout, ix));
        StoreStatus s = d.conn.command("DROP INDEX IF EXISTS " + name);
        if (!s.ok())
            return s;
        // The index is built while the progress is asked now and then whether to go on.
        PGconn *c = d.conn.conn();
        const QByteArray sql = createIndexSql(d.schema(), fileName.toUtf8(), layout, ix);
        // Sent without waiting, so the socket can be polled in 100 ms steps while the server
        // builds.
        if (!PQsendQuery(c, sql.constData()))
            return statusOf(nullptr, c);
        bool cancelled = false;
        while (PQisBusy(c)) {
            pollfd pfd{PQsocket(c), POLLIN, 0};
            ::poll(&pfd, 1, 100);
            if (!PQconsumeInput(c))
                break;
            // Only the first false answer asks the server to cancel. The loop goes on until the
            // server answers, which is then an error.
            if (!cancelled && progress && PQisBusy(c) && !progress(0)) {
                cancelled = true;
                if (PGcancel *cancel = PQgetCancel(c)) {
                    char err[256];
                    PQcancel(cancel, err, sizeof err);
                    PQfreeCancel(cancel);
                }
            }
        }
        Result last;
        // Every result is read, keeping the last, so the connection is free again.
        while (PGresult *r = PQgetResult(c))
            last.reset(r);
        s = statusOf(last.get(), c);
        // Cancelling fails the inTransaction work, which also rolls back the DROP and leaves the
        // old index in place.
        if (!s.ok() && cancelled)
            s = {StoreCode::Failed, QStringLiteral("the build was cancelled")};
        if (s.ok() && progress)
            progress(100);
        return s;
    });
}

StoreStatus PgFolder::pack(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    if (StoreStatus s = m_impl->ensure(); !s.ok())
        return s;
    // VACUUM cannot run inside a transaction block, so it is refused unless the session is idle.
    if (!m_impl->conn.idle())
        return {StoreCode::Failed, QStringLiteral("a file cannot be packed inside a transaction")};
    // The server writes the compacted table and its indexes aside and swaps them in at the end.
    return m_impl->conn.command("VACUUM (FULL, ANALYZE) " + m_impl->qualified(fileName));
}

StoreStatus PgFolder::freshen(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    if (StoreStatus s = m_impl->ensure(); !s.ok())
        return s;
    Impl &d = *m_impl;
    PgTable &table = *it->second.table;
    // The cached statements belong to the table about to be replaced, so they are let go first;
    // the next use prepares them against the new table.
    table.forget();
    return d.inTransaction([&] {
        Params k(1);
        k.setInteger(0, d.writeKey(fileName));
        StoreStatus s = d.conn.query("SELECT pg_advisory_xact_lock($1)", {Int8Oid}, k);
        // copyTable rewrites the table even when its layout already matches, keeping every rid and
        // version.
        return s.ok() ? d.copyTable(fileName, table.layout()) : s;
    });
}

void PgFolder::setOpenObserver(StoreOpenObserver observer)
{
    m_impl->observer = std::move(observer);
}

StoreStatus PgFolder::begin(const QStringList &fileNames, int waitMs)
{
    Q_ASSERT(!m_impl->active && !fileNames.isEmpty());
    Impl &d = *m_impl;
    if (StoreStatus s = d.ensure(); !s.ok())
        return s;
    if (!d.conn.idle())
        return {StoreCode::Failed, QStringLiteral("another transaction is under way")};
    // Every lock the transaction waits for, the write keys of its files first, waits at most
    // waitMs.
    QList<qint64> keys;
    for (const QString &f : fileNames)
        keys.append(d.writeKey(f));
    // A wait below 1 becomes 1 ms, so begin() always sets a wait of its own, while
    // writeTransaction passes 0 and keeps the session's wait.
    if (StoreStatus s = d.beginWriting(keys, std::max(1, waitMs)); !s.ok())
        return s;
    d.active = true;
    return {};
}

StoreTable *PgFolder::table(const QString &fileName)
{
    // Tables are handed out only during begin().
    if (!m_impl->active)
        return nullptr;
    auto it = m_impl->stores.find(fileName);
    return it == m_impl->stores.end() ? nullptr : it->second.table.get();
}

StoreStatus PgFolder::commit()
{
    Q_ASSERT(m_impl->active);
    Impl &d = *m_impl;
    // active is cleared before committing, so a failed commit still ends the transaction here, and
    // commit() rolls back on the server.
    d.active = false;
    return d.conn.commit();
}

void PgFolder::rollback()
{
    if (!m_impl->active)
        return;
    m_impl->active = false;
    // A transaction the server already ended needs no ROLLBACK.
    if (m_impl->conn.inBlock())
        m_impl->conn.command("ROLLBACK");
}

bool PgFolder::inTransaction() const
{
    return m_impl->active;
}

StoreStatus PgFolder::readTransaction(const QString &fileName,
                                      const std::function<StoreStatus()> &work)
{
    Impl &d = *m_impl;
    // Without the file open, a connection or an idle session, the work runs as it is, inside
    // whatever transaction there is.
    if (!d.stores.count(fileName) || !d.ensure().ok() || !d.conn.idle())
        return work();
    // One snapshot for every read of the work. It is not declared read-only: a write
    // transaction may run inside it (an import reads its parent files under one snapshot while
    // it stores the rows), as it may under the read lock of a folder's files.
    if (StoreStatus s = d.conn.command("BEGIN ISOLATION LEVEL REPEATABLE READ"); !s.ok())
        return s;
    // While readDepth is above 0, ensure() does not reconnect, and writeTransaction nests in a
    // savepoint.
    ++d.readDepth;
    const StoreStatus s = work();
    --d.readDepth;
    // Writes made inside count only when they are committed.
    const StoreStatus c = d.conn.commit();
    // The work's own failure takes precedence. Otherwise the commit's status is returned, so a
    // rollback the server forced is reported.
    return s.ok() ? c : s;
}

StoreStatus PgFolder::writeTransaction(const QString &fileName,
                                       const std::function<StoreStatus()> &work)
{
    Impl &d = *m_impl;
    // Inside begin() or another writeTransaction, the work joins the transaction under way and
    // takes no further lock.
    if (d.writeDepth > 0 || d.active) {
        // Part of the transaction under way, which the connection's loss has ended.
        if (!d.conn.inBlock())
            return {StoreCode::Failed, QStringLiteral("the transaction was rolled back")};
        return work();
    }
    if (d.readDepth > 0) {
        // Inside a read transaction: the work is undone alone when it fails, and committed
        // with the read transaction.
        if (!d.conn.inBlock())
            return {StoreCode::Failed, QStringLiteral("the transaction was rolled back")};
        // Inside a read transaction, the file's write key is taken in a savepoint and held until
        // that transaction ends, and a failure undoes only this work.
        return d.inTransaction([&] {
            StoreStatus s = d.writeLock({d.writeKey(fileName)});
            if (s.ok()) {
                ++d.writeDepth;
                s = work();
                --d.writeDepth;
            }
            return s;
        });
    }
    // Only an outermost transaction may reconnect.
    if (StoreStatus s = d.ensure(); !s.ok())
        return s;
    if (!d.conn.idle())
        return {StoreCode::Failed, QStringLiteral("another transaction is under way")};
    // Writers of one file take turns, as they do on the folder's files: a number read inside
    // the transaction stays the highest until it commits.
    if (StoreStatus s = d.beginWriting({d.writeKey(fileName)}, 0); !s.ok())
        return s;
    // writeDepth makes writeTransaction calls from the work join this transaction and keeps
    // ensure() from reconnecting under it.
    ++d.writeDepth;
    StoreStatus s = work();
    --d.writeDepth;
    // A failed work is rolled back here. A successful one goes through commit(), which also
    // reports a rollback the server forced.
    if (!s.ok()) {
        if (d.conn.inBlock())
            d.conn.command("ROLLBACK");
        return s;
    }
    return d.conn.commit();
}

StoreStatus PgFolder::bulkInsert(const QString &fileName, int numberColumn,
                                 const QList<int> &groupColumns, const BulkRowProducer &produce,
                                 QList<BulkDuplicate> *duplicates)
{
    Impl &d = *m_impl;
    duplicates->clear();
    const auto it = d.stores.find(fileName);
    if (it == d.stores.end())
        return {StoreCode::Failed, QStringLiteral("File Not Open")};
    if (it->second.readOnly)
        return {StoreCode::ReadOnly, QStringLiteral("Access Denied")};
    if (StoreStatus s = d.ensure(); !s.ok())
        return s;
    if (!d.conn.idle())
        return {StoreCode::Failed, QStringLiteral("another transaction is under way")};
    const TableLayout &layout = it->second.table->layout();
    const QByteArray table = d.qualified(fileName);
    // The rows are gathered in a table of this connection's own, without the file's write key:
    // other stations go on writing the file while the rows come in and are checked.
    QByteArray create = "BEGIN; CREATE TEMP TABLE ostrevan_bulk (ord bigint NOT NULL";
    // The temporary table copies the file's columns, types and defaults, plus ord. ON COMMIT DROP
    // removes it at commit, and a rollback undoes its creation.
    for (const ColumnDef &c : layout.columns)
        create += ", " + quoted(c.name) + ' ' + sqlType(c.type);
    create += ") ON COMMIT DROP";
    // Every return after BEGIN goes through fail, which rolls back and so also drops the gathered
    // rows.
    const auto fail = [&](StoreStatus s) {
        if (d.conn.inBlock())
            d.conn.command("ROLLBACK");
        return s;
    };
    // BEGIN and CREATE go out in one command.
    if (StoreStatus s = d.conn.command(create); !s.ok())
        return fail(s);
    const QByteArray copy = QByteArray("COPY ") + BulkTable + " FROM STDIN (FORMAT binary)";
    BulkBuffer buffer(layout);
    // Sent in parts, so that the producer's own reads (of parent files) can run in between.
    const qsizetype part = 4 << 20;
    // writeDepth is raised while the producer runs, so its own writeTransaction calls join this
    // transaction instead of starting one.
    ++d.writeDepth;
    // keep starts false: unless the producer sets it, the rows are only checked for duplicates and
    // then thrown away.
    bool keep = false;
    StoreStatus s = produce(
        [&](const RowSource &row) -> StoreStatus {
            buffer.add(row);
            // When a row brings the buffer to 4 MiB (4 << 20 bytes) or more, the whole buffer goes
            // out as one COPY and starts empty.
            return buffer.size() < part ? StoreStatus() : d.conn.copyIn(copy, buffer.take());
        },
        &keep);
    --d.writeDepth;
    if (s.ok() && buffer.size() > 0)
        s = d.conn.copyIn(copy, buffer.take());
    if (!s.ok())
        return fail(s);

    const QByteArray number =
        numberColumn >= 0 ? quoted(layout.columns[numberColumn].name) : QByteArray();
    const QByteArray unnumbered = numberColumn < 0 ? QByteArray("true")
                                  : layout.columns[numberColumn].type == ColumnType::Text
                                      ? "btrim(s." + number + ") <> ''"
                                      : "s." + number + " <> 0";
    QByteArray check;
    for (int i = 0; i < layout.indexes.size(); ++i) {
        if (!layout.indexes[i].unique)
            continue;
        // A key that holds the numbered column checks only the rows that bring their own number.
        // Blank rows will get fresh numbers and cannot clash on that key.
        const bool holdsNumber = layout.indexes[i].columns.contains(numberColumn);
        check += (check.isEmpty() ? "" : " UNION ALL ") +
                 duplicatesSql(table, layout, i, holdsNumber ? unnumbered : "true");
    }
    if (!check.isEmpty()) {
        // ORDER BY 1, 2 lists the duplicates by place, then by key.
        s = d.conn.query(check + " ORDER BY 1, 2", {}, Params(), [&](const PGresult *r) {
            for (int row = 0; row < PQntuples(r); ++row)
                duplicates->append({integerAt(r, row, 0), int(integerAt(r, row, 1))});
        });
        if (!s.ok())
            return fail(s);
    }
    if (!duplicates->isEmpty())
        return fail({StoreCode::Duplicate,
                     QStringLiteral("A unique key would hold the same value twice.")});
    // A check-only run ends here with a rollback and an ok status.
    if (!keep)
        return fail({});
    // Writers of the file take turns for this one statement only: the numbers read in it stay
    // the highest until it commits.
    if (s = d.writeLock({d.writeKey(fileName)}); !s.ok())
        return fail(s);
    // The move runs under the file's write key, so two stations numbering the same group cannot
    // both read the same highest number.
    if (s = d.conn.command(moveSql(table, layout, numberColumn, groupColumns)); !s.ok())
        return fail(s);
    return d.conn.commit();
}
