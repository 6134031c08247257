// The field table of every record kind, and the one encoder and decoder
// that read it. A kind held in a struct of records.h (or its siblings)
// binds each field to a member of the struct; the kinds the host keeps
// only as bytes list their fields for the tools.
#include "record_kinds.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "cell_records.h"
#include "expression_records.h"
#include "le.h"
#include "records.h"
#include "staves.h"

namespace simhost::rec {

namespace {

// A field of a kind held in the struct R, and the member of R that holds it:
// a whole number (get, set) or a text; none for the parts of a flag word and
// the bytes R keeps in `raw`.
template <class R>
struct Bound {
  FieldDef def;
  int64_t (*get)(const R&) = nullptr;
  void (*set)(R&, int64_t) = nullptr;
  std::string& (*text)(R&) = nullptr;
};

// The table's entry of a field: what FieldDef holds, the score name and bias
// given when the field list gives them.
FieldDef Def(const char* name, int offset, int width, bool isSigned, FieldType type, uint32_t mask,
             const char* score = nullptr, int bias = 0) {
  FieldDef f{name, offset, width, isSigned, score, type, mask};
  f.bias = bias;
  return f;
}

// The width of a whole-number member: 1, 2 or 4 bytes.
template <class T>
constexpr int WidthOf() {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
  return static_cast<int>(sizeof(T));
}

// An entry of a kind's field list (records.h) as the table binds it: a
// whole-number member takes its width and sign from its type.
#define NTV_TEXT(member) nullptr, nullptr, [](R& r) -> std::string& { return r.member; }
#define NTV_TYPE(member) std::remove_cvref_t<decltype(std::declval<R&>().member)>
#define NTV_NUMBER(member, name, offset, ...)                                                 \
  Bound<R>{Def(name, offset, WidthOf<NTV_TYPE(member)>(), std::is_signed_v<NTV_TYPE(member)>, \
               FieldType::kInt, 0 __VA_OPT__(, ) __VA_ARGS__),                                \
           [](const R& r) -> int64_t { return r.member; },                                   \
           [](R& r, int64_t v) { r.member = static_cast<NTV_TYPE(member)>(v); }}
#define NTV_BIND(role, ...) NTV_BIND_##role(__VA_ARGS__)
#define NTV_BIND_Int(type, member, init, ...) NTV_NUMBER(member, __VA_ARGS__),
#define NTV_BIND_Part(member, ...) NTV_NUMBER(member, __VA_ARGS__),
#define NTV_BIND_Bits(name, offset, mask, ...) \
  Bound<R>{Def(name, offset, 2, false, FieldType::kInt, mask __VA_OPT__(, ) __VA_ARGS__)},
#define NTV_BIND_Text(member, name, offset, width, ...) \
  Bound<R>{Def(name, offset, width, false, FieldType::kText, 0 __VA_OPT__(, ) __VA_ARGS__), NTV_TEXT(member)},
#define NTV_BIND_Tail(member, name, offset, score) \
  Bound<R>{Def(name, offset, 0, false, FieldType::kTail, 0, score), NTV_TEXT(member)},
#define NTV_BIND_Raw(name, offset, width) Bound<R>{Def(name, offset, width, false, FieldType::kBytes, 0)},
#define NTV_BIND_Member(...)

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
  std::vector<Bound<R>> bound;

  Typed(uint32_t tag, const char* name, int size, std::vector<Bound<R>> fields) : bound(std::move(fields)) {
    def.tag = tag;
    def.name = name;
    def.size = size;
    for (const Bound<R>& f : bound) def.fields.push_back(f.def);
    // A flag word with parts is shown only through them.
    for (FieldDef& w : def.fields)
      w.shown = w.mask || std::none_of(def.fields.begin(), def.fields.end(),
                                       [&](const FieldDef& p) { return p.mask && p.offset == w.offset; });
  }

