// Loading every record of a kind into a collection, and walking it.
//
// The simulated host holds 100,000 records of one tag. Item numbers are
// 16-bit, so they are 50,000 items of two records each (third identifier 0
// and 1); the host walks them in identifier order like any other kind.
//
// Counters, per record:
//   host_calls  callbacks the host answered (expected: one next, one load)
//   next, load  the same by callback, from a traced load before the timing
//   allocs      operator new calls inside the timed region (expected: the
//               clone, and for a collection that is new, a tenth for the
//               array, which grows in steps of ten slots)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "le.h"
#include "ncbase.h"
#include "nccollection.h"
#include "notavo_host.h"
#include "simhost.h"

// Replaces the global operator new: in this one source file.
#include "allocation_counter.h"

namespace {

constexpr int kRecords = 100000;
constexpr uint32_t kFixedTag = simhost::Tag("BFIX");
constexpr uint32_t kDynTag = simhost::Tag("BDYN");
constexpr int kRecordSize = 64;

// A fixed-size record of 64 bytes with a 16-bit value at offset 2, as most
// record classes are.
class BenchRecord : public __NCFixedRecord<__NCNoInciOther, kRecordSize> {
 public:
  const char* ClassName() const override { return "BenchRecord"; }
  uint32_t Tag() override { return kFixedTag; }
  __NCBaseData* CreateObject() override { return new BenchRecord; }
  int16_t GetValue() const { return le::Get16(_Record(), 2); }
};

// A dynamic-size record: its buffer is as large as the host says.
class BenchDynRecord : public __NCDynamicRecord<__NCNoInciOther> {
 public:
  const char* ClassName() const override { return "BenchDynRecord"; }
  uint32_t Tag() override { return kDynTag; }
  __NCBaseData* CreateObject() override { return new BenchDynRecord; }
};

template <class Record>
class BenchRecords : public __NCCollectionData {
 public:
  __NCBaseData* CreateElement() override { return new Record; }
};

class SumHandler : public NCIteratorHandler {
 public:
  bool Iterate(__NCBase* element) override {
    sum += static_cast<BenchRecord*>(element)->GetValue();
    return true;
  }
  int64_t sum = 0;
};

// A host holding kRecords records of the tag.
std::unique_ptr<simhost::SimHost> MakeHost(uint32_t tag) {
  pdk::ForgetHostBindings();
  auto host = std::make_unique<simhost::SimHost>();
  for (int i = 0; i < kRecords; ++i) {
    simhost::Bytes bytes(kRecordSize);
    le::Set16(bytes.data(), 2, static_cast<uint16_t>(i));
    host->Doc().records.Put(tag, simhost::Ids{static_cast<uint16_t>(1 + i / 2), 0, static_cast<uint16_t>(i % 2)},
                            std::move(bytes));
  }
  return host;
}

// One traced load: the host calls per record, by callback.
template <class Record>
void CountCallsOfOneLoad(simhost::SimHost& host, benchmark::State& state) {
  host.tracing = true;
  host.ClearTrace();
  BenchRecords<Record> c;
  c.LoadAll();
  if (c.GetCount() != kRecords) state.SkipWithError("not every record loaded");
  state.counters["next"] = double(host.CountCalls(NotavoCallback::NX_NextEData)) / kRecords;
  state.counters["load"] = double(host.CountCalls(NotavoCallback::NX_LoadEData)) / kRecords;
  host.ClearTrace();
  host.trace.shrink_to_fit();
  host.tracing = false;
}

void SetPerRecord(benchmark::State& state, size_t calls, size_t allocations) {
  double records = double(state.iterations()) * kRecords;
  state.counters["host_calls"] = double(calls) / records;
  state.counters["allocs"] = double(allocations) / records;
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

// LoadAll into a collection made for it, as a command does.
template <class Record>
void BM_LoadAll_NewCollection(benchmark::State& state) {
  auto host = MakeHost(std::is_same_v<Record, BenchRecord> ? kFixedTag : kDynTag);
  CountCallsOfOneLoad<Record>(*host, state);
  size_t calls = 0, allocations = 0;
  for (auto _ : state) {
    auto c = std::make_unique<BenchRecords<Record>>();
    size_t callsBefore = host->calls;
    g_allocations = 0;
    g_countAllocations = true;
    c->LoadAll();
    g_countAllocations = false;
    allocations += g_allocations;
    calls += host->calls - callsBefore;
    benchmark::DoNotOptimize(c->GetCount());
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  SetPerRecord(state, calls, allocations);
}

// LoadAll again into the same collection, which keeps its array.
template <class Record>
void BM_LoadAll_Reload(benchmark::State& state) {
  auto host = MakeHost(std::is_same_v<Record, BenchRecord> ? kFixedTag : kDynTag);
  CountCallsOfOneLoad<Record>(*host, state);
  BenchRecords<Record> c;
  c.LoadAll();
  size_t calls = 0, allocations = 0;
  for (auto _ : state) {
    size_t callsBefore = host->calls;
    g_allocations = 0;
    g_countAllocations = true;
    c.LoadAll();
    g_countAllocations = false;
    allocations += g_allocations;
    calls += host->calls - callsBefore;
    benchmark::DoNotOptimize(c.GetCount());
  }
  SetPerRecord(state, calls, allocations);
}

void BM_ForEach(benchmark::State& state) {
  auto host = MakeHost(kFixedTag);
  host->tracing = false;
  BenchRecords<BenchRecord> c;
  c.LoadAll();
  size_t calls = 0, allocations = 0;
  for (auto _ : state) {
    SumHandler h;
    size_t callsBefore = host->calls;
    g_allocations = 0;
    g_countAllocations = true;
    int32_t n = c.ForEach(&h);
    g_countAllocations = false;
    allocations += g_allocations;
    calls += host->calls - callsBefore;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(h.sum);
  }
  SetPerRecord(state, calls, allocations);
}

BENCHMARK(BM_LoadAll_NewCollection<BenchRecord>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAll_Reload<BenchRecord>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAll_Reload<BenchDynRecord>)->Unit(benchmark::kMillisecond);

}  // namespace
