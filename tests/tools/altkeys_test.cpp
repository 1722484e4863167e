#include <gtest/gtest.h>

#include "common/altkeys.h"
#include "tools/checkcamswin.h"
#include "tools/searchwin.h"
#include "toolsfixture.h"

namespace {

class ToolAltKeys : public ToolsFixture
{
public:
    ToolAltKeys() : ToolsFixture({"Space/Sun"}, {"Harbour"}) {}
};

// The tool windows have no menu bar; Alt and a title's letter opens its menu from them,
// so no key of their own may take that letter.
TEST_F(ToolAltKeys, NoToolWindowKeepsAMenuTitlesLetterForItself)
{
    SearchWin *search = SearchWin::NewSearch();
    CheckCamsWin *check = CheckCamsWin::instance();
    const struct
    {
        const char *name;
        QWidget *window;
    } rows[] = {{"Search", search}, {"Check", check}};
    for (const auto &row : rows)
        EXPECT_EQ(altKeysClashingWithTheMenus(row.window), QStringList()) << row.name;
    delete search;
    delete check;
}

} // namespace
