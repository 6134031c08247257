// The field table of every record kind, and the one encoder and decoder
// that read it. A kind held in a struct of records.h (or its siblings)
// binds each field to a member of the struct; the kinds the host keeps
// only as bytes list their fields for the tools.
#include "record_kinds.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "cell_records.h"
#include "expression_records.h"
#include "le.h"
#include "records.h"
#include "staves.h"

namespace simhost::rec {

namespace {

// A field of a kind held in the struct R: where in R it lives (nullptr for
// one the struct does not hold, such as the parts of a flag word).
template <class R>
struct Bound {
  FieldDef def;
  void* (*at)(R&) = nullptr;
};

template <class R, class T>
Bound<R> IntOf(const char* name, int offset, void* (*at)(R&), const char* score = nullptr, int bias = 0) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
  FieldDef f{name, offset, static_cast<int>(sizeof(T)), std::is_signed_v<T>, score};
  f.bias = bias;
  return {f, at};
}

template <class R>
Bound<R> Bits(const char* name, int offset, uint32_t mask, const char* score = nullptr) {
  FieldDef f{name, offset, 2, false, score};
  f.mask = mask;
  return {f, nullptr};
}

template <class R>
Bound<R> Hidden(Bound<R> b) {
  b.def.shown = false;
  return b;
}

template <class R>
Bound<R> Text(const char* name, int offset, int width, void* (*at)(R&), const char* score = nullptr,
              FieldType type = FieldType::kText) {
  FieldDef f{name, offset, width, false, score, type};
  return {f, at};
}

template <class R>
Bound<R> Raw(const char* name, int offset, int width) {
  return {FieldDef{name, offset, width, false, nullptr, FieldType::kBytes}, nullptr};
}

#define NTV_AT(member) [](R& r) -> void* { return &r.member; }
// The member comes first, then name and offset, then the score name and bias.
#define F(member, name, offset, ...) \
  IntOf<R, std::remove_cvref_t<decltype(std::declval<R&>().member)>>(name, offset, NTV_AT(member) __VA_OPT__(, ) __VA_ARGS__)

int64_t LoadInt(const void* p, int width, bool isSigned) {
  switch (width) {
    case 1: return isSigned ? int64_t{*static_cast<const int8_t*>(p)} : int64_t{*static_cast<const uint8_t*>(p)};
    case 2: return isSigned ? int64_t{*static_cast<const int16_t*>(p)} : int64_t{*static_cast<const uint16_t*>(p)};
    default: return isSigned ? int64_t{*static_cast<const int32_t*>(p)} : int64_t{*static_cast<const uint32_t*>(p)};
  }
}

void StoreInt(void* p, int width, int64_t v) {
  switch (width) {
    case 1: { uint8_t u = static_cast<uint8_t>(v); std::memcpy(p, &u, 1); break; }
    case 2: { uint16_t u = static_cast<uint16_t>(v); std::memcpy(p, &u, 2); break; }
    default: { uint32_t u = static_cast<uint32_t>(v); std::memcpy(p, &u, 4); break; }
  }
}

void WriteText(Bytes& b, const FieldDef& f, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(f.width - 1));
  std::fill(b.begin() + f.offset, b.begin() + f.offset + f.width, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), b.begin() + f.offset);
}

// A kind held in the struct R, which keeps the bytes it was decoded from in
// `raw`: fields the table does not bind are carried unchanged.
template <class R>
struct Typed {
  KindDef def;
  std::vector<void* (*)(R&)> at;

  Typed(uint32_t tag, const char* name, int size, std::vector<Bound<R>> fields) {
    def.tag = tag;
    def.name = name;
    def.size = size;
    for (Bound<R>& f : fields) {
      def.fields.push_back(f.def);
      at.push_back(f.at);
    }
  }

  Bytes Encode(const R& r) const {
    Bytes b = Sized(r.raw, static_cast<size_t>(def.size));
    const std::string* tail = nullptr;
    for (size_t i = 0; i < at.size(); ++i) {
      if (!at[i]) continue;
      const FieldDef& f = def.fields[i];
      void* p = at[i](const_cast<R&>(r));
      if (f.type == FieldType::kInt)
        WriteField(b, f, LoadInt(p, f.width, f.isSigned));
      else if (f.type == FieldType::kText)
        WriteText(b, f, *static_cast<const std::string*>(p));
      else if (f.type == FieldType::kTail)
        tail = static_cast<const std::string*>(p);
    }
    if (tail) {
      b.insert(b.end(), tail->begin(), tail->end());
      b.push_back(0);
    }
    return b;
  }

