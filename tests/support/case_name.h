#pragma once
// Names each case of a parameterised test after the `name` field of its row.
#include <string>

#include <gtest/gtest.h>

namespace tamsel::testing {

struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

}  // namespace tamsel::testing
