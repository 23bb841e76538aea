// Skim reading and path-record flushing: the two HDF5 paths whose cost grows with the model.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/Logger.h"
#include "io/Path_Writer.h"
#include "omx-cpp/omxmatrix.h"

namespace
{
// Every row of every table of a 485-zone transit skim, as the skim reader reads it.
void BM_OMX_ReadEveryRow(benchmark::State& state)
{
    const std::string path = VELMORA_SHARED_DATA "/omx/osplanning-example/example.omx";
    if (!std::filesystem::exists(path))
    {
        state.SkipWithError("no sample OMX file");
        return;
    }
    std::vector<float> row(485);
    for (auto _ : state)
    {
        velmora::OMXMatrix matrix;
        matrix.openFile(path);
        for (int t = 1; t <= matrix.getTables(); ++t)
        {
            const std::string table = matrix.getTableName(t);
            for (int r = 1; r <= matrix.getRows(); ++r)
                matrix.getRow(table, r, row.data());
        }
        benchmark::DoNotOptimize(row.data());
        matrix.closeFile();
    }
    state.SetItemsProcessed(state.iterations() * 8 * 485);
}
BENCHMARK(BM_OMX_ReadEveryRow)->Unit(benchmark::kMillisecond);

// Paths of 20 links added by 4 threads' buffers, then one flush (deflate level 4).
void BM_PathWriter_AddAndFlush(benchmark::State& state)
{
    velmora::Velmora_Logging_Interface::setup_test_logger();
    const auto file = std::filesystem::temp_directory_path() / "velmora_bench_paths.h5";
    const int paths = static_cast<int>(state.range(0));
    std::vector<velmora::h5::Road_Trajectory_Unit> units;
    for (int i = 0; i < 20; ++i)
        units.push_back({i, 10.f * i, 0.f, 9.f * i});
    const auto links = velmora::h5::PathWriter::road_link_records(units, 200.f, 180.f);
    std::atomic<unsigned int> lock{0};
    std::uint32_t iteration = 0;
    std::filesystem::remove(file);
    velmora::h5::PathWriter writer(4);
    writer.set_file_name(file);
    for (auto _ : state)
    {
        for (int p = 0; p < paths; ++p)
            writer.add_path_record(static_cast<std::size_t>(p % 4), links, {});
        writer.write_path_records_to_h5(lock, 4, ++iteration);
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * paths);
}
BENCHMARK(BM_PathWriter_AddAndFlush)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
