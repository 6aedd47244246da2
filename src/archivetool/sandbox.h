#pragma once

#include <cstdint>
#include <string>

// The walls the tool puts up around itself before it reads a byte of the
// archive, layered so that each holds where another is missing:
//
// - no new privileges, no core dumps, not traceable by other processes;
// - resource limits: processor seconds (SIGXCPU, then SIGKILL a second
//   later), address space, the size of any file written, a few descriptors,
//   no new processes;
// - Landlock (where the kernel has it): no file may be opened, made or
//   removed anywhere, but beneath the one writable folder when there is
//   one; no TCP, no abstract sockets, no signals out of the sandbox;
// - a seccomp filter (x86-64 and AArch64): no sockets, no programs started,
//   no new processes or threads, no tracing, mounting, name spaces, device
//   nodes, ownership changes, set-uid, set-gid or sticky modes, and no
//   signals to other processes.
struct SandboxSettings
{
    uint64_t memoryBytes = 0;
    uint64_t cpuSeconds = 0;
    // The largest file that may be written: 0 when nothing is to be.
    uint64_t fileBytes = 0;
    // An open descriptor (O_PATH is enough) of the folder that may be
    // written beneath, or -1 for none.
    int writableFolder = -1;
};

struct SandboxLayers
{
    int landlockAbi = 0; // 0: the kernel has no Landlock
    bool seccomp = false;
};

// Puts up every wall that the kernel offers. False, with the reason, only
// when a resource limit cannot be set; a missing Landlock or seccomp shows
// in `layers` instead.
bool EnterSandbox(const SandboxSettings &settings, SandboxLayers &layers, std::string &error);

// The system-call filter above; false where the kernel or the processor
// has none that this tool can write.
bool InstallSyscallFilter();
