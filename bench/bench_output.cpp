// Rate of writing stage blocks (post.out, eqs.out, result blocks of output.txt) for a model of
// 1000 nodes and 1000 elements, in MB/s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "record_files.hpp"
#include "results.hpp"

namespace {

namespace fs = std::filesystem;

// A frame of 1000 nodes on a spiral and 1000 elements, with displacements, resultants and
// yield-function values of every magnitude the records meet.
std::unique_ptr<SolverState> make_model() {
  auto s = std::make_unique<SolverState>();
  RunScalars& run = s->run;
  run.nnode = 1000;
  run.nelem = 1000;
  run.nstep = 1000;
  run.nout = 1000;
  run.time = 0.0;
  for (int n = 1; n <= run.nnode; ++n) {
    const double a = 0.01 * n;
    s->sol.node_xyz(n, 1) = 1000.0 * std::cos(a) + 1e-3 * n;
    s->sol.node_xyz(n, 2) = -1000.0 * std::sin(a);
    s->sol.node_xyz(n, 3) = 12.5 * n;
    for (int k = 1; k <= 6; ++k) s->sol.total_disp(dof_index(n, k)) = std::sin(n * k) * 37.0;
  }
  for (int e = 1; e <= run.nelem; ++e) {
    s->model.elem_table(e, 1) = e;
    s->model.elem_table(e, 2) = e % run.nnode + 1;
    for (int p = 1; p <= 2; ++p) {
      s->points.yield_value(e, p) = std::fabs(std::sin(0.37 * e + p)) * (e % 7 == 0 ? 1e-3 : 1.0);
      for (int c = 1; c <= 4; ++c) {
        s->points.point_stress(e, c, p) = std::cos(e * c + p) * std::pow(10.0, c + 2);
      }
    }
  }
  return s;
}

// Writes stage blocks into the result files of a scratch directory (or /dev/null).
void stage_blocks(benchmark::State& state, bool to_disk) {
  auto s = make_model();
  const fs::path dir = fs::temp_directory_path() / ("bench_output_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  for (const char* name : {"post.out", "eqs.out", "output.txt"}) {
    fs::remove(name);
    if (!to_disk) fs::create_symlink("/dev/null", name);
  }

  // Bytes of one stage, measured with the files closed (records then stay in memory).
  std::fflush(stdout);
  const int console = ::dup(1);
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, 1);
  s->run.istage = 1;
  write_step_results(s->run, s->model, s->points, s->sol, s->files);
  RunFiles& files = s->files;
  const double bytes = static_cast<double>(
      files.post.pending().size() + files.eqs.pending().size() + files.output.pending().size());
  for (RecordFile* f : {&files.post, &files.eqs, &files.output}) {
    f->discard_pending();
    f->open();
  }

  for (auto _ : state) {
    write_step_results(s->run, s->model, s->points, s->sol, s->files);
    s->run.time = s->run.time + 0.001;
  }
  for (RecordFile* f : {&files.post, &files.eqs, &files.output}) f->close();
  std::fflush(stdout);
  ::dup2(console, 1);
  ::close(console);
  ::close(devnull);
  fs::current_path(home);
  fs::remove_all(dir);

  state.counters["MB"] = benchmark::Counter(bytes * static_cast<double>(state.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate);
  state.counters["stage_bytes"] = bytes;
}

void BM_StageBlocksToFiles(benchmark::State& state) { stage_blocks(state, true); }
void BM_StageBlocksToNull(benchmark::State& state) { stage_blocks(state, false); }

// About 0.3 MB a stage: 300 stages keep the scratch files small.
BENCHMARK(BM_StageBlocksToFiles)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageBlocksToNull)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
