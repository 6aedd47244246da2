#include "app/indexcontrols.h"

#include "app/form1ui.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "jobs/listingindexer.h"
#include "jobs/listingjob.h"
#include "model/resultmodel.h"
#include "session/session.h"
#include "store/downloadhistory.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"
#include "util/textcuts.h"

#include <QAction>
#include <QLineEdit>

#include <cstdio>

namespace {

// The window shows at most this many entries of a search.
constexpr int ShownMatches = 2000;
// How soon a search that found the index busy is asked again.
constexpr int SearchAgainMs = 200;

} // namespace

IndexControls::IndexControls(Session &session, Form1Ui &ui, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_ui(ui)
{
    connect(ui.IndexSearch, &QAction::triggered, this, &IndexControls::search);
    m_searchAgain.setSingleShot(true);
    m_searchAgain.setInterval(SearchAgainMs);
    connect(&m_searchAgain, &QTimer::timeout, this, &IndexControls::answerSearch);
}

IndexControls::~IndexControls() = default;

void IndexControls::follow(ListingJob &job, const QString &site, const QString &listUrl)
{
    // The listing fills the list now.
    m_searchAgain.stop();
    tellHeldFailure();
    m_listing = &job;
    connect(&job, &ListingJob::finished, this, &IndexControls::tellHeldFailure);
    m_indexer.reset();
    // The window's connection opens first, so that a damaged index is moved
    // aside here, and told, before the writer opens the file.
    if (EntryIndex *index = m_session.index(); index && setAsideNow(*index))
        m_failureToTell = IndexSetAsideText(index->setAsidePath());
    loadDownloads();
    connect(&job, &ListingJob::pageAdded, this,
            [this](int, int firstRow, const QVector<ResultItem> &rows) { markRows(firstRow, int(rows.size())); });

    IndexWriter *writer = m_session.indexWriter();
    if (!writer)
        return;
    connect(writer, &IndexWriter::failed, this, &IndexControls::indexFailed, Qt::UniqueConnection);
    connect(writer, &IndexWriter::notStored, this, &IndexControls::indexFailed, Qt::UniqueConnection);
    // Only a listing whose address and site name one category is stored:
    // its rows are that category's.
    for (const CatalogSite &catalogSite : m_session.catalog().sites()) {
        if (catalogSite.id.compare(site, Qt::CaseInsensitive) != 0)
            continue;
        for (const CatalogCategory &category : catalogSite.categories) {
            if (category.listUrl == listUrl) {
                m_indexer = std::make_unique<ListingIndexer>(*writer, category.key, category.caption,
                                                             &m_session.rows());
                m_indexer->follow(job);
                return;
            }
        }
    }
}

bool IndexControls::listing() const
{
    return m_listing && m_listing->isRunning();
}

void IndexControls::tellHeldFailure()
{
    if (!m_failureToTell.isEmpty())
        m_ui.StatusBar1->setPanelText(2, WithIndexNote(m_ui.StatusBar1->panelText(2), m_failureToTell));
    m_failureToTell.clear();
}

void IndexControls::tell(const QString &text)
{
    // A listing's texts come after this; its row count stays in panel 2.
    if (listing())
        m_failureToTell = text;
    else
        m_ui.StatusBar1->setPanelText(2, WithIndexNote(m_ui.StatusBar1->panelText(2), text));
}

bool IndexControls::setAsideNow(const EntryIndex &index)
{
    if (m_setAsideTold || index.setAsidePath().isEmpty())
        return false;
    m_setAsideTold = true;
    std::fprintf(stderr, "tarnwick: the index %s was damaged (%s); it was moved to %s and a new one made\n",
                 qPrintable(index.path()), qPrintable(index.damage()), qPrintable(index.setAsidePath()));
    return true;
}

void IndexControls::indexFailed(const QString &path, const QString &error)
{
    std::fprintf(stderr, "tarnwick: the index %s cannot be used (%s); going on without it\n", qPrintable(path),
                 qPrintable(error));
    tell(IndexFailedText(path));
}

void IndexControls::search()
{
    const QString words = m_ui.Text8->text();
    if (IsBlank(words)) {
        m_ui.StatusBar1->setPanelText(2, IndexSearchHint());
        // The words are typed where the hint points, over any blanks.
        m_ui.Text8->setFocus(Qt::ShortcutFocusReason);
        m_ui.Text8->selectAll();
        return;
    }
    // These words replace those of a search asked again.
    m_searchAgain.stop();
    emit aboutToFill();
    tellHeldFailure();
    m_session.rows().clear();
    m_searchWords = words;
    answerSearch();
}

void IndexControls::answerSearch()
{
    ResultModel &rows = m_session.rows();
    EntryIndex *index = m_session.index();
    if (!index) {
        m_ui.StatusBar1->setPanelText(1, IndexSearchDone());
        m_ui.StatusBar1->setPanelText(2, IndexEmptyText());
        return;
    }
    // A damaged index moved aside just now: the new one is empty.
    if (setAsideNow(*index)) {
        m_ui.StatusBar1->setPanelText(1, IndexSearchDone());
        m_ui.StatusBar1->setPanelText(2, IndexSetAsideText(index->setAsidePath()));
        return;
    }
    IndexQuery query;
    query.words = m_searchWords;
    query.limit = ShownMatches;
    const std::optional<IndexMatches> matches = index->search(query);
    // Another program holds the index: its read gave up within the
    // window's wait, and is asked again from the event loop.
    if (!matches && index->isBusy()) {
        m_ui.StatusBar1->setPanelText(2, IndexBusyText());
        m_searchAgain.start();
        return;
    }
    m_ui.StatusBar1->setPanelText(1, IndexSearchDone());
    if (!matches) {
        std::fprintf(stderr, "tarnwick: the index %s cannot be read (%s)\n", qPrintable(index->path()),
                     qPrintable(index->error()));
        m_ui.StatusBar1->setPanelText(2, IndexUnreadableText(index->path()));
        return;
    }
    const bool empty = matches->total == 0 && index->isEmpty().value_or(false);
    m_ui.StatusBar1->setPanelText(2, empty ? IndexEmptyText()
                                           : IndexFoundText(matches->total, int(matches->rows.size()),
                                                            matches->pastCap));
    if (matches->rows.isEmpty())
        return;
    loadDownloads();
    rows.appendRows(matches->rows);
    // A row found by a file inside its archive names that file.
    for (int row = 0; row < matches->inside.size(); ++row) {
        if (!matches->inside[row].isEmpty())
            rows.setNote(row, InsideFileNote(matches->inside[row]));
    }
    markRows(0, rows.rowCount());
    // The columns fit the rows as after a listing; the best match is current.
    rows.finishListing();
    rows.selectRow(0);
}

void IndexControls::markDownloaded(const EntryKey &entry, const QString &path)
{
    ResultModel &rows = m_session.rows();
    m_downloaded.insert({entry.site, entry.fileId}, path);
    for (const int row : rows.rowsOf(entry))
        rows.setDownloadedTo(row, path);
}

void IndexControls::loadDownloads()
{
    m_downloaded.clear();
    DownloadHistory *history = m_session.history();
    if (!history)
        return;
    // Newest first: an entry's latest file is the one kept, of those the
    // history still vouches for (a damaged or cut-short file is none).
    for (const DownloadHistory::Entry &e : history->entries()) {
        if (!m_downloaded.contains({e.site, e.fileId}) && DownloadHistory::vouchesFor(e))
            m_downloaded.insert({e.site, e.fileId}, e.path);
    }
}

void IndexControls::markRows(int first, int count)
{
    ResultModel &rows = m_session.rows();
    for (int row = first; row < first + count && row < rows.rowCount(); ++row) {
        const ResultItem &item = rows.rows().at(row);
        const auto found = m_downloaded.constFind({item.site, item.fileId});
        if (found != m_downloaded.constEnd())
            rows.setDownloadedTo(row, *found);
    }
}
