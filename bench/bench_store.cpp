// Speed of the persistent store with small values: 10,000 writes and 10,000
// reads per iteration, on a fresh database file in a temporary folder.
#include "persistentappstatestorage.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kValues = 10000;

QString keyOf(int index)
{
    return QStringLiteral("bench.value.%1").arg(index);
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<PersistentAppStateStorage> store =
        std::make_unique<PersistentAppStateStorage>(dir.filePath(QStringLiteral("appstate_v2.db")));
};

// Each write is its own transaction, as components write single settings.
void BM_Write10000(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            fixture.store->saveVariant(keyOf(i), i);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// The same writes inside one runInTransaction.
void BM_Write10000InTransaction(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        fixture.store->runInTransaction([&] {
            for (int i = 0; i < kValues; ++i)
                fixture.store->saveVariant(keyOf(i), i);
        });
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Read10000(benchmark::State &state)
{
    Fixture fixture;
    fixture.store->runInTransaction([&] {
        for (int i = 0; i < kValues; ++i)
            fixture.store->saveVariant(keyOf(i), i);
    });
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kValues; ++i)
            sum += fixture.store->queryVariant(keyOf(i), 0).toInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

} // namespace

BENCHMARK(BM_Write10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Write10000InTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Read10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the SQL driver plugin is found through it
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
