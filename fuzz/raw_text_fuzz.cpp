// Fuzz target: raw texts and text blocks read from arbitrary host bytes.
//
// Input: one mode byte, one size-query byte, then the bytes of a raw text
// record as the host stores it. Mode bits 0-5: how many bytes beyond what it
// delivered the host claims on each load; bit 6: the record is a text
// expression's raw text (tag txxp, through the custom tag); bit 7: the raw
// text is reached through a text block. Size-query bits 0-3: how many bytes
// more than the record the first size query answers; bit 4: it answers that
// many bytes below zero instead; bits 5-7: how much the second query answers
// more than the first (0, 1, 8, 64, -1, -8, -64 or -100000).
//
// The load must offer the host no more than the buffer the first query
// sized and no negative size (the sanitizers catch a write past the buffer);
// the text read back must be the bytes the host delivered up to the first
// zero byte, bytes the host did not write reading as zeros, and it must
// survive a round trip through SetText and SaveNew.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_host.h"
#include "nctext.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  simhost::SimHost& host = fuzz::Host();
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint8_t lie = data[1];
  const simhost::Bytes record(data + 2, data + size);
  simhost::RecordStore& store = host.Doc().records;
  store.Clear();
  const int32_t stored = static_cast<int32_t>(record.size());
  const int32_t overreport = mode & 0x3F;
  const int32_t extra = (lie & 0x10) ? -(stored + 1 + (lie & 0x0F)) : (lie & 0x0F);
  static constexpr int32_t kGrowth[8] = {0, 1, 8, 64, -1, -8, -64, -100000};
  const int32_t growth = kGrowth[(lie >> 5) & 7];
  host.overreportBytes = overreport;
  host.sizeQueryExtra = extra;
  host.sizeQueryGrowth = growth;
  host.sizeQueries = 0;
  // What a careful load makes of it: a buffer of the first answer, the
  // second answer offered within it, the reported size kept within it.
  const int32_t capacity = std::max(0, stored + extra);
  const int32_t offered = std::clamp(stored + extra + growth, 0, capacity);
  const int32_t delivered = std::min(offered, stored);
  const int32_t loaded = std::min(delivered + overreport, capacity);
  const bool expression = (mode & 0x40) != 0;
  const bool throughBlock = (mode & 0x80) != 0 && !expression;
  const uint32_t tag = expression ? simhost::rec::kExpressionRawTextTag : simhost::rec::kRawTextTag;
  constexpr int16_t kNumber = 17;
  store.Put(tag, simhost::Ids{static_cast<uint16_t>(kNumber)}, record);

  // What the text must be: the bytes up to the first zero byte.
  std::vector<int16_t> expected;
  for (int32_t i = 0; i < delivered && record[static_cast<size_t>(i)] != 0; ++i)
    expected.push_back(static_cast<int16_t>(static_cast<int8_t>(record[static_cast<size_t>(i)])));

  std::unique_ptr<NCString> text;
  if (throughBlock) {
    simhost::rec::TextBlock block;
    block.rawText = kNumber;
    store.Put(simhost::rec::kTextBlockTag, simhost::Ids{3}, simhost::rec::Encode(block));
    NCTextBlock textBlock;
    FUZZ_CHECK(textBlock.Load(3));
    FUZZ_CHECK(textBlock.GetRawTextNumber() == kNumber);
    text.reset(textBlock.CreateRawTextString());
  } else {
    NCRawText raw;
    if (expression) raw.SetCustomTag(NCRawText::kExpressionTag);
    FUZZ_CHECK(raw.Load(kNumber));
    FUZZ_CHECK(raw.GetLoadedSize() == loaded);
    for (int32_t i = delivered; i < loaded; ++i) FUZZ_CHECK(raw.GetDataBlock()[i] == 0);
    text.reset(raw.CreateString());
  }
  FUZZ_CHECK(text != nullptr);
  // The load offered the host its buffer at most, and no negative size.
  for (const simhost::TraceEntry& e : host.trace)
    if (e.callback == NotavoCallback::NX_LoadEData && !e.nullData && e.tag == tag)
      FUZZ_CHECK(e.size >= 0 && e.size <= capacity);
  FUZZ_CHECK(text->GetLength() == static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < text->GetLength(); ++i) FUZZ_CHECK(text->GetItemAt(i) == expected[static_cast<size_t>(i)]);

  // Round trip: the text set into a new raw text and created in the host is
  // stored as the bytes up to the zero byte and a terminator.
  NCRawText fresh;
  fresh.SetCustomTag(tag);
  fresh.SetText(text.get());
  FUZZ_CHECK(fresh.GetLoadedSize() == static_cast<int32_t>(expected.size()) + 1);
  FUZZ_CHECK(fresh.SaveNew());
  const simhost::Bytes* created = store.Find(tag, simhost::Ids{fresh.GetFirstID()});
  FUZZ_CHECK(created != nullptr);
  FUZZ_CHECK(created->size() == expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i)
    FUZZ_CHECK(static_cast<int8_t>((*created)[i]) == static_cast<int8_t>(expected[i]));
  FUZZ_CHECK(created->back() == 0);

  // The same bytes as a text block record of any length: it loads no more
  // than its 26 bytes.
  store.Put(simhost::rec::kTextBlockTag, simhost::Ids{4}, record);
  NCTextBlock block;
  if (block.Load(4)) FUZZ_CHECK(block.GetLoadedSize() <= NCTextBlock::kRecordSize);
  std::unique_ptr<NCString> blockText(block.CreateRawTextString());
  FUZZ_CHECK(blockText != nullptr);

  host.overreportBytes = 0;
  host.sizeQueryExtra = 0;
  host.sizeQueryGrowth = 0;
  return 0;
}
