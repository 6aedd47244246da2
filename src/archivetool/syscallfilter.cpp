#include "archivetool/sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cerrno>
#include <cstddef>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#define TOOL_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define TOOL_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

#ifdef TOOL_AUDIT_ARCH

namespace {

// The filter as a list of classic BPF instructions over seccomp_data.
class Filter
{
public:
    Filter()
    {
        // Another ABI's numbers (i386 on x86-64) mean other calls: none pass.
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ | BPF_K, TOOL_AUDIT_ARCH, 1, 0);
        ret(SECCOMP_RET_KILL_PROCESS);
        loadNumber();
    }

    void loadNumber() { load(offsetof(seccomp_data, nr)); }

    // Calls at or above `first` (the x32 ABI on x86-64) fail with EPERM.
    void denyFrom(uint32_t first)
    {
        jump(BPF_JGE | BPF_K, first, 0, 1);
        ret(SECCOMP_RET_ERRNO | EPERM);
    }

    void fail(long nr, int error)
    {
        jump(BPF_JEQ | BPF_K, uint32_t(nr), 0, 1);
        ret(SECCOMP_RET_ERRNO | uint32_t(error));
    }

    // The call passes only when (the low half of) argument `arg` is `value`.
    void onlyWithArgument(long nr, int arg, uint32_t value)
    {
        jump(BPF_JEQ | BPF_K, uint32_t(nr), 0, 4);
        load(argOffset(arg));
        jump(BPF_JEQ | BPF_K, value, 0, 1);
        ret(SECCOMP_RET_ALLOW);
        ret(SECCOMP_RET_ERRNO | EPERM);
    }

    // The call fails when argument `arg` has any of `bits` set.
    void withoutBits(long nr, int arg, uint32_t bits)
    {
        jump(BPF_JEQ | BPF_K, uint32_t(nr), 0, 4);
        load(argOffset(arg));
        jump(BPF_JSET | BPF_K, bits, 0, 1);
        ret(SECCOMP_RET_ERRNO | EPERM);
        ret(SECCOMP_RET_ALLOW);
    }

    bool install()
    {
        ret(SECCOMP_RET_ALLOW);
        const sock_fprog program{static_cast<unsigned short>(m_code.size()), m_code.data()};
        return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
    }

private:
    // The low 32 bits of an argument: both processors are little-endian.
    static uint32_t argOffset(int arg) { return uint32_t(offsetof(seccomp_data, args) + 8 * arg); }
    void load(uint32_t offset) { m_code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void jump(uint16_t how, uint32_t k, uint8_t yes, uint8_t no)
    {
        m_code.push_back(BPF_JUMP(uint16_t(BPF_JMP | how), k, yes, no));
    }
    void ret(uint32_t value) { m_code.push_back(BPF_STMT(BPF_RET | BPF_K, value)); }

    std::vector<sock_filter> m_code;
};

} // namespace

bool InstallSyscallFilter()
{
    Filter filter;
#ifdef __x86_64__
    filter.denyFrom(0x40000000u); // __X32_SYSCALL_BIT
#endif
    const long denied[] = {
        // The network, and any other socket.
        SYS_socket,
        SYS_socketpair,
        SYS_connect,
        SYS_bind,
        SYS_listen,
        SYS_accept,
        SYS_accept4,
        SYS_sendto,
        SYS_recvfrom,
        SYS_sendmsg,
        SYS_recvmsg,
        SYS_sendmmsg,
        SYS_recvmmsg,
        SYS_setsockopt,
        // Programs and processes.
        SYS_execve,
        SYS_execveat,
        SYS_clone,
#ifdef SYS_fork
        SYS_fork,
        SYS_vfork,
#endif
        SYS_ptrace,
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_kcmp,
        SYS_pidfd_open,
        SYS_pidfd_getfd,
        SYS_pidfd_send_signal,
        SYS_tkill,
        SYS_rt_sigqueueinfo,
        SYS_rt_tgsigqueueinfo,
        // Mounts, name spaces and the wider system.
        SYS_mount,
        SYS_umount2,
        SYS_pivot_root,
        SYS_chroot,
        SYS_unshare,
        SYS_setns,
        SYS_open_tree,
        SYS_move_mount,
        SYS_fsopen,
        SYS_fsconfig,
        SYS_fsmount,
        SYS_fspick,
        SYS_mount_setattr,
        SYS_open_by_handle_at,
        SYS_name_to_handle_at,
        SYS_fanotify_init,
        SYS_bpf,
        SYS_perf_event_open,
        SYS_userfaultfd,
        SYS_keyctl,
        SYS_add_key,
        SYS_request_key,
        SYS_init_module,
        SYS_finit_module,
        SYS_delete_module,
        SYS_kexec_load,
#ifdef SYS_kexec_file_load
        SYS_kexec_file_load,
#endif
        SYS_reboot,
        SYS_swapon,
        SYS_swapoff,
        SYS_acct,
        SYS_quotactl,
        SYS_syslog,
        SYS_settimeofday,
        SYS_clock_settime,
        SYS_clock_adjtime,
        SYS_adjtimex,
        SYS_sethostname,
        SYS_setdomainname,
        SYS_personality,
        SYS_vhangup,
        SYS_io_uring_setup,
        SYS_io_uring_enter,
        SYS_io_uring_register,
#ifdef SYS_iopl
        SYS_iopl,
        SYS_ioperm,
        SYS_modify_ldt,
#endif
        // Identities and ownership.
        SYS_setuid,
        SYS_setgid,
        SYS_setreuid,
        SYS_setregid,
        SYS_setresuid,
        SYS_setresgid,
        SYS_setgroups,
        SYS_setfsuid,
        SYS_setfsgid,
        SYS_capset,
        SYS_fchown,
        SYS_fchownat,
#ifdef SYS_chown
        SYS_chown,
        SYS_lchown,
#endif
        // Device nodes, pipes and sockets in the file system.
        SYS_mknodat,
#ifdef SYS_mknod
        SYS_mknod,
#endif
    };
    for (const long nr : denied)
        filter.fail(nr, EPERM);
    // Not there, as on an old kernel: the C library falls back to the calls
    // above, which fail.
    filter.fail(SYS_clone3, ENOSYS);
    filter.fail(SYS_openat2, ENOSYS);

    // Signals to this process only (abort() signals itself).
    const uint32_t self = uint32_t(getpid());
    filter.onlyWithArgument(SYS_kill, 0, self);
    filter.onlyWithArgument(SYS_tgkill, 0, self);

    // No set-uid, set-gid or sticky mode on anything made or changed.
    const uint32_t special = 07000;
    filter.withoutBits(SYS_fchmod, 1, special);
    filter.withoutBits(SYS_fchmodat, 2, special);
    filter.withoutBits(452 /* fchmodat2 */, 2, special);
    filter.withoutBits(SYS_openat, 3, special);
    filter.withoutBits(SYS_mkdirat, 2, special);
#ifdef SYS_open
    filter.withoutBits(SYS_open, 2, special);
    filter.withoutBits(SYS_creat, 1, special);
    filter.withoutBits(SYS_mkdir, 1, special);
    filter.withoutBits(SYS_chmod, 1, special);
#endif
    return filter.install();
}

#else

bool InstallSyscallFilter()
{
    return false;
}

#endif
