/*
 * Tests the matrix template: index bounds and the text of their errors, deep copies, resizing and
 * clearing, the product, and Cholesky factoring with its refusals. Failing calls go through
 * error_of, which catches the logged record while the console is silenced. It returns the
 * exception text and can also return the place that the log record names.
 */
#include <cmath>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "core/Logger.h"
#include "core/m_array.h"
#include "core/log_capture.h"

namespace
{
// The text of the runtime error the call raises; empty when it returns normally. The place of the check
// goes to site.
std::string error_of(const std::function<void()>& call, std::string* site = nullptr)
{
    // Installed before the call so that the failure's log record is caught; it detaches when
    // error_of returns.
    Log_Capture log;
    testing::internal::CaptureStdout();
    std::string text;
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        text = e.what();
    }
    // Ends the capture begun above and discards the output; gtest allows one stdout capture at a
    // time, so a capture left open would break the next one.
    testing::internal::GetCapturedStdout();
    if (site && !log.events().empty())
    {
        const std::string& record = log.events().front().message;
        // The site is the text after the first " at " of the first logged event, up to the next
        // newline.
        const auto at = record.find(" at ");
        *site = record.substr(at + 4, record.find('\n', at) - at - 4);
    }
    return text;
}

const std::string prefix = "An exception occurred, check your logs: ";

class Matrix : public testing::Test
{
protected:
    void SetUp() override { velmora::Velmora_Logging_Interface::setup_test_logger(); }
};

TEST_F(Matrix, BoundsErrors)
{
    matrix<double> m(3, 3);
    // Row 2, column 2 of a 3 by 3 matrix is slot 2 * 3 + 2 = 8, the last one, so row 3 or column 3
    // is one past the bounds.
    EXPECT_EQ(m.get_index(2, 2), 8u);
    std::string site;
    EXPECT_EQ(error_of([&] { m.get_index(3, 0); }, &site),
              prefix + "Error, index (3,0) was outside of matrix bounds {3,3}");
    EXPECT_EQ(site, "libs/core/m_array:829");
    EXPECT_EQ(error_of([&] { m.get_index(0, 3); }), prefix + "Error, index (0,3) was outside of matrix bounds {3,3}");
    EXPECT_EQ(error_of([] { matrix<float>().get_index(0, 0); }),
              prefix + "Error, index (0,0) was outside of matrix bounds {0,0}");
    // The memory-accounting instance throws the bare message.
    matrix<std::int64_t> counts(2, 1);
    // error_of writes site only when something was logged, so the old value is cleared first.
    site.clear();
    EXPECT_EQ(error_of([&] { counts.get_index(5, 0); }, &site),
              "Error, index (5,0) was outside of matrix bounds {2,1}");
    EXPECT_EQ(site, "");
}

TEST_F(Matrix, ValueSemanticsAndResize)
{
    matrix<int> m(2, 2);
    EXPECT_EQ(m(1, 1), 0);
    m(0, 1) = 4;
    matrix<int> copy = m;
    copy(0, 1) = 5;
    EXPECT_EQ(m(0, 1), 4);
    m = copy;
    EXPECT_EQ(m(0, 1), 5);
    m.resize({2, 3}, 7);
    EXPECT_EQ(m.rows(), 2u);
    EXPECT_EQ(m.columns(), 3u);
    for (std::uint64_t i = 0; i < m.size(); ++i) EXPECT_EQ(m.data()[i], 7);
    m._cleanup();
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.data(), nullptr);
}

TEST_F(Matrix, Product)
{
    matrix<double> a(2, 3), b(3, 2);
    for (int i = 0; i < 6; ++i)
    {
        a.data()[i] = i + 1;  // 1 2 3 / 4 5 6
        b.data()[i] = 6 - i;  // 6 5 / 4 3 / 2 1
    }
    const matrix<double> p = a * b;
    ASSERT_EQ(p.rows(), 2u);
    ASSERT_EQ(p.columns(), 2u);
    // Entry (0,0) is row 1 2 3 times column 6 4 2: 6 + 8 + 6 = 20. Entry (1,1) is row 4 5 6 times
    // column 5 3 1: 20 + 15 + 6 = 41.
    EXPECT_DOUBLE_EQ(p(0, 0), 20);
    EXPECT_DOUBLE_EQ(p(0, 1), 14);
    EXPECT_DOUBLE_EQ(p(1, 0), 56);
    EXPECT_DOUBLE_EQ(p(1, 1), 41);
    std::string site;
    // A 2 by 3 matrix times itself fails, because its 3 columns do not match its 2 rows.
    EXPECT_EQ(error_of([&] { a * a; }, &site), prefix + "ERROR: matrix rows != matrix columns in multiplication.");
    EXPECT_EQ(site, "libs/core/m_array:976");
}

TEST_F(Matrix, Cholesky)
{
    matrix<double> a(2, 2), l;
    a(0, 0) = 4;
    a(0, 1) = 2;
    a(1, 0) = 2;
    a(1, 1) = 3;
    a.cholesky(l);
    // For [[4,2],[2,3]]: L(0,0) = sqrt 4 = 2, L(1,0) = 2 / 2 = 1, L(1,1) = sqrt(3 - 1 * 1) = sqrt
    // 2, and the upper entry is zero.
    EXPECT_DOUBLE_EQ(l(0, 0), 2);
    EXPECT_DOUBLE_EQ(l(0, 1), 0);
    EXPECT_DOUBLE_EQ(l(1, 0), 1);
    EXPECT_DOUBLE_EQ(l(1, 1), std::sqrt(2.0));

    matrix<double> zero(1, 1), factor;
    zero.cholesky(factor);
    EXPECT_DOUBLE_EQ(factor(0, 0), 0);

    const std::string not_psd = prefix + "ERROR: matrix must be positive semi-definite to use cholesky decomposition.";
    matrix<double> zero_pivot(2, 2);
    zero_pivot(1, 1) = 1;
    std::string site;
    // A zero first pivot with a row below it is refused, although a lone zero passes; the
    // differing sites show it is caught at another check than the negative pivot.
    EXPECT_EQ(error_of([&] { zero_pivot.cholesky(factor); }, &site), not_psd);
    EXPECT_EQ(site, "libs/core/m_array:1046");
    matrix<double> negative(2, 2);
    negative(0, 0) = -1;
    EXPECT_EQ(error_of([&] { negative.cholesky(factor); }, &site), not_psd);
    EXPECT_EQ(site, "libs/core/m_array:1035");

    // A larger output matrix from an earlier use is reshaped, not rejected.
    matrix<double> big(3, 3);
    a.cholesky(big);
    EXPECT_EQ(big.rows(), 2u);
    EXPECT_DOUBLE_EQ(big(1, 0), 1);
}
} // namespace
