#pragma once

// What the benchmarks over the data files share, beside the harness (options, timing, verdicts):
// a message sink that treats every message as a failure, a plain SQLite connection to compare
// the data layer against and to fill its stores with, fixture names and rows, and the data
// layer's side of the data-layer cases, which runs alike over any store.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "messages.h"
#include "relationmanager.h"
#include "workorderfiles.h"

#include "benchoptions.h"
#include "benchtiming.h"
#include "benchverdict.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench {

/// A sink for the data layer's messages: any message at all stops the benchmark with its number
/// and text, since a benchmark that drew one measured the wrong work.
class FailingSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        die("data layer message " + std::to_string(m.number) + ": " + m.text.toStdString());
    }
};

/// Stops the benchmark, naming \p what and the message text, when \p r is a failure.
inline void check(const Result &r, const char *what)
{
    if (!r)
        die(std::string(what) + " failed: " + r.text().toStdString());
}

/// A plain SQLite connection opened as the data layer's driver opens one (read-write, no mutex,
/// the same busy timeout). Any failure stops the benchmark with the SQL and SQLite's message.
class Plain final
{
public:
    explicit Plain(const QString &path)
    {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            die("cannot open " + p.toStdString());
        sqlite3_busy_timeout(m_db, 10000);
    }
    /// Finalizes the statements still held, then closes the connection.
    ~Plain()
    {
        for (sqlite3_stmt *st : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    Plain(const Plain &) = delete;
    Plain &operator=(const Plain &) = delete;

    sqlite3 *db() const { return m_db; }

    void exec(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            die(sql + ": " + (err ? err : "?"));
    }

    /// Prepares \p sql for repeated use; the connection finalizes it at finalize() or when it
    /// closes.
    sqlite3_stmt *prepare(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
            SQLITE_OK)
            die(sql + ": " + sqlite3_errmsg(m_db));
        m_statements.push_back(st);
        return st;
    }

    /// Finalizes \p st, prepared by this connection, now rather than when the connection closes.
    void finalize(sqlite3_stmt *st)
    {
        m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), st),
                           m_statements.end());
        sqlite3_finalize(st);
    }

    /// Runs \p st, which returns no rows, to its end and resets it for the next bindings; stops
    /// the benchmark with \p what and SQLite's message when it does not finish.
    void done(sqlite3_stmt *st, const char *what = "step")
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            die(std::string(what) + ": " + sqlite3_errmsg(m_db));
        sqlite3_reset(st);
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// Deterministic names, mixed in case so that the case-blind keys have work to do.
inline const char *const Surnames[] = {
    "Smith",     "johnson",  "Williams",  "BROWN",   "Jones",    "garcia",   "Miller",   "Davis",
    "Rodriguez", "martinez", "Hernandez", "LOPEZ",   "Gonzalez", "Wilson",   "anderson", "Thomas",
    "Taylor",    "MOORE",    "Jackson",   "martin",  "Lee",      "Perez",    "thompson", "White",
    "HARRIS",    "Sanchez",  "clark",     "Ramirez", "Lewis",    "ROBINSON", "Walker",   "young",
    "Allen",     "King",     "WRIGHT",    "Scott",   "torres",   "Nguyen",   "Hill",     "FLORES",
    "Green",     "adams",    "Nelson",    "Baker",   "HALL",     "Rivera",   "campbell", "Mitchell",
    "Carter",    "ROBERTS",  "MacDonald", "o'Brien", "van Dyke"};
inline const char *const FirstNames[] = {
    "James",   "mary",      "Robert",  "PATRICIA", "John",        "jennifer", "Michael", "Linda",
    "DAVID",   "Elizabeth", "william", "Barbara",  "Richard",     "SUSAN",    "Joseph",  "jessica",
    "Thomas",  "Sarah",     "CHARLES", "Karen",    "christopher", "Lisa",     "Daniel",  "NANCY",
    "Matthew", "betty",     "Anthony", "Margaret", "MARK",        "Sandra",   "donald"};
inline constexpr int SurnameCount = int(std::size(Surnames));
inline constexpr int FirstNameCount = int(std::size(FirstNames));

inline quint64 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

inline std::string lastNameOf(qint64 i)
{
    const quint64 h = mix(quint64(i));
    return std::string(Surnames[h % SurnameCount]) + std::to_string((h >> 16) % 20000);
}

inline std::string firstNameOf(qint64 i)
{
    return FirstNames[(mix(quint64(i)) >> 40) % FirstNameCount];
}