  R Decode(const Bytes& raw) const {
    R r;
    r.raw = Sized(raw, static_cast<size_t>(def.size));
    for (size_t i = 0; i < at.size(); ++i) {
      if (!at[i]) continue;
      const FieldDef& f = def.fields[i];
      void* p = at[i](r);
      if (f.type == FieldType::kInt)
        StoreInt(p, f.width, *ReadField(r.raw, f));
      else if (f.type == FieldType::kText)
        *static_cast<std::string*>(p) = ReadText(r.raw, f);
      else if (f.type == FieldType::kTail)
        *static_cast<std::string*>(p) = ReadText(raw, f);
    }
    return r;
  }
};

// A kind held in the struct R: its table, made once; with its encoder and
// decoder (Encode, DecodeR) for the kinds records.h and its siblings declare.
#define NTV_KIND(Type, Fn, ...)          \
  const Typed<Type>& Fn() {              \
    using R = Type;                      \
    static const Typed<R> k(__VA_ARGS__); \
    return k;                            \
  }
#define NTV_CODEC_KIND(Type, Fn, ...)                                   \
  NTV_KIND(Type, Fn, __VA_ARGS__)                                       \
  }                                                                     \
  Bytes Encode(const Type& r) { return Fn().Encode(r); }                \
  Type Decode##Type(const Bytes& b) { return Fn().Decode(b); }          \
  namespace {

// ---------------------------------------------------------------------------
// The kinds
// ---------------------------------------------------------------------------
NTV_CODEC_KIND(Page, PageKind, kPageTag, "page", 22,
    {F(height, "height", 0), F(firstSystem, "first system", 8, "firstSystem"),
    F(flags, "flags", 10), F(topMargin, "top margin", 12),
    F(bottomMargin, "bottom margin", 16), F(percent, "percent", 20)})

NTV_CODEC_KIND(StaffSystem, StaffSystemKind, kStaffSystemTag, "staff system", 28,
    {F(topMargin, "top margin", 0), F(leftMargin, "left margin", 2, "leftMargin"),
    F(bottomMargin, "bottom margin", 6), F(firstMeasure, "first measure", 8, "firstMeasure"),
    F(flags, "flags", 10), F(stopMeasure, "stop measure", 12), F(scaleA, "scale", 18),
    F(scaleB, "scale (second)", 22)})

NTV_CODEC_KIND(SystemStaff, SystemStaffKind, kSystemStaffTag, "system staff", 24, {F(staff, "staff", 0), F(distance, "distance", 8)})

NTV_CODEC_KIND(FreezeSystem, FreezeSystemKind, kFreezeSystemTag, "freeze system", 12,
    {F(stopMeasure, "stop measure", 0), F(field2, "field at 2", 2)})

NTV_CODEC_KIND(Measure, MeasureKind,
    kMeasureTag, "measure", 26,
    {Hidden(F(auxFlags, "auxiliary flags", 8)), Bits<R>("positioning", 8, 0x0007),
    Bits<R>("show full names", 8, kAuxShowFullNames, "showFullNames"),
    Bits<R>("auxiliary flags (other bits)", 8, 0xF7F8), Hidden(F(measureFlags, "measure flags", 10)),
    Bits<R>("right barline", 10, 0x00F0, "barline"), Bits<R>("has expressions", 10, kMeExpression),
    Bits<R>("measure flags (other bits)", 10, 0xBF0F), Hidden(F(newFlags, "new flags", 16)),
    Bits<R>("left barline", 16, 0x00F0), Bits<R>("page break", 16, kNewPageBreak, "pageBreak"),
    Bits<R>("new flags (other bits)", 16, 0xF70F)})

// In the order the score file lists them.
NTV_CODEC_KIND(PageFormat, PageFormatKind, kPageFormatTag, "page format", 48,
    {F(firstSystemLeft, "first-system left margin", 46, "firstSystemLeftMargin"),
    F(otherSystemsLeft, "other-systems left margin", 28, "otherSystemsLeftMargin")})

NTV_CODEC_KIND(TextBlock, TextBlockKind, kTextBlockTag, "text block", 26,
    {F(rawText, "raw text", 0), F(field8, "field at 8", 8), F(flags, "flags", 14),
    F(textKind, "text kind", 24)})

NTV_CODEC_KIND(Staff, StaffKind, kStaffTag, "staff", kStaffSize,
    {F(transposition, "transposition", 20, "transposition"),
    F(fullNameBlock, "full-name text block", 30)})

NTV_CODEC_KIND(TextExpressionDef, TextExpressionDefKind,
    kTextExpressionDefTag, "text expression definition", kTextExpressionDefFields,
    {F(textBlock, "text block", 0), F(rehearsalStyle, "rehearsal-mark style", 2, "rehearsalMarkStyle"),
    F(categoryValues[0], "category value 1", kDefCategoryValueOffsets[0], "categoryValues/0"),
    F(categoryValues[1], "category value 2", kDefCategoryValueOffsets[1], "categoryValues/1"),
    F(categoryValues[2], "category value 3", kDefCategoryValueOffsets[2], "categoryValues/2"),
    F(categoryValues[3], "category value 4", kDefCategoryValueOffsets[3], "categoryValues/3"),
    Hidden(F(categoryWord, "category word", 26)), Bits<R>("category", 26, 0x3FFF, "category"),
    Bits<R>("category word (host bits)", 26, 0xC000),
    F(categoryValues[4], "category value 5", kDefCategoryValueOffsets[4], "categoryValues/4"),
    F(categoryValues[5], "category value 6", kDefCategoryValueOffsets[5], "categoryValues/5"),
    Text<R>("description", kTextExpressionDefFields, 0, NTV_AT(description), "description", FieldType::kTail)})

NTV_CODEC_KIND(Category, CategoryKind, kCategoryTag, "expression category", kCategorySize,
    {F(number, "number", 0, "number"), F(values[0], "value 1", kCategoryValueOffsets[0], "values/0"),
    F(values[1], "value 2", kCategoryValueOffsets[1], "values/1"),
    F(values[2], "value 3", kCategoryValueOffsets[2], "values/2"),
    F(values[3], "value 4", kCategoryValueOffsets[3], "values/3"),
    F(values[4], "value 5", kCategoryValueOffsets[4], "values/4"),
    F(values[5], "value 6", kCategoryValueOffsets[5], "values/5")})

NTV_CODEC_KIND(Expression, ExpressionKind, kExpressionTag, "expression", 24,
    {F(definition, "definition", 0, "definition"), F(positionLow, "position (low part)", 2),
    F(staff, "staff", 8, "staff"), F(flags, "flags", 10), F(staffList, "staff list", 14, "staffList"),
    F(positionHigh, "position (high part)", 16)})

// The symbols' fields in the order the score file lists them.
NTV_CODEC_KIND(ArticulationDef, ArticulationDefKind, kArticulationDefTag, "articulation definition",
    kArticulationDefSize,
    {F(main.character, "main character", 0, "main/character"), F(main.font, "main font", 2, "main/font"),
    F(main.size, "main size", 3, "main/size"), F(main.effects, "main effects", 1, "main/effects"),
    F(flags, "flags", 10, "flags"), F(flipped.character, "flipped character", 12, "flipped/character"),
    F(flipped.font, "flipped font", 14, "flipped/font"), F(flipped.size, "flipped size", 15, "flipped/size"),
    F(flipped.effects, "flipped effects", 13, "flipped/effects"), F(symbolFlags, "symbol flags", 22, "symbolFlags")})

NTV_CODEC_KIND(MidiExpression, MidiExpressionKind, kMidiExpressionTag, "MIDI expression", 10,
    {F(position, "position", 0, "position")})

NTV_KIND(StaffListEntry, StaffListEntryKind, kStaffListTags[0], "staff-list entry", 2, {F(staff, "staff", 0)})

NTV_KIND(OptionRecord, OptionRecordKind, kMultiMeasureRestOptionTag, "option record", 12, {F(flags, "flags", 8)})

// A formatting block of a measure-number region: fonts, enclosures,
// positions and display flags, at `base` (0 score, 66 parts).
#define NTV_REGION_BLOCK(block, label, base)                                                                      \
  F(block.start.font, label " start font", base + 0), F(block.start.size, label " start size", base + 2),          \
      F(block.start.effects, label " start effects", base + 4), F(block.multiple.font, label " multiple font", base + 6), \
      F(block.multiple.size, label " multiple size", base + 8),                                                   \
      F(block.multiple.effects, label " multiple effects", base + 10),                                            \
      F(block.multiMeasure.font, label " multimeasure font", base + 12),                                           \
      F(block.multiMeasure.size, label " multimeasure size", base + 14),                                           \
      F(block.multiMeasure.effects, label " multimeasure effects", base + 16),                                     \
      Raw<R>(label " start enclosure", base + 18, 12), Raw<R>(label " multiple enclosure", base + 30, 12),        \
      F(block.startVertical, label " start vertical", base + 44),                                                  \
      F(block.multipleVertical, label " multiple vertical", base + 48),                                            \
      F(block.displayFlags, label " display flags", base + 62)

const Typed<MeasureNumberRegion>& RegionKind() {
  using R = MeasureNumberRegion;
  static const Typed<R> k = [] {
    Typed<R> t(kMeasureNumberRegionTag, "measure-number region", kRegionCurrentSize,
               {NTV_REGION_BLOCK(score, "score", 0), NTV_REGION_BLOCK(parts, "parts", 66),
                F(startMeasure, "start measure", 132, "firstMeasure"),
                F(endMeasure, "end measure", 134, "lastMeasure", 1),
                F(startChar, "start character", 136, "startCharacter"), F(base, "base", 138, "base"),
                F(startNumber, "start number", 140, "startNumber", -1),
                Text<R>("prefix", 142, kRegionTextField, NTV_AT(prefix), "prefix"),
                Text<R>("suffix", 166, kRegionTextField, NTV_AT(suffix), "suffix"),
                Hidden(F(flags, kRegionFlagsName, 190)),
                Bits<R>("score info for parts", 190, kRegionScoreInfoForParts, "useScoreInfoForParts"),
                Bits<R>("double up", 190, kRegionDoubleUp, "doubleUp"), Bits<R>("no zero", 190, kRegionNoZero, "noZero"),
                Bits<R>("count from one", 190, kRegionCountFromOne, "countFromOne"),
                Bits<R>("region flags (other bits)", 190, 0xFF1D), F(id, "id", 192, "id")});
    t.def.version = kRegionCurrentVersion;
    return t;
  }();
  return k;
}

// The earlier layout of a measure-number region: the fields it shares with
// the current one carry the same names (the host converts between the two
// by name); its flags word holds other bits (staves.cpp).
KindDef EarlierRegionKind() {
  KindDef k;
  k.tag = kMeasureNumberRegionTag;
  k.name = "measure-number region (earlier layout)";
  k.size = kRegionEarlierSize;
  k.version = kRegionEarlierVersion;
  auto i16 = [](const char* name, int offset, int bias = 0) {
    FieldDef f{name, offset, 2, true};
    f.bias = bias;
    return f;
  };
  k.fields = {i16("score start font", 0),
              i16("score start size", 2),
              FieldDef{"score start effects", 4, 2, false},
              i16("start measure", 6),
              i16("end measure", 8, 1),
              i16("start character", 12),
              i16("base", 14),
              i16("start number", 16, -1),
              i16("score start vertical", 20),
              FieldDef{"prefix", 22, kRegionTextField, false, nullptr, FieldType::kText},
              FieldDef{"suffix", 46, kRegionTextField, false, nullptr, FieldType::kText},
              FieldDef{"score start enclosure", 70, 12, false, nullptr, FieldType::kBytes},
              FieldDef{kRegionFlagsName, 82, 2, false},
              i16("id", 86)};
  return k;
}

KindDef MultiMeasureRestKind() {
  KindDef k;
  k.tag = kMultiMeasureRestTag;
  k.name = "multimeasure-rest preferences";
  k.size = 24;
  return k;
}

KindDef RawTextKind(uint32_t tag) {
  KindDef k;
  k.tag = tag;
  k.name = "raw text";
  k.fields = {FieldDef{"text", 0, 0, false, nullptr, FieldType::kTail}};
  return k;
}

#undef F
#undef NTV_AT
#undef NTV_REGION_BLOCK

}  // namespace

