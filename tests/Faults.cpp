#include "Faults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace quarvel::test {

#ifdef Q_OS_UNIX

const char* faultsUnavailable()
{
    return nullptr;
}

namespace {

// Sets the soft limit of `resource`, keeping the one it had in `old`.
bool setSoftLimit(int resource, quint64 value, quint64* old = nullptr)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0)
        return false;
    if (old)
        *old = limit.rlim_cur;
    limit.rlim_cur = rlim_t(value);
    return setrlimit(resource, &limit) == 0;
}

} // namespace

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // Past the limit a write fails short instead of the process being killed.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!setSoftLimit(RLIMIT_FSIZE, quint64(bytes), &m_old))
        qFatal("setrlimit(RLIMIT_FSIZE) failed");
}

FileSizeLimit::~FileSizeLimit()
{
    setSoftLimit(RLIMIT_FSIZE, m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

void limitFileSize(QProcess& child, qint64 bytes)
{
    child.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        setSoftLimit(RLIMIT_FSIZE, quint64(bytes));
    });
}

AddressSpaceLimit::AddressSpaceLimit(qint64 extra)
{
    // What the process maps now, in pages (Linux).
    QFile statm(QStringLiteral("/proc/self/statm"));
    qint64 pages = 0;
    if (statm.open(QIODevice::ReadOnly))
        pages = statm.readAll().split(' ').value(0).toLongLong();
    if (pages <= 0)
        return;
    m_set = setSoftLimit(RLIMIT_AS, quint64(pages * sysconf(_SC_PAGESIZE) + extra), &m_old);
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    if (m_set)
        setSoftLimit(RLIMIT_AS, m_old);
}

namespace {
constexpr uid_t kNobody = 65534;
}

OrdinaryUser::OrdinaryUser(const QString& folder)
{
    if (geteuid() != 0)
        return;
    const auto handOver = [](const QString& path) {
        if (chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
            qFatal("chown %s failed", qPrintable(path));
    };
    handOver(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        handOver(it.next());
    // The folder's parents must let that user through.
    for (QDir dir(folder); dir.cdUp() && !dir.isRoot();)
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther);
    if (setegid(kNobody) != 0 || seteuid(kNobody) != 0)
        qFatal("seteuid failed");
    m_switched = true;
}

OrdinaryUser::~OrdinaryUser()
{
    if (m_switched && (seteuid(0) != 0 || setegid(0) != 0))
        qFatal("could not become root again");
}

#else

// Windows has no per-process limit on file sizes or the address space (a job object limits
// memory, but not below what the process already holds), no effective user to switch to, and
// file modes that stand for ACLs only in part.
const char* faultsUnavailable()
{
    return "A full disk, a memory limit and file modes are made with POSIX means only";
}

namespace {
[[noreturn]] void unavailable()
{
    qFatal("%s", faultsUnavailable());
}
} // namespace

FileSizeLimit::FileSizeLimit(qint64)
{
    unavailable();
}

FileSizeLimit::~FileSizeLimit() = default;

void limitFileSize(QProcess&, qint64)
{
    unavailable();
}

AddressSpaceLimit::AddressSpaceLimit(qint64)
{
    unavailable();
}

AddressSpaceLimit::~AddressSpaceLimit() = default;

OrdinaryUser::OrdinaryUser(const QString&)
{
    unavailable();
}

OrdinaryUser::~OrdinaryUser() = default;

#endif

} // namespace quarvel::test
