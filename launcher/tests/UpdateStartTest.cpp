/*
 * Checks what the launcher does at start about a waiting update, with a scripted updater in place
 * of a real one. Each case sets what the updater answers, runs the decision once and compares the
 * returned value, the number of update starts and the text of any failure box.
 */
#include <KorvaleLauncher/UpdateStart.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using KorvaleLauncher::Updater;
using KorvaleLauncher::UpdateStart;

namespace {

// Returns the answers it was built with and counts the calls to startUpdate, so a test can tell a
// skipped update from one that was tried.
class TestUpdater : public Updater
{
public:
    TestUpdater(bool waiting, int result, bool mandatory)
        : m_waiting(waiting)
        , m_result(result)
        , m_mandatory(mandatory)
    { }
    bool hasUpdateFileWaiting() const override { return m_waiting; }
    int startUpdate(int mode, bool interactive) override
    {
        ++started;
        EXPECT_EQ(mode, 3);
        EXPECT_TRUE(interactive);
        return m_result;
    }
    QString errorText() const override { return QStringLiteral("package is broken"); }
    bool mandatoryIntent() const override { return m_mandatory; }

    int started = 0;

private:
    bool m_waiting;
    int m_result;
    bool m_mandatory;
};

} // namespace

// The result is either goOn or an exit code. A cancelled update shows why mandatory matters:
// optional gives goOn, mandatory gives 1, and neither opens a box.
TEST(UpdateStart, EveryOutcome)
{
    struct Case
    {
        const char* name;
        bool waiting;
        int result;
        bool mandatory;
        int expected;
        bool box;
    } const cases[] = {
        {"nothing waiting", false, Updater::Started, false, UpdateStart::goOn, false},
        {"started", true, Updater::Started, false, 0, false},
        {"optional skipped", true, Updater::Cancelled, false, UpdateStart::goOn, false},
        {"mandatory cancelled", true, Updater::Cancelled, true, 1, false},
        {"failed", true, Updater::Failed, false, 1, true},
        {"unknown result fails", true, 7, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestUpdater updater(c.waiting, c.result, c.mandatory);
        QString boxText;
        // The failure box is modal: answer it as a player would.
        QTimer answer;
        // The box holds up run() until it is answered, so the click has to come from a timer. It
        // repeats every 20 ms because the box may not be open at the first tick, and it does
        // nothing while there is none.
        QObject::connect(&answer, &QTimer::timeout, [&boxText] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->windowTitle() + "|" + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(20);
        EXPECT_EQ(UpdateStart::run(updater), c.expected);
        // With nothing waiting the updater must not be started at all.
        EXPECT_EQ(updater.started, c.waiting ? 1 : 0);
        EXPECT_EQ(boxText, c.box ? QStringLiteral("Update failed|package is broken") : QString());
    }
}
