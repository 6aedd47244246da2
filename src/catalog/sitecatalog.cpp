#include "catalog/sitecatalog.h"

const QString SiteCatalog::CodefansId = QStringLiteral("Codefans");
const QString SiteCatalog::NewxingId = QStringLiteral("Newxing");

namespace {

struct Row
{
    const char *name;
    const char *caption;
    const char *path;
};

const Row codefansRows[] = {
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

const Row newxingRows[] = {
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

template <size_t N>
CatalogSite makeSite(const QString &id, const char *caption, const QString &base, const Row (&rows)[N])
{
    CatalogSite site{id, QString::fromUtf8(caption), {}};
    for (const Row &row : rows) {
        site.categories.append({id + QLatin1Char('%') + QString::fromUtf8(row.name),
                                QString::fromUtf8(row.caption), base + QString::fromUtf8(row.path)});
    }
    return site;
}

} // namespace

SiteCatalog::SiteCatalog(const QString &codefansBase, const QString &newxingBase)
{
    m_sites.append(makeSite(CodefansId, "源码爱好者", codefansBase, codefansRows));
    m_sites.append(makeSite(NewxingId, "新星网络", newxingBase, newxingRows));
}

std::optional<QString> SiteCatalog::listUrl(const QString &key) const
{
    for (const CatalogSite &site : m_sites) {
        for (const CatalogCategory &category : site.categories) {
            if (category.key == key)
                return category.listUrl;
        }
    }
    return std::nullopt;
}
