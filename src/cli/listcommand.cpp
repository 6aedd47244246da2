/*
 * Lists a category into the session's rows, feeding the index writer unless --no-index is given,
 * then prints each row as a JSON line.
 */
#include "cli/listcommand.h"

#include "cli/categorylisting.h"
#include "cli/rowjson.h"
#include "model/resultmodel.h"
#include "session/session.h"

int runListCommand(const CommandArgs &args, Session &session)
{
    int endCode = 0;
    IndexWriter *writer = args.options.contains(QStringLiteral("no-index")) ? nullptr : openIndexWriter(session);
    const int code = listCategory(args.positional.at(0), args, session, writer, endCode);
    const ResultModel &list = session.rows();
    if (code != 0)
        return code;
    for (const ResultItem &row : list.rows()) {
        // A failed write stops printing, and endCode still decides the exit.
        if (!rowJson(row).print())
            break;
    }
    return endCode;
}