// Creates the stores of \p files in \p folder through the data layer, so that their tables and
// indexes are exactly the layer's own.
inline void createStores(const QString &folder, std::initializer_list<FileId> files)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    for (FileId id : files) {
        check(ctx.file(id).open(), "open");
        ctx.file(id).close();
    }
}

// Runs \p load over a store with its indexes dropped, in one transaction, then rebuilds them.
inline void bulkLoad(const QString &path, const std::function<void(Plain &)> &load)
{
    Plain p(path);
    p.exec("PRAGMA journal_mode=OFF");
    p.exec("PRAGMA synchronous=OFF");
    p.exec("PRAGMA cache_size=-262144");
    // The indexes are dropped for the load and built once after it, from their own SQL.
    std::vector<std::pair<std::string, std::string>> indexes;
    sqlite3_stmt *st =
        p.prepare("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql NOT NULL");
    while (sqlite3_step(st) == SQLITE_ROW)
        indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                             reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_reset(st);
    p.exec("BEGIN");
    for (const auto &ix : indexes)
        p.exec("DROP INDEX \"" + ix.first + "\"");
    load(p);
    for (const auto &ix : indexes)
        p.exec(ix.second);
    p.exec("COMMIT");
    // A committed write with full synchronous commits puts the whole load on the disk now,
    // instead of in the first timed commit that touches the file.
    p.exec("PRAGMA journal_mode=DELETE");
    p.exec("PRAGMA synchronous=FULL");
    p.exec("PRAGMA user_version=1");
}

// Inserts rows through a statement naming every column of the store, blank unless \p values
// gives one (by column name).
class Loader final
{
public:
    explicit Loader(Plain &p)
        : m_p(p)
    {
        sqlite3_stmt *info = p.prepare("PRAGMA table_info(records)");
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
            const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(info, 2));
            if (name == "rid")
                continue;
            m_columns.push_back(name);
            m_text.push_back(type.find("TEXT") != std::string::npos);
        }
        p.finalize(info);
        std::string sql = "INSERT INTO records(", marks;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            sql += (i ? ",\"" : "\"") + m_columns[i] + '"';
            marks += i ? ",?" : "?";
        }
        m_insert = p.prepare(sql + ") VALUES(" + marks + ')');
    }

    void row(const std::map<std::string, std::string> &texts,
             const std::map<std::string, qint64> &numbers)
    {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const int param = int(i + 1);
            if (const auto t = texts.find(m_columns[i]); t != texts.end())
                sqlite3_bind_text(m_insert, param, t->second.data(), int(t->second.size()),
                                  SQLITE_TRANSIENT);
            else if (const auto n = numbers.find(m_columns[i]); n != numbers.end())
                sqlite3_bind_int64(m_insert, param, n->second);
            else if (m_columns[i] == "_ver")
                sqlite3_bind_int64(m_insert, param, 1);
            else if (m_text[i])
                sqlite3_bind_text(m_insert, param, "", 0, SQLITE_STATIC);
            else
                sqlite3_bind_int64(m_insert, param, 0);
        }
        m_p.done(m_insert, "insert");
    }

private:
    Plain &m_p;
    std::vector<std::string> m_columns;
    std::vector<bool> m_text;
    sqlite3_stmt *m_insert = nullptr;
};

/// The options of the data-layer benchmarks.
struct DataLayerOptions
{
    qint64 records = 1000000; ///< records in the large files
    int read = 50;            ///< records read after each position in case 3
    QList<int> only;          ///< the cases to run (empty: all)
    bool keep = false;        ///< keep the fixtures and say where they are

    bool runs(int c) const { return only.isEmpty() || only.contains(c); }
};

/// Reads the options of the data-layer benchmark \p program; a wrong one prints the usage and
/// exits with 2, a number out of range stops it with 1.
inline DataLayerOptions parseDataLayerOptions(const char *program, int argc, char **argv)
{
    DataLayerOptions o;
    Options(program)
        .number("--records", o.records, "records in the large files (default 1000000)")
        .numbers("--only", o.only,
                 "run only the listed cases: 1 insert, 2 read in key order, 3 position and "
                 "read, 4 cascading delete")
        .number("--read", o.read, "records read after each position in case 3 (default 50)")
        .flag("--keep", o.keep, "keep the fixtures and print where they are")
        .parse(argc, argv);
    if (o.records < 10000)
        die("--records must be at least 10000");
    if (o.read < 1 || o.read > 10000)
        die("--read must be between 1 and 10000");
    return o;
}

