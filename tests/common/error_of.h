#pragma once
// The message of the error a call raises, for tests that check the exact text of a fatal error.
#include <exception>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace velmora::test
{
// The whole message of the exception the call raises, `none` when it returns. Standard output, where the
// runtime-error protocol reports that it removes the signal handlers, is captured and dropped.
template <class Call>
std::string error_text_of(Call&& call, const std::string& none = "")
{
    testing::internal::CaptureStdout();
    std::string message = none;
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        message = e.what();
    }
    catch (...)
    {
        // Anything else fails the test where it is raised, the capture ended.
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    return message;
}

// The message without the runtime-error protocol's prefix; "" when the call returns.
template <class Call>
std::string error_of(Call&& call)
{
    const std::string prefix = "An exception occurred, check your logs: ";
    std::string message = error_text_of(std::forward<Call>(call));
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    return message;
}
} // namespace velmora::test
