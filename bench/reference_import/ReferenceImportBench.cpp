// Directions imported from a text file and from an .xlsx workbook of the same rows, against plain
// prepared inserts of those rows into TARIFF: rows per second (goal: at least 20,000 each) and the
// ratio to the plain inserts (goal: at most 1.5).
// Usage: bench_reference_import [--rows=N] [benchmark options]; N defaults to 100,000. Each run
// imports into an emptied TARIFF of one database built in a temporary folder through the embedded
// engine (the build's private root).

#include "client/core/ReferenceTransfer.h"
#include "client/core/TariffSheetImport.h"
#include "client/core/WorkbookReader.h"
#include "collector/updater/SchemaUpdater.h"
#include "shared/db/Connection.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace ats;
namespace fs = std::filesystem;

int g_rows = 100000;

class QuietHost final : public collector::UpdaterHost {
public:
    bool runningAsService() const override { return true; }
    void writeServiceLog(const std::string&) override {}
    void showBox(collector::BoxKind, const std::string& text) override { std::cerr << text << '\n'; }
    void closeProgram() override {}
    void reconnect() override {}
};

std::string code(int i) {
    return std::to_string(100000 + i);
}

struct Bench {
    fs::path dir;
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> read;
    std::unique_ptr<db::Transaction> write;
    std::string textFile;
    std::string workbook;

    ~Bench() {
        read.reset();
        write.reset();
        if (connection)
            connection->dropDatabase();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Every run starts from the same empty table: the versions the delete leaves behind are
    // collected here (a full read after the commit), not by the next run's first look-ups.
    void emptyTariff() {
        db::Statement(*write, "delete from tariff").execute();
        write->commit();
        db::Statement(*write, "select count(*) from tariff").open().fetchAll();
        write->commit();
    }
};

Bench& bench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        b->dir = fs::temp_directory_path() / ("ats-bench-reference-" + std::to_string(::getpid()));
        fs::create_directories(b->dir);
        db::ConnectionParams params;
        params.database = (b->dir / "bench.fdb").string();
        params.user = "SYSDBA";
        b->connection = std::make_unique<db::Connection>(params);
        b->connection->create();
        b->read = std::make_unique<db::Transaction>(*b->connection, db::TransactionMode::Read);
        b->write = std::make_unique<db::Transaction>(*b->connection, db::TransactionMode::Write);
        QuietHost host;
        collector::SchemaUpdater updater(*b->connection, *b->read, *b->write, ATS_BIN_DIR, {}, host);
        if (!updater.EnsureBookkeepingTables() || !updater.RunStartupPasses().finished)
            throw std::runtime_error("cannot build the schema: " + updater.lastError());
        db::Statement(*b->write, "insert into price (id_price, name) values (1, 'World')").execute();
        b->write->commit();

        // The same rows as a text file and as a workbook (header row first).
        b->textFile = (b->dir / "directions.txt").string();
        std::ofstream text(b->textFile, std::ios::binary);
        b->workbook = (b->dir / "directions.xlsx").string();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(b->workbook.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, "Code", nullptr);
        worksheet_write_string(sheet, 0, 1, "Name", nullptr);
        worksheet_write_string(sheet, 0, 2, "Plan", nullptr);
        for (int i = 0; i < g_rows; ++i) {
            const std::string name = "Direction " + std::to_string(i);
            text << code(i) << ';' << name << ";World;0;16711680;\r\n";
            worksheet_write_number(sheet, static_cast<lxw_row_t>(i + 1), 0, 100000 + i, nullptr);
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), 1, name.c_str(), nullptr);
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), 2, "World", nullptr);
        }
        workbook_close(book);
        return b;
    }();
    return *instance;
}

double g_plain = 0;
double g_text = 0;
double g_sheet = 0;

void report(benchmark::State& state, double seconds, std::size_t rows, double& rate) {
    rate = static_cast<double>(rows) / seconds;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] = rate;
}

void BM_PlainInserts(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        db::Statement insert(*b.write,
                             "insert into tariff (code, name, name2, id_price, mobil_phone, color_font, "
                             "color_background) values (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < g_rows; ++i)
            insert.bind(code(i), "Direction " + std::to_string(i), std::nullopt, 1, 0, 16711680, 0).execute();
        b.write->commit();
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
               static_cast<std::size_t>(g_rows), g_plain);
    }
}

void BM_TextImport(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        const auto parameters = client::referenceParameters(client::ReferenceRegister::Tariff,
                                                            client::readReferenceFile(b.textFile), {});
        const std::size_t rows =
            client::importReference(*b.write, client::ReferenceRegister::Tariff, parameters);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), rows,
               g_text);
    }
}

void BM_WorkbookImport(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        const client::WorkbookSheet sheet = client::readActiveSheet(QString::fromStdString(b.workbook));
        const auto parameters = client::tariffSheetParameters(sheet, {0, 1, 2, -1}, "bench");
        const std::size_t rows =
            client::importReference(*b.write, client::ReferenceRegister::Tariff, parameters);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), rows,
               g_sheet);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--rows="))
            g_rows = std::atoi(argv[i] + 7);
    db::useEmbeddedRootIfUnset(ATS_BIN_DIR);

    for (auto [name, fn] :
         {std::pair{"Plain prepared inserts", &BM_PlainInserts}, std::pair{"Text file import", &BM_TextImport},
          std::pair{"Workbook (.xlsx) import", &BM_WorkbookImport}})
        benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto verdict = [](double rate) {
        return rate >= 20000 && g_plain > 0 && g_plain / rate <= 1.5 ? "met" : "MISSED";
    };
    std::printf(
        "directions import: plain inserts %.0f rows/s; text file %.0f rows/s (%.2fx the plain time, goal "
        "20000 rows/s and at most 1.5x: %s); workbook %.0f rows/s (%.2fx, %s)\n",
        g_plain, g_text, g_text > 0 ? g_plain / g_text : 0.0, verdict(g_text), g_sheet,
        g_sheet > 0 ? g_plain / g_sheet : 0.0, verdict(g_sheet));
    delete &bench();
    return 0;
}