// The fixture rows of the data-layer cases, the same whichever store they are loaded into.

inline std::string descriptionOf(qint64 i)
{
    static const char *const parts[] = {"Oil change",    "Brake pads front", "Rotate tyres",
                                        "Coolant flush", "Labour",           "Wiper blades",
                                        "Air filter",    "Spark plugs set",  "Alignment"};
    return std::string(parts[i % 9]) + " #" + std::to_string(i);
}

/// Line \p i (from 0) of the work order lines, in orders of \p linesPerOrder.
struct LineRow
{
    qint64 lineId, workOrderNo;
    std::string type, description;
    qint64 qty, price, useTax1, useTax2, tax1, tax2, total;
};

inline LineRow lineRow(qint64 i, qint64 linesPerOrder)
{
    const qint64 qty = 1 + i % 4, price = 100 + (i * 37) % 90000;
    return {
        i + 1, i / linesPerOrder + 1, i % 3 ? "PART" : "LABOUR",   descriptionOf(i), qty, price, 1,
        i % 2, qty * price * 7 / 100, (i % 2) * qty * price / 100, qty * price};
}

/// Work order header \p i (from 0).
struct HeaderRow
{
    qint64 companyNbr, customerId, workOrderNo, date;
    std::string make, model, year, customerName, description;
};

inline HeaderRow headerRow(qint64 i)
{
    return {1,
            i % 5000 + 1,
            i + 1,
            2460000 + i % 700,
            "Ford",
            "Focus",
            "2015",
            lastNameOf(i),
            "Customer reports noise from the front left wheel"};
}

/// Account \p i (from 0), memos included.
struct CustomerRow
{
    qint64 no;
    std::string fname, category, lname, bname, address, city, state, zip;
    qint64 phone;
    std::string phone2, type, tax1, tax2;
    qint64 lastActivity;
    std::string notes, statement;
};

inline CustomerRow customerRow(qint64 i)
{
    const std::string lname = lastNameOf(i);
    return {i + 1,
            firstNameOf(i),
            i % 4 ? "Retail" : "Fleet",
            lname,
            i % 4 ? "" : lname + " Haulage",
            std::to_string(1 + i % 9999) + " Main Street",
            "Springfield",
            "IL",
            "62704",
            2175550000LL + i,
            "",
            "CASH",
            "T1",
            "",
            2460000 + i % 900,
            i % 10 ? "" : "Prefers a call before work starts",
            ""};
}

inline void bindText(sqlite3_stmt *st, int param, const std::string &s)
{
    sqlite3_bind_text(st, param, s.data(), int(s.size()), SQLITE_STATIC);
}

inline const char *const LineColumns =
    "WOLINEID, WORKORDERNO, TYPE, DESCRIPTION, QTY, PRICE, USETAX1, USETAX2, TAX1, TAX2, TOTAL";

// The loaders below write the fixture rows into SQLite stores (inside bulkLoad()).

inline void loadLines(Plain &p, qint64 count, qint64 linesPerOrder)
{
    sqlite3_stmt *ins = p.prepare(std::string("INSERT INTO records(") + LineColumns +
                                  ") VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    for (qint64 i = 0; i < count; ++i) {
        const LineRow l = lineRow(i, linesPerOrder);
        sqlite3_bind_int64(ins, 1, l.lineId);
        sqlite3_bind_int64(ins, 2, l.workOrderNo);
        bindText(ins, 3, l.type);
        bindText(ins, 4, l.description);
        sqlite3_bind_int64(ins, 5, l.qty);
        sqlite3_bind_int64(ins, 6, l.price);
        sqlite3_bind_int64(ins, 7, l.useTax1);
        sqlite3_bind_int64(ins, 8, l.useTax2);
        sqlite3_bind_int64(ins, 9, l.tax1);
        sqlite3_bind_int64(ins, 10, l.tax2);
        sqlite3_bind_int64(ins, 11, l.total);
        p.done(ins);
    }
}

