/*
 * Puts each site's rules behind one value type. Each SiteRules subclass knows its site's
 * categories, list-page addresses, list parsing, and archive and picture addresses. Site pairs a
 * pointer to one of the two static rule objects with the base that object reads from Config, and
 * passes that base into every rule call. Site::all builds one Site per rule in tree order, and
 * Site::find picks one by id, ignoring case.
 */
#include "catalog/site.h"

#include "catalog/config.h"
#include "catalog/siteaddress.h"
#include "download/resolver.h"
#include "inspect/previewcuts.h"
#include "scrape/codefansparser.h"
#include "scrape/newxingparser.h"
#include "scrape/textcuts.h"

#include <iterator>

// The rules of one site. Each rule that needs the site's address is given
// the base the Site carries.
class SiteRules
{
public:
    virtual ~SiteRules() = default;

    virtual QLatin1String id() const = 0;
    virtual QString caption() const = 0;
    virtual QVector<SiteCategory> categories() const = 0;
    virtual QString base(const Config &config) const = 0;

    virtual QString listPageUrl(const QString &base, const QString &listPrefix, int page) const = 0;
    virtual ParsedPage parseListPage(const QString &base, const QString &page, int n, bool haveEarlierRows) const = 0;
    virtual std::optional<QString> addressPage(const QString &base, const ResultItem &row) const = 0;
    virtual std::optional<QString> archiveAddress(const QString &base, const ResultItem &row,
                                                  const QString &addressPageText) const = 0;

    virtual QString cutPicturePath(const QString &detailPage) const = 0;
    virtual std::optional<QString> pictureAddress(const QString &base, const QString &cutPath) const = 0;
};

namespace {

// One tree category: its name, the caption shown, and its list prefix, all as UTF-8 literals.
struct CategoryRow
{
    const char *name;
    const char *caption;
    const char *path;
};

// N comes from the array's type, so the reserve matches the row count exactly.
template <size_t N>
QVector<SiteCategory> categoriesOf(const CategoryRow (&rows)[N])
{
    QVector<SiteCategory> categories;
    categories.reserve(int(N));
    for (const CategoryRow &row : rows)
        categories.append({QString::fromUtf8(row.name), QString::fromUtf8(row.caption), QString::fromUtf8(row.path)});
    return categories;
}

class Codefans final : public SiteRules
{
public:
    QLatin1String id() const override { return QLatin1String("Codefans"); }
    QString caption() const override { return QStringLiteral("源码爱好者"); }

    QVector<SiteCategory> categories() const override
    {
        // Static, so the table is built once. The order of rows is the order categories() returns.
        static const CategoryRow rows[] = {
            {"vbCode", "VB源码", "/sort/list_9_"},
            {"CSharp", "C#源码", "/sort/list_13_"},
            {"phpCode", "PHP源码", "/sort/list_2_"},
            {"FlashCode", "Flash源码", "/sort/list_14_"},
            {"VCCode", "VC/C++源码", "/sort/list_8_"},
            {"JavaCode", "Java源码", "/sort/list_5_"},
            {"JSPCode", "JSP源码", "/sort/list_4_"},
            {"DelphiCode", "Delphi源码", "/sort/list_10_"},
            {"ASPCode", "ASP源码", "/sort/list_1_"},
            {"docNETCode", ".NET源码", "/sort/list_3_"},
            {"jQueryCode", "jQuery源码", "/sort/list_11_112_"},
            {"bootCode", "脚本资源", "/sort/list_11_"},
            {"txtCode", "电子书", "/sort/list_7_"},
            {"HTML5Code", "HTML5", "/sort/list_19_"},
        };
        return categoriesOf(rows);
    }

    QString base(const Config &config) const override { return config.codefansBase; }

    // Every page, page 1 included, is the prefix and its number.
    QString listPageUrl(const QString &, const QString &listPrefix, int page) const override
    {
        // For example, prefix "/sort/list_9_" and page 3 give "/sort/list_9_3.shtml". The base
        // argument is not used here.
        return listPrefix + QString::number(page) + QStringLiteral(".shtml");
    }

    ParsedPage parseListPage(const QString &base, const QString &page, int, bool) const override
    {
        // This site's parser ignores the row number and the earlier-rows flag.
        return ParseCodefansPage(page, base);
    }

    // The archive's address follows from the entry's identifier alone.
    std::optional<QString> addressPage(const QString &, const ResultItem &) const override { return std::nullopt; }

    std::optional<QString> archiveAddress(const QString &base, const ResultItem &row, const QString &) const override
    {
        // The entry's fileId is appended as it stands, with nothing escaped, and the address page
        // text is ignored.
        return SiteAddress(base, QStringLiteral("/download.php?softid=") + row.fileId + QStringLiteral("&type=dx"));
    }

    QString cutPicturePath(const QString &detailPage) const override { return CutCodefansPicturePath(detailPage); }

    // The cut path is relative to the site's root.
    std::optional<QString> pictureAddress(const QString &base, const QString &cutPath) const override
    {
        // For example, a cut path "pic/a.jpg" is passed on as "/pic/a.jpg".
        return SiteAddress(base, QLatin1Char('/') + cutPath);
    }
};

class Newxing final : public SiteRules
{
public:
    QLatin1String id() const override { return QLatin1String("Newxing"); }
    QString caption() const override { return QStringLiteral("新星网络"); }

