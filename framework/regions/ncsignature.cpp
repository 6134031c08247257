#include "ncsignature.h"

#include "ncstring.h"

namespace {
// The root's letter index by accidentals, for sharps (index = sharps % 7) and
// for flats (index = 7 - flats % 7).
constexpr int32_t kMajorRoots[8] = {2, 6, 3, 0, 4, 1, 5, 2};
constexpr int32_t kMinorRoots[8] = {0, 4, 1, 5, 2, 6, 3, 0};
constexpr int32_t kWholeNote = 4096;

// The place (1 to 7) of a letter in an order of accidentals: p = (2n + 5) % 7
// with 7 in place of 0.
int32_t OrderPlace(int32_t letter) {
  // For sharps, F (5) gives 15 % 7 = 1, the first place, and B (1) gives 7 % 7 = 0, which becomes
  // 7, the last.
  int32_t p = (2 * letter + 5) % 7;
  return p == 0 ? 7 : p;
}
}  // namespace

int32_t NCKeySignature::CalcSharps() const {
  if (!IsStandard()) return -1;
  return _Accidentals() > 0 ? _Accidentals() : 0;
}

int32_t NCKeySignature::CalcFlats() const {
  if (!IsStandard()) return -1;
  return _Accidentals() < 0 ? -_Accidentals() : 0;
}

int32_t NCKeySignature::CalcScaleRootIndex() const {
  if (!IsStandard()) return -1;
  const int32_t* table = GetMode() == 1 ? kMinorRoots : kMajorRoots;
  int32_t flats = CalcFlats();
  // Three flats in minor read table[4] = 2, which is C; seven flats read the extra entry at index
  // 7.
  return flats != 0 ? table[7 - flats % 7] : table[CalcSharps() % 7];
}

int32_t NCKeySignature::CalcRootRelationIndex() const {
  if (!IsStandard()) return -1;
  int32_t sharps = CalcSharps();
  int32_t flats = CalcFlats();
  // Each sharp moves the root up a fifth, four steps: one sharp gives 4 (G). One flat gives 7 - 4
  // = 3 (F), and seven flats give 7, not 0.
  if (sharps > 0) return (4 * sharps) % 7;
  if (flats > 0) return 7 - (4 * flats) % 7;
  return 0;
}

int32_t NCKeySignature::CalcRootRelationAbsoluteIndex() const {
  int32_t relation = CalcRootRelationIndex();
  if (relation < 0) return -1;
  if (GetMode() == 1) {
    // A minor root lies two steps below its relative major: A minor starts from 0, and -2 + 7 = 5
    // steps up from C.
    relation -= 2;
    if (relation < 0) relation += 7;
  }
  return relation;
}

bool NCKeySignature::IsSharpNote(int32_t letter) const {
  int32_t sharps = CalcSharps();
  if (sharps <= 0 || letter < 0 || letter > 6) return false;
  return sharps >= OrderPlace(letter);
}

bool NCKeySignature::IsFlatNote(int32_t letter) const {
  int32_t flats = CalcFlats();
  if (flats <= 0 || letter < 0 || letter > 6) return false;
  // Flats come in the reverse order of sharps, so the letter is mirrored: B (1) becomes 5 and
  // takes place 1.
  return flats >= OrderPlace(6 - letter);
}

bool NCKeySignature::IsIdentical(const NCKeySignature* other) const {
  if (!other) return false;
  if ((GetMode() == 1) != (other->GetMode() == 1)) return false;
  if ((GetMode() == 0) != (other->GetMode() == 0)) return false;
  if (CalcScaleRootIndex() != other->CalcScaleRootIndex()) return false;
  if (CalcFlats() != other->CalcFlats()) return false;
  return CalcSharps() == other->CalcSharps();
}

void NCKeySignature::MakeString(NCString* text) const {
  if (!text) return;
  text->SetCString("");
  if (!IsStandard()) return;
  const bool minor = GetMode() == 1;
  int32_t root = CalcScaleRootIndex();
  text->Append(static_cast<int16_t>((minor ? 'a' : 'A') + root));
  if (IsSharpNote(root)) text->Append(" sharp");
  if (IsFlatNote(root)) text->Append(" flat");
  text->Append(minor ? " minor" : " major");
}

void NCTimeSignature::MakeString(NCString* text) const {
  if (!text) return;
  text->SetCString("");
  int32_t beats = beats_;
  int32_t duration = beatDuration_;
  if (duration % 3 == 0) {
    duration /= 3;
    beats *= 3;
  }
  // No beats, or a beat of no length, a negative length or one longer than a
  // whole note: the division would write "4/-4" or "2/0". Any other beat is
  // written with the truncating division (3 beats of 341 units read "3/12").
  if (beats == 0 || duration <= 0 || duration > kWholeNote) {
    text->SetCString("???");
    return;
  }
  text->AppendInteger(beats);
  text->Append("/");
  text->AppendInteger(kWholeNote / duration);
}
