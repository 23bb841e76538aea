/*
 * Tests DllSoHandler with the system math library and with a library name that does not exist. A
 * bare name loads through the loader's search path, and a failed load throws and leaves no handle.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/DllSoHandler.h"
#include "core/Logger.h"

namespace
{
TEST(DllSoHandler, LoadsByNameWhenNotBesideTheExecutable)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    // Reads the executable's folder from the /proc/self/exe link, so this check runs only on
    // Linux.
    EXPECT_EQ(velmora::executable_folder(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    velmora::DllSoHandler handler;
    handler.Load_Library("libm.so.6");
    EXPECT_NE(handler.handle(), nullptr);
    EXPECT_EQ(handler.loaded_path(), std::filesystem::path("libm.so.6"));
    // Loading again closes the library held before.
    handler.Load_Library("libm.so.6");
    EXPECT_NE(handler.handle(), nullptr);
}

TEST(DllSoHandler, MissingLibraryStopsTheRun)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    velmora::DllSoHandler handler;
    // Standard output is captured so that what the handler logs before throwing stays off the
    // console; the captured text is discarded after the catch.
    testing::internal::CaptureStdout();
    try
    {
        handler.Load_Library("libvelmora_no_such_solver.so");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "An exception occurred, check your logs: Unable to load the dynamic library: "
                               "\"libvelmora_no_such_solver.so\", ERROR: libvelmora_no_such_solver.so: cannot open "
                               "shared object file: No such file or directory");
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(handler.handle(), nullptr);
}
} // namespace