    QVector<SiteCategory> categories() const override
    {
        static const CategoryRow rows[] = {
            {"vbCode", "VB源码", "/Code/VB/"},
            {"CSharp", "C#源码", "/Code/CSharp/"},
            {"phpCode", "PHP源码", "/Code/PHP/"},
            {"FlashCode", "Flash源码", "/Code/Flash/"},
            {"VCCode", "VC/C++源码", "/Code/VC/"},
            {"JavaCode", "Java源码", "/Code/Java/"},
            {"JSPCode", "JSP源码", "/Code/JSP/"},
            {"DelphiCode", "Delphi源码", "/Code/Delphi/"},
            {"ASPCode", "ASP源码", "/Code/Asp/"},
            {"docNETCode", ".NET源码", "/Code/DotNet/"},
            {"txtCode", "电子书", "/Code/Book/"},
        };
        return categoriesOf(rows);
    }

    QString base(const Config &config) const override { return config.newxingBase; }

    // Page 1 is the prefix itself; later pages are in the category's folder,
    // the text between "Code/" and the next "/" of the prefix, on the base.
    QString listPageUrl(const QString &base, const QString &listPrefix, int page) const override
    {
        // Page 1 is returned as the prefix alone, without the base.
        if (page == 1)
            return listPrefix;
        QString dir = DropHead(listPrefix, QStringLiteral("Code/"), 0);
        dir = ReplaceAll(DropHead(dir, QStringLiteral("/"), 0), QStringLiteral("/"), QString());
        // Later pages are built on the base and end in "index_" plus the number, so page 4 ends
        // "/index_4.html".
        return base + QStringLiteral("/Code/") + dir + QStringLiteral("/index_") + QString::number(page)
            + QStringLiteral(".html");
    }

    ParsedPage parseListPage(const QString &base, const QString &page, int n, bool haveEarlierRows) const override
    {
        // This parser, unlike the other site's, is given the row number and whether earlier rows
        // exist.
        return ParseNewxingPage(page, n, base, haveEarlierRows);
    }

    // The address page's script names the archive.
    std::optional<QString> addressPage(const QString &base, const ResultItem &row) const override
    {
        // Gives a page that must be fetched first, whose text is then passed to archiveAddress.
        return SiteAddress(base, QStringLiteral("/Code/downaddress.asp?id=") + row.fileId);
    }

    std::optional<QString> archiveAddress(const QString &base, const ResultItem &,
                                          const QString &addressPageText) const override
    {
        // Only the fetched page's text decides the address; the row is unused.
        return SiteAddress(base, CutNewxingAddress(addressPageText));
    }

    QString cutPicturePath(const QString &detailPage) const override { return CutNewxingPicturePath(detailPage); }

    // The cut path starts at the site's root already.
    std::optional<QString> pictureAddress(const QString &base, const QString &cutPath) const override
    {
        return SiteAddress(base, cutPath);
    }
};

// Namespace-scope constants, so the pointer each Site keeps stays valid while the program runs.
const Codefans codefans{};
const Newxing newxing{};

// In tree order.
const SiteRules *const sites[] = {&codefans, &newxing};

} // namespace

// Keeps a pointer to the shared rules, not a copy, so copying a Site is cheap.
Site::Site(const SiteRules &rules, const QString &base)
    : m_rules(&rules)
    , m_base(base)
{
}

QVector<Site> Site::all(const Config &config)
{
    QVector<Site> all;
    all.reserve(int(std::size(sites)));
    for (const SiteRules *rules : sites)
        all.append(Site(*rules, rules->base(config)));
    return all;
}

std::optional<Site> Site::find(const QString &id, const Config &config)
{
    for (const SiteRules *rules : sites) {
        // An id that differs only in case still matches, and an unknown id gives nullopt.
        if (id.compare(rules->id(), Qt::CaseInsensitive) == 0)
            return Site(*rules, rules->base(config));
    }
    return std::nullopt;
}

QString Site::id() const
{
    return m_rules->id();
}

QString Site::caption() const
{
    return m_rules->caption();
}

QVector<SiteCategory> Site::categories() const
{
    return m_rules->categories();
}

QString Site::listPageUrl(const QString &listPrefix, int page) const
{
    return m_rules->listPageUrl(m_base, listPrefix, page);
}

ParsedPage Site::parseListPage(const QString &page, int n, bool haveEarlierRows) const
{
    return m_rules->parseListPage(m_base, page, n, haveEarlierRows);
}

std::optional<QString> Site::addressPage(const ResultItem &row) const
{
    return m_rules->addressPage(m_base, row);
}

std::optional<QString> Site::archiveAddress(const ResultItem &row, const QString &addressPageText) const
{
    return m_rules->archiveAddress(m_base, row, addressPageText);
}

QString Site::cutPicturePath(const QString &detailPage) const
{
    // No base is needed here; the cut path it returns goes on to pictureAddress.
    return m_rules->cutPicturePath(detailPage);
}

QString Site::pictureAddress(const QString &cutPath) const
{
    // When the rule yields no address, the result is an empty string rather than nullopt.
    return m_rules->pictureAddress(m_base, cutPath).value_or(QString());
}
