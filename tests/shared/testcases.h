#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QString>

namespace SharedTests {

// A row of a table of cases: a name for the test list, a text in and the text out.
struct TextCase
{
    const char *name;
    QString input;
    QString expected;
};

// Rows are listed by their names, the same in every run.
inline void PrintTo(const TextCase &row, std::ostream *out)
{
    *out << row.name;
}

// Names a parameterised test after its row.
struct CaseName
{
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

} // namespace SharedTests
