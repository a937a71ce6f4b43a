#pragma once
// Commands of several stations lined up at their worst moment: another station holds a
// table so that nothing may write it while reads go on (on the file its write lock), the
// commands start, and the writes are let go only once every command waits for them. So each
// command has read what it reads before any of them writes, as happens now and then when
// staff at two stations press at the same moment.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/admin_process.h"

namespace testing_support {

// Runs the verimond-admin commands at once in the current directory while table is held,
// and returns their results in the order given. whileHeld runs on the holding station's
// connection inside its transaction before the commands start (another station's change
// that is committed only when the writes are let go). On the server the writes are let go
// as soon as every command waits for a lock; on the file, whose waits cannot be seen, after
// long enough for the commands to have read (well within their busy timeout).
std::vector<AdminResult> AdminAtOnce(const std::vector<QStringList>& commands, const QString& table,
                                     const std::function<void(QSqlDatabase&)>& whileHeld = {});

}  // namespace testing_support
