/*
 * Reads the settings window's values, checks what staff typed, and saves it all in one
 * transaction. ReadSystemSettings copies the as-stored texts from ReadStudioSettings and adds the
 * default album list, so the window shows what SysSet really holds. The Parse and Refusal pairs
 * share WholeNumberIn, and each Refusal returns empty exactly when its Parse succeeds.
 * SaveSystemSettings checks the values again and writes only those that differ from the caller's
 * earlier snapshot; unchanged ones only fill in missing rows. It replaces xclib only when the
 * album list changed, then commits, re-reads and emits SettingsNotifier::Saved.
 */
#include "settings/system_settings.h"

#include <QUrl>
#include <algorithm>

#include "data/connection.h"
#include "data/errors.h"
#include "data/records.h"
#include "settings/studio_settings.h"
#include "workspace/workspace_state.h"

namespace settings {
// Upsert: inserts the row, or overwrites itemvalue when a row with that itemname exists. Both name
// and value go through SqlQuote before they are spliced into the statement text.
void WriteSetting(const QString& name, const QString& value) {
    data::Execute(
        QStringLiteral("insert into SysSet(itemname, itemvalue) values('") + data::SqlQuote(name) +
        QStringLiteral("', '") + data::SqlQuote(value) +
        QStringLiteral("') on conflict(itemname) do update set itemvalue=excluded.itemvalue"));
}

namespace {

// A SysSet row with that value where none of that name is there yet.
void AddMissingSetting(const QString& name, const QString& value) {
    // The same insert as WriteSetting, but an existing row is left untouched. A value another
    // station saved meanwhile therefore wins over this window's unchanged copy.
    data::Execute(QStringLiteral("insert into SysSet(itemname, itemvalue) values('") +
                  data::SqlQuote(name) + QStringLiteral("', '") + data::SqlQuote(value) +
                  QStringLiteral("') on conflict(itemname) do nothing"));
}

}  // namespace

// Writes the same two words that ReadStudioSettings compares against.
void WriteWidescreenOn(bool on) { WriteSetting(keys::kWidescreenOn, on ? kYes : kNo); }

SystemSettings ReadSystemSettings() {
    const StudioSettings stored = ReadStudioSettings();
    SystemSettings s;
    s.printInfo = stored.printInfo;
    s.lockWithoutLogin = stored.lockWithoutLogin;
    // The raw text, not the parsed ratio. A damaged or out-of-range stored value appears in the
    // field as it is and is refused on save rather than silently replaced.
    s.widescreenRatio = stored.widescreenRatioText;
    s.startPage = stored.startPage;
    s.cameraOrientation = stored.cameraOrientation;
    // previewBudgetText is empty when the row is missing, so the default (5120) is shown as text
    // instead. A row that is present but damaged is shown as stored.
    s.previewBudget = stored.previewBudgetStored ? stored.previewBudgetText
                                                 : QString::number(kDefaultPreviewBudgetMb);
    s.showExtraAmount = stored.showExtraAmount;
    s.defaultAlbums = customers::LoadDefaultPackages();
    return s;
}

namespace {

// A whole number within minimum..maximum as typed (blanks around it allowed), or nothing.
std::optional<int> WholeNumberIn(const QString& text, int minimum, int maximum) {
    bool ok = false;
    // Base-10 toInt fails on "12.5", on an empty string, or on a value beyond int, and each of
    // these gives nothing. Trimming first lets " 120 " pass as 120.
    const int value = text.trimmed().toInt(&ok, 10);
    // Both bounds are inclusive: for the ratio, 50 and 200 pass while 49 and 201 are refused.
    if (!ok || value < minimum || value > maximum) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> ParseWidescreenRatio(const QString& text) {
    return WholeNumberIn(text, kMinWidescreenRatio, kMaxWidescreenRatio);
}

QString WidescreenRatioRefusal(const QString& text) {
    // The message is built from the constants, so it always names the range that is actually
    // checked.
    if (ParseWidescreenRatio(text)) return QString();
    return QStringLiteral("调整比率必须为%1到%2之间的整数")
        .arg(kMinWidescreenRatio)
        .arg(kMaxWidescreenRatio);
}

std::optional<int> ParsePreviewBudget(const QString& text) {
    return WholeNumberIn(text, kMinPreviewBudgetMb, kMaxPreviewBudgetMb);
}

QString PreviewBudgetRefusal(const QString& text) {
    if (ParsePreviewBudget(text)) return QString();
    return QStringLiteral("预览缓存上限必须是 %1 到 %2 之间的整数")
        .arg(kMinPreviewBudgetMb)
        .arg(kMaxPreviewBudgetMb);
}

QString StartPageRefusal(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return QString();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return QString();
    return QStringLiteral("在线首页地址必须是以http://或https://开头的网址");
}

QString StartPageWarning(const QString& address) {
    const QString trimmed = address.trimmed();
    // Only an address that would be accepted can get this note. Empty or refused addresses get
    // none here; the refusal is shown on save instead.
    if (trimmed.isEmpty() || !StartPageRefusal(trimmed).isEmpty()) return QString();
    if (QUrl(trimmed).scheme().toLower() == QLatin1String("https")) return QString();
    return QStringLiteral("提示:该地址不是https://,页面传输不加密,可能被篡改");
}

QString AlbumNameRefusal(const QString& name, const QStringList& list) {
    const QString trimmed = name.trimmed();
    // Names are trimmed before comparing, and the list match is exact and case-sensitive, so
    // "Album" and "album" may both be added.
    if (trimmed.isEmpty()) return QStringLiteral("请输入相册名称");
    // "全部" stands for all of a customer's picks; an album of that name would be
    // taken for it in the workspace.
    if (trimmed == workspace::kAllAlbums || list.contains(trimmed))
        return QStringLiteral("该分类名称已经存在,请重新输入!");
    return QString();
}

QStringList AlbumNames(const std::vector<customers::NamedPackage>& albums) {
    QStringList names;
    for (const customers::NamedPackage& album : albums) names << album.album;
    return names;
}

namespace {

bool SameAlbums(const std::vector<customers::NamedPackage>& a,
                const std::vector<customers::NamedPackage>& b) {
    // The two-range std::equal is false when the lengths differ. Order counts too, so removing or
    // reordering an album also rewrites xclib.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.album == y.album && x.package == y.package;
    });
}

}  // namespace

void SaveSystemSettings(const SystemSettings& s, const SystemSettings* before) {
    const std::optional<int> ratio = ParseWidescreenRatio(s.widescreenRatio);
    // The window already makes these checks; they are repeated so a caller that skipped them gets
    // VerimondError before anything is written.
    if (!ratio) throw data::VerimondError(WidescreenRatioRefusal(s.widescreenRatio));
    const QString startPageProblem = StartPageRefusal(s.startPage);
    if (!startPageProblem.isEmpty()) throw data::VerimondError(startPageProblem);
    const std::optional<int> budget = ParsePreviewBudget(s.previewBudget);
    if (!budget) throw data::VerimondError(PreviewBudgetRefusal(s.previewBudget));

    // A value that differs from what was read before (or with nothing read) is written; one
    // left as it was is only added where its row is missing, so another station's value
    // saved meanwhile stays.
    const auto store = [&s, before](const QString& name, auto field, const QString& value) {
        // field returns the form that is compared. For the ratio and budget that is the parsed
        // number, so "0100" against a stored "100" counts as unchanged. For the start page it is
        // the trimmed text.
        if (!before || field(s) != field(*before))
            WriteSetting(name, value);
        else
            AddMissingSetting(name, value);
    };
    data::Transaction transaction;
    store(
        keys::kPrintInfo, [](const SystemSettings& v) { return v.printInfo; }, s.printInfo);
    store(
        keys::kLockWithoutLogin, [](const SystemSettings& v) { return v.lockWithoutLogin; },
        s.lockWithoutLogin ? kYes : kNo);
    store(
        keys::kWidescreenRatio,
        [](const SystemSettings& v) { return ParseWidescreenRatio(v.widescreenRatio); },
        QString::number(*ratio));
    store(
        keys::kStartPage, [](const SystemSettings& v) { return v.startPage.trimmed(); },
        s.startPage.trimmed());
    store(
        keys::kCameraOrientation, [](const SystemSettings& v) { return v.cameraOrientation; },
        s.cameraOrientation ? kYes : kNo);
    store(
        keys::kPreviewBudget,
        [](const SystemSettings& v) { return ParsePreviewBudget(v.previewBudget); },
        QString::number(*budget));
    store(
        keys::kShowExtraAmount, [](const SystemSettings& v) { return v.showExtraAmount; },
        s.showExtraAmount ? kYes : kNo);
    if (!before || !SameAlbums(s.defaultAlbums, before->defaultAlbums)) {
        // The whole table is replaced: every row is deleted, then one row is appended per album in
        // list order.
        data::Execute(QStringLiteral("delete from xclib"));
        // New ids in list order, so "order by id" gives the list back as it was.
        const auto orNull = [](const auto& value) { return value ? QVariant(*value) : QVariant(); };
        for (const customers::NamedPackage& album : s.defaultAlbums)
            data::AppendRow(QStringLiteral("xclib"),
                            {{QStringLiteral("xcmc"), album.album},
                             {QStringLiteral("tczs"), orNull(album.package.included)},
                             {QStringLiteral("jxdj"), orNull(album.package.priceFen)}});
    }
    transaction.commit();
    // Emitted only after the commit, and with a fresh read rather than s. Listeners therefore get
    // the stored values, including those left alone here that another station may have written.
    emit SettingsNotifier::Instance().Saved(ReadStudioSettings());
}

}  // namespace settings
