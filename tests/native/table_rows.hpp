#pragma once

// Table-driven tests: every row is a struct whose first member is its `name`. The name labels
// the row's test and is all that a failure prints of the row.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

// In the including file's own unnamed namespace, where its row structs live, so that GoogleTest
// finds this printer for them; it is preferred to GoogleTest's byte dump for being constrained.
namespace {

template <typename Row>
    requires requires(const Row& row) {
        { row.name } -> std::convertible_to<std::string_view>;
    }
void PrintTo(const Row& row, std::ostream* out) {
    *out << std::string_view(row.name);
}

}  // namespace

namespace parlivo::test {

// Names each row's test after the row.
template <typename Row>
std::string case_name(const testing::TestParamInfo<Row>& param_info) {
    return std::string(param_info.param.name);
}

}  // namespace parlivo::test