inline void loadHeaders(Plain &p, qint64 count)
{
    sqlite3_stmt *ins = p.prepare(
        "INSERT INTO records(CompanyNbr, CustomerID, WorkOrderNo, WO_Date, Make, Model, Year, "
        "Customer_Name, memo_Description) VALUES(?,?,?,?,?,?,?,?,?)");
    for (qint64 i = 0; i < count; ++i) {
        const HeaderRow h = headerRow(i);
        sqlite3_bind_int64(ins, 1, h.companyNbr);
        sqlite3_bind_int64(ins, 2, h.customerId);
        sqlite3_bind_int64(ins, 3, h.workOrderNo);
        sqlite3_bind_int64(ins, 4, h.date);
        bindText(ins, 5, h.make);
        bindText(ins, 6, h.model);
        bindText(ins, 7, h.year);
        bindText(ins, 8, h.customerName);
        bindText(ins, 9, h.description);
        p.done(ins);
    }
}

inline void loadCustomers(Plain &p, qint64 count)
{
    sqlite3_stmt *ins = p.prepare(
        "INSERT INTO records(No, FName, CATAGORY, LName, BName, Address, City, State, Zip, Phone, "
        "Phone2, Type, Tax1, Tax2, LastDateofActivity, memo_NOTES, memo_STATEMENTMSG) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (qint64 i = 0; i < count; ++i) {
        const CustomerRow c = customerRow(i);
        sqlite3_bind_int64(ins, 1, c.no);
        bindText(ins, 2, c.fname);
        bindText(ins, 3, c.category);
        bindText(ins, 4, c.lname);
        bindText(ins, 5, c.bname);
        bindText(ins, 6, c.address);
        bindText(ins, 7, c.city);
        bindText(ins, 8, c.state);
        bindText(ins, 9, c.zip);
        sqlite3_bind_int64(ins, 10, c.phone);
        bindText(ins, 11, c.phone2);
        bindText(ins, 12, c.type);
        bindText(ins, 13, c.tax1);
        bindText(ins, 14, c.tax2);
        sqlite3_bind_int64(ins, 15, c.lastActivity);
        bindText(ins, 16, c.notes);
        bindText(ins, 17, c.statement);
        p.done(ins);
    }
}

// What the plain sides of the data-layer cases read a record into.

/// Copies \p n bytes at \p p into a fixed, space-padded buffer the way a record holds text.
template <size_t N> void copyPadded(char (&out)[N], const char *p, size_t n)
{
    n = std::min(n, N);
    std::memcpy(out, p, n);
    std::memset(out + n, ' ', N - n);
}

/// A work order line read into plain variables.
struct PlainLine
{
    qint64 rid, ver, lineId, workOrderNo, qty, price, useTax1, useTax2, tax1, tax2, total;
    char type[30];
    char description[50];
};

/// A customer read into plain variables, memos included.
struct PlainCustomer
{
    qint64 rid, ver, no, phone, lastActivity;
    char fname[15], category[15], lname[20], bname[20], address[30], city[20], state[2], zip[10],
        phone2[20], type[10], tax1[3], tax2[3];
    std::string notes, statement;
};

// The data layer's side of the data-layer cases, the same over any store.

/// The key of Customer in last name, first name order.
inline constexpr int CustomerNameKey = 2;

/// Fills the buffer with the values of inserted line \p i (its number left as it is).
inline void fillLine(WorkOrderItem &line, qint64 i)
{
    line.WORKORDERNO = Long(i / 20 + 1);
    line.TYPE = QStringLiteral("PART");
    line.DESCRIPTION = QString::fromStdString(descriptionOf(i));
    line.QTY = 2;
    (void)line.PRICE.setUnits(4599);
    line.USETAX1 = 1;
    (void)line.TAX1.setUnits(644);
    (void)line.TOTAL.setUnits(9198);
}

/// Case 1: inserts lines \p first .. \p first + \p count - 1 as a form does: a number reserved by
/// prime(), then the record stored over it.
inline void insertNumberedLines(Context &ctx, qint64 first, int count)
{
    FileManager &f = ctx.file<WorkOrderItem>();
    for (qint64 i = first; i < first + count; ++i) {
        check(f.prime(), "prime");
        fillLine(ctx.buffer<WorkOrderItem>(), i);
        check(f.insert(), "insert");
    }
}

/// Case 2: reads the whole of \p f in the order of \p key, dying unless it holds \p records;
/// gives the sum of \p valueOf over the records, which keeps the reads from being optimised away.
inline qint64 readInKeyOrder(FileManager &f, int key, qint64 records,
                             const std::function<qint64()> &valueOf)
{
    qint64 count = 0, sum = 0;
    f.setStart(key);
    Result r;
    while ((r = f.next())) {
        ++count;
        sum += valueOf();
    }
    if (r.code() != Result::Code::EndOfFile)
        check(r, "next");
    if (count != records)
        die("the layer read " + std::to_string(count) + " records of " + std::to_string(records));
    return sum;
}

