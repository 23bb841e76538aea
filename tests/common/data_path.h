#pragma once
// A file or folder of the repository's data/ folder that a real-data test reads. When it is missing the test
// fails naming the path, on standard error as well: many fixtures capture standard output, and with it the
// failure's text.
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

namespace velmora::test
{
inline testing::AssertionResult data_found(const std::filesystem::path& path)
{
    if (std::filesystem::exists(path))
        return testing::AssertionSuccess();
    std::cerr << "no data at " << path.string() << '\n';
    return testing::AssertionFailure() << "no data at " << path.string();
}
} // namespace velmora::test
