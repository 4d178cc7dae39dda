// The print template "Звонки за период 1" over generated calls (100,000 by default), laid out and
// written to PDF and to XLSX. Reports detail pages per second and the peak memory of the process.
// Usage: bench_reports [--calls=N] [--out=FOLDER] [benchmark options]. Runs offscreen; needs no
// database. With --out the exported files stay in FOLDER (to compare them between versions).

#include "client/reports/LogReportData.h"
#include "client/reports/ReportExport.h"
#include "client/reports/ReportFolder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace ats::reports;

// Read when the rows are first generated, after main has parsed the options.
int g_calls = 100000;
QString g_out; // where the exports stay; empty: a temporary folder

// Generates the rows at the first call; later reports share the same read-only dataset.
std::shared_ptr<const ReportDataset> generatedCalls() {
    static const std::shared_ptr<const ReportDataset> calls = [] {
        auto d = std::make_shared<ReportDataset>(logColumns());
        const QStringList names = {QStringLiteral("Иванов И.И."), QStringLiteral("Петрова А.С."),
                                   QStringLiteral("Сидоров П.П."), QStringLiteral("Office")};
        d->rows.reserve(static_cast<std::size_t>(g_calls));
        // The values follow from i, so exports of different versions can be compared. For i = 100:
        // 8 March, 09:01:40, extension 120, 5 + 1300 = 1305 seconds (21:45), 1 + 1300 / 60 = 22
        // rounded minutes and a sum of 31.00.
        for (int i = 0; i < g_calls; ++i) {
            // One cell per column of the log; those not set below stay invalid QVariants.
            std::vector<QVariant> row(static_cast<std::size_t>(d->columns().size()));
            // The column name is looked up and its index used directly, so it has to be one that
            // logColumns() defines.
            const auto set = [&](const char* column, QVariant value) {
                row[static_cast<std::size_t>(d->column(QString::fromLatin1(column)))] = std::move(value);
            };
            set("ID_LOG", i + 1);
            set("DATE_LOG", QDate(2024, 3, 1).addDays(i % 31));
            set("TIME_LOG", QTime(8, 0).addSecs((i * 37) % 36000));
            set("DIAL_NUMBER", QStringLiteral("8495%1").arg(1000000 + (i * 7919) % 9000000));
            set("DURATION", QTime(0, 0).addSecs(5 + (i * 13) % 1800));
            set("EXT", QString::number(100 + i % 40));
            set("USERNAME", names[i % names.size()]);
            set("CO", QString::number(1 + i % 4));
            set("CONAME", QStringLiteral("Line %1").arg(1 + i % 4));
            set("TFONAME", QStringLiteral("Москва (городской)"));
            set("DURATION_ROUNDMINUTES", 1 + (i * 13) % 1800 / 60);
            set("SUMMA", 0.01 * ((i * 31) % 10000));
            d->rows.push_back(std::move(row));
        }
        return d;
    }();
    return calls;
}

// Does everything up to the finished pages: default filter, dataset, template and layout. The
// template is loaded anew on each call, so loading it counts in every timed pass.
PreparedReport prepared() {
    ReportInputs inputs;
    setFilterVariables(inputs, LogFilter{});
    inputs.setDataset(QStringLiteral("frxDBDataset1"), generatedCalls());
    const auto layout = std::make_shared<const ReportTemplate>(
        loadTemplate(printTemplatePath(QStringLiteral(ATS_REPORT_FOLDER))));
    return prepareReport(layout, inputs);
}

// Linux gives ru_maxrss in kilobytes, hence the division. It is a high-water mark that never
// falls, so a later benchmark also shows the peak of earlier ones; to see one alone, run it alone
// with a filter.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times layout and export together; BM_LayoutOnly gives the share of the layout. The temporary
// folder is removed on return, so exports stay only when g_out names a folder.
void exportBench(benchmark::State& state, ExportFormat format) {
    QTemporaryDir dir;
    const QString target = QDir(g_out.isEmpty() ? dir.path() : g_out).filePath(exportFileName(format));
    std::size_t pages = 0;
    for (auto _ : state) {
        const PreparedReport report = prepared();
        pages = report.pages.size();
        exportReport(report, format, target);
    }
    state.counters["pages"] = static_cast<double>(pages);
    // kIsRate divides the value by the measured time, so the total over all iterations is passed:
    // 250 pages in 5 seconds show as 50.
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_LayoutOnly(benchmark::State& state) {
    std::size_t pages = 0;
    for (auto _ : state)
        pages = prepared().pages.size();
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_PrintTemplateToPdf(benchmark::State& state) {
    exportBench(state, ExportFormat::PDF);
}

void BM_PrintTemplateToXlsx(benchmark::State& state) {
    exportBench(state, ExportFormat::XLS);
}

// Registered before main runs, but the bodies read g_calls and g_out only when
// RunSpecifiedBenchmarks calls them, after the options are parsed.
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintTemplateToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintTemplateToXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--calls=", 8) == 0)
            g_calls = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--out=", 6) == 0)
            g_out = QString::fromLocal8Bit(argv[i] + 6);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform here, so the variable has to be set before. The 0 passed to setenv
    // keeps a platform that the caller has already chosen.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
