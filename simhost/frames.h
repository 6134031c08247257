// Entry frames of the simulated host: the music of one layer of one staff in
// one measure, as the host hands it out by handle (NX_LoadTGF), measures it
// (NX_GetTGFDuration) and takes it back (NX_FreeTGF).
//
// A document keeps its frames in an EntryFrames store, keyed by the staff's
// slot in the document's global staff order, the measure and the layer index
// (from 0), each with the duration of its entries in host units (4096 to a
// whole note). The host keeps the handles it has given out in a FrameHandles
// table, with the layer settings the layer callbacks answer from.
#ifndef NOTAVO_SIMHOST_FRAMES_H
#define NOTAVO_SIMHOST_FRAMES_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace simhost {

// (slot, measure, layer index from 0); ordered slot first.
struct FrameKey {
  int16_t slot = 0;
  int16_t measure = 0;
  int16_t layer = 0;
  auto operator<=>(const FrameKey&) const = default;
};

// A rectangle of slots and measures, both bounds inclusive.
struct FrameRange {
  int16_t firstSlot = 1, lastSlot = 1;
  int16_t firstMeasure = 1, lastMeasure = 1;
  bool Contains(const FrameKey& k) const {
    return firstSlot <= k.slot && k.slot <= lastSlot && firstMeasure <= k.measure && k.measure <= lastMeasure;
  }
};

// The frames of a document: a plain value, copied with the document. Copies
// share their frames until one of them changes (an open edit keeps one).
class EntryFrames {
 public:
  // Copied, never moved from: a moved-from value would hold no frames at all.
  EntryFrames() = default;
  EntryFrames(const EntryFrames&) = default;
  EntryFrames& operator=(const EntryFrames&) = default;
  // Gives the layer of the staff in the measure a frame of that duration,
  // replacing one that is there.
  void Set(const FrameKey& key, int32_t duration) { Own()[key] = duration; }
  std::optional<int32_t> Find(const FrameKey& key) const;
  // The frames inside the range, keys unchanged.
  EntryFrames CopyRange(const FrameRange& range) const;
  // Removes the frames inside the range; answers how many there were.
  size_t EraseRange(const FrameRange& range);
  // Puts every frame of `from` here, its slot moved by slotShift and its
  // measure by measureShift; a frame that would land outside 1...32767 is
  // left out. Frames already at a target key are replaced.
  void Insert(const EntryFrames& from, int32_t slotShift = 0, int32_t measureShift = 0);

  size_t Size() const { return frames_->size(); }
  void Clear() { frames_ = std::make_shared<Map>(); }
  const std::map<FrameKey, int32_t>& All() const { return *frames_; }
  bool operator==(const EntryFrames& other) const { return *frames_ == *other.frames_; }

 private:
  using Map = std::map<FrameKey, int32_t>;
  // The frames, to change: a copy of its own first when they are shared.
  Map& Own();
  std::shared_ptr<Map> frames_ = std::make_shared<Map>();
};

// The host's side of the frame callbacks: the layers it offers and shows,
// and the frames it has handed out and not yet taken back.
struct FrameHandles {
  // Layers, counted from 0 towards the module. Each NX_GetMaxLayers takes the
  // next answer from layerCounts while there is one (a host whose layer count
  // changes between passes), maxLayers after that.
  int16_t maxLayers = 4;
  std::deque<int16_t> layerCounts;
  std::optional<int16_t> lastCount;  // the last count answered
  // Layer indexes (from 0) the host does not show.
  std::set<int16_t> hiddenLayers;

  // Frames handed out and not freed: handle -> the frame's duration.
  std::map<uintptr_t, int32_t> live;
  uintptr_t nextHandle = 0x1000;
  size_t loaded = 0;  // frames handed out in all
  size_t freed = 0;   // frames taken back
  // Frees of a handle that is not live (freed before, or never given out),
  // and duration queries of such a handle: refused, nothing changes.
  size_t refusedFrees = 0;
  size_t refusedQueries = 0;
  // The most frames that were live at one time.
  size_t mostLive = 0;
};

}  // namespace simhost

#endif  // NOTAVO_SIMHOST_FRAMES_H
