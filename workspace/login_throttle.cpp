/*
 * Keeps a count of wrong passwords in a row and, past the free ones, a time before which no try is
 * taken. SecondsToWait reads these Tries, and Failed and Succeeded change them. They go through
 * the Store's callbacks when those are set, and through memory_ otherwise. DatabaseLoginTries
 * keeps them in two SysSet rows as text, and its change callback locks the table so that one
 * station's load, change and save cannot interleave with another's.
 */
#include "workspace/login_throttle.h"

#include <QDateTime>
#include <algorithm>

#include "data/connection.h"
#include "data/records.h"

namespace workspace {
namespace {

const QString kFailuresKey = QStringLiteral("loginfailures");
const QString kNextTryKey = QStringLiteral("loginnexttry");

// Text that does not parse as a whole number, and any value of zero or less, reads as 0.
qint64 StoredNumber(const QString& key) {
    const QString text =
        data::LookupValue(QStringLiteral("SysSet"), QStringLiteral("itemvalue"),
                          QStringLiteral("itemname='") + data::SqlQuote(key) + QLatin1Char('\''));
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

void StoreNumber(const QString& key, qint64 value) {
    data::Execute(
        QStringLiteral("insert into SysSet(itemname, itemvalue) values('") + data::SqlQuote(key) +
        QStringLiteral("', '") + QString::number(value) +
        QStringLiteral("') on conflict(itemname) do update set itemvalue=excluded.itemvalue"));
}

}  // namespace

LoginThrottle::LoginThrottle() {
    clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

LoginThrottle::Tries LoginThrottle::Load() const { return store_.load ? store_.load() : memory_; }

void LoginThrottle::Save(const Tries& tries) {
    if (store_.save)
        store_.save(tries);
    else
        memory_ = tries;
}

// A nextTryAt 1500 ms ahead rounds up to 2 seconds; one 5 minutes ahead is cut to 60000 ms, which
// is 60 seconds.
int LoginThrottle::SecondsToWait() const {
    // A clock set back (or a station whose clock runs behind another's) never makes the
    // wait longer than the longest one.
    const qint64 left = std::min(Load().nextTryAt - clock_(), kLongestDelayMs);
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);
}

void LoginThrottle::Failed() {
    const auto failedOnce = [this](const Tries& before) {
        Tries tries = before;
        // The count is held to at most 1001, so a long run of failures cannot overflow it.
        tries.failures = std::min(tries.failures, 1000) + 1;
        if (tries.failures > kFreeFailures) {
            // The 3rd failure waits 2000 ms, the 4th 4000, the 5th 8000, and so on. The 8th would
            // be 64000 and is held to 60000. The cap of 16 doublings keeps the shift small however
            // high the count goes.
            const int doublings = std::min(tries.failures - kFreeFailures - 1, 16);
            const qint64 delay = std::min(kFirstDelayMs << doublings, kLongestDelayMs);
            tries.nextTryAt = clock_() + delay;
        }
        return tries;
    };
    // Without change, the load and the save are separate steps, so two stations failing at once
    // can both start from the same count.
    if (store_.change)
        store_.change(failedOnce);
    else
        Save(failedOnce(Load()));
}

// Zero failures and no waiting time; the database store deletes its rows for this rather than
// writing zeros.
void LoginThrottle::Succeeded() { Save(Tries{}); }

namespace {

LoginThrottle::Tries StoredTries() {
    LoginThrottle::Tries tries;
    // Clamped before the cast to int, so an oversized stored value cannot wrap.
    tries.failures = static_cast<int>(std::min<qint64>(StoredNumber(kFailuresKey), 1000));
    tries.nextTryAt = StoredNumber(kNextTryKey);
    return tries;
}

// Inside the caller's transaction.
void StoreTries(const LoginThrottle::Tries& tries) {
    if (tries.failures == 0) {
        ForgetLoginTries();
        return;
    }
    StoreNumber(kFailuresKey, tries.failures);
    StoreNumber(kNextTryKey, tries.nextTryAt);
}

}  // namespace

LoginThrottle::Store DatabaseLoginTries() {
    LoginThrottle::Store store;
    store.load = StoredTries;
    store.save = [](const LoginThrottle::Tries& tries) {
        data::Transaction transaction;
        StoreTries(tries);
        transaction.commit();
    };
    store.change =
        [](const std::function<LoginThrottle::Tries(const LoginThrottle::Tries&)>& change) {
            data::Transaction transaction;
            // The rows may not be there yet: the table is locked, not rows.
            data::LockTableForWriting(QStringLiteral("SysSet"));
            // Read only after the lock, so a change made at the same time on another station is
            // counted before this one adds to it.
            StoreTries(change(StoredTries()));
            transaction.commit();
        };
    return store;
}

void ForgetLoginTries() {
    data::Execute(QStringLiteral("delete from SysSet where itemname in ('") + kFailuresKey +
                  QStringLiteral("', '") + kNextTryKey + QStringLiteral("')"));
}

}  // namespace workspace
