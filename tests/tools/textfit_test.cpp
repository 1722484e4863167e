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

// The search and check windows at their first size: every label, button and title shows
// its whole text in the font the window gives it.
TEST_F(ToolWindowsText, EveryTextFitsItsPlace)
{
    SearchWin *search = SearchWin::NewSearch();
    const QStringList searchCut = TextFit::cutTexts(*search);
    EXPECT_TRUE(searchCut.isEmpty()) << searchCut.join(u'\n').toStdString();
    delete search;
    const QStringList checkCut = TextFit::cutTexts(*CheckCamsWin::instance());
    EXPECT_TRUE(checkCut.isEmpty()) << checkCut.join(u'\n').toStdString();
    delete CheckCamsWin::instance();
}

} // namespace
