#pragma once
// The message of the error a call raises, for tests that check the exact text of a fatal error.
#include <exception>
#include <string>

#include <gtest/gtest.h>

namespace velmora::test
{
// The message without the runtime-error protocol's prefix; "" when the call returns. Standard output, where the
// protocol reports that it removes the signal handlers, is captured and dropped.
template <class Call>
std::string error_of(Call&& call)
{
    const std::string prefix = "An exception occurred, check your logs: ";
    testing::internal::CaptureStdout();
    std::string message;
    try
    {
        call();
    }
    catch (const std::exception& e)
    {
        message = e.what();
        if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    }
    testing::internal::GetCapturedStdout();
    return message;
}
} // namespace velmora::test
