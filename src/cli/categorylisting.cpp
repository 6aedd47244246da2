/*
 * Holds what a single listing and the crawl share. It opens the session's index writer with its
 * failures routed to a line printer, runs one category's listing to its end on the event loop, and
 * builds the texts for a listing that stopped. listCategory fills the session's rows, and when a
 * writer exists, an indexer passes pages on while the listing runs.
 */
#include "cli/categorylisting.h"

#include "catalog/sitecatalog.h"
#include "cli/stderrpanels.h"
#include "cli/terminaltext.h"
#include "jobs/listingindexer.h"
#include "jobs/listingjob.h"
#include "model/resultmodel.h"
#include "session/session.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

IndexWriter *openIndexWriter(Session &session, std::function<void(const QString &line)> tell)
{
    // Opening it here first moves a damaged index aside, told once, before
    // the writer opens its own connection.
    if (EntryIndex *index = session.index(); index && !SetAsideIndexText(*index).isEmpty())
        tell(SetAsideIndexText(*index));
    // Null when the session keeps no index; the listing then goes on without storing.
    IndexWriter *writer = session.indexWriter();
    if (writer) {
        // Both messages only inform: the listing goes on, either without the index or without the
        // pages listed meanwhile.
        QObject::connect(writer, &IndexWriter::failed, [tell](const QString &path, const QString &error) {
            tell(QStringLiteral("tarnwick-cli: the index %1 cannot be used (%2); going on without it").arg(path, error));
        });
        QObject::connect(writer, &IndexWriter::notStored, [tell](const QString &path, const QString &error) {
            tell(QStringLiteral("tarnwick-cli: another program holds the index %1 (%2); pages listed meanwhile are "
                                "not stored")
                     .arg(path, error));
        });
    }
    return writer;
}

QString FirstPageFailureText(const ListingResult &result)
{
    // WebFailure::None means page 1 arrived but held no list; any other failure appends its error
    // text, e.g. "list page 1: HTTP status 503".
    return result.failure == WebFailure::None ? QStringLiteral("list page 1 holds no list")
                                              : QStringLiteral("list page 1: ") + result.error;
}

QString BeyondReasonText(const ListingResult &result, int rows)
{
    // E.g. 900 stated pages and 40 rows give "...states 900 pages ... stopped with 40 rows".
    return QStringLiteral("the list pages state %1 pages, more than a listing reads; the listing stopped with %2 rows")
        .arg(result.statedPageCount)
        .arg(rows);
}

int listCategory(const QString &key, const CommandArgs &args, Session &session, IndexWriter *writer, int &endCode)
{
    // Set first so that every early return leaves it at 0.
    endCode = 0;
    ResultModel &list = session.rows();
    const std::optional<QString> listUrl = session.catalog().listUrl(key);
    const Site *site = session.catalog().siteOfCategory(key);
    // An unknown key returns 2 before the rows are cleared, so the session's earlier rows stay.
    if (!listUrl || !site) {
        PrintNotACategoryKey(key);
        return 2;
    }
    // Otherwise rows from an earlier listing would mix in.
    list.clear();

    StderrPanels panels(args.stderrUse.lines);
    ListingJob job(session.web(), session.limits(), *site, *listUrl, list, panels);
    // Checked against 1 to 16 with the command line.
    job.setMaxInFlight(args.options.value(QStringLiteral("jobs"), QStringLiteral("4")).toInt());
    // Its pages are stored while the listing goes on; main() waits for the
    // last ones before the program ends.
    std::unique_ptr<ListingIndexer> indexer;
    if (writer) {
        // category() cannot be null here, because listUrl() found the same key above.
        indexer = std::make_unique<ListingIndexer>(*writer, key, session.catalog().category(key)->caption);
        indexer->follow(job);
    }
    ListingResult result;
    // Keeps the end for after the loop, then leaves the loop.
    QObject::connect(&job, &ListingJob::finished, [&result](const ListingResult &r) {
        result = r;
        QCoreApplication::exit(0);
    });
    job.start();
    QCoreApplication::exec();
    if (result.outOfMemory) {
        std::fprintf(stderr, "tarnwick-cli: out of memory\n");
        return 1;
    }
    // Nothing was listed, so the run itself fails, and endCode stays 0.
    if (result.firstPageFailed) {
        PrintError(QStringLiteral("tarnwick-cli: ") + FirstPageFailureText(result));
        return 1;
    }
    // The rows listed stay usable in the cases below.
    if (result.pageCountBeyondReason) {
        PrintError(QStringLiteral("tarnwick-cli: ") + BeyondReasonText(result, list.rowCount()));
        endCode = 1;
    } else if (result.rowLimitReached) {
        PrintError(QStringLiteral("tarnwick-cli: the listing stopped at its limit of %1 rows; the rest is not listed")
                       .arg(job.maxRows()));
        endCode = 1;
    } else if (result.failedPage > 0) {
        PrintError(QStringLiteral("tarnwick-cli: the listing is incomplete: list page %1 could not be read (%2)")
                       .arg(result.failedPage)
                       .arg(result.error));
        endCode = 3;
    }
    return 0;
}
