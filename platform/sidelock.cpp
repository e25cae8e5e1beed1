#include "sidelock.h"

#include "wholefile.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr off_t SlotStart = 512;
constexpr off_t SlotBytes = 128;
constexpr int Slots = 256;

bool setLock(int fd, short type, off_t start, off_t length, bool test = false, short *found = nullptr)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (test) {
        if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
            return false;
        *found = fl.l_type;
        return true;
    }
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

QByteArray holderName()
{
    QByteArray login = qgetenv("USER");
    if (login.isEmpty())
        login = qgetenv("LOGNAME");
    if (login.isEmpty())
        login = QByteArray::number(getuid());
    return QSysInfo::machineHostName().toUtf8() + " (" + login + ')';
}

SideLock::SideLock(QString path) : m_path(std::move(path)) {}

SideLock::~SideLock()
{
    unlock();
}

bool SideLock::take(short type)
{
    unlock();
    const QByteArray native = QFile::encodeName(m_path);
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QFile::setPermissions(m_path, wholefile::SharedPermissions);
    if (!setLock(fd, type, 0, 1)) {
        m_error = QStringLiteral("the file is in use");
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // A name slot: the first one nobody holds.
    const QByteArray name = holderName().left(SlotBytes - 1);
    for (int i = 0; i < Slots; ++i) {
        const off_t at = SlotStart + i * SlotBytes;
        if (!setLock(fd, F_WRLCK, at, SlotBytes))
            continue;
        QByteArray padded = name;
        padded.append(SlotBytes - name.size(), '\0');
        if (pwrite(fd, padded.constData(), size_t(SlotBytes), at) == SlotBytes)
            m_slot = i;
        break;
    }
    return true;
}

bool SideLock::lockShared()
{
    return take(F_RDLCK);
}

bool SideLock::lockExclusive()
{
    return take(F_WRLCK);
}

void SideLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd); // gives back every lock of this descriptor
    m_fd = -1;
    m_slot = -1;
}

QStringList SideLock::holders() const
{
    QStringList names;
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    for (int i = 0; i < Slots; ++i) {
        if (i == m_slot)
            continue;
        const off_t at = SlotStart + i * SlotBytes;
        short found = F_UNLCK;
        if (!setLock(fd, F_RDLCK, at, SlotBytes, true, &found) || found == F_UNLCK)
            continue;
        char buffer[SlotBytes];
        const ssize_t n = pread(fd, buffer, size_t(SlotBytes), at);
        if (n <= 0)
            continue;
        const QString name = QString::fromUtf8(buffer, int(strnlen(buffer, size_t(n))));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    ::close(fd);
    return names;
}
