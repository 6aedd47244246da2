/*
 * Builds every sample entry once, at construction, from the templates.json resource and the site
 * catalog. For each catalog site and category it makes the counted entries, whose names, intros,
 * run environments and dates are picked by a fixed hash of the entry number. It then lays the
 * templates' special rows over them, and gives each entry still without an archive a generated RAR
 * and a size in KB. So the same templates and catalog give the same sites on every run, and
 * category() finds a category by its catalog key.
 */
#include "samplecontent.h"

#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "rararchive.h"
#include "samplearchives.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QUrl>

namespace {

// A value that is not an array gives an empty list, and members that are not strings become empty
// strings.
QStringList strings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << v.toString();
    return out;
}

// A fixed spread of an entry number, so that choices look random but never
// change between runs.
quint32 spread(int id)
{
    // The multiplication wraps modulo 2^32. The low bits of the product depend only on the low
    // bits of `id`, so the shift drops them. Example: id 1 gives 2654435761 >> 8 = 10368889.
    return (quint32(id) * 2654435761u) >> 8;
}

QByteArray gbkBytes(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Replaces each "{key}" with its value, and leaves placeholders with no key in `values` as they
// are. Example: "{lang}{topic}" with lang "VB" alone gives "VB{topic}".
QString fill(QString text, const QHash<QString, QString> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}

// Builds a RAR holding a readme, the category's code file filled with the entry name, and a
// history of 1 to 40 lines set by h % 40. Example: id 1 has h = 10368889, and h % 40 = 9, so the
// history has ten lines.
QByteArray archiveFor(const SampleItem &item, const QString &siteCaption, const QJsonObject &category)
{
    const SampleEntry &e = item.entry;
    const quint32 h = spread(item.id);
    const QString readme = QStringLiteral("%1\r\n\r\n%2\r\n\r\n运行环境：%3  更新：%4\r\n\r\n"
                                          "来自%5示例站点。本压缩包由示例站点在启动时生成，内容纯属虚构。\r\n")
                               .arg(e.name, e.intro, e.runEnv, e.updated, siteCaption);
    QString history;
    for (quint32 k = 0; k <= h % 40; ++k)
        history += QStringLiteral("第%1版：修正了若干问题，改进了界面。\r\n").arg(k + 1);
    QVector<ArchiveMember> members{
        {"readme.txt", gbkBytes(readme)},
        {category.value("file").toString().toLatin1(),
         gbkBytes(fill(category.value("code").toString(), {{QStringLiteral("name"), e.name}}))},
        {"history.txt", gbkBytes(history)},
    };
    if (item.fault == SampleItem::Fault::Slow) {
        // A slow entry gets 1.5 MiB of shift-and-xor bytes seeded from h. The bytes look random,
        // so the archive keeps that size. The `| 1` keeps the seed nonzero, since an all-zero
        // state stays zero under these steps.
        QByteArray data(1536 * 1024, '\0');
        quint32 x = h | 1;
        for (char &b : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = char(x);
        }
        members.append({"data.bin", data});
    }
    // The archive's date is the entry's update day at noon.
    const QDateTime stamp(QDate::fromString(e.updated, Qt::ISODate), QTime(12, 0));
    return StoredRarArchive(members, stamp);
}

// An unknown or absent name gives None.
SampleItem::Fault faultNamed(const QString &name)
{
    if (name == QLatin1String("missing"))
        return SampleItem::Fault::Missing;
    if (name == QLatin1String("cut"))
        return SampleItem::Fault::Cut;
    if (name == QLatin1String("slow"))
        return SampleItem::Fault::Slow;
    return SampleItem::Fault::None;
}

// A demonstration's archive by its name in the templates; empty for none.
QByteArray demonstrationArchive(const QString &kind)
{
    // An unknown or absent kind gives an empty array, and the constructor later replaces that with
    // a generated RAR.
    if (kind == QLatin1String("gbkNames"))
        return GbkNamesZip();
    if (kind == QLatin1String("damaged"))
        return DamagedRar();
    if (kind == QLatin1String("truncated"))
        return TruncatedZip();
    if (kind == QLatin1String("encrypted"))
        return EncryptedZip();
    if (kind == QLatin1String("webPage"))
        return HtmlPageAsRar();
    if (kind == QLatin1String("hostile"))
        return HostileTar();
    return QByteArray();
}

} // namespace