// ---------------------------------------------------------------------------
// The table as a whole
// ---------------------------------------------------------------------------
bool KindDef::HasTail() const {
  return std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == FieldType::kTail; });
}

const FieldDef* KindDef::Field(const std::string& wanted) const {
  for (const FieldDef& f : fields)
    if (wanted == f.name) return &f;
  return nullptr;
}

const std::vector<KindDef>& AllKinds() {
  static const std::vector<KindDef> kinds = [] {
    std::vector<KindDef> all = {
        StaffSystemKind().def,   PageKind().def,       MeasureKind().def,         PageFormatKind().def,
        SystemStaffKind().def,   FreezeSystemKind().def, TextBlockKind().def,     StaffKind().def,
        TextExpressionDefKind().def, CategoryKind().def, ExpressionKind().def,    MidiExpressionKind().def,
        ArticulationDefKind().def, OptionRecordKind().def, RegionKind().def,      EarlierRegionKind(),
        RawTextKind(kRawTextTag), RawTextKind(kExpressionRawTextTag), MultiMeasureRestKind()};
    for (uint32_t tag : kStaffListTags) {
      all.push_back(StaffListEntryKind().def);
      all.back().tag = tag;
    }
    return all;
  }();
  return kinds;
}

const KindDef* KindOf(uint32_t tag, uint32_t version) {
  const KindDef* kept = nullptr;
  for (const KindDef& k : AllKinds()) {
    if (k.tag != tag) continue;
    if (k.version == version) return &k;
    if (!kept && (k.version == 0 || k.version == kRegionCurrentVersion)) kept = &k;
  }
  return kept;
}

