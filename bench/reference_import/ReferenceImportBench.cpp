// Directions imported from a text file and from an .xlsx workbook of the same rows, against plain
// prepared inserts of those rows into TARIFF: rows per second (goal: at least 20,000 each) and the
// ratio to the plain inserts (goal: at most 1.5).
// Usage: bench_reference_import [--rows=N] [benchmark options]; N defaults to 100,000. Each run
// imports into an emptied TARIFF of one database (see BenchDatabase.h).

#include "bench/support/BenchDatabase.h"
#include "client/core/ReferenceTransfer.h"
#include "client/core/TariffSheetImport.h"
#include "client/core/WorkbookReader.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace ats;

// Rows in both files and in the plain inserts. main sets it before importBench() writes the files;
// a later change would make the three runs differ in size.
int g_rows = 100000;

// Row 0 has code 100000 and row 99999 has 199999. The workbook loop writes the same number by
// itself, so the two must change together.
std::string code(int i) {
    return std::to_string(100000 + i);
}

// Both files lie in the database's temporary folder and go with it.
struct Bench {
    bench::BenchDatabase database;
    std::string textFile;
    std::string workbook;

    // Every run starts from the same empty table: the versions the delete leaves behind are
    // collected here (a full read after the commit), not by the next run's first look-ups.
    void emptyTariff() {
        database.exec("delete from tariff");
        db::Statement(database.write(), "select count(*) from tariff").open().fetchAll();
        // Ends the transaction that the count used, so each timed part begins with a new one.
        database.write().commit();
    }
};

// Creates the database and both files at the first call. The benchmarks call it before their
// loops, so none of this is timed.
Bench& importBench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        // The files refer to this plan by its name, the plain inserts by its id 1.
        b->database.exec("insert into price (id_price, name) values (1, 'World')");

        // The same rows as a text file and as a workbook (header row first).
        b->textFile = (b->database.dir() / "directions.txt").string();
        // Binary mode keeps the written line ends as they are. The stream is closed when the
        // lambda returns, so the file is complete before a benchmark reads it.
        std::ofstream text(b->textFile, std::ios::binary);
        b->workbook = (b->database.dir() / "directions.xlsx").string();
        lxw_workbook_options options{};
        // In this mode the library flushes a row once a later one is begun, so cells must be
        // written in row order, as the loop does.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(b->workbook.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, "Code", nullptr);
        worksheet_write_string(sheet, 0, 1, "Name", nullptr);
        worksheet_write_string(sheet, 0, 2, "Plan", nullptr);
        for (int i = 0; i < g_rows; ++i) {
            const std::string name = "Direction " + std::to_string(i);
            // The first line reads 100000;Direction 0;World;0;16711680; with an empty last field.
            text << code(i) << ';' << name << ";World;0;16711680;\r\n";
            // Row i goes to sheet row i + 1, below the header. The code is a numeric cell here,
            // while the text file holds it as characters.
            worksheet_write_number(sheet, static_cast<lxw_row_t>(i + 1), 0, 100000 + i, nullptr);
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), 1, name.c_str(), nullptr);
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), 2, "World", nullptr);
        }
        // This call writes the .xlsx file and frees the workbook; without it there would be
        // nothing to import.
        workbook_close(book);
        return b;
    }();
    return *instance;
}

// Rates in rows per second. Zero means that the benchmark has not run, and main relies on that
// when it prints.
double g_plain = 0;
double g_text = 0;
double g_sheet = 0;

// Stores the rate for main's summary as well as in the counters: 100,000 rows in 4 seconds give
// 25,000.
void report(benchmark::State& state, double seconds, std::size_t rows, double& rate) {
    rate = static_cast<double>(rows) / seconds;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] = rate;
}

// The baseline: one prepared statement executed for all rows in one transaction, with the commit
// inside the timed part.
void BM_PlainInserts(benchmark::State& state) {
    Bench& b = importBench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        db::Statement insert(b.database.write(),
                             "insert into tariff (code, name, name2, id_price, mobil_phone, color_font, "
                             "color_background) values (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < g_rows; ++i)
            insert.bind(code(i), "Direction " + std::to_string(i), std::nullopt, 1, 0, 16711680, 0).execute();
        b.database.write().commit();
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
               static_cast<std::size_t>(g_rows), g_plain);
    }
}

// Reading the file and converting its rows are timed together with the import itself, and the rate
// uses the row count that importReference returns.
void BM_TextImport(benchmark::State& state) {
    Bench& b = importBench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        const auto parameters = client::referenceParameters(client::ReferenceRegister::Tariff,
                                                            client::readReferenceFile(b.textFile), {});
        const std::size_t rows =
            client::importReference(b.database.write(), client::ReferenceRegister::Tariff, parameters);
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), rows,
               g_text);
    }
}

void BM_WorkbookImport(benchmark::State& state) {
    Bench& b = importBench();
    for (auto _ : state) {
        b.emptyTariff();
        const auto started = std::chrono::steady_clock::now();
        const client::WorkbookSheet sheet = client::readActiveSheet(QString::fromStdString(b.workbook));
        // Columns 0, 1 and 2 are Code, Name and Plan as importBench() wrote them; -1 is no column
        // of the sheet.
        const auto parameters = client::tariffSheetParameters(sheet, {0, 1, 2, -1}, "bench");
        const std::size_t rows =
            client::importReference(b.database.write(), client::ReferenceRegister::Tariff, parameters);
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

    // std::pair turns the literals into const char*, so the entries share one type despite their
    // different lengths. Benchmarks run in the order registered, the baseline first.
    for (auto [name, fn] : {std::pair{"Plain prepared inserts", &BM_PlainInserts},
                            std::pair{"Text file import", &BM_TextImport},
                            std::pair{"Workbook (.xlsx) import", &BM_WorkbookImport}})
        benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // For equal row counts, plain rate / import rate equals import time / plain time. With 30,000
    // plain and 24,000 imported rows per second the ratio is 1.25 and the goal is met; at 19,000
    // it is missed through the rate alone. Without a plain run the answer is MISSED. The rate test
    // comes first, so the division never sees a zero rate.
    auto verdict = [](double rate) {
        return rate >= 20000 && g_plain > 0 && g_plain / rate <= 1.5 ? "met" : "MISSED";
    };
    std::printf(
        "directions import: plain inserts %.0f rows/s; text file %.0f rows/s (%.2fx the plain time, goal "
        "20000 rows/s and at most 1.5x: %s); workbook %.0f rows/s (%.2fx, %s)\n",
        g_plain, g_text, g_text > 0 ? g_plain / g_text : 0.0, verdict(g_text), g_sheet,
        g_sheet > 0 ? g_plain / g_sheet : 0.0, verdict(g_sheet));
    delete &importBench();
    return 0;
}
