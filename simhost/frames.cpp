// Entry frames and layers: the frame store of a document and the host's
// frame and layer callbacks.
#include "frames.h"

#include <algorithm>

#include "simhost.h"

namespace simhost {

// Holds a document's frames in a map that copies share, and answers the host's layer and frame
// callbacks. Set, EraseRange and Insert change the map through Own, which copies it first when
// another value still holds it, so a copy kept by an open edit stays as it was. NX_LoadTGF looks a
// frame up in the document and files its duration under a new handle; NX_GetTGFDuration and
// NX_FreeTGF then work from that handle alone.
EntryFrames::Map& EntryFrames::Own() {
  if (frames_.use_count() > 1) frames_ = std::make_shared<Map>(*frames_);
  return *frames_;
}

std::optional<int32_t> EntryFrames::Find(const FrameKey& key) const {
  auto it = frames_->find(key);
  if (it == frames_->end()) return std::nullopt;
  return it->second;
}

EntryFrames EntryFrames::CopyRange(const FrameRange& range) const {
  Map out;
  for (const auto& [key, duration] : *frames_)
    if (range.Contains(key)) out.emplace_hint(out.end(), key, duration);
  EntryFrames copy;
  copy.frames_ = std::make_shared<Map>(std::move(out));
  return copy;
}

size_t EntryFrames::EraseRange(const FrameRange& range) {
  auto inside = [&](const auto& frame) { return range.Contains(frame.first); };
  // Looks before calling Own, so that a range without frames doesn't cost a copy of a shared map.
  if (std::none_of(frames_->begin(), frames_->end(), inside)) return 0;
  return std::erase_if(Own(), inside);
}

void EntryFrames::Insert(const EntryFrames& from, int32_t slotShift, int32_t measureShift) {
  auto inside = [](int32_t v) { return v >= 1 && v <= 32767; };
  // `from` may be this value itself, or share its frames: read a hold of them.
  const std::shared_ptr<Map> source = from.frames_;
  for (const auto& [key, duration] : *source) {
    // Added in 32 bits: slot 32767 shifted by 1 gives 32768, which `inside` rejects, where 16 bits
    // would wrap to -32768.
    int32_t slot = key.slot + slotShift;
    int32_t measure = key.measure + measureShift;
    if (!inside(slot) || !inside(measure)) continue;
    // While `source` holds this value's own map, the first Own() copies it and the loop goes on
    // reading the old one, so a frame just written is not met and shifted again.
    Own()[FrameKey{static_cast<int16_t>(slot), static_cast<int16_t>(measure), key.layer}] = duration;
  }
}

int16_t SimHost::NX_GetMaxLayers(uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetMaxLayers, {}, version);
  int16_t count = frames.maxLayers;
  if (!frames.layerCounts.empty()) {
    count = frames.layerCounts.front();
    frames.layerCounts.pop_front();
  }
  // Kept for NX_GetShowLayer, which must judge a layer by the count the module was last told:
  // after an answer of 2, only indexes 0 and 1 can be shown.
  frames.lastCount = count;
  return Answer(e, count);
}

// The layer index counts from 0. The layers that exist are those of the last
// layer count the host answered (maxLayers before the first question).
int16_t SimHost::NX_GetShowLayer(int16_t layer, uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_GetShowLayer, {layer}, version);
  int16_t count = frames.lastCount ? *frames.lastCount : frames.maxLayers;
  int16_t shown = (layer >= 0 && layer < count && !frames.hiddenLayers.count(layer)) ? 1 : 0;
  return Answer(e, shown);
}

void* SimHost::NX_LoadTGF(int16_t selector, int16_t slot, int16_t measure, int16_t layer, int16_t flag,
                          uint32_t version) {
  TraceEntry& e = Record(NotavoCallback::NX_LoadTGF, {selector, slot, measure, layer, flag}, version);
  if (slot <= 0) return nullptr;
  std::optional<int32_t> duration = Doc().entryFrames.Find(FrameKey{slot, measure, layer});
  if (!duration) return nullptr;
  // A number, not an address to read through. It only grows (0x1000, 0x1010, ...), so a freed
  // handle is not given out again and a second free is recognised.
  uintptr_t handle = frames.nextHandle;
  frames.nextHandle += 0x10;
  frames.live[handle] = *duration;
  ++frames.loaded;
  frames.mostLive = std::max(frames.mostLive, frames.live.size());
  e.result = static_cast<int64_t>(handle);
  return reinterpret_cast<void*>(handle);
}

int32_t SimHost::NX_GetTGFDuration(void* frame, uint32_t version) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(frame);
  TraceEntry& e = Record(NotavoCallback::NX_GetTGFDuration, {static_cast<int64_t>(handle)}, version);
  auto it = frames.live.find(handle);
  if (it == frames.live.end()) {
    ++frames.refusedQueries;
    return 0;
  }
  return Answer(e, it->second);
}

void SimHost::NX_FreeTGF(void* frame, uint32_t version) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(frame);
  TraceEntry& e = Record(NotavoCallback::NX_FreeTGF, {static_cast<int64_t>(handle)}, version);
  if (frames.live.erase(handle) == 0) {
    ++frames.refusedFrees;
    return;
  }
  ++frames.freed;
  e.result = 1;
}

}  // namespace simhost
