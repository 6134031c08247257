// The field table of every record kind, and the one encoder and decoder,
// which walk the same field lists. A kind held in a struct of records.h (or
// its siblings) binds each field to a member of the struct; the kinds the
// host keeps only as bytes list their fields for the tools.
#include "record_kinds.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <type_traits>

#include "cell_records.h"
#include "expression_records.h"
#include "le.h"
#include "records.h"
#include "staves.h"

namespace simhost::rec {

namespace {

// The table's entry of a field: what FieldDef holds, the score name and bias
// given when the field list gives them.
FieldDef Def(const char* name, int offset, int width, bool isSigned, FieldType type, uint32_t mask,
             const char* score = nullptr, int bias = 0) {
  FieldDef f{name, offset, width, isSigned, score, type, mask};
  f.bias = bias;
  return f;
}

// A whole-number field held in a member of type T: 1, 2 or 4 bytes, signed as T is.
template <class T>
FieldDef Number(const T&, const char* name, int offset, const char* score = nullptr, int bias = 0) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
  return Def(name, offset, static_cast<int>(sizeof(T)), std::is_signed_v<T>, FieldType::kInt, 0, score, bias);
}

// What a visitor hands over for a field with no member of its own: the parts
// of a flag word and the bytes a struct keeps in `raw`.
struct NoMember {};
constexpr NoMember kNoMember{};

// An entry of a kind's field list (records.h) as its visitor calls io with
// it: the field's table entry and the member that holds it.
#define NTV_VISIT(role, ...) NTV_VISIT_##role(__VA_ARGS__)
#define NTV_VISIT_Int(type, member, init, ...) NTV_VISIT_Part(member, __VA_ARGS__)
#define NTV_VISIT_Part(member, ...) io(Number(r.member, __VA_ARGS__), r.member);
#define NTV_VISIT_Bits(name, offset, mask, ...) \
  io(Def(name, offset, 2, false, FieldType::kInt, mask __VA_OPT__(, ) __VA_ARGS__), kNoMember);
#define NTV_VISIT_Text(member, name, offset, width, ...) \
  io(Def(name, offset, width, false, FieldType::kText, 0 __VA_OPT__(, ) __VA_ARGS__), r.member);
#define NTV_VISIT_Tail(member, name, offset, score) \
  io(Def(name, offset, 0, false, FieldType::kTail, 0, score), r.member);
#define NTV_VISIT_Raw(name, offset, width) io(Def(name, offset, width, false, FieldType::kBytes, 0), kNoMember);
#define NTV_VISIT_Member(...)

void WriteText(Bytes& b, const FieldDef& f, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(f.width - 1));
  std::fill(b.begin() + f.offset, b.begin() + f.offset + f.width, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), b.begin() + f.offset);
}

// The kinds held in a struct R keep the bytes they were decoded from in
// `raw`: Write carries the fields the list does not bind unchanged, and
// appends a tail with its zero byte.
template <class R>
Bytes Write(const R& r) {
  Bytes b = Sized(r.raw, static_cast<size_t>(R::kSize));
  const std::string* tail = nullptr;
  Visit(r, [&](const FieldDef& f, const auto& member) {
    using T = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_integral_v<T>)
      WriteField(b, f, member);
    else if constexpr (std::is_same_v<T, std::string>) {
      if (f.type == FieldType::kText)
        WriteText(b, f, member);
      else
        tail = &member;
    }
  });
  if (tail) {
    b.insert(b.end(), tail->begin(), tail->end());
    b.push_back(0);
  }
  return b;
}

// A record of the kind R from its bytes, cut or filled to the kind's size.
template <class R>
R Read(const Bytes& raw) {
  R r;
  r.raw = Sized(raw, static_cast<size_t>(R::kSize));
  Visit(r, [&](const FieldDef& f, auto& member) {
    using T = std::remove_cvref_t<decltype(member)>;
    if constexpr (std::is_integral_v<T>)
      member = static_cast<T>(*ReadField(r.raw, f));
    else if constexpr (std::is_same_v<T, std::string>)  // a tail runs to the end of the record as given
      member = ReadText(f.type == FieldType::kTail ? raw : r.raw, f);
  });
  return r;
}

// The table's entry of a kind held in the struct R, in its field list's order.
template <class R>
KindDef Table(uint32_t tag, const char* name, uint32_t version = 0) {
  KindDef k{tag, name, R::kSize, version, {}};
  const R r{};
  Visit(r, [&](const FieldDef& f, const auto&) { k.fields.push_back(f); });
  // A flag word with parts is shown only through them.
  for (FieldDef& w : k.fields)
    w.shown = w.mask || std::none_of(k.fields.begin(), k.fields.end(),
                                     [&](const FieldDef& p) { return p.mask && p.offset == w.offset; });
  return k;
}

KindDef TextKind(uint32_t tag, const char* name) {
  return KindDef{tag, name, 0, 0, {FieldDef{"text", 0, 0, false, nullptr, FieldType::kTail}}};
}

}  // namespace