  Bytes Encode(const R& r) const {
    Bytes b = Sized(r.raw, static_cast<size_t>(def.size));
    const std::string* tail = nullptr;
    for (const Bound<R>& f : bound) {
      if (f.get)
        WriteField(b, f.def, f.get(r));
      else if (f.text && f.def.type == FieldType::kText)
        WriteText(b, f.def, f.text(const_cast<R&>(r)));
      else if (f.text)
        tail = &f.text(const_cast<R&>(r));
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
    for (const Bound<R>& f : bound) {
      if (f.set)
        f.set(r, *ReadField(r.raw, f.def));
      else if (f.text)  // a tail runs to the end of the record as given
        f.text(r) = ReadText(f.def.type == FieldType::kTail ? raw : r.raw, f.def);
    }
    return r;
  }
};

// A kind held in the struct R: its table, made once from its field list;
// with its encoder and decoder (Encode, DecodeR) for the kinds records.h and
// its siblings declare.
#define NTV_KIND(Type, Fn, tag, name, FIELDS)            \
  const Typed<Type>& Fn() {                              \
    using R = Type;                                      \
    static const Typed<R> k(tag, name, R::kSize, {FIELDS(NTV_BIND)}); \
    return k;                                            \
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
NTV_CODEC_KIND(Page, PageKind, kPageTag, "page", NTV_PAGE_FIELDS)
NTV_CODEC_KIND(StaffSystem, StaffSystemKind, kStaffSystemTag, "staff system", NTV_STAFF_SYSTEM_FIELDS)
NTV_CODEC_KIND(SystemStaff, SystemStaffKind, kSystemStaffTag, "system staff", NTV_SYSTEM_STAFF_FIELDS)
NTV_CODEC_KIND(FreezeSystem, FreezeSystemKind, kFreezeSystemTag, "freeze system", NTV_FREEZE_SYSTEM_FIELDS)
NTV_CODEC_KIND(Measure, MeasureKind, kMeasureTag, "measure", NTV_MEASURE_FIELDS)
NTV_CODEC_KIND(PageFormat, PageFormatKind, kPageFormatTag, "page format", NTV_PAGE_FORMAT_FIELDS)
NTV_CODEC_KIND(TextBlock, TextBlockKind, kTextBlockTag, "text block", NTV_TEXT_BLOCK_FIELDS)
NTV_CODEC_KIND(Staff, StaffKind, kStaffTag, "staff", NTV_STAFF_FIELDS)
NTV_CODEC_KIND(TextExpressionDef, TextExpressionDefKind, kTextExpressionDefTag, "text expression definition",
               NTV_TEXT_EXPRESSION_DEF_FIELDS)
NTV_CODEC_KIND(Category, CategoryKind, kCategoryTag, "expression category", NTV_CATEGORY_FIELDS)
NTV_CODEC_KIND(Expression, ExpressionKind, kExpressionTag, "expression", NTV_EXPRESSION_FIELDS)
NTV_CODEC_KIND(ArticulationDef, ArticulationDefKind, kArticulationDefTag, "articulation definition",
               NTV_ARTICULATION_DEF_FIELDS)
NTV_CODEC_KIND(MidiExpression, MidiExpressionKind, kMidiExpressionTag, "MIDI expression", NTV_MIDI_EXPRESSION_FIELDS)
NTV_CODEC_KIND(MeasureNumberRegion, CurrentRegionKind, kMeasureNumberRegionTag, "measure-number region",
               NTV_MEASURE_NUMBER_REGION_FIELDS)
NTV_KIND(StaffListEntry, StaffListEntryKind, kStaffListTags[0], "staff-list entry", NTV_STAFF_LIST_ENTRY_FIELDS)
NTV_KIND(OptionRecord, OptionRecordKind, kMultiMeasureRestOptionTag, "option record", NTV_OPTION_RECORD_FIELDS)

// The current layout of a measure-number region, under its record version.
KindDef RegionKind() {
  KindDef k = CurrentRegionKind().def;
  k.version = kRegionCurrentVersion;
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

KindDef RawTextKind(uint32_t tag) {
  return KindDef{tag, "raw text", 0, 0, {FieldDef{"text", 0, 0, false, nullptr, FieldType::kTail}}};
}

#undef NTV_TEXT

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
        ArticulationDefKind().def, OptionRecordKind().def, RegionKind(),      EarlierRegionKind(),
        RawTextKind(kRawTextTag), RawTextKind(kExpressionRawTextTag),
        KindDef{kMultiMeasureRestTag, "multimeasure-rest preferences", 24, 0, {}}};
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
