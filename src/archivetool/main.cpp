// tarnwick-archive: reads a downloaded archive on behalf of Tarnwick, in a
// process of its own behind the sandbox, and answers in the line protocol
// of protocol.h. The programs start it; it is not for people.
#include "archivetool/checking.h"
#include "archivetool/extracting.h"
#include "archivetool/toolrun.h"

int main(int argc, char *argv[])
{
    const FileNames names;
    return RunTool(argc, argv, [&names](const Request &request, uint64_t archiveBytes, ProtocolWriter &out) {
        if (request.mode == Request::Mode::Extract)
            RunExtract(request, archiveBytes, names, out);
        else
            RunCheck(request, archiveBytes, out);
    });
}
