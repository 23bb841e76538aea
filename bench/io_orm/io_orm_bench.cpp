// Bulk writes and whole-table reads through the record-mapping layer: rows per second for a 30-column table.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "io/Database.h"
#include "io/Supply-odb.h"

namespace
{
namespace orm = velmora::orm;
using velmora::io::Zone;

// Every call in one process gives the same path, and the process id in the name keeps concurrent
// benchmark processes from sharing a database; each benchmark deletes the file when it finishes.
std::filesystem::path bench_file()
{
    return std::filesystem::temp_directory_path() /
           ("velmora_io_orm_bench_" + std::to_string(::getpid()) + ".sqlite");
}

std::vector<Zone> zones(std::size_t n)
{
    // The vector is built with n default Zones, and only the four fields below are set, so the
    // other columns keep Zone's defaults.
    std::vector<Zone> v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        v[i].zone = static_cast<int>(i);
        v[i].x = static_cast<double>(i) * 0.5;
        v[i].percent_white = 0.25f;
        // Cycles through 0 to 999, e.g. zone 1234 gets 234.
        v[i].employment_total = static_cast<int>(i % 1000);
    }
    return v;
}

void BM_PersistVector(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto db = velmora::io::create_sqlite_database(bench_file(), "Supply");
    for (auto _ : state)
    {
        // Emptying the table and building the records are left out of the timing, so each timed
        // persist_vector inserts n rows into an empty Zone table.
        state.PauseTiming();
        {
            orm::transaction t(*db);
            db->erase_query<Zone>();
            t.commit();
        }
        auto records = zones(n);
        state.ResumeTiming();
        velmora::io::persist_vector(db, records, "Zone");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    // The database handle is released before the file is removed.
    db.reset();
    std::filesystem::remove(bench_file());
}
BENCHMARK(BM_PersistVector)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QueryWholeTable(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto db = velmora::io::create_sqlite_database(bench_file(), "Supply");
    auto records = zones(n);
    // The table is filled once; each iteration then reads all n rows inside its own transaction.
    velmora::io::persist_vector(db, records, "Zone");
    for (auto _ : state)
    {
        orm::transaction t(*db);
        long long sum = 0;
        for (auto& z : db->query<Zone>())
            sum += z.employment_total;
        // Passing the sum on keeps the compiler from dropping the row reads.
        benchmark::DoNotOptimize(sum);
        t.commit();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    db.reset();
    std::filesystem::remove(bench_file());
}
BENCHMARK(BM_QueryWholeTable)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
