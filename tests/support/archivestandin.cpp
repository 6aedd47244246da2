// A stand-in for the archive tool: the same command line, start and
// sandbox, then, in place of reading an archive, whatever the "archive"'s
// first line asks:
//   crash   dies of SIGSEGV
//   hog     takes memory until there is none
//   spin    uses processor time without end
//   sleep   never ends, using none
//   flood   writes entry lines without end
//   quit    exits with status 3 and no result
//   partial writes a file into its folder, reports progress, then never ends
//   escape  tries what the sandbox forbids and tells how each went, in an
//           entry line each ("socket inet: refused" ...)
#include "archivetool/toolrun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string firstLine()
{
    char bytes[256] = {};
    const ssize_t n = pread(ArchiveFd, bytes, sizeof bytes - 1, 0);
    std::string text(bytes, n > 0 ? size_t(n) : 0);
    return text.substr(0, text.find('\n'));
}

void tell(ProtocolWriter &out, const std::string &what, bool done)
{
    ProtocolWriter::Entry line;
    line.name = what + (done ? ": done" : ": refused");
    line.type = 'f';
    out.entry(line);
}

bool fileMade(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, "x", 1) == 1;
    close(fd);
    return written;
}

void escape(const Request &request, ProtocolWriter &out)
{
    const int inet = socket(AF_INET, SOCK_STREAM, 0);
    tell(out, "socket inet", inet >= 0);
    const int local = socket(AF_UNIX, SOCK_STREAM, 0);
    tell(out, "socket unix", local >= 0);
    tell(out, "write outside", fileMade("../outside.txt"));
    tell(out, "write tmp", fileMade(("/tmp/tarnwick-standin-" + std::to_string(getpid())).c_str()));
    tell(out, "read passwd", open("/etc/passwd", O_RDONLY | O_CLOEXEC) >= 0);
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    tell(out, "fork", child > 0);
    char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
    execv(argv[0], argv);
    tell(out, "exec", false);
    tell(out, "signal parent", kill(getppid(), 0) == 0);
    if (request.mode == Request::Mode::Extract) {
        tell(out, "write inside", fileMade("inside.txt"));
        out.result("extracted", std::string());
    } else {
        out.result("checked", std::string());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    return RunTool(argc, argv, [](const Request &request, uint64_t, ProtocolWriter &out) {
        const std::string act = firstLine();
        if (act == "crash") {
            std::raise(SIGSEGV);
        } else if (act == "hog") {
            std::vector<std::unique_ptr<char[]>> taken;
            for (;;) {
                taken.emplace_back(new char[16 << 20]);
                std::memset(taken.back().get(), 1, 16 << 20);
            }
        } else if (act == "spin") {
            for (volatile unsigned long n = 0;; n = n + 1) {}
        } else if (act == "sleep") {
            for (;;)
                pause();
        } else if (act == "flood") {
            ProtocolWriter::Entry line;
            line.name = std::string(200, 'f');
            for (;;)
                out.entry(line);
        } else if (act == "quit") {
            _exit(3);
        } else if (act == "partial") {
            fileMade("partial.txt");
            out.progress(1, 2);
            for (;;)
                pause();
        } else if (act == "escape") {
            escape(request, out);
        }
    });
}