std::optional<int64_t> ReadField(const Bytes& b, const FieldDef& f) {
  if (f.type != FieldType::kInt || f.offset < 0 || static_cast<size_t>(f.offset) + static_cast<size_t>(f.width) > b.size())
    return std::nullopt;
  const uint8_t* p = b.data();
  uint32_t raw = f.width == 1 ? le::Get8(p, f.offset) : f.width == 2 ? le::GetU16(p, f.offset) : le::GetU32(p, f.offset);
  if (f.mask) return (raw & f.mask) >> std::countr_zero(f.mask);
  int64_t v = raw;
  if (f.isSigned) v = f.width == 1 ? int64_t{static_cast<int8_t>(raw)}
                    : f.width == 2 ? int64_t{static_cast<int16_t>(raw)}
                                   : int64_t{static_cast<int32_t>(raw)};
  return v - f.bias;
}

void WriteField(Bytes& b, const FieldDef& f, int64_t value) {
  uint8_t* p = b.data();
  if (f.mask) {
    uint16_t word = le::GetU16(p, f.offset);
    uint32_t bits = (static_cast<uint32_t>(value) << std::countr_zero(f.mask)) & f.mask;
    le::Set16(p, f.offset, static_cast<uint16_t>((word & ~f.mask) | bits));
    return;
  }
  uint32_t stored = static_cast<uint32_t>(value + f.bias);
  if (f.width == 1)
    le::Set8(p, f.offset, static_cast<uint8_t>(stored));
  else if (f.width == 2)
    le::Set16(p, f.offset, static_cast<uint16_t>(stored));
  else
    le::Set32(p, f.offset, stored);
}

