// Speed of the page step, against references measured in the same run:
//   PageStep      one ">" step on the real editor window, repainted in full;
//   NaiveGridStep 256 plain QCheckBoxes and 32 QLabels set from the same bytes and repainted;
//   Blit          a prepared picture of the window drawn onto its backing store.
// Ends with the ratios of the medians. Start-up is measured from outside (startup_bench.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_window.h"
#include "core/row_glyph.h"
#include "window/editor_window.h"
#include "window/layout.h"

namespace {

using namespace queltan;
using namespace queltan::bench;

void PageStep(benchmark::State& state)
{
    EditorWindow window;
    start(window);
    Editor& editor = window.editor();
    for (auto _ : state) {
        if (window.editor().state.view_offset >= max_view_offset)
            window.editor().state.view_offset = 0;
        editor.cmd_next_page_MouseDown(mouse_button::left, 0, 10, 5);
    }
}

// The obvious build, as the reference: plain children of one widget, everything set on every step.
class NaiveGrid : public QWidget {
    Q_OBJECT
public:
    NaiveGrid()
    {
        setFixedSize(layout::client());
        for (int row = 0; row < page_rows; ++row)
            for (int column = 0; column < row_bits; ++column) {
                auto* box = new QCheckBox(this);
                box->setGeometry(layout::bits(row * row_bits + column));
                boxes[row * row_bits + column] = box;
            }
        for (int row = 0; row < page_rows; ++row) {
            labels[row] = new QLabel(this);
            labels[row]->setGeometry(layout::chars(row));
        }
    }
    void show_page(const std::uint8_t* bytes)
    {
        for (int row = 0; row < page_rows; ++row) {
            const std::uint8_t byte = bytes[row];
            for (int column = 0; column < row_bits; ++column)
                boxes[row * row_bits + column]->setChecked((byte & standard_bit_weights[column]) != 0);
            labels[row]->setText(QString::fromStdString(row_label(byte)));
        }
    }
    std::array<QCheckBox*, box_count> boxes{};
    std::array<QLabel*, page_rows> labels{};
};

void NaiveGridStep(benchmark::State& state)
{
    const auto image = stepping_image();
    NaiveGrid grid;
    grid.show();
    QApplication::processEvents();
    int offset = 0;
    for (auto _ : state) {
        offset = offset >= max_view_offset ? 0 : std::min(offset + page_rows, max_view_offset);
        grid.show_page(image.data() + offset);
        grid.repaint();
        QApplication::processEvents();
    }
}

void Blit(benchmark::State& state)
{
    EditorWindow window;
    start(window);
    Picture picture(picture_of(window));
    window.hide();
    picture.show();
    QApplication::processEvents();
    for (auto _ : state)
        picture.repaint();
}

constexpr int repetitions = 15;
BENCHMARK(PageStep)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(NaiveGridStep)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(Blit)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median time per iteration.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char* argv[])
{
    use_offscreen();
    QApplication app(argc, argv);
    const SteppingFolder folder;

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char* label, const char* name, const char* reference) {
        const auto a = reporter.medians.find(name), b = reporter.medians.find(reference);
        if (a != reporter.medians.end() && b != reporter.medians.end() && b->second > 0)
            std::printf("%s=%.3f\n", label, a->second / b->second);
    };
    ratio("page_step_vs_naive", "PageStep", "NaiveGridStep");
    ratio("page_step_vs_blit", "PageStep", "Blit");
    return 0;
}

#include "queltan_bench.moc"
