#include "archivetool/sandbox.h"

#include <linux/landlock.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The rights that came after the kernel headers this may be built with.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace {

// The ruleset's attributes as the newest ABI has them; an older kernel is
// given only the part it knows.
struct RulesetAttr
{
    uint64_t handledAccessFs;
    uint64_t handledAccessNet;
    uint64_t scoped;
};

bool setLimit(int resource, rlim_t soft, rlim_t hard, const char *what, std::string &error)
{
    const rlimit limit{soft, hard};
    if (setrlimit(resource, &limit) == 0)
        return true;
    error = std::string("cannot limit ") + what + ": " + std::strerror(errno);
    return false;
}

// The Landlock ABI put in force, or 0.
int enterLandlock(int writableFolder)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return 0;

    uint64_t fs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: execute .. make_sym
    if (abi >= 2)
        fs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        fs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    RulesetAttr attr{fs, 0, 0};
    size_t size = sizeof attr.handledAccessFs;
    if (abi >= 4) {
        attr.handledAccessNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        attr.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
        size = sizeof attr;
    }
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0)
        return 0;

    bool ok = true;
    if (writableFolder >= 0) {
        // What extracting needs beneath its folder: no devices, pipes or
        // sockets made, nothing run.
        const uint64_t extracting = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
            | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
            | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SYM
            | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = extracting & fs;
        beneath.parent_fd = writableFolder;
        ok = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    }
    ok = ok && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return ok ? int(abi) : 0;
}

} // namespace

bool EnterSandbox(const SandboxSettings &settings, SandboxLayers &layers, std::string &error)
{
    // Landlock and seccomp both ask for it; it also keeps a set-uid program
    // from gaining anything, should one ever be started.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = std::string("cannot drop new privileges: ") + std::strerror(errno);
        return false;
    }
    // No core file of what was in memory, and no other process of the user
    // may trace this one.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A write past the file size limit fails with EFBIG instead of killing.
    std::signal(SIGXFSZ, SIG_IGN);

    const rlim_t cpu = rlim_t(settings.cpuSeconds);
    if (!setLimit(RLIMIT_CPU, cpu, cpu + 1, "processor time", error)
        || !setLimit(RLIMIT_AS, rlim_t(settings.memoryBytes), rlim_t(settings.memoryBytes), "memory", error)
        || !setLimit(RLIMIT_FSIZE, rlim_t(settings.fileBytes), rlim_t(settings.fileBytes), "file size", error)
        || !setLimit(RLIMIT_CORE, 0, 0, "core files", error) || !setLimit(RLIMIT_NOFILE, 32, 32, "open files", error)
        || !setLimit(RLIMIT_NPROC, 0, 0, "processes", error) || !setLimit(RLIMIT_MEMLOCK, 0, 0, "locked memory", error))
        return false;

    layers.landlockAbi = enterLandlock(settings.writableFolder);
    layers.seccomp = InstallSyscallFilter();
    return true;
}