std::string ReadText(const Bytes& b, const FieldDef& f) {
  std::string text;
  size_t end = f.type == FieldType::kTail ? b.size() : std::min(b.size(), static_cast<size_t>(f.offset + f.width));
  for (size_t i = static_cast<size_t>(f.offset); i < end && b[i]; ++i) text += static_cast<char>(b[i]);
  return text;
}

std::vector<bool> Covered(const KindDef& k, size_t recordSize, bool scoreOnly) {
  std::vector<bool> covered(recordSize, false);
  for (const FieldDef& f : k.fields) {
    if (scoreOnly && !f.scoreName) continue;
    size_t end = f.type == FieldType::kTail ? recordSize : static_cast<size_t>(f.offset + f.width);
    for (size_t i = static_cast<size_t>(f.offset); i < end && i < recordSize; ++i) covered[i] = true;
  }
  return covered;
}

// ---------------------------------------------------------------------------
// The typed encoders and decoders
// ---------------------------------------------------------------------------
Bytes Sized(const Bytes& raw, size_t n) {
  Bytes b = raw;
  b.resize(n, 0);
  return b;
}

Bytes Encode(const MeasureNumberRegion& r) { return RegionKind().Encode(r); }
MeasureNumberRegion DecodeMeasureNumberRegion(const Bytes& b) { return RegionKind().Decode(b); }

Bytes EncodeOptionRecord(uint16_t flagWord, const Bytes& raw) {
  OptionRecord o;
  o.flags = flagWord;
  o.raw = raw;
  return OptionRecordKind().Encode(o);
}

Bytes EncodeStaffListEntry(int16_t instrument) {
  StaffListEntry e;
  e.staff = instrument;
  return StaffListEntryKind().Encode(e);
}

int16_t DecodeStaffListEntry(const Bytes& b) { return b.size() >= 2 ? StaffListEntryKind().Decode(b).staff : 0; }

Bytes EncodeRawText(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

std::string DecodeRawText(const Bytes& b) { return ReadText(b, KindOf(kRawTextTag)->fields[0]); }

}  // namespace simhost::rec
