// Fuzz target: raw texts and text blocks read from arbitrary host bytes.
//
// Input: one mode byte, then the bytes of a raw text record as the host
// stores it. Mode bits 0-5: how many bytes beyond what it delivered the host
// claims on each load; bit 6: the record is a text expression's raw text
// (tag txxp, through the custom tag); bit 7: the raw text is reached through
// a text block.
//
// The text read back must be the record's bytes up to its first zero byte,
// never beyond what the host delivered, and it must survive a round trip
// through SetText and SaveNew.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_host.h"
#include "nctext.h"
#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  simhost::SimHost& host = fuzz::Host();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const simhost::Bytes record(data + 1, data + size);
  simhost::RecordStore& store = host.Doc().records;
  store.Clear();
  host.overreportBytes = mode & 0x3F;
  const bool expression = (mode & 0x40) != 0;
  const bool throughBlock = (mode & 0x80) != 0 && !expression;
  const uint32_t tag = expression ? simhost::rec::kExpressionRawTextTag : simhost::rec::kRawTextTag;
  constexpr int16_t kNumber = 17;
  store.Put(tag, simhost::Ids{static_cast<uint16_t>(kNumber)}, record);

  // What the text must be: the bytes up to the first zero byte.
  std::vector<int16_t> expected;
  for (uint8_t b : record) {
    if (b == 0) break;
    expected.push_back(static_cast<int16_t>(static_cast<int8_t>(b)));
  }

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
    FUZZ_CHECK(raw.GetLoadedSize() == static_cast<int32_t>(record.size()));
    text.reset(raw.CreateString());
  }
  FUZZ_CHECK(text != nullptr);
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
  return 0;
}
