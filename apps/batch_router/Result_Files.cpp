#include "Result_Files.h"

#include "core/Runtime_Error.h"

namespace Batch_Router_Components
{
Batch_Router_Settings settings;
std::vector<std::stringstream> results_by_thread;
std::vector<std::stringstream> path_details_by_thread;
std::vector<std::int32_t> object_count_by_thread;
File_IO::File_Writer fw_output;
File_IO::File_Writer fw_output_details;
velmora::Spin_Lock results_flush_lock{0};

namespace
{
void append(File_IO::File_Writer& writer, std::stringstream& buffer, const char* file_name)
{
    if (buffer.rdbuf()->in_avail() == 0) return;
    writer.Write(buffer);
    writer.outfile.flush();
    if (!writer.outfile) THROW_EXCEPTION("could not write to '" << file_name << "'");
}
} // namespace

void Create_Result_Buffers(int num_workers)
{
    results_by_thread = std::vector<std::stringstream>(static_cast<std::size_t>(num_workers));
    path_details_by_thread = std::vector<std::stringstream>(static_cast<std::size_t>(num_workers));
    object_count_by_thread.assign(static_cast<std::size_t>(num_workers), 0);
}

void Open_Result_Files(const std::filesystem::path& folder)
{
    fw_output.Open((folder / results_file_name).string());
    fw_output.outfile << results_header << '\n';
    fw_output_details.Open((folder / details_file_name).string());
    fw_output_details.outfile << details_header << '\n';
    fw_output.outfile.flush();
    fw_output_details.outfile.flush();
    if (!fw_output.outfile) THROW_EXCEPTION("could not write to '" << results_file_name << "'");
    if (!fw_output_details.outfile) THROW_EXCEPTION("could not write to '" << details_file_name << "'");
}

void Flush_Results(int thread)
{
    velmora::ScopedLock lock(results_flush_lock);
    const auto t = static_cast<std::size_t>(thread);
    append(fw_output, results_by_thread[t], results_file_name);
    append(fw_output_details, path_details_by_thread[t], details_file_name);
    object_count_by_thread[t] = 0;
}

void Flush_All_Results()
{
    for (std::size_t t = 0; t < results_by_thread.size(); ++t)
    {
        fw_output.Write(results_by_thread[t]);
        fw_output_details.Write(path_details_by_thread[t]);
        object_count_by_thread[t] = 0;
    }
    const bool results_ok = fw_output.Is_Open() && fw_output.outfile.flush();
    const bool details_ok = fw_output_details.Is_Open() && fw_output_details.outfile.flush();
    fw_output.Close();
    fw_output_details.Close();
    if (!results_ok) THROW_EXCEPTION("could not write to '" << results_file_name << "'");
    if (!details_ok) THROW_EXCEPTION("could not write to '" << details_file_name << "'");
}
} // namespace Batch_Router_Components
