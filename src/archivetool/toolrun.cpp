#include "archivetool/toolrun.h"

#include "archivetool/sandbox.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whatever the parent let through past the archive (a socket of its own
// included) is closed before anything else happens.
void closeInherited()
{
    if (syscall(SYS_close_range, ArchiveFd + 1, ~0U, 0) == 0)
        return;
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = ArchiveFd + 1; fd < (most > 0 ? most : 1024); ++fd)
        close(int(fd));
}

} // namespace

int RunTool(int argc, char **argv, const ToolWork &work)
{
    closeInherited();
    Request request;
    std::string error;
    if (!ParseRequest(argc, argv, request, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    ProtocolWriter out(STDOUT_FILENO);

    // Under a UTF-8 locale libarchive hands out names it converted from a
    // Unicode form as UTF-8, and the bytes of any other name as they are.
    // Loaded, like the time zone, before the sandbox closes the files.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C");
    // The local time zone, for formats that store local times (ZIP, RAR).
    tzset();
    umask(022);

    struct stat archive
    {
    };
    if (fstat(ArchiveFd, &archive) != 0 || !S_ISREG(archive.st_mode)) {
        out.result("failed", "descriptor 3 is no open file");
        return 0;
    }
    SandboxSettings settings;
    settings.memoryBytes = request.memoryBytes;
    settings.cpuSeconds = request.cpuSeconds;
    if (request.mode == Request::Mode::Extract) {
        settings.fileBytes = request.writeCap(uint64_t(archive.st_size));
        settings.writableFolder = open(request.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (settings.writableFolder < 0 || fchdir(settings.writableFolder) != 0) {
            out.result("failed", request.folder + ": " + std::strerror(errno));
            return 0;
        }
    }
    SandboxLayers layers;
    if (!EnterSandbox(settings, layers, error)) {
        out.result("failed", error);
        return 0;
    }
    out.sandbox(layers.landlockAbi, layers.seccomp);

    try {
        work(request, uint64_t(archive.st_size), out);
    } catch (const std::bad_alloc &) {
        out.result("nomemory", "out of memory");
    }
    return 0;
}
