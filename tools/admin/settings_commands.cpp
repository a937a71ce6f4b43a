// Settings commands: the settings window's values, and the administrator password
// for a studio that has forgotten it.

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "settings/admin_password.h"
#include "settings/studio_settings.h"
#include "settings/system_settings.h"
#include "tools/admin/admin_commands.h"
#include "tools/admin/admin_support.h"

namespace admin {
namespace {

// "是"/"否" as stored, or yes/no as a script would write them.
bool ParseYesNo(const QString& text, bool* value) {
    const QString t = text.trimmed().toLower();
    if (t == QStringLiteral("是") || t == QLatin1String("yes"))
        *value = true;
    else if (t == QStringLiteral("否") || t == QLatin1String("no"))
        *value = false;
    else
        return false;
    return true;
}

// How long the command waits for a new password to be typed or to arrive on its input.
constexpr int kPasswordWaitMs = 5 * 60 * 1000;

struct termios g_typedWith;  // the terminal's modes before echo was turned off

// A signal that ends the command while the password is typed gives the terminal its echo
// back first.
void RestoreEchoAndEnd(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_typedWith);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Turns the echo of the terminal on standard input off for its lifetime.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &g_typedWith) != 0) return;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, RestoreEchoAndEnd);
        struct termios quiet = g_typedWith;
        quiet.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
        off_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (off_) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_typedWith);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool off() const { return off_; }

  private:
    bool off_ = false;
};

enum class LineRead { Read, Ended, TimedOut, Failed };

// One line of standard input without its line end, waiting no longer than the timer allows.
LineRead ReadInputLine(const QElapsedTimer& waited, QByteArray* line) {
    line->clear();
    for (;;) {
        const int left = kPasswordWaitMs - int(waited.elapsed());
        if (left <= 0) return LineRead::TimedOut;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return LineRead::Failed;
        if (ready == 0) return LineRead::TimedOut;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return LineRead::Failed;
        if (n == 0) return line->isEmpty() ? LineRead::Ended : LineRead::Read;
        if (c == '\n') break;
        line->append(c);
    }
    if (line->endsWith('\r')) line->chop(1);
    return LineRead::Read;
}

// The new password, from the terminal without echo (typed twice) or as the first line of
// standard input, so that it never shows in the process list. False with *error on failure.
bool ReadNewPassword(QString* password, QString* error) {
    QElapsedTimer waited;
    waited.start();
    const auto failed = [&](LineRead read) {
        switch (read) {
            case LineRead::Ended:
                *error = QStringLiteral("标准输入中没有新密码,密码没有修改");
                break;
            case LineRead::TimedOut:
                *error = QStringLiteral("等待输入新密码超过 %1 分钟,密码没有修改")
                             .arg(kPasswordWaitMs / 60000);
                break;
            default:
                *error = QStringLiteral("无法读取新密码,密码没有修改");
                break;
        }
        return false;
    };
    QByteArray typed;
    if (!::isatty(STDIN_FILENO)) {
        const LineRead read = ReadInputLine(waited, &typed);
        if (read != LineRead::Read) return failed(read);
        *password = QString::fromLocal8Bit(typed);
        return true;
    }
    const EchoOff quiet;
    if (!quiet.off()) {
        *error = QStringLiteral("无法关闭终端的回显,密码没有修改");
        return false;
    }
    QByteArray again;
    Err() << QStringLiteral("新密码: ") << Qt::flush;
    LineRead read = ReadInputLine(waited, &typed);
    Err() << Qt::endl;
    if (read != LineRead::Read) return failed(read);
    Err() << QStringLiteral("再输入一次新密码: ") << Qt::flush;
    read = ReadInputLine(waited, &again);
    Err() << Qt::endl;
    if (read != LineRead::Read) return failed(read);
    if (typed != again) {
        *error = QStringLiteral("两次输入的密码不一致,密码没有修改");
        return false;
    }
    *password = QString::fromLocal8Bit(typed);
    return true;
}

}  // namespace

