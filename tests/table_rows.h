#pragma once

#include <string>

#include <gtest/gtest.h>

namespace tests {

// Names each instance of a table-driven test after its row, so that a failing row says which
// one it is. Every row type has a `name` made of letters and digits, and a PrintTo that prints
// it, so that test lists show the row's name rather than its bytes.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace tests