SampleContent::SampleContent()
{
    QFile file(QStringLiteral(":/samplesites/templates.json"));
    // A missing resource ends the program here, since there would be no sites to serve.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the sample sites' templates are missing");
    // JSON that does not parse gives an empty object, which leaves perPage at 20 and every list
    // empty.
    const QJsonObject t = QJsonDocument::fromJson(file.readAll()).object();
    m_perPage = t.value("perPage").toInt(20);
    const QStringList topics = strings(t.value("topics"));
    const QStringList defaultKinds = strings(t.value("kinds"));
    const QStringList defaultIntros = strings(t.value("intros"));
    const QJsonObject categories = t.value("categories").toObject();
    const QJsonArray specials = t.value("specials").toArray();

    // The catalog gives the categories, their captions and their list
    // addresses, of which the paths are kept.
    const SiteCatalog catalog{Config()};
    for (const CatalogSite &catalogSite : catalog.sites()) {
        const bool newxing = catalogSite.id == QLatin1String("Newxing");
        SampleSite site{catalogSite.id, catalogSite.caption, {}};
        const QJsonObject counts = t.value("counts").toObject().value(site.id).toObject();
        for (int ci = 0; ci < catalogSite.categories.size(); ++ci) {
            const CatalogCategory &c = catalogSite.categories.at(ci);
            // The part of the catalog key after '%', e.g. "vbCode" from "Codefans%vbCode", names
            // the category both in the templates and in "counts".
            const QString name = c.key.section(QLatin1Char('%'), 1);
            const QJsonObject tmpl = categories.value(name).toObject();
            const QString lang = tmpl.value("lang").toString();
            const QStringList kinds = tmpl.contains("kinds") ? strings(tmpl.value("kinds")) : defaultKinds;
            const QStringList intros = tmpl.contains("intros") ? strings(tmpl.value("intros")) : defaultIntros;
            const QStringList runEnvs = strings(tmpl.value("runEnvs"));
            const QString listPath = QUrl(c.listUrl).path();

            SampleCategory category{c.key, c.caption, listPath, {}};
            const int count = counts.value(name).toInt();
            const int combos = int(topics.size() * kinds.size());
            for (int i = 0; i < count; ++i) {
                SampleItem item;
                // Newxing entries are numbered from 50001 and the others from 30001, with 1000
                // numbers per category. Example: row 3 of Newxing's second category (ci 1) is
                // 51003.
                item.id = (newxing ? 50000 : 30000) + ci * 1000 + i + 1;
                const quint32 h = spread(item.id);
                // 37 shares no factor with the number of combinations, so
                // names repeat only in categories longer than that.
                const int combo = (i * 37 + ci * 11) % combos;
                // With 10 topics and 4 kinds there are 40 combinations. Row 0 of category 2 gives
                // combo 22, so topic 22 % 10 = 2 and kind 22 / 10 = 2.
                const QString topic = topics.at(combo % topics.size());
                const QString kind = kinds.at(combo / topics.size());
                SampleEntry &e = item.entry;
                e.name = lang + topic + kind;
                e.path = newxing ? listPath + QString::number(item.id) + QStringLiteral(".html")
                                 : QStringLiteral("/soft/%1.shtml").arg(item.id);
                e.size.clear(); // the archive's own size, once it is made
                e.runEnv = runEnvs.at(int(h % runEnvs.size()));
                // Counts back from 2013-09-26 by 2i + h % 2 + ci days, so later rows are older.
                // Row 0 of the first category with an even h is dated 2013-09-26 itself.
                e.updated = QDate(2013, 9, 26).addDays(-(i * 2 + int(h % 2) + ci)).toString(Qt::ISODate);
                e.intro = fill(intros.at(int(h % intros.size())),
                               {{QStringLiteral("topic"), topic}, {QStringLiteral("kind"), kind},
                                {QStringLiteral("lang"), lang}});
                e.category = c.caption;
                category.items.append(item);
            }
            // Rows are numbered from 1. A special for another site or category, or for a row past
            // the category's count, is skipped. A special replaces the name, intro, fault and
            // size, and an absent "size" comes out empty and is filled in below.
            for (const QJsonValue &v : specials) {
                const QJsonObject s = v.toObject();
                const int row = s.value("row").toInt();
                if (s.value("site").toString() != site.id || s.value("category").toString() != name || row < 1
                    || row > category.items.size())
                    continue;
                SampleItem &item = category.items[row - 1];
                item.entry.name = s.value("name").toString();
                item.entry.intro = s.value("intro").toString();
                item.fault = faultNamed(s.value("fault").toString());
                item.entry.size = s.value("size").toString();
                item.archive = demonstrationArchive(s.value("archive").toString());
                // A web page in place of an archive, sent as a file.
                if (s.value("archive").toString() == QLatin1String("webPage"))
                    item.contentType = "application/octet-stream";
            }
            // Runs after the specials, so a special's demonstration archive is kept and a stated
            // size wins. The rounding goes up: a 1025-byte archive is "2 KB".
            for (SampleItem &item : category.items) {
                if (item.archive.isEmpty())
                    item.archive = archiveFor(item, site.caption, tmpl);
                if (item.entry.size.isEmpty())
                    item.entry.size = QStringLiteral("%1 KB").arg((item.archive.size() + 1023) / 1024);
            }
            site.categories.append(category);
        }
        m_sites.append(site);
    }
}

// A linear search over every site. The pointer points into m_sites and stays valid as long as this
// SampleContent lives.
const SampleCategory *SampleContent::category(const QString &key) const
{
    for (const SampleSite &site : m_sites) {
        for (const SampleCategory &c : site.categories) {
            if (c.key == key)
                return &c;
        }
    }
    return nullptr;
}
