// The therapist report on ten years of daily practice: the bundle, the HTML document and the
// PDF, as "Report PDF" and "Scarica PDF" pay for them.
#include "ten_year_store.h"

#include "records/data_exchange.h"
#include "reports/report_document.h"
#include "reports/report_pdf.h"

#include <benchmark/benchmark.h>

namespace {

using namespace nomeva;
using namespace nomeva::bench;

// Opening the overlay: the bundle with warm figures, then the document.
void BM_openReport(benchmark::State& state)
{
    Opened o;
    benchmark::DoNotOptimize(getExportBundle(o.data));
    for (auto _ : state) {
        const ReportDocument document = buildReportDocument(getExportBundle(o.data));
        benchmark::DoNotOptimize(document.html.data());
    }
}
BENCHMARK(BM_openReport)->Unit(benchmark::kMillisecond);

// The report alone, from a bundle already built.
void BM_buildReportDocument(benchmark::State& state)
{
    Opened o;
    const Json bundle = getExportBundle(o.data);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildReportDocument(bundle).html.data());
}
BENCHMARK(BM_buildReportDocument)->Unit(benchmark::kMillisecond);

void BM_buildReportPdf(benchmark::State& state)
{
    Opened o;
    const Json bundle = getExportBundle(o.data);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ReportPdf pdf = buildReportPdf(bundle, kNow);
        bytes = pdf.bytes.size();
        benchmark::DoNotOptimize(pdf.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_buildReportPdf)->Unit(benchmark::kMillisecond);

// The CLI's case: a fresh store connection, nothing cached, both forms built.
void BM_reportCold(benchmark::State& state)
{
    timeColdCall(state, [](Opened& o) {
        const Json bundle = getExportBundle(o.data);
        benchmark::DoNotOptimize(buildReportDocument(bundle).html.data());
        benchmark::DoNotOptimize(buildReportPdf(bundle, kNow).bytes.data());
    });
}
BENCHMARK(BM_reportCold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
