// test-platform.h: included before every test source of the node suite, for what WebAssembly and its library lack.
#pragma once
#include <bit>

#include <gtest/gtest.h>

// GoogleTest's death and exit tests fork a child and watch it end; WebAssembly has no
// child processes, so GoogleTest leaves these out there. Each one becomes a skip of
// its test, which the report lists, and the native suite runs it in full.
#ifndef EXPECT_DEATH
#define EXPECT_DEATH(statement, pattern) GTEST_SKIP() << "death test: runs in the native suite"
#endif
#ifndef EXPECT_EXIT
#define EXPECT_EXIT(statement, predicate, pattern) GTEST_SKIP() << "exit test: runs in the native suite"
#endif

// Emscripten's C++ library predates std::bit_cast; its compiler has the builtin.
#ifndef __cpp_lib_bit_cast
namespace std {
template <typename to, typename from>
constexpr to bit_cast(const from &value) noexcept
{
    return __builtin_bit_cast(to, value);
}
}  // namespace std
#endif
