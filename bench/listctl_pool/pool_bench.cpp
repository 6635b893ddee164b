// The pool against the C library's malloc on the list library's typical
// load: many blocks of 8 to 64 bytes.
//   *Pairs: one allocation freed at once, sizes cycling through the range.
//   *Many:  10000 blocks allocated, then freed in a shuffled order.
// The library asks for zero-filled blocks, so the pool with flag 1 is set
// against calloc; the plain rows set the pool without flag 1 against malloc.
// Each pair is also a guarded figure: the ratio of the medians of runs of
// the pool alternated with runs of the C library; limit 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/common/guard.h"
#include "listctl/pool/pool.h"

namespace {

constexpr int kBatch = 10000;

std::vector<std::size_t> sizes() {
  std::mt19937 rng(7);
  std::vector<std::size_t> s(4096);
  for (auto& v : s) v = 8 + rng() % 57;
  return s;
}

std::vector<int> order() {
  std::vector<int> o(kBatch);
  for (int i = 0; i < kBatch; ++i) o[i] = i;
  std::shuffle(o.begin(), o.end(), std::mt19937(11));
  return o;
}

template <unsigned Flags>
struct PoolAlloc {
  lindra::MemPool* pool = lindra::PoolCreate(lindra::kPoolLibrary);
  ~PoolAlloc() { lindra::PoolDestroy(pool); }
  void* alloc(std::size_t n) { return lindra::PoolAlloc(pool, n, Flags); }
  void release(void* p) { lindra::PoolFree(p); }
};

struct CallocAlloc {
  void* alloc(std::size_t n) { return std::calloc(1, n); }
  void release(void* p) { std::free(p); }
};

struct MallocAlloc {
  void* alloc(std::size_t n) { return std::malloc(n); }
  void release(void* p) { std::free(p); }
};

// One run of each load on an allocator that lives across runs.
template <class A>
struct Load {
  A a;
  std::vector<std::size_t> s = sizes();
  std::vector<int> o = order();
  std::vector<void*> blocks = std::vector<void*>(kBatch);
  std::size_t i = 0;
  void pair() {
    void* p = a.alloc(s[i++ & 4095]);
    benchmark::DoNotOptimize(p);
    a.release(p);
  }
  void many() {
    for (int k = 0; k < kBatch; ++k) blocks[k] = a.alloc(s[k & 4095]);
    benchmark::DoNotOptimize(blocks.data());
    for (int k : o) a.release(blocks[k]);
  }
};

template <class A>
void pairs(benchmark::State& state) {
  Load<A> load;
  for (auto _ : state) load.pair();
  state.SetItemsProcessed(state.iterations());
}

template <class A>
void many(benchmark::State& state) {
  Load<A> load;
  for (auto _ : state) load.many();
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The pool against the C library on both loads, alternated: a run is
// 100,000 pairs or one batch of many blocks.
template <class Pool, class Lib>
void guardPair(benchmark::State& state, const char* name) {
  Load<Pool> pool;
  Load<Lib> lib;
  const bool isPairs = state.range(0) == 0;
  const auto run = [isPairs](auto& load) {
    return benchguard::timed([&load, isPairs] {
      if (isPairs)
        for (int k = 0; k < 100000; ++k) load.pair();
      else
        load.many();
      return true;
    });
  };
  for (auto _ : state)
    benchguard::guard(std::string("listctl_pool/") + name + (isPairs ? "_pairs" : "_many"), 1.5, "x",
                      [&] { return benchguard::ratioOfMedians(51, run(pool), run(lib)); }, &state);
}

using ZeroPool = PoolAlloc<lindra::kAllocZero>;
using PlainPool = PoolAlloc<0>;

void BM_PoolZeroPairs(benchmark::State& s) { pairs<ZeroPool>(s); }
void BM_CallocPairs(benchmark::State& s) { pairs<CallocAlloc>(s); }
void BM_PoolPlainPairs(benchmark::State& s) { pairs<PlainPool>(s); }
void BM_MallocPairs(benchmark::State& s) { pairs<MallocAlloc>(s); }
void BM_PoolZeroMany(benchmark::State& s) { many<ZeroPool>(s); }
void BM_CallocMany(benchmark::State& s) { many<CallocAlloc>(s); }
void BM_PoolPlainMany(benchmark::State& s) { many<PlainPool>(s); }
void BM_MallocMany(benchmark::State& s) { many<MallocAlloc>(s); }
void BM_PlainPoolVsMalloc(benchmark::State& s) { guardPair<PlainPool, MallocAlloc>(s, "plain_pool_vs_malloc"); }
void BM_ZeroPoolVsCalloc(benchmark::State& s) { guardPair<ZeroPool, CallocAlloc>(s, "zero_pool_vs_calloc"); }

}  // namespace

BENCHMARK(BM_PoolZeroPairs);
BENCHMARK(BM_CallocPairs);
BENCHMARK(BM_PoolPlainPairs);
BENCHMARK(BM_MallocPairs);
BENCHMARK(BM_PoolZeroMany);
BENCHMARK(BM_CallocMany);
BENCHMARK(BM_PoolPlainMany);
BENCHMARK(BM_MallocMany);
BENCHMARK(BM_PlainPoolVsMalloc)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZeroPoolVsCalloc)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

