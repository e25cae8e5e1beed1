#include "pgsource.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A schema name is written into statements as an identifier, so it is kept to plain letters,
// digits and underscores, starting with a letter or underscore.
bool isPlainName(const QString &name)
{
    // One leading letter or underscore and up to 62 more characters, 63 in all: "_stock1" matches,
    // while "1stock" and "stock-2" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return plain.match(name).hasMatch();
}

} // namespace

std::optional<PgSource> PgSource::fromUrl(const QString &url, QString *error)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const auto fail = [&](const QString &why) -> std::optional<PgSource> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!u.isValid() || (u.scheme() != u"postgresql" && u.scheme() != u"postgres"))
        return fail(QStringLiteral("A server is named as postgresql://LOGIN@HOST:PORT/DATABASE."));
    if (!u.password().isEmpty())
        return fail(QStringLiteral("A password is never written in the data source: keep it in the "
                                   "server's password file (~/.pgpass), or type it when asked."));
    PgSource s;
    if (!u.host().isEmpty())
        s.host = u.host();
    s.port = u.port(5432);
    s.user = u.userName();
    // The path "/shop" gives "shop". An empty path or "/" leaves the name empty, and "/a/b" keeps
    // a slash; both are refused next.
    s.database = u.path().mid(1);
    if (s.database.isEmpty() || s.database.contains(u'/'))
        return fail(QStringLiteral("The data source names no database."));
    const QUrlQuery q(u);
    for (const auto &[key, value] : q.queryItems(QUrl::FullyDecoded)) {
        if (key == u"schema")
            s.schema = value;
        else if (key == u"sslmode")
            s.sslmode = value;
        else if (key == u"password")
            return fail(QStringLiteral("A password is never written in the data source: keep it in "
                                       "the server's password file (~/.pgpass), or type it when "
                                       "asked."));
        else
            return fail(QStringLiteral("The data source does not know \"%1\".").arg(key));
    }
    if (!isPlainName(s.schema))
        return fail(QStringLiteral("A schema name is letters, digits and underscores: \"%1\".")
                        .arg(s.schema));
    return s;
}

QString PgSource::url() const
{
    QUrl u;
    u.setScheme(QStringLiteral("postgresql"));
    u.setHost(host);
    u.setPort(port);
    u.setUserName(user);
    u.setPath(u'/' + database);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("schema"), schema);
    if (!sslmode.isEmpty())
        q.addQueryItem(QStringLiteral("sslmode"), sslmode);
    u.setQuery(q);
    return u.toString();
}

QString PgSource::describe() const
{
    return QStringLiteral("schema %1 of %2 on %3:%4").arg(schema, database, host).arg(port);
}