int RunSettings(QStringList args) {
    QString printInfo, lock, ratio, startPage, orientation, budget, showAmount;
    bool missing = false;
    const bool setPrintInfo = TakeOption(args, QStringLiteral("--printinfo"), &printInfo, &missing);
    const bool setLock = TakeOption(args, QStringLiteral("--lock-without-login"), &lock, &missing);
    const bool setRatio = TakeOption(args, QStringLiteral("--ratio"), &ratio, &missing);
    const bool setStartPage = TakeOption(args, QStringLiteral("--startpage"), &startPage, &missing);
    const bool setOrientation =
        TakeOption(args, QStringLiteral("--camera-orientation"), &orientation, &missing);
    const bool setBudget = TakeOption(args, QStringLiteral("--preview-budget"), &budget, &missing);
    const bool setShowAmount =
        TakeOption(args, QStringLiteral("--show-extra-amount"), &showAmount, &missing);
    if (missing || !args.isEmpty()) return Usage();

    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    const settings::SystemSettings read = settings::ReadSystemSettings();
    settings::SystemSettings s = read;
    if (setPrintInfo) s.printInfo = printInfo;
    if (setLock && !ParseYesNo(lock, &s.lockWithoutLogin))
        return Fail(QStringLiteral("--lock-without-login 只能是 是/否 (yes/no)"));
    if (setRatio) s.widescreenRatio = ratio;
    if (setStartPage) s.startPage = startPage;
    if (setOrientation && !ParseYesNo(orientation, &s.cameraOrientation))
        return Fail(QStringLiteral("--camera-orientation 只能是 是/否 (yes/no)"));
    if (setBudget) s.previewBudget = budget;
    if (setShowAmount && !ParseYesNo(showAmount, &s.showExtraAmount))
        return Fail(QStringLiteral("--show-extra-amount 只能是 是/否 (yes/no)"));
    if (setPrintInfo || setLock || setRatio || setStartPage || setOrientation || setBudget ||
        setShowAmount) {
        for (const QString& refusal : {settings::WidescreenRatioRefusal(s.widescreenRatio),
                                       settings::StartPageRefusal(s.startPage),
                                       settings::PreviewBudgetRefusal(s.previewBudget)})
            if (!refusal.isEmpty()) return Fail(refusal);
        // Only what was given is written: another station's settings saved meanwhile stay.
        settings::SaveSystemSettings(s, &read);
        s = settings::ReadSystemSettings();
    }
    using namespace settings::keys;
    const auto yesNo = [](bool on) { return on ? settings::kYes : settings::kNo; };
    Out() << kPrintInfo << '=' << s.printInfo << '\n'
          << kLockWithoutLogin << '=' << yesNo(s.lockWithoutLogin) << '\n'
          << kWidescreenRatio << '=' << s.widescreenRatio << '\n'
          << kStartPage << '=' << s.startPage << '\n'
          << kCameraOrientation << '=' << yesNo(s.cameraOrientation) << '\n';
    // Shown once stored: a database without the row has the default budget.
    if (settings::ReadStudioSettings().previewBudgetStored)
        Out() << kPreviewBudget << '=' << s.previewBudget << '\n';
    Out() << kShowExtraAmount << '=' << yesNo(s.showExtraAmount) << '\n';
    Out() << "xclib=" << settings::AlbumNames(s.defaultAlbums).join(QLatin1Char(',')) << Qt::endl;
    data::CloseConnection();
    return 0;
}

int RunPassword(QStringList args) {
    QString password;
    bool missing = false;
    const bool given = TakeOption(args, QStringLiteral("--new"), &password, &missing);
    if (missing || !args.isEmpty()) return Usage();
    if (given) {
        Err() << "verimond-admin: 警告: --new 后面的密码在本机所有帐户都能看到的进程列表中;"
                 "请不加 --new 执行,从终端或标准输入输入新密码"
              << Qt::endl;
    } else {
        QString error;
        if (!ReadNewPassword(&password, &error)) return Fail(error);
    }
    if (!OpenOrReport(DatabaseIn(QString()))) return 1;
    settings::StoreAdminPassword(password);
    data::CloseConnection();
    Out() << QStringLiteral("密码已修改") << Qt::endl;
    return 0;
}

}  // namespace admin
