#include <gtest/gtest.h>
#include "browser/cfilelist.h"
TEST(Placeholder, Builds) { CFileList l; EXPECT_EQ(l.rowCount(), 0); }
