#include "fieldtypes.h"

namespace fieldcodec {

namespace {

// Largest prefix of utf8 of at most n bytes that does not split a character.
int cutAtCharacter(QByteArrayView utf8, int n)
{
    if (utf8.size() <= n)
        return int(utf8.size());
    int len = n;
    while (len > 0 && (static_cast<unsigned char>(utf8[len]) & 0xC0) == 0x80)
        --len;
    return len;
}

} // namespace

void assignText(char *data, int n, QByteArrayView utf8)
{
    const int len = cutAtCharacter(utf8, n);
    copyBytes(data, utf8, len);
    std::memset(data + len, ' ', n - len);
}

void assignCText(char *data, int n, QByteArrayView utf8)
{
    const int len = cutAtCharacter(utf8, n - 1);
    copyBytes(data, utf8, len);
    std::memset(data + len, 0, n - len);
}

// Layout: the first half-byte is the sign (0 positive, 0xD negative), then the digits, most
// significant first, filling decBytes(digits) bytes; unused leading digit half-bytes are 0.
qint64 decodeDec(const unsigned char *bcd, int digits)
{
    const int bytes = decBytes(digits);
    const int nibbles = bytes * 2;
    qint64 v = 0;
    for (int i = 1; i < nibbles; ++i) {
        const int nib = (i % 2 == 0) ? (bcd[i / 2] >> 4) : (bcd[i / 2] & 0x0F);
        v = v * 10 + (nib <= 9 ? nib : 0);
    }
    return (bcd[0] >> 4) == 0xD ? -v : v;
}

bool encodeDec(unsigned char *bcd, int digits, qint64 units)
{
    const bool negative = units < 0;
    quint64 u = negative ? quint64(0) - quint64(units) : quint64(units);
    const int bytes = decBytes(digits);
    unsigned char out[10] = {};
    for (int i = bytes * 2 - 1; i >= 1; --i) {
        const int nib = int(u % 10);
        u /= 10;
        if (i % 2 == 0)
            out[i / 2] |= nib << 4;
        else
            out[i / 2] |= nib;
        if (bytes * 2 - i > digits && nib != 0)
            return false;
    }
    if (u != 0)
        return false;
    if (negative && units != 0)
        out[0] |= 0xD0;
    std::memcpy(bcd, out, bytes);
    return true;
}

} // namespace fieldcodec