/// Case 3: for each start, \p setStart puts it in the buffer; positions \p f on \p key there and
/// reads up to \p read records (fewer at the end of the file), as a list reads a page. Gives the
/// sum of \p valueOf over the records read; \p rows counts them.
template <class Start>
qint64 positionAndRead(FileManager &f, int key, int read, const std::vector<Start> &starts,
                       const std::function<void(const Start &)> &setStart,
                       const std::function<qint64()> &valueOf, qint64 *rows)
{
    qint64 sum = 0;
    for (const Start &s : starts) {
        setStart(s);
        f.setReadAhead(read);
        f.setPosition(key);
        for (int k = 0; k < read; ++k) {
            const Result r = f.next();
            if (r.code() == Result::Code::EndOfFile)
                break;
            check(r, "next");
            sum += valueOf();
            ++*rows;
        }
    }
    return sum;
}

/// Case 3's starting lines: \p rounds rounds of \p perRound random line numbers, each with
/// \p read lines from it on.
inline std::vector<std::vector<qint64>> lineStarts(qint64 records, int read, int rounds,
                                                   int perRound)
{
    std::mt19937_64 random(42);
    std::uniform_int_distribution<qint64> pick(1, records - read);
    std::vector<std::vector<qint64>> starts(size_t(rounds),
                                            std::vector<qint64>(size_t(perRound), 0));
    for (auto &round : starts)
        for (qint64 &s : round)
            s = pick(random);
    return starts;
}

using Name = std::pair<std::string, std::string>;

/// Case 3's starting names (last, first) of random accounts, in rounds as lineStarts().
inline std::vector<std::vector<Name>> customerStarts(qint64 records, int rounds, int perRound)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> pick(0, records - 1);
    std::vector<std::vector<Name>> starts{size_t(rounds), std::vector<Name>(size_t(perRound))};
    for (auto &round : starts) {
        for (Name &s : round) {
            const qint64 i = pick(random);
            s = {lastNameOf(i), firstNameOf(i)};
        }
    }
    return starts;
}

/// Case 4: deletes work order \p order with its lines through the relation manager; gives the
/// seconds of the delete alone (the fetch before it is not counted).
inline double removeWorkOrder(Context &ctx, qint64 order)
{
    FileManager &f = ctx.file<WorkOrderHeader>();
    ctx.buffer<WorkOrderHeader>().WorkOrderNo = Long(order);
    check(f.fetch(f.decl().primaryKey()), "fetch");
    const auto t = Clock::now();
    check(ctx.relations<WorkOrderHeader>().remove(), "remove");
    return secondsSince(t);
}

/// Case 4 over several sides, each deleting a work order (given its number) and answering the
/// seconds that the delete itself took. The first delete of each side opens what it keeps for
/// the next ones, so each side deletes one of the last orders first, shown but not counted; then
/// \p rounds orders each, all different and spread evenly over the rest of the \p headers, the
/// side that goes first turning round each time. Gives each side's seconds of each delete.
inline std::vector<std::vector<double>>
deleteTimes(qint64 headers, int rounds, const std::vector<std::function<double(qint64)>> &sides,
            const std::vector<std::string> &names)
{
    const int n = int(sides.size());
    std::printf("  (first delete, not counted:");
    for (int j = 0; j < n; ++j)
        std::printf(" %s %.3f ms", names[size_t(j)].c_str(), sides[size_t(j)](headers - j) * 1e3);
    std::printf(")\n");
    std::vector<std::vector<double>> times(static_cast<size_t>(n));
    const qint64 spread = headers - n;
    for (int round = 0; round < rounds; ++round) {
        for (int j = 0; j < n; ++j) {
            const int side = (round + j) % n;
            const qint64 order = 1 + qint64(n * round + j) * spread / (qint64(n) * rounds);
            times[size_t(side)].push_back(sides[size_t(side)](order));
        }
    }
    return times;
}

/// As deleteTimes(), giving each side's total seconds.
inline std::vector<double> deleteInTurns(qint64 headers, int rounds,
                                         const std::vector<std::function<double(qint64)>> &sides,
                                         const std::vector<std::string> &names)
{
    std::vector<double> times;
    for (const std::vector<double> &t : deleteTimes(headers, rounds, sides, names))
        times.push_back(std::accumulate(t.begin(), t.end(), 0.0));
    return times;
}
} // namespace bench
