#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "fixtures/textfit.h"
#include "tools/checkcamswin.h"
#include "tools/searchwin.h"
#include "toolsfixture.h"

namespace {

class ToolWindowsText : public ToolsFixture
{
public:
    ToolWindowsText() : ToolsFixture({"Space/Sun"}, {}) {}
};

// The search and check windows at their first size, idle and while they work: every
// label, button and title shows its whole text in the font the window gives it.
TEST_F(ToolWindowsText, EveryTextFitsItsPlace)
{
    const auto check = [] { return CheckCamsWin::instance(); };
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
    } rows[] = {
        {"search", [] { return SearchWin::NewSearch(); }},
        {"search, searching",
         [] {
             SearchWin *search = SearchWin::NewSearch();
             search->textField->setText(QStringLiteral("Sun"));
             QSignalSpy done(search, &SearchWin::searchFinished);
             search->findBut->click();
             // As it searches; the search is over before the window is looked at.
             const QStringList cut = TextFit::cutTexts(*search);
             EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
             EXPECT_TRUE(done.wait(5000));
             return search;
         }},
        {"check", check},
        // A large library's counts, with the key that cancels.
        {"check, checking",
         [&check] {
             CheckCamsWin *window = check();
             window->totalCams = 12345;
             window->DoProgress(1234, 12345);
             return window;
         }},
        {"check, done",
         [&check] {
             CheckCamsWin *window = check();
             window->totalCams = 12345;
             window->DoComplete(1234, 12345);
             return window;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = row.open();
        const QStringList cut = TextFit::cutTexts(*window);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        delete window;
    }
}

} // namespace