// The earlier layout of a measure-number region: the fields it shares with
// the current one carry the same names, the host converting between the two
// by name (record_rules.h); its flags word holds the flags both layouts have
// at other bits, and nothing else the host keeps. The host keeps such a
// record only as bytes: the struct is here for its table.
#define NTV_EARLIER_REGION_FIELDS(X)                               \
  X(Int, int16_t, startFont, 0, "score start font", 0)             \
  X(Int, int16_t, startSize, 0, "score start size", 2)             \
  X(Int, uint16_t, startEffects, 0, "score start effects", 4)      \
  X(Int, int16_t, startMeasure, 0, "start measure", 6)             \
  X(Int, int16_t, endMeasure, 0, "end measure", 8, nullptr, 1)     \
  X(Int, int16_t, startChar, 0, "start character", 12)             \
  X(Int, int16_t, base, 0, "base", 14)                             \
  X(Int, int16_t, startNumber, 0, "start number", 16, nullptr, -1) \
  X(Int, int16_t, startVertical, 0, "score start vertical", 20)    \
  X(Text, prefix, "prefix", 22, kRegionTextField)                  \
  X(Text, suffix, "suffix", 46, kRegionTextField)                  \
  X(Raw, "score start enclosure", 70, 12)                          \
  X(Int, uint16_t, flags, 0, kRegionFlagsName, 82)                 \
  X(Bits, "score show on bottom staff", 82, 0x0004)                \
  X(Bits, "score show on top staff", 82, 0x0008)                   \
  X(Bits, "double up", 82, kRegionDoubleUp)                        \
  X(Bits, "no zero", 82, kRegionNoZero)                            \
  X(Bits, "count from one", 82, kRegionCountFromOne)               \
  X(Bits, "score hide first", 82, 0x1000)                          \
  X(Bits, "score show on system start", 82, 0x8000)                \
  X(Int, int16_t, id, 0, "id", 86)
struct EarlierRegion {
  NTV_EARLIER_REGION_FIELDS(NTV_MEMBER)
  NTV_RECORD_BYTES(kRegionEarlierSize)
};

// ---------------------------------------------------------------------------
// The kinds: for each kind held in a struct, its field list as a visitor,
// Visit(r, io), that Write, Read and Table call (with a const record to
// encode it or to list its fields); and for each with a codec, its encoder
// and decoder (Encode, DecodeType), which records.h and its siblings declare.
// ---------------------------------------------------------------------------
#define NTV_KIND_VISITOR(Type, FIELDS)                \
  template <class R, class Io>                        \
  requires std::same_as<std::remove_const_t<R>, Type> \
  static void Visit(R& r, Io&& io) { FIELDS(NTV_VISIT) }
#define NTV_KIND_CODE(role, Type, FIELDS, ...) NTV_KIND_CODE_##role(Type, FIELDS)
#define NTV_KIND_CODE_Codec(Type, FIELDS)          \
  NTV_KIND_VISITOR(Type, FIELDS)                   \
  Bytes Encode(const Type& r) { return Write(r); } \
  Type Decode##Type(const Bytes& b) { return Read<Type>(b); }
#define NTV_KIND_CODE_Struct(Type, FIELDS) NTV_KIND_VISITOR(Type, FIELDS)
#define NTV_KIND_CODE_Text(...)
#define NTV_KIND_CODE_Bytes(...)
NTV_RECORD_KINDS(NTV_KIND_CODE)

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

// The table's entry of a layout of NTV_RECORD_KINDS under one of its tags.
#define NTV_KIND_ENTRY(role, Type, FIELDS, name, version, ...) \
  for (uint32_t tag : {__VA_ARGS__}) all.push_back(NTV_KIND_ENTRY_##role(Type, FIELDS, name, version));
#define NTV_KIND_ENTRY_Codec(Type, FIELDS, name, version) Table<Type>(tag, name, version)
#define NTV_KIND_ENTRY_Struct(Type, FIELDS, name, version) Table<Type>(tag, name, version)
#define NTV_KIND_ENTRY_Text(Type, FIELDS, name, version) TextKind(tag, name)
#define NTV_KIND_ENTRY_Bytes(Type, size, name, version) KindDef{tag, name, size, version, {}}

const std::vector<KindDef>& AllKinds() {
  static const std::vector<KindDef> kinds = [] {
    std::vector<KindDef> all;
    NTV_RECORD_KINDS(NTV_KIND_ENTRY)
    return all;
  }();
  return kinds;
}

const KindDef* FindKind(uint32_t tag, uint32_t version) {
  const KindDef* kept = nullptr;
  for (const KindDef& k : AllKinds()) {
    if (k.tag != tag) continue;
    if (k.version == version) return &k;
    if (!kept) kept = &k;
  }
  return kept;
}

// The table holds an entry for every tag of the list, so that a KindTag,
// which is one of them, always finds its kind.
const KindDef& KindOf(KindTag tag, uint32_t version) { return *FindKind(tag.tag(), version); }

const KindDef& KeptLayout(const KindDef& kind) { return *FindKind(kind.tag); }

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
  return Write(o);
}

Bytes EncodeStaffListEntry(int16_t instrument) {
  StaffListEntry e;
  e.staff = instrument;
  return Write(e);
}

int16_t DecodeStaffListEntry(const Bytes& b) { return b.size() >= 2 ? Read<StaffListEntry>(b).staff : 0; }

Bytes EncodeRawText(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

std::string DecodeRawText(const Bytes& b) { return ReadText(b, KindOf(kRawTextTag).fields[0]); }

}  // namespace simhost::rec
