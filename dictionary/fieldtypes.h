#pragma once

// Field types of the record layouts. Every type here has alignment 1 and exactly the byte size
// of its notation, so a record struct built from them has the packed layout of its file.

#include "decimal.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "record layouts are little-endian");

namespace fieldcodec {

/// Length of the text in \p data[0..n) without its trailing spaces.
inline int trimmedLength(const char *data, int n)
{
    while (n > 0 && data[n - 1] == ' ')
        --n;
    return n;
}

/// Copies the \p n bytes of \p from to \p to. An empty text or blob may come without any
/// storage (a null view, SQLite's empty blob), and memcpy must not be given a null pointer even
/// for no bytes: every copy out of such a view goes through here.
inline void copyBytes(void *to, QByteArrayView from, qsizetype n)
{
    if (n > 0)
        std::memcpy(to, from.data(), size_t(n));
}

/// Copies UTF-8 \p text into a field of \p n bytes: cut to n bytes at a character boundary and
/// padded with spaces.
void assignText(char *data, int n, QByteArrayView utf8);
/// As assignText, but for a zero-terminated field: at most n-1 bytes, zero-filled after.
void assignCText(char *data, int n, QByteArrayView utf8);
inline int ctextLength(const char *data, int n)
{
    const void *z = std::memchr(data, 0, n);
    return z ? int(static_cast<const char *>(z) - data) : n;
}

/// Units (value times 10^places) held by a packed decimal of \p digits digits.
qint64 decodeDec(const unsigned char *bcd, int digits);
/// Stores \p units into a packed decimal of \p digits digits; false (field untouched) when the
/// number has more digits than the field.
bool encodeDec(unsigned char *bcd, int digits, qint64 units);
constexpr int decBytes(int digits) { return (digits + 2) / 2; }

} // namespace fieldcodec

#pragma pack(push, 1)

/// text(n): fixed-length text padded with spaces; trailing spaces are not significant.
template <int N> struct Text
{
    char data[N];

    QString toString() const { return QString::fromUtf8(data, fieldcodec::trimmedLength(data, N)); }
    QByteArrayView view() const { return QByteArrayView(data, fieldcodec::trimmedLength(data, N)); }
    void assign(QStringView s) { fieldcodec::assignText(data, N, s.toUtf8()); }
    void assignUtf8(QByteArrayView s) { fieldcodec::assignText(data, N, s); }
    void clear() { std::memset(data, ' ', N); }
    bool isBlank() const { return fieldcodec::trimmedLength(data, N) == 0; }
    Text &operator=(const QString &s)
    {
        assign(s);
        return *this;
    }
    friend bool operator==(const Text &a, const Text &b) { return a.view() == b.view(); }
};

/// ctext(n): zero-terminated text of at most n-1 bytes.
template <int N> struct CText
{
    char data[N];

    QString toString() const { return QString::fromUtf8(data, fieldcodec::ctextLength(data, N)); }
    QByteArrayView view() const { return QByteArrayView(data, fieldcodec::ctextLength(data, N)); }
    void assign(QStringView s) { fieldcodec::assignCText(data, N, s.toUtf8()); }
    void clear() { std::memset(data, 0, N); }
    CText &operator=(const QString &s)
    {
        assign(s);
        return *this;
    }
};

/// dec(d,p): packed decimal, a sign half-byte then d digits; exact, never a double.
template <int D, int P> struct Dec
{
    static_assert(D >= P && D <= 18);
    static constexpr int Digits = D;
    static constexpr int Places = P;
    unsigned char bcd[fieldcodec::decBytes(D)];

    Decimal value() const { return Decimal(units(), P); }
    qint64 units() const { return fieldcodec::decodeDec(bcd, D); }
    /// Rounds \p v to the field's places (halves away from zero) and stores it; returns false,
    /// leaving the field as it was, when the value has more integer digits than the field holds.
    [[nodiscard]] bool set(const Decimal &v) { return fieldcodec::encodeDec(bcd, D, v.unitsAt(P)); }
    [[nodiscard]] bool setUnits(qint64 u) { return fieldcodec::encodeDec(bcd, D, u); }
    void clear() { fieldcodec::encodeDec(bcd, D, 0); }
};

/// date: a day number (the Julian day number: 2440588 is 1 January 1970); 0 means no date.
struct Date
{
    qint32 day;

    static qint32 today() { return qint32(QDate::currentDate().toJulianDay()); }
    static qint32 fromQDate(QDate d) { return d.isValid() ? qint32(d.toJulianDay()) : 0; }
    QDate toQDate() const { return day ? QDate::fromJulianDay(day) : QDate(); }
    operator qint32() const { return day; }
    Date &operator=(qint32 d)
    {
        day = d;
        return *this;
    }
};

#pragma pack(pop)

using Byte = quint8;
using Short = qint16;
using Long = qint32;
using Real = double;
template <typename T, int N> using Array = std::array<T, N>;

static_assert(sizeof(Text<7>) == 7 && sizeof(CText<9>) == 9 && sizeof(Date) == 4);
static_assert(sizeof(Dec<7, 2>) == 4 && sizeof(Dec<11, 5>) == 6 && sizeof(Dec<1, 0>) == 1);
